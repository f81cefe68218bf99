#pragma once

#include "core/base/Money.h"

#include <QString>

// The amount in Chinese capital numerals as printed on receipts: 1005 → "壹仟零伍元整",
// 1234567.89 → "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分", 0 → "整". The amount is first rounded to fen
// (halves away from zero).
// Throws std::invalid_argument for a negative amount (receipts never carry one) and std::out_of_range for
// more than 13 digits of yuan.
QString amountInCapitals(Money amount);
