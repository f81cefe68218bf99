#pragma once

#include "core/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

// One line of the payment detail grid ("缴费详单").
struct FeeLine
{
    QString code;   // sfbm
    QString name;   // sfxm
    QString cycle;  // sflx, only shown
    QString amount; // "收费金额": the amount text; may be empty
    bool ticked = false;
    QString why; // short explanation of the amount (and of a missing tick), for a tooltip

    // The "收费项目" cell: code, a vertical bar, the name.
    QString itemText() const { return code + u'|' + name; }
};

// The amount due (ysje) and the reduction total (jmje) of the ticked lines.
struct FeeTotals
{
    Money due;
    Money reduction;
};

// What the fee calculation gives for one child and one billing month.
struct FeeSheet
{
    QString caption; // "王小明2024年3月缴费详情"
    QDate billingDate;
    bool noItems = false; // no charge item exists: "请设置收费项目", nothing else is computed
    // No attendance figure is stored for the month before: the rules read it as 0, the window says so.
    bool attendanceMissing = false;
    QList<FeeLine> lines; // ticked lines first, each group in item order
    FeeTotals totals;
};
