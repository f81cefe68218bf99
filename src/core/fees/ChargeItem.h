#pragma once

#include "core/base/Money.h"

#include <QString>

#include <array>
#include <cstddef>

// One charge item (a row of sfxm), as the fee rules read it.
struct ChargeItem
{
    QString itemCode;               // code
    QString itemName;               // name; the rules look for words inside it
    Money itemAmount;               // amount per cycle
    QString chargeCycle;            // cycle, only shown
    QString applicableGrade;        // grade it applies to, or "全部年级"
    std::array<QString, 12> months; // a1..a12: "是" when charged in that month

    bool chargedIn(int month) const { return months.at(std::size_t(month - 1)) == QStringLiteral("是"); }
    bool appliesToGrade(const QString &grade) const
    {
        return applicableGrade == grade || applicableGrade == QStringLiteral("全部年级");
    }
};
