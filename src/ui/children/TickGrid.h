#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTableWidget;

// The small hand-filled grids of the batch windows: read-only texts and one column of centred tick boxes, which
// is the only thing the user can change. A tick column of -1 makes a plain read-only list.
namespace TickGrid {

// Headings and the tick column's look; the rows are removed.
void setup(QTableWidget &grid, const QStringList &headings, int tickColumn);
// Replaces the rows: an unticked box in the tick column, the texts of `rows` in the other columns in order.
void fill(QTableWidget &grid, int tickColumn, const QList<QStringList> &rows);
void setAllTicked(QTableWidget &grid, int tickColumn, bool ticked);
QList<int> tickedRows(const QTableWidget &grid, int tickColumn);
// Columns sized to their contents, the first one `firstWidth` wide.
void fitColumns(QTableWidget &grid, int firstWidth);

} // namespace TickGrid
