#pragma once

#include <QString>

// Arrears brought forward ("期初欠费"): what a child owed before the office took fees with this program. Each child
// has at most one such amount (table qcqf). It is collected like a month, on a receipt of kind "1" whose one line
// carries the reserved item code below and whose month (`jfm`) is empty: the receipt pays for no month, so the
// month rules never see it, while takings, settlements and statistics count it like any receipt. What is still
// unpaid is the amount less the lines of that code.
namespace OpeningBalance {

// The item code of the payment lines; no charge item may take it.
inline QString itemCode()
{
    return QStringLiteral("qcqf");
}

// The name of the line, on the receipt and in every list.
inline QString itemName()
{
    return QStringLiteral("期初欠费");
}

} // namespace OpeningBalance
