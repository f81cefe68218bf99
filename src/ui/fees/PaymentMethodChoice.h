#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;

// The payment method a clerk chooses — 现金, 刷卡, 微信, 支付宝, 银行转账 — with the mouse or the keys F5 to F9, and
// the box "交易单号" (digits and letters; the last digits are enough) shown for the last three. Used by the fee window,
// the temporary-receipt editor and the deposit editor.
class PaymentMethodChoice : public QWidget
{
    Q_OBJECT

public:
    explicit PaymentMethodChoice(QWidget *parent = nullptr);

    QString method() const;
    void setMethod(const QString &method);
    // The reference as typed, blanks removed; empty for cash and card.
    QString reference() const;
    void clearReference();
    QLineEdit *referenceEdit() const { return m_reference; }

    // F5 … F9 choose the methods anywhere inside `scope`.
    void addShortcuts(QWidget *scope);

signals:
    void methodChanged(const QString &method);

private:
    void chosen();

    QButtonGroup *m_group;
    QLabel *m_referenceLabel;
    QLineEdit *m_reference;
};
