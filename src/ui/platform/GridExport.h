#pragma once

#include "core/spreadsheet/XlsWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

class FileDialogService;
class MessageService;
class QAbstractItemModel;
class QTableView;
class QWidget;

// What a grid shows: its columns and the display texts of its rows.
struct GridSnapshot
{
    QList<XlsColumn> columns;
    QList<QStringList> rows;
};

// Exports any grid to an .xlsx or .xls file chosen in the shared save dialog, then reports "导出成功！" (or the error).
// The type is the one of the extension typed, else of the dialog's entry chosen (the last choice is offered first).
class GridExport
{
public:
    GridExport(FileDialogService &dialogs, MessageService &messages);

    // Asks for the file (saveFilter()), writes the grid, reports the outcome. True when a file was
    // written; false when the user cancelled or the write failed (the error has been shown).
    bool exportGrid(QWidget *parent, const GridSnapshot &grid, const QString &suggestedName = {},
                    const QString &sheetName = {});
    // Every column and row of a model. Columns listed in `numericColumns` are written as numbers; so are columns
    // whose non-empty display values are all numbers (not texts that look like numbers).
    bool exportModel(QWidget *parent, QAbstractItemModel &model, const QList<int> &numericColumns = {},
                     const QString &suggestedName = {});
    // The visible columns of a view (a QTableWidget too), in their on-screen order and with their widths.
    bool exportView(QWidget *parent, QTableView &view, const QList<int> &numericColumns = {},
                    const QString &suggestedName = {});

    // The save dialog's choice: Excel workbook (.xlsx) first, Excel 97-2003 workbook (.xls).
    static QString saveFilter();

    // The snapshots the exports write; `numericColumns` are model column numbers. Columns whose non-empty values
    // are all dates (QDate, QDateTime, or texts "yyyy-mm-dd" with or without a time) are date columns.
    static GridSnapshot snapshot(QAbstractItemModel &model, const QList<int> &numericColumns = {});
    static GridSnapshot snapshot(QTableView &view, const QList<int> &numericColumns = {});

private:
    // The chosen file with the chosen type's extension added when the user typed none; empty when cancelled.
    QString chooseFile(QWidget *parent, const QString &suggestedName);
    bool write(QWidget *parent, const QString &file, const GridSnapshot &grid, const QString &sheetName);

    FileDialogService &m_dialogs;
    MessageService &m_messages;
};
