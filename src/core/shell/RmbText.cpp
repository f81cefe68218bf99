/*
 * Spells a non-negative Money amount in Chinese capital numerals: each yuan digit with its place
 * unit, runs of zeros collapsed, then jiao and fen, with 整 when neither is present.
 */
#include "core/shell/RmbText.h"

#include <stdexcept>

QString amountInCapitals(Money amount)
{
    if (amount.isNegative())
        throw std::invalid_argument("a negative amount has no Chinese capital form");

    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元");
    const QChar zero = digits.at(0);

    // The amount is rounded and cut to whole fen. For example, 1234.56 gives 123456 fen: 1234
    // yuan, 5 jiao and 6 fen.
    const qint64 fen = amount.rounded(2).units() / (Money::Scale / 100);
    const QString yuanText = QString::number(fen / 100);
    const int jiao = int(fen % 100 / 10);
    const int cent = int(fen % 10);
    if (yuanText.size() > units.size())
        throw std::out_of_range("the amount has more than 13 digits of yuan");

    // The yuan part, digit by digit with its unit; zeros collapse and 亿/万/元 survive a zero digit.
    QString result;
    if (yuanText != u"0") {
        const qsizetype length = yuanText.size();
        for (qsizetype i = 0; i < length; ++i) {
            QString d = digits.at(yuanText.at(i).digitValue());
            // Units are taken from the right end, so a 4-digit amount uses 仟佰拾元.
            QString u = units.at(units.size() - length + i);
            // When the character two back is 零, the last two characters are chopped before this
            // zero is added. For example, 10005 goes 壹万零零 → 壹万 → 壹万零, then becomes 壹万零伍元.
            const QChar previous = result.size() >= 2 ? result.at(result.size() - 2) : QChar();
            if (d == zero && previous == zero)
                result.chop(2);
            if (d == zero && (u == u"亿" || u == u"万" || u == u"元")) {
                d = u;
                u = u == u"元" ? QString() : QString(zero);
            } else if (d == zero) {
                u.clear();
            }
            result += d + u;
        }
        result.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
        // A 万 group of zeros after 亿 leaves "亿零万" behind (100000000 would read "壹亿零万元").
        result.replace(QStringLiteral("亿零万"), QStringLiteral("亿"));
        result.replace(QStringLiteral("零零"), QStringLiteral("零"));
        result.replace(QStringLiteral("零元"), QStringLiteral("元"));
    }

    QString fraction;
    if (jiao != 0)
        fraction = digits.at(jiao) + QStringLiteral("角");
    if (cent != 0) {
        // With yuan present and no jiao, 零 comes before the fen: 12.05 gives 壹拾贰元零伍分.
        if (yuanText != u"0" && jiao == 0)
            fraction = zero;
        fraction += digits.at(cent) + QStringLiteral("分");
    }
    result += fraction;
    if (!result.contains(u'角') && !result.contains(u'分'))
        result += u'整';
    return result;
}
