#pragma once

#include "core/spreadsheet/SheetCells.h"

#include <QByteArray>
#include <QString>

// Reads the first worksheet of an Office Open XML workbook (.xlsx, as Excel, WPS, LibreOffice and other programs
// save it) from a file that came from outside. The zip container is checked whole before any part of it is read
// (libzip): the number of entries, every entry's name (no absolute path, no "..", no name twice), its declared
// size, how far it claims to expand, its compression and encryption; parts are then read only up to their
// declared size, which the data must match. The XML (QXmlStreamReader) may hold no document type declaration
// (so no entities of its own) and may not nest deeper than any workbook does. A file that breaks any of this, or
// whose parts do not hold together (a sheet the workbook names but the package lacks, a shared string that is not
// there, cells out of order), is refused as a whole, never read as fewer rows.
// It runs inside the helper process tevanu-xlsread (see XlsReader), which bounds its memory and time.
namespace XlsxParser {

using SheetCells::Sheet;

inline constexpr qint64 maxEntries = 10'000;
// Bytes one part may expand to, and all parts read together.
inline constexpr qint64 maxPartBytes = 256LL * 1024 * 1024;
inline constexpr qint64 maxReadBytes = 512LL * 1024 * 1024;
// An entry larger than the allowance may expand at most this many times its compressed size (a zip bomb expands
// a thousand times; the XML of a real workbook rarely thirty).
inline constexpr qint64 maxExpansion = 100;
inline constexpr qint64 expansionAllowance = 100 * 1024;
inline constexpr int maxXmlDepth = 64;

// The first sheet in workbook order (refused when it is a chart or dialog sheet): texts as written (shared and
// inline strings, rich text runs joined), numbers in shortest decimal form, dates "yyyy-mm-dd" (date and time
// "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss") from date-formatted numbers in either date system, booleans
// "TRUE"/"FALSE", formula results as last calculated. On failure returns false and a reason for the user in
// `error`.
bool readFirstSheet(const QByteArray &file, Sheet &sheet, QString &error);
// The same, cell by cell into `cells`; after a refusal, what `cells` took is to be dropped.
bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error);

} // namespace XlsxParser
