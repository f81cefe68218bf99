/*
 * Builds and reads the tick grids of the batch windows. setup fixes the headings, row height and
 * tick delegate; fill rebuilds every row from plain texts; setAllTicked and tickedRows work on the
 * tick column's check states. fill relies on setup having set the column count, because it makes
 * one cell per column in each row.
 */
#include "ui/children/TickGrid.h"

#include "ui/platform/CentredTickDelegate.h"

#include <QHeaderView>
#include <QTableWidget>

namespace TickGrid {

void setup(QTableWidget &grid, const QStringList &headings, int tickColumn)
{
    grid.setRowCount(0);
    grid.setColumnCount(int(headings.size()));
    grid.setHorizontalHeaderLabels(headings);
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 8);
    if (tickColumn >= 0)
        grid.setItemDelegateForColumn(tickColumn, new CentredTickDelegate(&grid));
    fitColumns(grid, 45);
}

void fill(QTableWidget &grid, int tickColumn, const QList<QStringList> &rows)
{
    grid.setUpdatesEnabled(false);
    grid.clearContents();
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &texts = rows.at(r);
        int next = 0;
        // `next` walks the texts while skipping the tick column. With tick column 0, three columns
        // and the texts {"a","b"}, "a" goes to column 1 and "b" to column 2. Missing texts give
        // empty cells and extra ones are dropped. A tick column of -1 matches no column, so every
        // cell takes a text.
        for (int c = 0; c < grid.columnCount(); ++c) {
            auto *item = new QTableWidgetItem;
            if (c == tickColumn) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            } else {
                item->setText(texts.value(next++));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid.setItem(r, c, item);
        }
    }
    grid.setUpdatesEnabled(true);
}

void setAllTicked(QTableWidget &grid, int tickColumn, bool ticked)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        if (QTableWidgetItem *item = grid.item(r, tickColumn))
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QList<int> tickedRows(const QTableWidget &grid, int tickColumn)
{
    QList<int> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (const QTableWidgetItem *item = grid.item(r, tickColumn); item && item->checkState() == Qt::Checked)
            rows << r;
    // Rows come out in ascending order, and rows with no item in the tick column are skipped.
    return rows;
}

void fitColumns(QTableWidget &grid, int firstWidth)
{
    grid.resizeColumnsToContents();
    for (int c = 1; c < grid.columnCount(); ++c)
        grid.setColumnWidth(c, std::clamp(grid.columnWidth(c), 50, 300));
    grid.setColumnWidth(0, firstWidth);
}

} // namespace TickGrid
