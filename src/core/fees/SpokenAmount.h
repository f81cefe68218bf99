#pragma once

#include <QString>
#include <QStringList>

// The sound names that speak an amount of money in Chinese, like a shop till: digits, place words and
// currency units. The female set uses the plain names (ONE, SHI, YUAN…), the male set the same names
// with the prefix "M". Amounts are single-precision values, as the till has always read them.
class SpokenAmount
{
public:
    enum class Voice { Female, Male };

    // The voice setting: "女" is the female voice, any other text the male one.
    static Voice voiceFromSetting(const QString &setting);

    // `name` in the given voice: "QFK" or "MQFK".
    static QString clipName(const QString &name, Voice voice);

    // `value` rounded to `bit` decimals (half up, product formed in single precision), in the shortest
    // general form without trailing zeros: "12.5", "1028".
    static QString roundedText(int bit, float value);

    // The sounds that speak `value` with at most `bit` decimals: 1028 → ONE QIAN LING TWO SHI EIGHT YUAN ZHEN.
    static QStringList amountSounds(int bit, Voice voice, float value);

    // The whole announcement after a payment: the prompt and the amount due, the prompt and the amount
    // received, then the change and its phrase, or the closing phrase when there is no change.
    static QStringList announcement(float due, float received, Voice voice);
    // The announcement for a payment by `method`: cash and card as above; 微信, 支付宝 and 银行转账 say
    // "微信收款" / "支付宝收款" / "银行转账收款" and the amount received, then the closing phrase (no change is given).
    static QStringList announcement(float due, float received, Voice voice, const QString &method);
};
