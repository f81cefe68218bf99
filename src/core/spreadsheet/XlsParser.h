#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Our own reader of Excel 97-2003 workbooks (BIFF8 inside a Compound File), written for files from outside:
// every length, offset, sector number and count read from the file is checked before it is used, sector
// chains are followed with a visited set, and nothing is allocated from a size the file declares. A file that
// does not hold together (a chain that loops or leaves the file, a stream shorter than its size, a record
// that runs past its stream, a shared-string table with fewer strings than it declares, a cell that points
// past it, a sheet without its end record) is refused as a whole, never read as fewer rows.
// It runs inside the helper process tevanu-xlsread (see XlsReader), which bounds its memory and time.
namespace XlsParser {

// One non-empty cell of the first worksheet.
struct Cell
{
    int row = 0;
    int column = 0;
    QString text;
};

struct Sheet
{
    int rows = 0;    // one past the last row that holds a non-empty cell
    int columns = 0; // one past the last column that holds a non-empty cell
    QList<Cell> cells;
};

// Sheets larger than this many cells (rows × columns) are refused rather than laid out.
inline constexpr qint64 maxGridCells = 4'000'000;
// Sheets whose cell texts add up to more characters than this are refused (a text repeated by reference in
// every cell could otherwise take gigabytes).
inline constexpr qint64 maxTextCharacters = 64LL * 1024 * 1024;
// Files larger than this are refused before reading.
inline constexpr qint64 maxFileBytes = 128LL * 1024 * 1024;

// The first sheet of the workbook in `file` (refused when it is a chart or macro sheet): texts as written, numbers in
// shortest decimal form, dates "yyyy-mm-dd", date and time "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss", booleans
// "TRUE"/"FALSE", formula results as last calculated. On failure returns false and a reason for the user in `error`.
bool readFirstSheet(const QByteArray &file, Sheet &sheet, QString &error);

// Shortest decimal text of a number as a spreadsheet shows it in General format.
QString numberText(double value);

} // namespace XlsParser
