#pragma once

#include <QList>
#include <QStringList>

class QStyledItemDelegate;
class QTableWidget;
class QWidget;

// The string grids of the goods windows: a first column "序号" numbering the rows from 1.
namespace GoodsGrid {

// Sets the headings ("序号" first) and widths (0: sized to the contents, -1: stretched).
void setColumns(QTableWidget &grid, const QStringList &headings, const QList<int> &widths);
// Replaces the rows; each row's texts go into columns 1 onwards, read-only; `numberColumns` right-aligned.
void fill(QTableWidget &grid, const QList<QStringList> &rows, const QList<int> &numberColumns = {});
// Numbers column 0 from 1.
void renumber(QTableWidget &grid);
// Column sizes of the columns set to 0 follow their contents.
void fitContents(QTableWidget &grid, const QList<int> &widths);

// An editor for whole quantities (0 to 999 999) in the editable column of a grid.
QStyledItemDelegate *quantityDelegate(QWidget *parent);

} // namespace GoodsGrid
