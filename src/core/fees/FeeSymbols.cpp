/*
 * Works out, from the fee settings and one child's profile, the figures every fee rule reads for
 * one billing month: the month and the one before it, the child's attendance figure,
 * full-attendance days, days attended, the childcare rule's day threshold, percentage and per-day
 * amount, the discount and the linked codes. discountText turns the stored discount back into
 * text.
 */
#include "core/fees/FeeSymbols.h"

#include "core/base/Money.h"
#include "core/shell/DateHelpers.h"

#include <algorithm>
#include <cmath>

FeeSymbols FeeSymbols::work(const FeeSettings &settings, const ChildFeeProfile &child, QDate billingDate)
{
    FeeSymbols s;
    s.year = billingDate.year();
    s.month = billingDate.month();
    s.previousMonth = DateHelpers::monthBefore(billingDate);
    s.normalCharging = settings.normalCharging;
    s.countsPresentDays = settings.countsPresentDays;
    // Attendance is read only in normal charging; in start-of-term mode it is 0 and
    // attendanceMissing stays false.
    s.attendance = s.normalCharging ? child.attendanceOf(s.previousMonth) : 0;
    s.attendanceMissing = s.normalCharging && !child.hasAttendance(s.previousMonth);

    const int fullDaysPrevious = settings.fullAttendanceDays(s.previousMonth);
    const int fullDaysThis = settings.fullAttendanceDays(s.month);
    if (s.countsPresentDays)
        s.fullDays = s.normalCharging ? fullDaysPrevious : 0;
    else
        s.fullDays = fullDaysThis;

    // An absent-days figure is taken from the previous month's full days: 22 full days and 3
    // absent give 19, and a figure of 0 or less gives the full 22.
    if (s.countsPresentDays)
        s.daysAttended = s.attendance;
    else
        s.daysAttended = s.attendance <= 0 ? fullDaysPrevious : fullDaysPrevious - s.attendance;

    s.rule = settings.childcareRule;
    s.values1 = settings.rule1Days;
    s.values3 = settings.rule3Days;
    // Rules 4 and 5 take the larger of two day settings (rule1Days 10 and rule2Days 15 give 15);
    // an unknown rule number gives 0.
    switch (s.rule) {
    case 1:
        s.threshold = settings.rule1Days;
        break;
    case 2:
        s.threshold = settings.rule2Days;
        break;
    case 3:
        s.threshold = settings.rule3Days;
        break;
    case 4:
        s.threshold = std::max(settings.rule1Days, settings.rule2Days);
        break;
    case 5:
        s.threshold = std::max(settings.rule2Days, settings.rule3Days);
        break;
    default:
        s.threshold = 0;
        break;
    }
    // A stored percentage of 0 is read as 100.
    s.percent = settings.rule2Percent != 0 ? settings.rule2Percent : 100;
    s.perDay = settings.rule3DailyAmount;
    // The discount is typed with one decimal; four are kept so a value stored as single precision
    // (5.8 → 5.80000019) reads back as typed.
    s.discountUnits = std::isfinite(child.nurseryDiscount) ? std::llround(child.nurseryDiscount * 10000.0) : 0;
    s.linked = child.linkedCodes();
    return s;
}

QString FeeSymbols::discountText() const
{
    // The units go through Money's own formatting, followed by 折.
    return Money::fromUnits(discountUnits).toString() + QStringLiteral("折");
}
