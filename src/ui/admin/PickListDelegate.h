#pragma once

#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>

// Cells of the listed columns can only take one of their offered values (a drop-down list);
// every other cell is edited as plain text.
class PickListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPickLists(QHash<int, QStringList> lists) { m_lists = std::move(lists); }
    QStringList pickList(int column) const { return m_lists.value(column); }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QHash<int, QStringList> m_lists;
};
