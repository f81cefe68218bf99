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
    s.previousMonth = DateHelpers::get_yf(billingDate);
    s.normalCharging = settings.sfms;
    s.countsPresentDays = settings.kqfs;
    s.attendance = s.normalCharging ? child.attendanceOf(s.previousMonth) : 0;

    const int fullDaysPrevious = settings.qqts(s.previousMonth);
    const int fullDaysThis = settings.qqts(s.month);
    if (s.countsPresentDays)
        s.fullDays = s.normalCharging ? fullDaysPrevious : 0;
    else
        s.fullDays = fullDaysThis;

    if (s.countsPresentDays)
        s.daysAttended = s.attendance;
    else
        s.daysAttended = s.attendance <= 0 ? fullDaysPrevious : fullDaysPrevious - s.attendance;

    s.rule = settings.byfType;
    s.values1 = settings.byfValues1;
    s.values3 = settings.byfValues3;
    switch (s.rule) {
    case 1:
        s.threshold = settings.byfValues1;
        break;
    case 2:
        s.threshold = settings.byfValues2;
        break;
    case 3:
        s.threshold = settings.byfValues3;
        break;
    case 4:
        s.threshold = std::max(settings.byfValues1, settings.byfValues2);
        break;
    case 5:
        s.threshold = std::max(settings.byfValues2, settings.byfValues3);
        break;
    default:
        s.threshold = 0;
        break;
    }
    s.percent = settings.byfBl != 0 ? settings.byfBl : 100;
    s.perDay = settings.byfJe1;
    // The discount is typed with one decimal; four are kept so a value stored as single precision
    // (5.8 → 5.80000019) reads back as typed.
    s.discountUnits = std::isfinite(child.zkl) ? std::llround(child.zkl * 10000.0) : 0;
    s.linked = child.linkedCodes();
    return s;
}

QString FeeSymbols::discountText() const
{
    return Money::fromUnits(discountUnits).toString() + QStringLiteral("折");
}
