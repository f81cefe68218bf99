#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The ways a family pays, stored in jfjl.jffs (and yjgl.jffs) as these texts: 现金, 刷卡, 微信, 支付宝, 银行转账.
// Receipts written before the last three existed keep their meaning: "现金" (blanks around it allowed) is cash and
// any other text counts as card. The three new methods take a reference (交易单号, jydh) and give no change.
namespace PaymentMethod {

QString cash();
QString card();
QString wechat();
QString alipay();
QString bankTransfer();

// Every method in the order the windows and summaries show them.
const QStringList &all();
// The methods a statement can be reconciled for: 微信, 支付宝, 银行转账.
const QStringList &withStatement();

bool isKnown(const QString &method);
// True for 微信, 支付宝 and 银行转账: a reference may be typed, the amount due is received, no change is given.
bool takesReference(const QString &method);
// The method a stored text counts as in takings and summaries: one of all(), blanks ignored; an unknown or empty
// text counts as card, as it always has.
QString countedAs(const QString &stored);
// The position of countedAs(stored) in all().
int countedIndex(const QString &stored);

// The longest reference kept; statements give 28 to 32 characters.
inline constexpr int maxReferenceLength = 64;
// A typed reference with blanks removed: digits and Latin letters only (full-width ones made plain), at most
// maxReferenceLength; an empty text is a valid (absent) reference. nullopt for anything else.
std::optional<QString> parseReference(const QString &text);
// The clerk's message for a reference parseReference refuses.
QString referenceRefusal();

// What a receipt or slip prints: "缴费方式:微信 交易单号:4200001234"; an empty method prints as cash (deposits
// registered before the method was kept).
QString printedText(const QString &method, const QString &reference);

} // namespace PaymentMethod
