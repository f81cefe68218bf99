#pragma once

#include "core/fees/ExactAmount.h"

#include <QString>

struct ChargeItem;
struct FeeSymbols;

// Which case of the childcare rules an item falls in, with its exact amount and how it was reached.
// Every rule that charges childcare ("保育费") starts from this and differs only in what it shows and adds.
struct ChildcareFee
{
    enum class Case {
        FullFee,     // attended more days than the threshold
        NotAttended, // no day attended in normal charging: nothing due
        StartOfTerm, // no day attended in start-of-term charging: full fee
        DayRule,     // 1 ≤ D ≤ T: one of the day rules (appliedRule)
        NoFullDays,  // the pro-rata rule met a month of 0 full-attendance days: full fee
        NoRule,      // an unknown rule number: nothing is written
    };

    Case kind = Case::NoRule;
    int appliedRule = 0;     // 1 pro rata, 2 percentage, 3 per day (for DayRule)
    bool discounted = false; // the child's discount is in the amount
    ExactAmount exact;       // the amount before any rounding
    QString reason;          // why this case applies: "出勤16天 > 5天，收全额 "
    QString formula;         // how the amount was reached: "800 ÷ 22天 × 3天 × 9.5折"

    static ChildcareFee work(const ChargeItem &item, const FeeSymbols &symbols);

    bool isFull() const { return kind == Case::FullFee || kind == Case::StartOfTerm || kind == Case::NoFullDays; }
    qint64 wholeYuan() const { return exact.wholeYuan(); }
    // The explanation of an amount shown as `shown`.
    QString explain(const QString &shown) const;
};

// "formula = 269.5 → 270", "formula ≈ 103.64 → 104", or "formula = 264" when nothing was rounded.
QString explainAmount(const QString &formula, const ExactAmount &exact, const QString &shown);
