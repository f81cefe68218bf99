#pragma once

#include "core/fees/ChildFeeProfile.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The figures every fee rule works from, worked out once for one child and one billing month.
// The one-letter names in the comments are the clerks' own shorthand for them.
struct FeeSymbols
{
    int year = 0;                  // Y
    int month = 0;                 // M, 1..12
    int previousMonth = 0;         // P: the month before M (January gives 12)
    bool normalCharging = true;    // N: "正常收费" (false: "开学收费")
    bool countsPresentDays = true; // K: attendance figures are days present (false: days absent)
    int attendance = 0;            // A: the child's figure of the previous month (0 in start-of-term mode)
    bool attendanceMissing = false; // A is read but no figure is stored for the previous month (taken as 0)
    int fullDays = 0;              // Q: full-attendance days for meals and pro-rata childcare
    int daysAttended = 0;          // D: days attended in the previous month
    int threshold = 0;             // T: day threshold of the childcare rule
    int percent = 100;             // R × 100: percentage of childcare rules 2, 4 and 5
    int perDay = 0;                // J: childcare amount per attended day (rules 3 and 5)
    int rule = 1;                  // U: childcare rule number
    int values1 = 0;               // byf values1 and values3, read again by rules 4 and 5
    int values3 = 0;
    qint64 discountUnits = 0; // Z in ten-thousandths of a tenth (9.5 → 95000); 0 or less: none
    QStringList linked;       // L: codes of the items linked to the child

    static FeeSymbols work(const FeeSettings &settings, const ChildFeeProfile &child, QDate billingDate);

    bool hasDiscount() const { return discountUnits > 0; }
    // "9.5折"
    QString discountText() const;
    // A code is linked when it equals one of L, letter case ignored.
    bool isLinked(const QString &code) const { return linked.contains(code, Qt::CaseInsensitive); }
    QString yearText() const { return QString::number(year); }
    QString monthText() const { return QString::number(month); }
};
