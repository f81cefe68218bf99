#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// What the fee rules read of one child (a row of yeda).
struct ChildFeeProfile
{
    QString childNumber;              // child number
    QString childName;                // name
    QString gradeName;                // grade
    QString className;                // class
    QString linkedItemCodes;          // linked item codes, "01,03,07"
    double nurseryDiscount = 0;       // childcare discount in tenths (9.5 = 95 %); 0 or less means none
    std::array<int, 12> attendance{}; // a1..a12
    QDate enrolmentDate;              // enrolment date; invalid when unknown

    int attendanceOf(int month) const { return attendance.at(std::size_t(month - 1)); }

    // The linked codes: sfgl split at commas and blanks.
    QStringList linkedCodes() const;
};
