#pragma once

#include "core/report/PreparedReport.h"

#include <QHash>
#include <QString>

// PDF files of prepared reports whose text can be searched and copied as printed.
namespace PdfFile {

// Writes every page of the reports into `fileName` and mends its text layer; false when it cannot be written.
bool write(const QList<PreparedReport> &reports, const QString &fileName, const QString &title = {});

// The report font draws many CJK radicals (U+2E80–U+2FDF) with the very glyph of an ideograph (⼤ and 大, ⻝ and
// 食). Qt's PDF writer names each glyph by the lowest code point using it, so copied text would read "⼤⼩" for
// "大小". This rewrites the text mapping of a PDF written by Qt so those glyphs read back as the ideographs.
// Returns false when the file cannot be read or written; a file without such glyphs is left untouched.
bool mendTextLayer(const QString &fileName);

// Radical code point → the ideograph drawn with the same glyph of the report font.
const QHash<char16_t, char16_t> &radicalIdeographs();

} // namespace PdfFile
