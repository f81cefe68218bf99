/*
 * Turns an amount of money into the list of sound clips a till plays. `amountSounds` first writes
 * the amount as text, using `generalForm` for whole values and `roundedText` for fractions. It
 * then walks the characters, adding digit clips, place words counted from the point, YUAN at the
 * point and JIAO/FEN after the decimals. `announcement` chains prompt clips around these amounts,
 * and the method overload falls back to it for cash, card and any other text. `clipName` applies
 * the voice prefix to every clip.
 */
#include "core/fees/SpokenAmount.h"

#include "core/fees/PaymentMethod.h"

#include <cmath>

namespace {

// General number form of a value already rounded in double precision: at most 15 significant digits,
// no trailing zeros, never an exponent (amounts are read digit by digit).
QString generalForm(double value)
{
    // Negative zero also equals 0 here and gives "0".
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 15);
    // With 15 significant digits the 'g' form switches to an exponent from 1e15 upward and below
    // 0.0001. The 'f' form with no decimals then writes plain digits, so a value below 0.0001
    // prints as "0".
    if (text.contains(u'e'))
        text = QString::number(value, 'f', 0);
    return text;
}

// The clip of the digit 1…9.
QString digitName(QChar digit)
{
    static const QStringList names = QStringLiteral("ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE").split(u' ');
    // Only '1' to '9' index the list; `amountSounds` calls this only for those characters.
    return names.at(digit.unicode() - u'1');
}

} // namespace

SpokenAmount::Voice SpokenAmount::voiceFromSetting(const QString &setting)
{
    return setting == QStringLiteral("女") ? Voice::Female : Voice::Male;
}

QString SpokenAmount::clipName(const QString &name, Voice voice)
{
    const QString upper = name.toUpper();
    // "yuan" gives "YUAN" in the female voice and "MYUAN" in the male voice.
    return voice == Voice::Female ? upper : u'M' + upper;
}

QString SpokenAmount::roundedText(int bit, float value)
{
    const double factor = std::pow(10.0, bit);
    // The product is a single-precision value; adding the half and cutting the fraction happen in double,
    // where they are exact for every float product.
    const float product = value * static_cast<float>(factor);
    // For 0.125f with `bit` 2 the product is 12.5. Adding 0.5 and truncating gives 13, and
    // dividing by 100 gives "0.13". `amountSounds` passes only non-negative values, so truncating
    // here always rounds half up.
    const double cut = std::trunc(static_cast<double>(product) + 0.5);
    return generalForm(cut / factor);
}

QStringList SpokenAmount::amountSounds(int bit, Voice voice, float value)
{
    QStringList sounds;
    const auto say = [&](const QString &name) {
        sounds << clipName(name, voice);
    };

    if (value < 0) {
        say(QStringLiteral("FU"));
        value = -value;
    }
    // Whole values are read as they are; any fraction is rounded to `bit` decimals first.
    const double exact = value;
    // 1028 is whole and reads "1028". 12.5 goes through `roundedText`, and a fraction that rounds
    // to a whole number, such as 3.999 with `bit` 2, becomes "4" with no point.
    const QString s = std::trunc(exact) == exact ? generalForm(exact) : roundedText(bit, value);

    const qsizetype n = s.size();
    // For "12.5", p is 3.
    const qsizetype p = s.indexOf(u'.') + 1; // 1-based, 0 without a point
    for (qsizetype i = 1; i <= n; ++i) {
        const QChar c = s.at(i - 1);
        const QChar next = i < n ? s.at(i) : QChar();
        // A leading zero is skipped. "0.5" becomes YUAN FIVE JIAO: the point says YUAN and the 5,
        // as the first decimal, gets JIAO.
        if (i == 1 && c == u'0')
            continue;

        if (c == u'.') {
            say(QStringLiteral("YUAN"));
        } else if (c == u'0') {
            if (next == u'0')
                continue; // a run of zeros is spoken once, by its last zero
            // A zero that is the last character or stands just before the point is never spoken.
            // "10.5" gives ONE SHI YUAN FIVE JIAO. "1005" gives ONE QIAN LING FIVE YUAN ZHEN,
            // because the run of two zeros says LING once.
            if (i != n && next != u'.')
                say(QStringLiteral("LING"));
        } else if (c >= u'1' && c <= u'9') {
            say(digitName(c));
        }

        if (c != u'0') {
            // `places` counts the whole-number digits from this one up to the point, or to the end
            // when there is no point. The point itself and any decimal get 0 and add no place
            // word.
            const qsizetype places = p > 0 ? std::max<qsizetype>(p - i, 0) : n - i + 1;
            const QChar afterNext = i + 1 < n ? s.at(i + 1) : QChar();
            switch (places) {
            case 2:
                say(QStringLiteral("SHI"));
                break;
            case 3:
                say(QStringLiteral("BAI"));
                break;
            case 4:
                say(QStringLiteral("QIAN"));
                break;
            case 5:
                say(QStringLiteral("WAN"));
                break;
            // 十万: "100000" gives ONE SHI WAN, and the trailing zeros stay silent. "150000" gives
            // ONE SHI FIVE WAN, where the 5 carries the WAN.
            case 6:
                say(QStringLiteral("SHI"));
                if (next == u'0')
                    say(QStringLiteral("WAN"));
                break;
            case 7:
                say(QStringLiteral("BAI"));
                // 百万: "1050000" gives ONE BAI, then LING for the zero before the 5, then FIVE WAN.
                if (next == u'0' && afterNext == u'0')
                    say(QStringLiteral("WAN"));
                break;
            default:
                break;
            }
        }

        if (p > 0) {
            if (i == p + 1)
                say(QStringLiteral("JIAO"));
            else if (i == p + 2)
                say(QStringLiteral("FEN"));
        }
    }
    // YUAN ZHEN ends only an amount with no point; with a point, YUAN was already said at the
    // point and no ZHEN follows.
    if (p == 0) {
        say(QStringLiteral("YUAN"));
        say(QStringLiteral("ZHEN"));
    }
    return sounds;
}

QStringList SpokenAmount::announcement(float due, float received, Voice voice)
{
    // The change is worked out in single precision. When it is zero or negative, the closing
    // phrase XX is played instead of the change.
    const float change = received - due;
    QStringList sounds;
    sounds << clipName(QStringLiteral("QFK"), voice) << amountSounds(2, voice, due);
    sounds << clipName(QStringLiteral("SN"), voice) << amountSounds(2, voice, received);
    if (change > 0)
        sounds << clipName(QStringLiteral("ZN"), voice) << amountSounds(2, voice, change)
               << clipName(QStringLiteral("ZL"), voice);
    else
        sounds << clipName(QStringLiteral("XX"), voice);
    return sounds;
}

QStringList SpokenAmount::announcement(float due, float received, Voice voice, const QString &method)
{
    QString prompt;
    if (method == PaymentMethod::wechat())
        prompt = QStringLiteral("WXSK");
    else if (method == PaymentMethod::alipay())
        prompt = QStringLiteral("ZFBSK");
    else if (method == PaymentMethod::bankTransfer())
        prompt = QStringLiteral("YHZZSK");
    // Cash, card and any method text not matched above get the plain announcement with change. For
    // the three listed methods the amount due is not spoken.
    if (prompt.isEmpty())
        return announcement(due, received, voice);
    return QStringList{clipName(prompt, voice)} << amountSounds(2, voice, received)
                                                << clipName(QStringLiteral("XX"), voice);
}
