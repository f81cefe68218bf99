#pragma once

#include <QDoubleSpinBox>

// The nursery-fee discount: 0.0 to 9.9 in steps of 0.1, at most three characters typed,
// shown with one decimal and 0 as "0".
class DiscountBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit DiscountBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    // The plain number as stored: "5.8", "0".
    QString plainText() const { return textFromValue(value()); }
};
