#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A file that could not be read as an Excel 97-2003 workbook; text() is meant for the user.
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

// Reads Excel 97-2003 workbooks (.xls, BIFF8). Files come from outside (parents, other programs), so the
// reading runs in the helper process tevanu-xlsread (installed beside the program; $TEVANU_XLSREAD may name
// it) with bounded memory and processor time: a file that crashes or stalls the reader costs only that
// process and comes back as an XlsError. The helper's parser (XlsParser) checks the compound file and the
// workbook's records before it trusts a cell, and refuses a damaged file as a whole rather than returning
// fewer rows.
class XlsReader
{
public:
    // The first worksheet as rows of cell texts, every row as wide as the sheet: text as written, numbers in
    // shortest decimal form ("20130001", "12.5"), dates as "yyyy-mm-dd" (date and time "yyyy-mm-dd hh:mm:ss",
    // time "hh:mm:ss"), empty cells as empty texts. The sheet ends with its last row and column that hold
    // something. Throws XlsError, with a message for the user naming the file, when the file is missing, is
    // not a readable workbook, is damaged, is protected by a password, or is an Excel 95 workbook.
    static QList<QStringList> readFirstSheet(const QString &fileName);

    // Shortest decimal text of a number as a spreadsheet shows it in General format.
    static QString numberText(double value);
};
