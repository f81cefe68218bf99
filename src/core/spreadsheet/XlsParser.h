#pragma once

#include "core/spreadsheet/SheetCells.h"

#include <QByteArray>
#include <QString>

// Our own reader of Excel 97-2003 workbooks (BIFF8 inside a Compound File), written for files from outside:
// every length, offset, sector number and count read from the file is checked before it is used, sector
// chains are followed with a visited set, and nothing is allocated from a size the file declares. A file that
// does not hold together (a chain that loops or leaves the file, a stream shorter than its size, a record
// that runs past its stream, a shared-string table with fewer strings than it declares, a cell that points
// past it, a sheet without its end record) is refused as a whole, never read as fewer rows.
// It runs inside the helper process tevanu-xlsread (see XlsReader), which bounds its memory and time.
namespace XlsParser {

using SheetCells::Cell;
using SheetCells::maxFileBytes;
using SheetCells::maxGridCells;
using SheetCells::maxTextCharacters;
using SheetCells::numberText;
using SheetCells::Sheet;

// The first sheet of the workbook in `file` (refused when it is a chart or macro sheet): texts as written, numbers in
// shortest decimal form, dates "yyyy-mm-dd", date and time "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss", booleans
// "TRUE"/"FALSE", formula results as last calculated. On failure returns false and a reason for the user in `error`.
bool readFirstSheet(const QByteArray &file, Sheet &sheet, QString &error);
// The same, cell by cell into `cells`; after a refusal, what `cells` took is to be dropped.
bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error);

} // namespace XlsParser
