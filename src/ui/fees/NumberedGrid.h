#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;

// The lists of the fee side windows: read-only grids whose first column "序号" numbers the rows from 1.
namespace NumberedGrid {

// Whole-row selection, no editing, no row header.
void setUp(QTableWidget &grid);
// Headings after "序号" and the rows' texts; columns in `rightAligned` (indexes into a row) align right.
// Columns sized to their content, "序号" 45 pixels wide.
void fill(QTableWidget &grid, const QStringList &headings, const QList<QStringList> &rows,
          const QList<int> &rightAligned = {});
// The texts of every row without "序号", hidden columns included.
QList<QStringList> rows(const QTableWidget &grid);

} // namespace NumberedGrid
