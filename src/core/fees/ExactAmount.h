#pragma once

#include "core/base/Money.h"

#include <QString>

// An exact rational amount of yuan: a count of ten-thousandths over a positive denominator.
// The fee rules divide by full-attendance days and multiply by discount factors; keeping the quotient
// exact until the one rounding the rule prescribes makes every half land on the side the rule says.
class ExactAmount
{
public:
    ExactAmount() = default;
    ExactAmount(Money money)
        : m_units(money.units())
    {} // NOLINT: a Money is an exact amount

    // this × numerator / denominator (denominator > 0).
    ExactAmount scaled(qint64 numerator, qint64 denominator) const;

    ExactAmount operator+(const ExactAmount &other) const;
    ExactAmount operator-(const ExactAmount &other) const;
    ExactAmount operator-() const;
    ExactAmount &operator+=(const ExactAmount &other) { return *this = *this + other; }
    ExactAmount &operator-=(const ExactAmount &other) { return *this = *this - other; }
    bool operator==(const ExactAmount &other) const;
    int sign() const { return m_units > 0 ? 1 : (m_units < 0 ? -1 : 0); }

    qint64 wholeYuan(Money::Rounding rule = Money::Rounding::HalfAwayFromZero) const;
    // True when the amount has at most four decimals, i.e. is a Money.
    bool isMoney() const { return m_denominator == 1; }
    // Nearest ten-thousandth, halves away from zero (exact when isMoney()).
    Money toMoney() const;
    // For explanations: "269.5", or "103.64" with `approximate` set when decimals were cut.
    QString toText(bool *approximate = nullptr) const;

private:
    ExactAmount(__int128 units, __int128 denominator);
    void normalise();

    __int128 m_units = 0;       // ten-thousandths of a yuan
    __int128 m_denominator = 1; // > 0
};
