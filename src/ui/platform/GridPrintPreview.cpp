/*
 * Turns a table view into GridPrintData and shows it in the print preview dialog. collect reads
 * the model directly, in logical column order, skipping hidden columns and rows; preview adds the
 * title lines and font sizes, prepares the report and runs the dialog maximised.
 */
#include "ui/platform/GridPrintPreview.h"

#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/ReportPrinter.h"

#include <QAbstractItemModel>
#include <QTableView>

GridPrintPreview::GridPrintPreview(ReportPrinter &printer)
    : m_printer(printer)
{}

GridPrintData GridPrintPreview::collect(const QTableView &view)
{
    GridPrintData grid;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return grid;
    QList<int> columns;
    // Columns are taken in logical order, not the header's visual order, so moved columns print in
    // model order.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view.isColumnHidden(c))
            continue;
        columns.append(c);
        grid.headings.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        grid.columnWidths.append(view.columnWidth(c));
        // The alignment of a whole column is taken from its first row only; with no rows, or no
        // alignment set, it is left-aligned.
        const QVariant align = model->rowCount() > 0 ? model->index(0, c).data(Qt::TextAlignmentRole) : QVariant();
        grid.columnAlignments.append(align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft);
    }
    for (int r = 0; r < model->rowCount(); ++r) {
        if (view.isRowHidden(r))
            continue;
        // A row merged across the whole grid (a summary line) is printed across the whole width.
        if (columns.size() > 1 && view.columnSpan(r, columns.constFirst()) >= model->columnCount()) {
            grid.rows.append(QStringList{model->index(r, columns.constFirst()).data(Qt::DisplayRole).toString()});
            continue;
        }
        QStringList cells;
        for (const int c : std::as_const(columns))
            cells.append(model->index(r, c).data(Qt::DisplayRole).toString());
        grid.rows.append(cells);
    }
    return grid;
}

bool GridPrintPreview::preview(QWidget *parent, const QTableView &view, const QStringList &titleLines,
                               double titleFontSize, double bodyFontSize)
{
    GridPrintData grid = collect(view);
    grid.titleLines = titleLines;
    grid.titleFontSize = titleFontSize;
    grid.bodyFontSize = bodyFontSize;
    // An empty printer name is passed, and only a print from the dialog accepts it, so saving a
    // PDF or closing returns false.
    PrintPreviewDialog dialog({GridReport::prepare(grid)}, m_printer, QString(), parent);
    dialog.setObjectName(QStringLiteral("gridPrintPreview"));
    return dialog.execMaximized() == QDialog::Accepted;
}
