/*
 * Writes prepared reports into a PDF through QPdfWriter, then rewrites the finished file's
 * ToUnicode CMaps in place. The rewrite makes glyphs that the report font shares between a CJK
 * radical and an ideograph copy out as the ideograph. radicalIdeographs builds the
 * radical-to-ideograph table once, from the font's glyph indexes. mendTextLayer finds each
 * Identity-UCS CMap, and mendMap and mendCode swap four-hex-digit destinations for text of equal
 * length. Because of this, no byte offset in the file and no cross-reference entry moves. write
 * mends only after the writer has closed the file.
 */
#include "core/report/PdfFile.h"

#include "core/report/ReportRenderer.h"
#include "core/report/ReportText.h"

#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>

namespace PdfFile {

const QHash<char16_t, char16_t> &radicalIdeographs()
{
    // A function-local static, so the font is queried once, on the first call.
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> result;
        const QRawFont font = QRawFont::fromFont(ReportText::font(10, false, false));
        // Glyph index 0 is the missing glyph, so a character the font cannot draw maps to nothing.
        const auto glyphOf = [&font](char16_t c) {
            const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
            return glyphs.isEmpty() ? 0u : glyphs.first();
        };
        // Several radicals may share one glyph (⻝ and ⾷ both draw 食).
        QHash<quint32, QList<char16_t>> radicalsOfGlyph;
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
            if (const quint32 glyph = glyphOf(c); glyph != 0)
                radicalsOfGlyph[glyph].append(c);
        // The ideographs are scanned in ascending order, and this ends at once when the font draws
        // no radical at all.
        for (char16_t c = 0x4E00; c <= 0x9FFF && !radicalsOfGlyph.isEmpty(); ++c) {
            const auto it = radicalsOfGlyph.constFind(glyphOf(c));
            if (it == radicalsOfGlyph.cend())
                continue;
            // Existing entries are never overwritten, so a radical maps to the lowest ideograph
            // that shares its glyph.
            for (const char16_t radical : it.value())
                if (!result.contains(radical))
                    result.insert(radical, c);
        }
        return result;
    }();
    return map;
}

namespace {

// Returns -1 for any character that is not a hex digit, which makes mendCode refuse the code.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Replaces, in place, a 4-digit hex code "<XXXX>" at `at` (pointing at '<') by its ideograph when it is a radical.
// Same length, so no offset of the file moves.
bool mendCode(QByteArray &data, qsizetype at)
{
    // Exactly four digits between the brackets are required. A longer code such as "<00410042>"
    // fails because its sixth byte is not '>'.
    if (at + 5 >= data.size() || data.at(at) != '<' || data.at(at + 5) != '>')
        return false;
    int value = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = hexValue(data.at(at + i));
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    const auto it = radicalIdeographs().constFind(char16_t(value));
    if (it == radicalIdeographs().cend())
        return false;
    // If the table maps 0x2F00 to 0x4E00, then "<2F00>" becomes "<4E00>": uppercase, zero-padded
    // and four bytes long, like the digits it replaces.
    const QByteArray hex = QByteArray::number(it.value(), 16).toUpper().rightJustified(4, '0');
    data.replace(at + 1, 4, hex);
    return true;
}

// Mends one ToUnicode map: the destinations of "bfrange" arrays and of "bfchar" pairs, and single-code ranges.
bool mendMap(QByteArray &data, qsizetype begin, qsizetype end)
{
    // Walks the map line by line between begin and end; the "begin…"/"end…" lines switch between
    // range and char sections.
    bool changed = false;
    qsizetype line = begin;
    bool inRanges = false;
    bool inChars = false;
    while (line < end) {
        qsizetype next = data.indexOf('\n', line);
        if (next < 0 || next > end)
            next = end;
        // trimmed() also drops a trailing '\r', so CRLF line ends compare the same.
        const QByteArray text = data.mid(line, next - line).trimmed();
        // endsWith, because the entry count comes first on the line, as in "2 beginbfrange".
        if (text.endsWith("beginbfrange"))
            inRanges = true;
        else if (text.endsWith("beginbfchar"))
            inChars = true;
        else if (text == "endbfrange" || text == "endbfchar")
            inRanges = inChars = false;
        else if (inRanges || inChars) {
            // "<src> <dst>", "<first> <last> [<dst> ...]" or "<first> <last> <dst>".
            QList<qsizetype> codes;
            // Collects the position of every '<' on this line only.
            for (qsizetype at = data.indexOf('<', line); at >= 0 && at < next; at = data.indexOf('<', at + 1))
                codes.append(at);
            const qsizetype array = data.indexOf('[', line);
            // In a bfchar pair "<src> <dst>", only the second code is a destination.
            if (inChars && codes.size() == 2) {
                changed |= mendCode(data, codes.at(1));
            } else if (array >= 0 && array < next) {
                for (const qsizetype at : std::as_const(codes))
                    if (at > array)
                        changed |= mendCode(data, at);
            } else if (codes.size() == 3 && data.mid(codes.at(0), 6) == data.mid(codes.at(1), 6)) {
                changed |= mendCode(data, codes.at(2));
            }
        }
        // When no newline is left, next is end, so this steps past end and the loop stops.
        line = next + 1;
    }
    return changed;
}

} // namespace

// Reads the whole file into memory; a missing or unreadable file returns false.
bool mendTextLayer(const QString &fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = in.readAll();
    in.close();
    bool changed = false;
    // Each cmap block runs up to its "endcmap"; the next search starts just after this one's
    // start.
    for (qsizetype at = data.indexOf("begincmap"); at >= 0; at = data.indexOf("begincmap", at + 1)) {
        const qsizetype end = data.indexOf("endcmap", at);
        if (end < 0)
            break;
        // Only maps naming Adobe-Identity-UCS are mended; other cmaps in the file stay as they
        // are.
        if (data.mid(at, end - at).contains("/Adobe-Identity-UCS"))
            changed |= mendMap(data, at, end);
    }
    // A file with nothing to change is not rewritten and still counts as success.
    if (!changed)
        return true;
    // QSaveFile writes to a temporary file and replaces the PDF only on commit, so a failed write
    // keeps the unmended file.
    QSaveFile out(fileName);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

// The inner scope destroys the writer before the size check and the mending read the file. The 600
// dpi resolution only sets how finely the painter scale in the renderer maps millimetres.
bool write(const QList<PreparedReport> &reports, const QString &fileName, const QString &title)
{
    bool rendered = false;
    {
        QPdfWriter writer(fileName);
        writer.setCreator(QStringLiteral("Tevanu"));
        if (!title.isEmpty())
            writer.setTitle(title);
        writer.setResolution(600);
        rendered = ReportRenderer::render(reports, writer);
    } // the file is complete once the writer is gone
    // Short-circuits: the file is mended only when rendering succeeded and the file is not empty.
    return rendered && QFileInfo(fileName).size() > 0 && mendTextLayer(fileName);
}

} // namespace PdfFile
