/*
 * Shared helpers for read-only lists whose column 0 holds a row number counted from 1. setUp fixes
 * the grid's behaviour once, fill rebuilds the headings and rows, and rows reads the texts back
 * without the number column. A row's index in the list returned by rows therefore matches its
 * index in the list given to fill.
 */
#include "ui/fees/NumberedGrid.h"

#include <QHeaderView>
#include <QTableWidget>

void NumberedGrid::setUp(QTableWidget &grid)
{
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setAlternatingRowColors(true);
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setStretchLastSection(true);
}

void NumberedGrid::fill(QTableWidget &grid, const QStringList &headings, const QList<QStringList> &rows,
                        const QList<int> &rightAligned)
{
    // clear drops every item and heading, so the column count is rebuilt as the headings plus
    // "序号".
    grid.clear();
    grid.setColumnCount(int(headings.size()) + 1);
    grid.setHorizontalHeaderLabels(QStringList{QStringLiteral("序号")} + headings);
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        number->setTextAlignment(Qt::AlignCenter);
        grid.setItem(r, 0, number);
        for (int c = 0; c < rows.at(r).size(); ++c) {
            auto *item = new QTableWidgetItem(rows.at(r).at(c));
            // `rightAligned` indexes the row's own texts, so index 0 is the grid's column 1.
            if (rightAligned.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid.setItem(r, c + 1, item);
        }
    }
    // Columns hidden on an earlier use of the same grid are shown again.
    for (int c = 0; c < grid.columnCount(); ++c)
        grid.setColumnHidden(c, false);
    grid.resizeColumnsToContents();
    grid.setColumnWidth(0, 45);
}

QList<QStringList> NumberedGrid::rows(const QTableWidget &grid)
{
    QList<QStringList> result;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c < grid.columnCount(); ++c)
            row.append(grid.item(r, c) ? grid.item(r, c)->text() : QString());
        result.append(row);
    }
    return result;
}
