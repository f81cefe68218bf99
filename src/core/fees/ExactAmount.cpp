/*
 * Keeps rational amounts of ten-thousandths in lowest terms. Every arithmetic result goes through
 * the private constructor, which normalises it: the denominator becomes positive and shares no
 * factor with the units. Rounding happens only in wholeYuan, toMoney and toText, all through
 * roundedQuotient.
 */
#include "core/fees/ExactAmount.h"

namespace {

__int128 magnitude(__int128 value)
{
    return value < 0 ? -value : value;
}

__int128 gcd(__int128 a, __int128 b)
{
    a = magnitude(a);
    b = magnitude(b);
    // This is Euclid's algorithm on the magnitudes; gcd(0, d) is d, so a zero amount normalises to
    // 0/1.
    while (b != 0) {
        const __int128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// numerator / denominator rounded to an integer (denominator > 0).
__int128 roundedQuotient(__int128 numerator, __int128 denominator, Money::Rounding rule)
{
    // Division truncates toward zero, and the remainder takes the numerator's sign. Example: 7/2
    // gives 3 with twice the remainder 2, equal to the denominator, so HalfAwayFromZero makes it
    // 4. Under the other rule 3 is odd and also becomes 4, while 5/2 stays 2. -7/2 gives -3 and
    // rounds to -4.
    __int128 quotient = numerator / denominator;
    const __int128 twice = 2 * magnitude(numerator % denominator);
    const int direction = numerator < 0 ? -1 : 1;
    if (twice > denominator ||
        (twice == denominator && (rule == Money::Rounding::HalfAwayFromZero || quotient % 2 != 0)))
        quotient += direction;
    return quotient;
}

} // namespace

ExactAmount::ExactAmount(__int128 units, __int128 denominator)
    : m_units(units)
    , m_denominator(denominator)
{
    normalise();
}

void ExactAmount::normalise()
{
    // Moving the sign to the units keeps the denominator positive, which roundedQuotient relies
    // on.
    if (m_denominator < 0) {
        m_denominator = -m_denominator;
        m_units = -m_units;
    }
    const __int128 divisor = gcd(m_units, m_denominator);
    if (divisor > 1) {
        m_units /= divisor;
        m_denominator /= divisor;
    }
}

ExactAmount ExactAmount::scaled(qint64 numerator, qint64 denominator) const
{
    return ExactAmount(m_units * numerator, m_denominator * denominator);
}

ExactAmount ExactAmount::operator+(const ExactAmount &other) const
{
    return ExactAmount(m_units * other.m_denominator + other.m_units * m_denominator,
                       m_denominator * other.m_denominator);
}

ExactAmount ExactAmount::operator-(const ExactAmount &other) const
{
    return *this + (-other);
}

ExactAmount ExactAmount::operator-() const
{
    return ExactAmount(-m_units, m_denominator);
}

bool ExactAmount::operator==(const ExactAmount &other) const
{
    // Equal values compare equal only because every value is normalised.
    return m_units == other.m_units && m_denominator == other.m_denominator;
}

qint64 ExactAmount::wholeYuan(Money::Rounding rule) const
{
    return qint64(roundedQuotient(m_units, m_denominator * Money::Scale, rule));
}

Money ExactAmount::toMoney() const
{
    return Money::fromUnits(qint64(roundedQuotient(m_units, m_denominator, Money::Rounding::HalfAwayFromZero)));
}

QString ExactAmount::toText(bool *approximate) const
{
    // Two decimals are enough for a clerk; more only when the amount itself has them exactly.
    const bool exact = isMoney();
    if (approximate)
        *approximate = false;
    if (exact)
        return toMoney().toString();
    // The amount is rounded to hundredths of a yuan, then scaled back to units; a third of a yuan
    // gives 33 cents.
    const __int128 cents =
        roundedQuotient(m_units, m_denominator * (Money::Scale / 100), Money::Rounding::HalfAwayFromZero);
    if (approximate)
        *approximate = true;
    return Money::fromUnits(qint64(cents * (Money::Scale / 100))).toString();
}
