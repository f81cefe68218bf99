/*
 * Implements the conversions, rounding and text forms of Money, whose value is an integer count of
 * ten-thousandths of a yuan (Scale). Every rounded result goes through divideRounded. It divides
 * the unit count by a power of ten from powerOfTen and settles exact halves by the chosen rule;
 * rounded, wholeYuan and the text patterns all build on it. parse reads the digits straight into
 * units with integer arithmetic. fromDouble rounds a floating-point value once with llround.
 */
#include "core/base/Money.h"

#include <cmath>
#include <limits>

namespace {

// Multiplies 10 by itself `exponent` times. Callers here pass 0..4, so the result is between 1 and
// 10000.
constexpr qint64 powerOfTen(int exponent)
{
    qint64 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// Divides by `step` (a power of ten) with the rounding rule; the result is in units of `step`.
qint64 divideRounded(qint64 value, qint64 step, Money::Rounding rule)
{
    // C++ division truncates toward zero, so quotient and remainder take the sign of value. The
    // remainder's magnitude is doubled so it can be compared with step without fractions. Example:
    // -25000 units with step 10000 gives quotient -2 and remainder -5000, so twice is 10000, an
    // exact half.
    const qint64 quotient = value / step;
    const qint64 remainder = value % step;
    const qint64 twice = 2 * (remainder < 0 ? -remainder : remainder);
    const qint64 direction = value < 0 ? -1 : 1;
    if (twice > step)
        return quotient + direction;
    // On an exact half, HalfAwayFromZero always steps away from zero, while HalfToEven steps only
    // from an odd quotient. Example: 2685000 units with step 10000 gives quotient 268, which is
    // even, so HalfToEven keeps 268 and HalfAwayFromZero gives 269. For -25000 the results are -2
    // and -3.
    if (twice == step) {
        if (rule == Money::Rounding::HalfAwayFromZero || quotient % 2 != 0)
            return quotient + direction;
    }
    return quotient;
}

} // namespace

Money Money::fromDouble(double yuan)
{
    // The value is scaled to units before rounding, so llround decides to the nearest
    // ten-thousandth. Example: 1.5 becomes 15000 units.
    return Money(qint64(std::llround(yuan * Scale)));
}

std::optional<Money> Money::parse(QStringView text)
{
    // Blanks are allowed around the sign as well as around the number, so "- 12" parses as -12.
    QStringView s = text.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1).trimmed();
    }
    if (s.isEmpty())
        return std::nullopt;

    qint64 whole = 0;
    qint64 fraction = 0; // the first four decimals
    int fractionDigits = 0;
    int roundingDigit = 0; // the fifth decimal decides rounding (halves away from zero)
    bool sawDigit = false;
    bool sawPoint = false;
    for (QChar c : s) {
        // A comma is skipped only as a grouping mark, after a digit and before the point. A comma
        // anywhere else falls through to the digit test and is refused, so ",5" and "1.0,5" give
        // nullopt.
        if (c == u',' && !sawPoint && sawDigit)
            continue;
        if (c == u'.') {
            if (sawPoint)
                return std::nullopt;
            sawPoint = true;
            continue;
        }
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        sawDigit = true;
        const int digit = c.unicode() - '0';
        if (!sawPoint) {
            // Refuses the next integer digit once whole * 10 + 9 could exceed max / Scale, which
            // keeps whole * Scale within qint64.
            if (whole > (std::numeric_limits<qint64>::max() / Scale - 9) / 10)
                return std::nullopt;
            whole = whole * 10 + digit;
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (fractionDigits == 4) {
            roundingDigit = digit;
            ++fractionDigits;
        }
    }
    // A lone "." has no digit and is refused here.
    if (!sawDigit)
        return std::nullopt;

    // Missing decimals are filled by a power of ten: "12.5" has fraction 5 with one digit, so 5 *
    // 1000 = 500 and units = 120000 + 5000 = 125000. Rounding is applied to the magnitude before
    // the sign, so "-0.00005" gives -1 unit.
    qint64 units = whole * Scale + fraction * powerOfTen(4 - qMin(fractionDigits, 4));
    if (roundingDigit >= 5)
        units += 1;
    return Money(negative ? -units : units);
}

Money Money::rounded(int decimals, Rounding rule) const
{
    // decimals outside 0..4 are clamped: 7 acts as 4 (step 1, value unchanged). Example: 123456
    // units rounded to 2 decimals uses step 100. The quotient 1234 with remainder 56 rounds to
    // 1235, and the result is 123500 units (12.35).
    decimals = qBound(0, decimals, 4);
    const qint64 step = powerOfTen(4 - decimals);
    return Money(divideRounded(m_units, step, rule) * step);
}

qint64 Money::wholeYuan(Rounding rule) const
{
    // Divides by the full Scale, so the result is a count of yuan, not of units.
    return divideRounded(m_units, Scale, rule);
}

QString Money::toString() const
{
    // Digits are built from the magnitude and the sign is added last. Example: -2500 units gives
    // "0" and a fraction of 2500, shown as "2500", trimmed to "25", so the text is "-0.25".
    const qint64 magnitude = m_units < 0 ? -m_units : m_units;
    QString text = QString::number(magnitude / Scale);
    qint64 fraction = magnitude % Scale;
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return m_units < 0 ? u'-' + text : text;
}

QString Money::toWholeYuanText() const
{
    return QString::number(wholeYuan(Rounding::HalfAwayFromZero));
}

QString Money::toEvenYuanText() const
{
    return QString::number(wholeYuan(Rounding::HalfToEven));
}

QString Money::toOneDecimalText() const
{
    // Rounds to tenths (step Scale / 10 = 1000) and then splits off the last digit. Example:
    // 1234550 units gives quotient 1234 and remainder 550. Twice 550 is more than 1000, so the
    // tenths are 1235 and the text is "123.5".
    const qint64 tenths = divideRounded(m_units, Scale / 10, Rounding::HalfAwayFromZero);
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    const QString text = QString::number(magnitude / 10) + u'.' + QString::number(magnitude % 10);
    return tenths < 0 ? u'-' + text : text;
}

QString Money::toRefundText() const
{
    // The minus sign is prefixed to the rounded magnitude whatever the sign of the amount, so 36
    // and -36 both give "-36", and zero gives "-0".
    return u'-' + QString::number(abs().wholeYuan(Rounding::HalfAwayFromZero));
}
