#pragma once

#include "core/fees/ChargeItem.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/fees/FeeSheet.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

// The fee calculation of the collection window: what one child owes for one month, item by item.
// Plain values in, plain values out; the stores load the inputs.
namespace FeeRules {

// The detail lines, pre-ticked, and the totals. `paidCodes` holds the codes of the items that already have
// a payment line for this child and month; `items` come in table order.
FeeSheet calculateFees(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                       const QSet<QString> &paidCodes, QDate billingDate);

// Totals of the ticked lines with a non-blank amount: their sum, and the magnitude of the negative ones.
FeeTotals sumTicked(const QList<FeeLine> &lines);

// "王小明" + "2024年3月" + "缴费详情".
QString caption(const QString &childName, QDate billingDate);

} // namespace FeeRules
