/*
 * Turns short strings and a few arguments into the FeeSettings, ChargeItem and ChildFeeProfile
 * values the fee tests hand to the rule code. settings starts from defaults and lets each
 * space-separated word overwrite one field, item sets a yes/no flag for each month, and child
 * fills in a fixed child with one month's attendance figure.
 */
#pragma once

#include "core/fees/ChargeItem.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/shell/Settings.h"

#include <QStringList>

// Small builders for the rule tables: settings written as "K0 N1 U1 v1=5 q2=20 q3=22 j=30 r=50".
namespace FeeFixture {

// The defaults of an empty Config.ini: 21 full-attendance days in every month.
inline FeeSettings defaults()
{
    FeeSettings s;
    // Each month, index 0 for January, starts at 21, so a description need only name the months
    // that differ.
    s.fullDaysByMonth.fill(21);
    return s;
}

inline FeeSettings settings(const QString &description)
{
    FeeSettings s = defaults();
    for (const QString &word : description.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = word.section(u'=', 0, 0);
        // For flag words such as "U1" value is also read from mid(1), but only the key=value
        // branches use it.
        const int value = word.contains(u'=') ? word.section(u'=', 1).toInt() : word.mid(1).toInt();
        // K, N and U are matched on the first letter, so "K1" sets countsPresentDays and any other
        // suffix clears it; the rest match the text before '=', e.g. "q3=22" writes
        // fullDaysByMonth[2], and unknown words are ignored.
        if (word.startsWith(u'K'))
            s.countsPresentDays = word.mid(1) == u"1";
        else if (word.startsWith(u'N'))
            s.normalCharging = word.mid(1) == u"1";
        else if (word.startsWith(u'U'))
            s.childcareRule = word.mid(1).toInt();
        else if (key == u"v1")
            s.rule1Days = value;
        else if (key == u"v2")
            s.rule2Days = value;
        else if (key == u"v3")
            s.rule3Days = value;
        else if (key == u"j")
            s.rule3DailyAmount = value;
        else if (key == u"r")
            s.rule2Percent = value;
        else if (key.startsWith(u'q'))
            s.fullDaysByMonth[std::size_t(key.mid(1).toInt() - 1)] = value;
    }
    return s;
}

// An item charged in every month unless `months` lists the months ("3,9").
inline ChargeItem item(const QString &code, const QString &name, const QString &amount,
                       const QString &grade = QStringLiteral("全部年级"), const QString &months = {})
{
    ChargeItem i;
    i.itemCode = code;
    i.itemName = name;
    // An amount Money::parse rejects becomes a default Money.
    i.itemAmount = Money::parse(amount).value_or(Money());
    i.chargeCycle = QStringLiteral("月");
    i.applicableGrade = grade;
    const QStringList charged = months.split(u',', Qt::SkipEmptyParts);
    // With months "3,9" only indexes 2 and 8 get 是; an empty list marks all twelve.
    for (int m = 1; m <= 12; ++m)
        i.months[std::size_t(m - 1)] =
            charged.isEmpty() || charged.contains(QString::number(m)) ? QStringLiteral("是") : QStringLiteral("否");
    return i;
}

inline ChildFeeProfile child(const QString &grade, const QString &links, int previousMonthFigure,
                             double nurseryDiscount = 0, int previousMonth = 2)
{
    ChildFeeProfile c;
    c.childNumber = QStringLiteral("20240001");
    c.childName = QStringLiteral("王小明");
    c.gradeName = grade;
    c.className = QStringLiteral("小一班");
    c.linkedItemCodes = links;
    c.nurseryDiscount = nurseryDiscount;
    // With the default previousMonth of 2, the figure lands in attendance[1], February.
    c.attendance[std::size_t(previousMonth - 1)] = previousMonthFigure;
    return c;
}

} // namespace FeeFixture
