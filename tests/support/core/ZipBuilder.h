#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Builds zip files in memory with libzip, for tests that need crafted workbooks (.xlsx).
class ZipBuilder
{
public:
    // Entries keep the order they are added in; a name is stored exactly as given, and adding a name again replaces
    // that entry.
    ZipBuilder &add(const QString &name, const QByteArray &bytes, bool deflate = true);
    QByteArray bytes() const;

    // The entries of a zip file, in their order, each deflated again when rebuilt; empty when libzip cannot open it.
    static ZipBuilder of(const QByteArray &zip);
    QStringList names() const;
    QByteArray entry(const QString &name) const;

    // A workbook with one sheet: `sheetData` is the inside of <sheetData>; `sharedStrings` and `styles` are whole
    // parts, left out when empty; `workbookPr` is the inside of <workbookPr ...> (such as date1904="1").
    static ZipBuilder workbook(const QByteArray &sheetData, const QByteArray &sharedStrings = {},
                               const QByteArray &styles = {}, const QByteArray &workbookPr = {});

private:
    struct Entry
    {
        QString name;
        QByteArray bytes;
        bool deflate;
    };
    QList<Entry> m_entries;
};
