/*
 * Shared helpers that give the goods windows' string grids one layout. setColumns fixes the
 * headings and widths, and fill replaces all rows and then renumber writes 1-based numbers into
 * column 0. fitContents resizes the content-sized columns after a fill. quantityDelegate supplies
 * a spin-box editor for an editable quantity column; pressing Enter in it moves editing down the
 * column.
 */
#include "ui/goods/GoodsGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

class QuantityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Accepts whole numbers from 0 to 999 999, without arrow buttons or frame so the editor
        // fits inside the cell.
        auto *box = new QSpinBox(parent);
        box->setRange(0, 999999);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setFrame(false);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The grid stores text; text that is not a number shows as 0.
        static_cast<QSpinBox *>(editor)->setValue(index.data().toString().toInt());
        static_cast<QSpinBox *>(editor)->selectAll();
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QSpinBox *>(editor);
        // interpretText takes in digits still being typed before value() is read. The result goes
        // back as text because the grid holds strings.
        box->interpretText();
        model->setData(index, QString::number(box->value()));
    }

protected:
    // Enter stores the quantity and moves on to the quantity of the next row.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        // The editor's parent is the view's viewport, so the view itself is the editor's
        // grandparent.
        auto *view = editor && editor->parentWidget()
                         ? qobject_cast<QAbstractItemView *>(editor->parentWidget()->parentWidget())
                         : nullptr;
        if (key && view && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const QModelIndex current = view->currentIndex();
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The current index is read before the editor closes. On the last row there is no next
            // sibling, so editing just ends. The key is consumed either way.
            const QModelIndex next = current.sibling(current.row() + 1, current.column());
            if (next.isValid()) {
                view->setCurrentIndex(next);
                view->edit(next);
            }
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

namespace GoodsGrid {

void setColumns(QTableWidget &grid, const QStringList &headings, const QList<int> &widths)
{
    grid.setColumnCount(int(headings.size()));
    grid.setHorizontalHeaderLabels(headings);
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 10);
    for (int column = 0; column < widths.size(); ++column) {
        const int width = widths.at(column);
        // Positive widths are fixed, and 0 makes the column user-resizable except for column 0,
        // which is left alone. Any other value sets nothing here.
        if (width > 0)
            grid.setColumnWidth(column, width);
        else if (width == 0 && column > 0)
            grid.horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    // Only a negative last width stretches the last column. An empty width list gives 0 from
    // value(), so nothing stretches.
    grid.horizontalHeader()->setStretchLastSection(widths.value(widths.size() - 1) < 0);
}

void fill(QTableWidget &grid, const QList<QStringList> &rows, const QList<int> &numberColumns)
{
    grid.clearContents();
    grid.setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList &texts = rows.at(row);
        // Texts beyond the last grid column are dropped. For example, a row of three texts in a
        // three-column grid fills only columns 1 and 2.
        for (int column = 0; column < texts.size() && column + 1 < grid.columnCount(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // numberColumns counts grid columns, so passing 1 right-aligns the first text of each
            // row.
            if (numberColumns.contains(column + 1))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid.setItem(row, column + 1, item);
        }
    }
    renumber(grid);
}

void renumber(QTableWidget &grid)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        auto *item = new QTableWidgetItem(QString::number(row + 1));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignCenter);
        grid.setItem(row, 0, item);
    }
}

void fitContents(QTableWidget &grid, const QList<int> &widths)
{
    // The loop starts at column 1, so the numbering column keeps its width.
    for (int column = 1; column < widths.size(); ++column)
        if (widths.at(column) == 0)
            grid.resizeColumnToContents(column);
}

QStyledItemDelegate *quantityDelegate(QWidget *parent)
{
    return new QuantityDelegate(parent);
}

} // namespace GoodsGrid
