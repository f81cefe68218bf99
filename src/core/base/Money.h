#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <optional>

// An exact amount of money: a 64-bit count of ten-thousandths of a yuan,
// the same resolution the database keeps. All amount arithmetic uses it.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    enum class Rounding { HalfAwayFromZero, HalfToEven };

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * Scale); }
    // Nearest ten-thousandth of a floating-point value (halves away from zero).
    static Money fromDouble(double yuan);

    // Parses what a clerk types or a column holds: optional blanks and sign,
    // digits with an optional decimal point ("12", "12.5", "-3", ".5", "1,028.00").
    // More than four decimals round halves away from zero. Anything else: nullopt.
    static std::optional<Money> parse(QStringView text);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / Scale; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    constexpr Money operator+(Money other) const { return Money(m_units + other.m_units); }
    constexpr Money operator-(Money other) const { return Money(m_units - other.m_units); }
    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator*(qint64 factor) const { return Money(m_units * factor); }
    Money &operator+=(Money other)
    {
        m_units += other.m_units;
        return *this;
    }
    Money &operator-=(Money other)
    {
        m_units -= other.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

    constexpr Money abs() const { return Money(m_units < 0 ? -m_units : m_units); }

    // Rounded to `decimals` places (0..4) with the given rule.
    Money rounded(int decimals, Rounding rule = Rounding::HalfAwayFromZero) const;
    // Whole yuan, halves away from zero (the "0" pattern).
    qint64 wholeYuan(Rounding rule = Rounding::HalfAwayFromZero) const;

    // Shortest decimal form: "1028", "12.5", "-0.25".
    QString toString() const;
    // The "0" pattern: whole yuan, halves away from zero ("61" for 60.5).
    QString toWholeYuanText() const;
    // Whole yuan with halves to even ("268" for 268.5).
    QString toEvenYuanText() const;
    // The "0.0" pattern: one decimal, halves away from zero ("12345.0").
    QString toOneDecimalText() const;
    // The refund pattern "-0": a minus sign before the rounded magnitude ("-36").
    QString toRefundText() const;

private:
    explicit constexpr Money(qint64 units)
        : m_units(units)
    {}
    qint64 m_units = 0;
};
