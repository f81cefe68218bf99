/*
 * Runs pdftotext on a PDF, then swaps each radical for the ideograph that the report font draws
 * with the same glyph, using a table built once on first use.
 */
#include "PdfText.h"

#include "core/report/ReportText.h"

#include <QHash>
#include <QProcess>
#include <QRawFont>

namespace {

// Radical code point → the ideograph drawn with the same glyph of the report font.
const QHash<char16_t, char16_t> &radicalToIdeograph()
{
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> result;
        const QRawFont font = QRawFont::fromFont(ReportText::font(10, false, false));
        auto glyphOf = [&](char16_t c) {
            const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
            return glyphs.isEmpty() ? 0u : glyphs.first();
        };
        QHash<quint32, char16_t> ideographOfGlyph;
        // Walks the CJK Unified Ideographs block upward, and the first insert for a glyph wins, so
        // each glyph keeps its lowest ideograph.
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            if (const quint32 glyph = glyphOf(c); glyph != 0 && !ideographOfGlyph.contains(glyph))
                ideographOfGlyph.insert(glyph, c);
        // The radical blocks come next: a radical gets an entry only if its glyph also draws one
        // of those ideographs, and glyph 0 (none) is skipped on both sides.
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
            if (const quint32 glyph = glyphOf(c); glyph != 0 && ideographOfGlyph.contains(glyph))
                result.insert(c, ideographOfGlyph.value(glyph));
        return result;
    }();
    return map;
}

} // namespace

QString pdfText(const QString &pdfFile)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    // If pdftotext cannot start or is still running after a minute, the result is an empty string,
    // not a partial read.
    if (!process.waitForFinished(60000))
        return {};
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    const QHash<char16_t, char16_t> &map = radicalToIdeograph();
    for (QChar &c : text)
        if (const auto it = map.constFind(c.unicode()); it != map.constEnd())
            c = QChar(it.value());
    return text;
}
