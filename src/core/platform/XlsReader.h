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

// Reads .xls workbooks (BIFF2 to BIFF8) through FreeXL.
class XlsReader
{
public:
    // The first sheet as rows of cell texts, every row as wide as the sheet: text as written, numbers in shortest
    // decimal form ("20130001", "12.5"), dates as "yyyy-mm-dd" (date and time "yyyy-mm-dd hh:mm:ss"), empty
    // cells as empty texts. Throws XlsError when the file is missing or is not a readable workbook.
    // Known limit of FreeXL: a text cell longer than one record (about 8 200 Latin or 4 100 Chinese characters)
    // may make the file unreadable or come back cut short.
    static QList<QStringList> readFirstSheet(const QString &fileName);

    // Shortest decimal text of a number as a spreadsheet shows it in General format.
    static QString numberText(double value);
};
