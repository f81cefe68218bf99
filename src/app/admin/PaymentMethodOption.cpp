/*
 * Reads the payment method and reference options of a money-taking command, checks them against
 * PaymentMethod and against each other, and returns them for the caller to copy onto what it
 * stores.
 */
#include "app/admin/PaymentMethodOption.h"

#include "app/admin/AdminCommand.h"
#include "core/fees/PaymentMethod.h"

PaymentMethodOption PaymentMethodOption::take(AdminContext &context)
{
    const bool card = context.takeFlag(QStringLiteral("--card"));
    const QString method =
        context.takeOption(QStringLiteral("--method"), card ? PaymentMethod::card() : PaymentMethod::cash()).trimmed();
    if (!PaymentMethod::isKnown(method))
        throw AdminFailure{QStringLiteral("--method is one of ") + PaymentMethod::all().join(u'|'), 2};
    // --card only changes the default method, so "--card --method 现金" is refused rather than
    // letting one option silently win.
    if (card && method != PaymentMethod::card())
        throw AdminFailure{QStringLiteral("--card and --method %1 contradict each other").arg(method), 2};
    const std::optional<QString> reference = PaymentMethod::parseReference(context.takeOption(QStringLiteral("--ref")));
    if (!reference)
        throw AdminFailure{PaymentMethod::referenceRefusal(), 2};
    if (!reference->isEmpty() && !PaymentMethod::takesReference(method))
        throw AdminFailure{QStringLiteral("--ref is for 微信, 支付宝 and 银行转账 payments"), 2};
    return {method, *reference};
}
