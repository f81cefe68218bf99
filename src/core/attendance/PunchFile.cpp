/*
 * Turns the bytes of a card clock's export into counts of distinct punch days per card. read pulls
 * the file a megabyte at a time into a Counter. Counter::feed settles the encoding from the first
 * three bytes, then passes on either raw bytes or UTF-16-decoded text, holding back the unfinished
 * last line. countLine parses each complete line into a date and a card and records each (card,
 * day) pair once. finish counts the held-back line and hands over the counts, or the refusal text,
 * and leaves the Counter with empty counts.
 */
#include "core/attendance/PunchFile.h"

#include "core/base/OutsideFile.h"
#include "core/shell/GbkText.h"

#include <QFile>

#include <utility>

namespace {

// Stands in for each unreadable byte; countLine counts any line containing it as unreadable.
constexpr char16_t replacement = 0xFFFD;
// The file is read a megabyte at a time.
constexpr qsizetype pieceSize = 1024 * 1024;

const QString notText = QStringLiteral("文件不是考勤机导出的文本文件");

// Only ASCII digits are accepted, because the value is computed as the code unit minus '0'.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A GBK line with damaged bytes: ASCII and every readable double-byte character are kept, each unreadable
// byte becomes U+FFFD.
QString decodeDamagedGbk(QByteArrayView line)
{
    QString text;
    text.reserve(line.size());
    // Example: the bytes 0x41, a pair that GbkText::decode turns into one character, and a
    // trailing high byte with no partner give 'A', that character and U+FFFD.
    for (qsizetype i = 0; i < line.size();) {
        const auto byte = uchar(line.at(i));
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
            continue;
        }
        if (i + 1 < line.size()) {
            // The pair must decode to exactly one character. Otherwise only its first byte is
            // replaced, and the second byte is tried again as the start of the next character.
            if (const auto pair = GbkText::decode(line.sliced(i, 2).toByteArray()); pair && pair->size() == 1) {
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

// Whole lines of a file without a mark: UTF-8 when their bytes are, else GBK, else line by line, so one bad
// byte costs no more than its own character.
QString decodeLines(QByteArrayView bytes)
{
    // feedBytes passes only whole lines here, so a character is never split across calls. The
    // encoding is judged separately for each batch of lines, not once for the whole file.
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    const QByteArray owned = bytes.toByteArray();
    if (const auto gbk = GbkText::decode(owned))
        return *gbk;
    QStringList lines;
    // Lines keep their '\r'; countLine removes it. A trailing '\n' yields an empty last part,
    // which the join turns back into that newline.
    for (const QByteArray &line : owned.split('\n')) {
        if (line.isEmpty() || QByteArrayView(line).isValidUtf8())
            lines.append(QString::fromUtf8(line));
        else if (const auto text = GbkText::decode(line))
            lines.append(*text);
        else
            lines.append(decodeDamagedGbk(line));
    }
    return lines.join(u'\n');
}

} // namespace

namespace PunchFile {

// `number` reads at most `most` digits and gives -1 when it found fewer than `fewest`. Example:
// "12345-…" reads the year 1234, then meets '5' where a separator must stand, so the date is
// invalid.
QDate dateOf(QStringView line)
{
    qsizetype at = 0;
    const auto number = [&line, &at](int fewest, int most) {
        int value = 0;
        const qsizetype start = at;
        while (at < line.size() && at - start < most && isDigit(line.at(at)))
            value = value * 10 + (line.at(at++).unicode() - u'0');
        return at - start < fewest ? -1 : value;
    };
    const int year = number(4, 4);
    if (year < 0 || at >= line.size())
        return {};
    const QChar separator = line.at(at++);
    if (separator != u'-' && separator != u'/' && separator != u'.')
        return {};
    // A three-digit month such as "123" reads 12; the next character '3' is then not the
    // separator, so the line is rejected.
    const int month = number(1, 2);
    if (month < 0 || at >= line.size() || line.at(at++) != separator)
        return {};
    const int day = number(1, 2);
    // A digit right after the day (a third day digit) makes the line no punch.
    if (day < 0 || (at < line.size() && isDigit(line.at(at))))
        return {};
    // QDate yields an invalid date for a day or month out of range, and countLine counts such a
    // line as damaged.
    return QDate(year, month, day); // invalid for 2026-02-30 or a 13th month
}

QString cardOf(QStringView line)
{
    // right() returns the whole line when it has fewer than eight characters.
    return line.right(8).toString();
}

// While the encoding is unknown, bytes are gathered until at least three are present, so a mark
// split across two pieces is still recognised. Once refused, every further call returns false at
// once.
bool Counter::feed(QByteArrayView bytes)
{
    if (!m_refusal.isEmpty())
        return false;
    if (m_encoding == Encoding::Unknown) {
        // The mark of the encoding is in the first three bytes.
        m_head.append(bytes);
        if (m_head.size() < 3)
            return true;
        // The head may hold the whole first piece; everything after the mark is passed on.
        const QByteArray head = std::exchange(m_head, {});
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
            m_encoding = head.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
            m_utf16.emplace(m_encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            // The UTF-16 mark takes two bytes; the decoder keeps any odd byte or split surrogate
            // for the next piece.
            feedText(QString((*m_utf16)(QByteArrayView(head).sliced(2))));
        } else {
            m_encoding = Encoding::Bytes;
            // The three-byte UTF-8 mark is stripped, and the remaining bytes are judged line batch
            // by line batch in decodeLines.
            feedBytes(head.startsWith("\xEF\xBB\xBF") ? QByteArrayView(head).sliced(3) : QByteArrayView(head));
        }
    } else if (m_encoding == Encoding::Bytes) {
        feedBytes(bytes);
    } else {
        feedText(QString((*m_utf16)(bytes)));
    }
    return m_refusal.isEmpty();
}

void Counter::feedBytes(QByteArrayView bytes)
{
    // A NUL in any piece refuses the whole file. UTF-16 text, which holds NULs, gets past this
    // check only through the mark path above.
    if (bytes.contains('\0'))
        return refuse(notText); // a spreadsheet, a picture or a database, not a text file
    // The tail of an overlong line is discarded up to its newline, and that line is then counted
    // once, as damaged.
    if (m_skipping) {
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0)
            return;
        m_skipping = false;
        ++m_counts.lines;
        ++m_counts.damagedLines;
        bytes = bytes.sliced(end + 1);
    }
    // Example: a piece "A\nB\nC" counts "A" and "B" together with any earlier held-back start, and
    // keeps "C" for the next piece.
    const qsizetype last = bytes.lastIndexOf('\n');
    if (last >= 0) {
        m_pendingBytes.append(bytes.first(last + 1));
        countLines(decodeLines(m_pendingBytes));
        m_pendingBytes = bytes.sliced(last + 1).toByteArray();
    } else {
        m_pendingBytes.append(bytes);
    }
    // Only the unfinished line is held here, so this bounds memory to one line; beyond that limit
    // the line is dropped and skipped.
    if (m_pendingBytes.size() > maxLineLength) {
        m_pendingBytes.clear();
        m_skipping = true;
    }
}

void Counter::feedText(QStringView text)
{
    if (m_skipping) {
        const qsizetype end = text.indexOf(u'\n');
        if (end < 0)
            return;
        m_skipping = false;
        ++m_counts.lines;
        ++m_counts.damagedLines;
        text = text.sliced(end + 1);
    }
    const qsizetype last = text.lastIndexOf(u'\n');
    if (last >= 0) {
        m_pendingText.append(text.first(last + 1));
        countLines(m_pendingText);
        m_pendingText = text.sliced(last + 1).toString();
    } else {
        m_pendingText.append(text);
    }
    if (m_pendingText.size() > maxLineLength) {
        m_pendingText.clear();
        m_skipping = true;
    }
}

// Stops at the first refusal, so nothing is counted after too many punches.
void Counter::countLines(QStringView text)
{
    for (const QStringView line : text.tokenize(u'\n')) {
        countLine(line);
        if (!m_refusal.isEmpty())
            return;
    }
}

void Counter::countLine(QStringView line)
{
    // A CRLF line loses its '\r' here, so both line endings give the same card.
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;
    ++m_counts.lines;
    if (line.contains(QChar(replacement)))
        ++m_counts.unreadableLines;
    // A line still holding a replacement character may count as a punch when its date and card are
    // readable.
    const QDate date = line.size() <= maxLineLength ? dateOf(line) : QDate();
    if (!date.isValid()) {
        ++m_counts.damagedLines;
        return;
    }
    const QString card = cardOf(line);
    auto at = m_cardIndex.constFind(card);
    if (at == m_cardIndex.cend()) {
        at = m_cardIndex.insert(card, qint32(m_counts.cards.size()));
        m_counts.cards.append({card, 0});
    }
    // The key puts the card's index in the high 32 bits and the Julian day in the low 32. A second
    // punch by the same card on the same day finds its key in m_seen and is ignored, so `days`
    // counts distinct days.
    const auto day = qint32(date.toJulianDay());
    const quint64 key = quint64(quint32(*at)) << 32 | quint32(day);
    if (m_seen.contains(key))
        return;
    // Only a new pair reaches this check, so duplicates never count toward maxPunches.
    if (m_counts.punches.size() >= maxPunches)
        return refuse(QStringLiteral("文件中的打卡记录过多（超过%1个不同的日期和卡号），不是考勤机导出的考勤数据")
                          .arg(maxPunches));
    m_seen.insert(key);
    m_counts.punches.append({*at, day});
    ++m_counts.cards[*at].days;
}

// Only the first reason is kept.
void Counter::refuse(const QString &reason)
{
    if (m_refusal.isEmpty())
        m_refusal = reason;
}

// A file of one or two bytes never filled the head, so it is pushed through here. If the file ends
// inside an overlong line, that line counts once as damaged. Only one of the pending buffers can
// hold data, depending on the encoding.
std::optional<Counts> Counter::finish(QString &error)
{
    if (m_encoding == Encoding::Unknown && !m_head.isEmpty()) {
        // A file of one or two bytes.
        m_encoding = Encoding::Bytes;
        feedBytes(std::exchange(m_head, {}));
    }
    if (m_skipping) {
        ++m_counts.lines;
        ++m_counts.damagedLines;
    } else if (!m_pendingBytes.isEmpty()) {
        countLines(decodeLines(m_pendingBytes));
    } else if (!m_pendingText.isEmpty()) {
        countLines(m_pendingText);
    }
    m_pendingBytes.clear();
    m_pendingText.clear();
    m_skipping = false;
    if (!m_refusal.isEmpty()) {
        error = m_refusal;
        return std::nullopt;
    }
    // The lookup sets are emptied and the counts moved out, so the Counter no longer holds them.
    m_seen = {};
    m_cardIndex = {};
    return std::exchange(m_counts, {});
}

// The lines are rejoined and encoded as UTF-8, so they take the byte path and decode as UTF-8. A
// refusal yields empty Counts.
Counts count(const QStringList &lines)
{
    Counter counter;
    counter.feed(lines.join(u'\n').toUtf8());
    QString error;
    return counter.finish(error).value_or(Counts());
}

// The one buffer is reused for every piece, and only `got` bytes of it are fed.
std::optional<Counts> read(const QString &fileName, QString &error, const std::function<void()> &progress)
{
    const std::unique_ptr<QFile> file = OutsideFile::open(fileName, maxFileSize, error);
    if (!file)
        return std::nullopt;
    Counter counter;
    QByteArray piece(pieceSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file->read(piece.data(), piece.size());
        if (got < 0) {
            error = QStringLiteral("无法读取考勤数据文件：") + fileName;
            return std::nullopt;
        }
        if (got == 0)
            break;
        // A file that grows while it is read is refused like a file that was too large from the start.
        total += got;
        if (total > maxFileSize) {
            error = OutsideFile::tooLarge(fileName, maxFileSize);
            return std::nullopt;
        }
        // A refusal ends reading early; finish is still called so that the refusal becomes the
        // error.
        if (!counter.feed(QByteArrayView(piece.constData(), got)))
            break;
        if (progress)
            progress();
    }
    QString refusal;
    std::optional<Counts> counts = counter.finish(refusal);
    if (!counts)
        error = refusal + u'：' + fileName;
    return counts;
}

} // namespace PunchFile
