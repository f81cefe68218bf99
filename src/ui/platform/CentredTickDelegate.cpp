/*
 * Draws a cell's check box centred in the cell and toggles it there. paint draws the item without
 * its own indicator, then draws the indicator in tickRect. editorEvent flips the check state on a
 * left-button release inside tickRect or on Space. Both use tickRect, so the clickable area
 * matches the drawn box.
 */
#include "ui/platform/CentredTickDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void CentredTickDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Without this flag the style would draw its own indicator as well, in its usual place.
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    QStyleOptionViewItem tick = option;
    tick.rect = tickRect(option);
    tick.state &= ~QStyle::State_HasFocus;
    // Only Checked shows as on; unchecked and partly checked both draw as off.
    tick.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, option.widget);
}

bool CentredTickDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !tickRect(option).contains(mouse->position().toPoint()))
            return false;
    } else if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space)
            return false;
    } else {
        // Presses and double-clicks are consumed, so only the release toggles; any other event is
        // left to the view.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Checked becomes Unchecked, and anything else becomes Checked.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QRect CentredTickDelegate::tickRect(const QStyleOptionViewItem &option)
{
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(width, height), option.rect);
}
