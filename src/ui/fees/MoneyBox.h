#pragma once

#include "core/base/Money.h"

#include <QLineEdit>

// A number box of the fee collection window: an exact amount shown as whole yuan grouped by three with
// blanks ("1 028", "-28"); cents are shown when there are any ("12.5"), so no yuan is hidden by rounding.
class MoneyBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit MoneyBox(QWidget *parent = nullptr);

    Money value() const { return m_value; }
    // Shows `value`; emits valueChanged when it differs from the current one.
    void setValue(Money value);

    // "1 028", "-28", "1 028.5".
    static QString display(Money value);

signals:
    void valueChanged(Money value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void readTyped(const QString &text);

    Money m_value;
};
