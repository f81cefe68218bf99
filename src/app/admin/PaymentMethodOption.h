#pragma once

#include <QString>

struct AdminContext;

// The payment method and reference of a command that takes money: `--method 现金|刷卡|微信|支付宝|银行转账`
// (`--card` is 刷卡) and `--ref REF` for the last three. Throws AdminFailure (status 2) for an unknown method, a
// reference that is not digits and letters, or a reference with cash or card.
struct PaymentMethodOption
{
    QString method;
    QString reference;

    static PaymentMethodOption take(AdminContext &context);
};
