#pragma once

#include <QString>

// The text of a PDF as poppler's pdftotext reads it (-layout; pages end with a form feed).
// Qt names each embedded glyph by the lowest code point that uses it, so ideographs whose glyph is shared with a
// CJK radical (页 and ⻚, 角 and ⻆) come back as the radical; they are mapped back to the ideographs here.
QString pdfText(const QString &pdfFile);
