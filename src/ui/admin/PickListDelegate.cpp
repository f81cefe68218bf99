/*
 * Cells in columns that have a pick list are edited in a combo box of the offered values, and
 * other columns fall back to the base delegate's text editor. The overrides tell the two cases
 * apart by editor type: any QComboBox is read and written as text.
 */
#include "ui/admin/PickListDelegate.h"

#include <QComboBox>

QWidget *PickListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    if (!m_lists.contains(index.column()))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->addItems(m_lists.value(index.column()));
    return box;
}

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A cell value that is not in the list makes findText return -1, which leaves the box with
        // no selection.
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void PickListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // With no selection the cell keeps its old value instead of getting an empty text.
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
