/*
 * Turns the data-only script that pg_restore writes into a load script for psql without running
 * any of the archive's own statements. translate reads the script a line at a time and skips
 * comments, settings and fences through isNeutral. It parses each COPY header with copyHeader,
 * which is built on identifier and expect, and records that table's columns. It then writes its
 * own COPY statement and copies the rows unchanged up to the "\." terminator. An unknown line, a
 * repeated table, an encoding other than UTF-8 or an unfinished block ends the translation with a
 * message instead of a script.
 */
#include "core/database/DumpData.h"

#include "core/database/Database.h"

#include <QFile>

#include <optional>

namespace DumpData {

namespace {

// The refusal for any text that does not fit the expected shape: an unknown line, an over-long
// line outside a block, or a table whose block comes twice.
const QString notOurs = QStringLiteral("所选备份文件中的数据不是本软件写入的格式，不能恢复。");

// Reads one identifier as pg_dump writes it at `at` (plain lower-case, or in double quotes with "" for a quote) and
// moves `at` past it.
std::optional<QString> identifier(const QString &text, qsizetype &at)
{
    if (at >= text.size())
        return std::nullopt;
    // In the quoted form a doubled quote stands for one quote, so "a""b" gives a"b and leaves `at`
    // just past the closing quote.
    if (text.at(at) == u'"') {
        QString name;
        for (qsizetype i = at + 1; i < text.size(); ++i) {
            if (text.at(i) != u'"') {
                name += text.at(i);
                continue;
            }
            // A quote followed by another quote is an escaped quote; any other quote closes the
            // name.
            if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                name += u'"';
                ++i;
                continue;
            }
            at = i + 1;
            // An empty quoted name is refused rather than returned.
            return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        }
        // The line ended before a closing quote.
        return std::nullopt;
    }
    const qsizetype begin = at;
    while (at < text.size()) {
        const QChar c = text.at(at);
        // Unquoted names take lower-case ASCII letters and underscores, with digits and '$' only
        // after the first character. In "jflsb (" the scan stops at the space, five characters on;
        // an upper-case or non-ASCII letter stops it too, so such a name passes only when quoted.
        const bool plain = (c >= u'a' && c <= u'z') || c == u'_' || (at > begin && (c.isDigit() || c == u'$'));
        if (!plain)
            break;
        ++at;
    }
    if (at == begin)
        return std::nullopt;
    return text.mid(begin, at - begin);
}

bool expect(const QString &text, qsizetype &at, QLatin1StringView word)
{
    // A shorter remainder simply fails to match, and `at` moves only on a match.
    if (QStringView(text).mid(at, word.size()) != word)
        return false;
    at += word.size();
    return true;
}

struct Header
{
    QString table;
    QStringList columns;
};

// "COPY public.<table> (<columns>) FROM stdin;" and nothing else.
std::optional<Header> copyHeader(const QString &line)
{
    qsizetype at = 0;
    Header header;
    // Every piece must match exactly, so another schema, extra spaces or text after the semicolon
    // refuse the line.
    if (!expect(line, at, QLatin1StringView("COPY public.")))
        return std::nullopt;
    const auto table = identifier(line, at);
    if (!table || !expect(line, at, QLatin1StringView(" (")))
        return std::nullopt;
    header.table = *table;
    for (;;) {
        const auto column = identifier(line, at);
        if (!column)
            return std::nullopt;
        header.columns << *column;
        // After each column comes either ", " and another column, or the closing ") FROM stdin;"
        // at the very end of the line.
        if (expect(line, at, QLatin1StringView(", ")))
            continue;
        if (expect(line, at, QLatin1StringView(") FROM stdin;")) && at == line.size())
            return header;
        return std::nullopt;
    }
}

// A line outside the blocks that pg_restore writes and the load never needs (newer versions fence their scripts
// with psql's \restrict and \unrestrict).
bool isNeutral(const QString &line)
{
    // SET lines pass only when they end in a semicolon, and the search_path line only when it
    // matches exactly.
    return line.isEmpty() || line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("\\restrict ")) ||
           line.startsWith(QLatin1String("\\unrestrict ")) ||
           (line.startsWith(QLatin1String("SET ")) && line.endsWith(u';')) ||
           line == QLatin1String("SELECT pg_catalog.set_config('search_path', '', false);");
}

} // namespace

QString translate(const QString &dataScript, const QString &loadScript, QMap<QString, QStringList> &tables)
{
    // Cleared first, so it holds only this archive's tables; after a refusal it holds those read
    // so far.
    tables.clear();
    QFile in(dataScript);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取临时文件：") + dataScript;
    QFile out(loadScript);
    // NewOnly makes the open fail when the load script already exists, so no existing file is
    // overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("无法写入临时文件：") + loadScript;
    // The archive's own SET lines are skipped, so the load script states the encoding and string
    // settings its rows are read under.
    out.write("SET client_encoding = 'UTF8';\nSET standard_conforming_strings = on;\n");

    // Lines outside the blocks are short; rows may be long (photos) and are passed on in pieces.
    constexpr qint64 chunk = 1 << 20;
    bool inBlock = false;
    bool atLineStart = true;
    while (!in.atEnd()) {
        // readLine reads at most chunk bytes here, so a row longer than 1 MiB arrives in several
        // pieces, and only the last of them ends in '\n'.
        const QByteArray piece = in.readLine(chunk + 1);
        if (piece.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("无法读取临时文件：") + dataScript;
        // A piece is a whole line when it ends in a newline or is the file's last text without
        // one.
        const bool wholeLine = piece.endsWith('\n') || in.atEnd();
        if (inBlock) {
            // The terminator counts only at the start of a line, so a later piece of a long row
            // that reads "\.\n" is still row data.
            if (atLineStart && (piece == "\\.\n" || piece == "\\.")) {
                out.write("\\.\n");
                inBlock = false;
            } else if (out.write(piece) != piece.size()) {
                return QStringLiteral("无法写入临时文件：") + loadScript;
            }
            atLineStart = piece.endsWith('\n');
            continue;
        }
        // Outside a block, a line longer than one chunk is refused.
        if (!wholeLine)
            return notOurs;
        const QString line = QString::fromUtf8(piece).chopped(piece.endsWith('\n') ? 1 : 0);
        // Any other client_encoding is refused; the exact UTF-8 line is a SET line and is skipped
        // as neutral.
        if (line.startsWith(QLatin1String("SET client_encoding")) &&
            line != QLatin1String("SET client_encoding = 'UTF8';"))
            return QStringLiteral("所选备份文件的文字编码不是 UTF-8，不能恢复。");
        if (isNeutral(line))
            continue;
        const auto header = copyHeader(line);
        if (!header || tables.contains(header->table))
            return notOurs;
        tables.insert(header->table, header->columns);
        QStringList quoted;
        for (const QString &column : header->columns)
            quoted << quotedIdentifier(column);
        // The statement is rebuilt from the parsed names through quotedIdentifier, never copied
        // from the archive's line.
        out.write((QStringLiteral("COPY public.") + quotedIdentifier(header->table) + QStringLiteral(" (") +
                   quoted.join(QStringLiteral(", ")) + QStringLiteral(") FROM stdin;\n"))
                      .toUtf8());
        inBlock = true;
        atLineStart = true;
    }
    // End of file inside a block means the "\." terminator is missing.
    if (inBlock)
        return QStringLiteral("所选备份文件的数据不完整，无法恢复。");
    if (!out.flush())
        return QStringLiteral("无法写入临时文件：") + loadScript;
    return {};
}

} // namespace DumpData
