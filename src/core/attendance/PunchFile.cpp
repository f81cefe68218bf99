#include "core/attendance/PunchFile.h"

#include "core/shell/GbkText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

namespace {

constexpr char32_t replacement = 0xFFFD;

QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// A GBK line with damaged bytes: ASCII and every readable double-byte character are kept, each unreadable
// byte becomes U+FFFD.
QString decodeDamagedGbk(const QByteArray &line)
{
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        const auto byte = uchar(line.at(i));
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
            continue;
        }
        if (i + 1 < line.size()) {
            if (const auto pair = GbkText::decode(line.mid(i, 2)); pair && pair->size() == 1) {
                text.append(*pair);
                i += 2;
                continue;
            }
        }
        text.append(QChar(replacement));
        ++i;
    }
    return text;
}

std::optional<QString> decodeWhole(QStringDecoder::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

namespace PunchFile {

std::optional<Lines> decode(const QByteArray &bytes)
{
    Lines result;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto encoding = bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes.mid(2));
        result.lines = splitLines(text);
        if (decoder.hasError())
            ++result.damagedLines;
    } else if (bytes.contains('\0')) {
        return std::nullopt; // a spreadsheet, a picture or a database, not a text file
    } else if (const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
               const auto utf8 = decodeWhole(QStringDecoder::Utf8, body)) {
        result.lines = splitLines(*utf8);
    } else if (const auto gbk = GbkText::decode(body)) {
        result.lines = splitLines(*gbk);
    } else {
        // Some lines are damaged: read line by line so one bad byte costs no more than its own character.
        for (QByteArray line : body.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (const auto text = GbkText::decode(line)) {
                result.lines.append(*text);
            } else {
                result.lines.append(decodeDamagedGbk(line));
                ++result.damagedLines;
            }
        }
    }
    while (!result.lines.isEmpty() && result.lines.constLast().trimmed().isEmpty())
        result.lines.removeLast();
    return result;
}

QString dateOf(const QString &line)
{
    return line.left(10);
}

QString cardOf(const QString &line)
{
    return line.right(8);
}

Counts count(const QStringList &lines)
{
    Counts counts;
    counts.lines = int(lines.size());
    QHash<QString, int> cardIndex;
    QList<QSet<QString>> datesOfCard;
    for (const QString &line : lines) {
        const QString card = cardOf(line);
        auto at = cardIndex.constFind(card);
        if (at == cardIndex.cend()) {
            at = cardIndex.insert(card, int(counts.cards.size()));
            counts.cards.append({card, 0});
            datesOfCard.append(QSet<QString>());
        }
        QSet<QString> &dates = datesOfCard[*at];
        const QString date = dateOf(line);
        const qsizetype before = dates.size();
        dates.insert(date);
        if (dates.size() != before) {
            counts.pairs.append({date, card});
            ++counts.cards[*at].days;
        }
    }
    return counts;
}

std::optional<Counts> read(const QString &fileName, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取考勤数据文件：") + fileName;
        return std::nullopt;
    }
    if (file.size() > maxFileSize) {
        error = QStringLiteral("文件过大，不是考勤机导出的数据文件：") + fileName;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("无法读取考勤数据文件：") + fileName;
        return std::nullopt;
    }
    const auto lines = decode(bytes);
    if (!lines) {
        error = QStringLiteral("文件不是考勤机导出的文本文件：") + fileName;
        return std::nullopt;
    }
    Counts counts = count(lines->lines);
    counts.damagedLines = lines->damagedLines;
    return counts;
}

} // namespace PunchFile
