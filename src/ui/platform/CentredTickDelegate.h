#pragma once

#include <QStyledItemDelegate>

// A tick column: the tick box centred in its cell, toggled by a click on it or the space bar.
class CentredTickDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    static QRect tickRect(const QStyleOptionViewItem &option);
};
