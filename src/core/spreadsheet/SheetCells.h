#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// What the workbook parsers (XlsParser, XlsxParser) hand back, and the rules both follow to show a cell's value
// as the spreadsheet program shows it.
namespace SheetCells {

// One non-empty cell of the first worksheet.
struct Cell
{
    int row = 0;
    int column = 0;
    QString text;
};

} // namespace SheetCells

Q_DECLARE_TYPEINFO(SheetCells::Cell, Q_RELOCATABLE_TYPE);

namespace SheetCells {

struct Sheet
{
    int rows = 0;    // one past the last row that holds a non-empty cell
    int columns = 0; // one past the last column that holds a non-empty cell
    QList<Cell> cells;
};

// Takes the non-empty cells of a sheet as a parser reads them, and then the sheet's size. A parser that refuses the
// file after some cells has handed over nothing that counts: whoever gave the sink drops what it took.
class CellSink
{
public:
    virtual ~CellSink() = default;
    // `shared` is the text's number in the workbook's table of shared texts (one number, one text every time it
    // comes), or -1 for a text of this cell alone.
    virtual void cell(int row, int column, const QString &text, qsizetype shared) = 0;
    // Once all cells are in: one past the last row and column that hold a non-empty cell.
    virtual void finish(int rows, int columns) = 0;
};

// Collects the cells into a Sheet.
class SheetCollector : public CellSink
{
public:
    explicit SheetCollector(Sheet &sheet)
        : m_sheet(sheet)
    {}
    void cell(int row, int column, const QString &text, qsizetype) override
    {
        m_sheet.cells.append({row, column, text});
    }
    void finish(int rows, int columns) override
    {
        m_sheet.rows = rows;
        m_sheet.columns = columns;
    }

private:
    Sheet &m_sheet;
};

// A parser's cell-by-cell reading (`read` takes a CellSink and says whether it succeeded) collected into `sheet`;
// on failure `sheet` is left empty.
template <typename Read> bool collectSheet(Sheet &sheet, Read &&read)
{
    sheet = {};
    SheetCollector collector(sheet);
    if (read(collector))
        return true;
    sheet = {};
    return false;
}

// Sheets larger than this many cells (rows × columns) are refused rather than laid out.
inline constexpr qint64 maxGridCells = 4'000'000;
// Sheets whose cell texts add up to more characters than this are refused (a text repeated by reference in
// every cell could otherwise take gigabytes).
inline constexpr qint64 maxTextCharacters = 64LL * 1024 * 1024;
// Files larger than this are refused before reading.
inline constexpr qint64 maxFileBytes = 128LL * 1024 * 1024;

// How a number format shows a number.
enum class Shown { Number, Date, Time };

// The built-in formats (by index, the same in both file kinds) that show dates or times, the Chinese ones included.
Shown builtInFormat(int index);
// What a format code shows, from its first section with quoted texts, escapes and colours left out.
Shown customFormat(QStringView code);

// Shortest decimal text of a number as a spreadsheet shows it in General format.
QString numberText(double value);
// A date serial number (days since the workbook's epoch: 1899-12-30, or 1904-01-01 in the 1904 date system) as
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or, for a time format, "hh:mm:ss"; out of range, as a number.
QString dateText(double serial, bool mode1904, Shown shown);

} // namespace SheetCells
