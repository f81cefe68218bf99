/*
 * Holds the five stored method texts and two fixed lists built once on first use. It also holds
 * the checks, the counting rule for old texts, and the reference parsing and printing built on
 * those lists.
 */
#include "core/fees/PaymentMethod.h"

namespace PaymentMethod {

QString cash()
{
    return QStringLiteral("现金");
}

QString card()
{
    return QStringLiteral("刷卡");
}

QString wechat()
{
    return QStringLiteral("微信");
}

QString alipay()
{
    return QStringLiteral("支付宝");
}

QString bankTransfer()
{
    return QStringLiteral("银行转账");
}

const QStringList &all()
{
    // This order fixes countedIndex: cash 0, card 1, wechat 2, alipay 3, bank transfer 4.
    static const QStringList methods{cash(), card(), wechat(), alipay(), bankTransfer()};
    return methods;
}

const QStringList &withStatement()
{
    static const QStringList methods{wechat(), alipay(), bankTransfer()};
    return methods;
}

bool isKnown(const QString &method)
{
    // The match is exact, with no trimming: " 现金" is not known here, though countedAs accepts it.
    return all().contains(method);
}

bool takesReference(const QString &method)
{
    return withStatement().contains(method);
}

QString countedAs(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    // For example, " 现金 " counts as 现金, while "支票" or an empty text counts as 刷卡.
    return isKnown(trimmed) ? trimmed : card();
}

int countedIndex(const QString &stored)
{
    // Never -1, because countedAs always returns a member of all().
    return int(all().indexOf(countedAs(stored)));
}

std::optional<QString> parseReference(const QString &text)
{
    QString reference;
    reference.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        // Full-width digits and letters (typed with a Chinese input method) as plain ones.
        const char16_t u = c.unicode();
        // For example, U+FF21 (full-width A) becomes 0x41 'A'. The range also covers full-width
        // punctuation such as U+FF1A, which maps to ':' and is then refused below.
        const QChar plain = (u >= 0xFF10 && u <= 0xFF5A) ? QChar(char16_t(u - 0xFEE0)) : c;
        const char16_t p = plain.unicode();
        const bool digitOrLetter = (p >= u'0' && p <= u'9') || (p >= u'A' && p <= u'Z') || (p >= u'a' && p <= u'z');
        if (!digitOrLetter)
            return std::nullopt;
        reference.append(plain);
    }
    // The length is checked after blanks are removed, so 70 typed characters of which 10 are
    // spaces still pass.
    if (reference.size() > maxReferenceLength)
        return std::nullopt;
    return reference;
}

QString referenceRefusal()
{
    return QStringLiteral("交易单号只能由数字和字母组成（最多%1位）。").arg(maxReferenceLength);
}

QString printedText(const QString &method, const QString &reference)
{
    // Only the method is trimmed; the reference is printed as it is passed in.
    const QString shown = method.trimmed().isEmpty() ? cash() : method.trimmed();
    QString text = QStringLiteral("缴费方式:") + shown;
    if (!reference.isEmpty())
        text += QStringLiteral(" 交易单号:") + reference;
    return text;
}

} // namespace PaymentMethod
