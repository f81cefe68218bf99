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
    std::array<bool, 12> attendanceRecorded{}; // a figure is stored for the month (the rules read none as 0)
    QDate enrolmentDate;                       // enrolment date; invalid when unknown

    int attendanceOf(int month) const { return attendance.at(std::size_t(month - 1)); }
    bool hasAttendance(int month) const { return attendanceRecorded.at(std::size_t(month - 1)); }

    // The linked codes: sfgl split at commas and blanks.
    QStringList linkedCodes() const;
};
