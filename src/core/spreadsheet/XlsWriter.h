#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One column of an exported grid.
struct XlsColumn
{
    QString heading;
    // Numeric columns (amounts, counts) become number cells; every other column keeps its text as written,
    // so codes such as "0001" keep their leading zeros.
    bool numeric = false;
    // Width on screen in pixels; 0 leaves the spreadsheet's default width.
    int width = 0;
    // Date columns ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss") become date cells in an .xlsx file; other texts in them
    // stay texts. An .xls file keeps them as texts.
    bool dates = false;
};

// Writes a grid as an Excel 97-2003 workbook (BIFF8 inside a Compound File): a heading row, then the data rows.
// A sheet holds 65 535 data rows under its heading; further rows continue on further sheets with the same headings.
class XlsWriter
{
public:
    static constexpr int maxColumns = 256;
    static constexpr int maxDataRowsPerSheet = 65535;
    static constexpr int maxCellChars = 32767;

    // `sheetName` names the first sheet ("Sheet1" when empty); further sheets get " (2)", " (3)", …
    explicit XlsWriter(QList<XlsColumn> columns, QString sheetName = {});

    // Cells beyond the column count are ignored; missing cells are empty.
    void addRow(const QStringList &cells);
    void addRows(const QList<QStringList> &rows);
    qsizetype rowCount() const { return m_rows.size(); }

    // Names of the sheets the workbook will have.
    QStringList sheetNames() const;

    // The whole file in memory.
    QByteArray toCompoundFile() const;
    // The workbook stream alone (the BIFF8 records).
    QByteArray workbookStream() const;

    // Writes the file through a temporary file in the target folder that replaces the target only when complete,
    // so a failed write leaves neither a half-written file nor a damaged earlier one. On failure (also when there
    // are more than 256 columns) returns false and puts a message for the user into `error`.
    bool save(const QString &fileName, QString *error = nullptr) const;

    // Convenience for callers that have the grid at hand.
    static bool exportGrid(const QString &fileName, const QList<XlsColumn> &columns, const QList<QStringList> &rows,
                           QString *error = nullptr, const QString &sheetName = {});

    // Width in 1/256 of a character as stored for a column `pixels` wide on screen.
    static int widthUnits(int pixels);

    // The number a numeric column's text holds: plain decimal or scientific notation with outer blanks; nothing
    // for any other text (which stays a text).
    static std::optional<double> numberIn(const QString &text);
    // The text cut to maxCellChars characters, never between the halves of a character.
    static QString fittedText(const QString &text);
    // A sheet name a spreadsheet accepts: at most 31 characters, none of []:*?/\, "Sheet1" when empty.
    static QString sheetNameFor(QString name);

private:
    QList<XlsColumn> m_columns;
    QString m_sheetName;
    QList<QStringList> m_rows;
};
