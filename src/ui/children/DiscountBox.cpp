/*
 * Limits a double spin box to one-decimal discounts and renders zero as a bare "0", the same text
 * plainText hands out for storing.
 */
#include "ui/children/DiscountBox.h"

#include <QLineEdit>

DiscountBox::DiscountBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setRange(0.0, 9.9);
    setDecimals(1);
    setSingleStep(0.1);
    lineEdit()->setMaxLength(3);
    // "9.9", the box's padding and the arrows always fit.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("9.9")) + 52);
}

QString DiscountBox::textFromValue(double value) const
{
    if (qFuzzyIsNull(value))
        return QStringLiteral("0");
    return QString::number(value, 'f', 1);
}
