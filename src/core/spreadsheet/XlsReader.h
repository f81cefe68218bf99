#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A file that could not be read as a workbook; text() is meant for the user.
class XlsError : public std::runtime_error
{
public:
    explicit XlsError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Reads workbooks of either kind, Excel 97-2003 (.xls) and Office Open XML (.xlsx, as Excel, WPS, LibreOffice and
// others save it), told apart by the file's content, not its name: every reader of spreadsheets calls this one.
// Files come from outside (parents, banks, other programs), so this process only opens the file (a regular file of
// bounded size, core/base/OutsideFile) and hands it to the helper process tevanu-xlsread (installed beside the
// program; $TEVANU_XLSREAD may name it), which parses it with bounded memory and processor time: a file that
// crashes or stalls the reader costs only that process and comes back as an XlsError. The helper's parsers
// (XlsParser, XlsxParser) check the container and the records or XML before they trust a cell, and refuse a
// damaged file as a whole rather than returning fewer rows.
class XlsReader
{
public:
    // The first worksheet as rows of cell texts, every row as wide as the sheet: text as written, numbers in
    // shortest decimal form ("20130001", "12.5"), dates as "yyyy-mm-dd" (date and time "yyyy-mm-dd hh:mm:ss",
    // time "hh:mm:ss"), empty cells as empty texts. The sheet ends with its last row and column that hold
    // something. Throws XlsError, with a message for the user naming the file, when the file is missing, is
    // not a readable workbook, is damaged or crafted, is protected by a password, or is an Excel 95 workbook.
    static QList<QStringList> readFirstSheet(const QString &fileName);

    // The open dialog's filter for workbooks readFirstSheet reads, in the program's "description|patterns" form.
    static QString openFilter();

    // Shortest decimal text of a number as a spreadsheet shows it in General format.
    static QString numberText(double value);
};
