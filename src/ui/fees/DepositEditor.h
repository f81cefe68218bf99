#pragma once

#include "core/fees/DepositStore.h"
#include "ui/fees/DepositServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DepositEditor;
}

// Deposit registration ("押金登记"): pick a child of a class, then register its deposit or refund the deposit it
// holds, optionally printing the receipt of a new deposit.
class DepositEditor : public QDialog
{
    Q_OBJECT

public:
    explicit DepositEditor(DepositServices services, QWidget *parent = nullptr);
    ~DepositEditor() override;

    // The class list, narrowed by the search box.
    void listClass();
    // Fills the form from list row `row`.
    void chooseChild(int row);
    // "确定登记" / "确定登记并打印".
    void confirm(bool print);

    int depositId() const { return m_depositId; }
    QString refundReason() const { return m_refundReason; }

private:
    void setKind(bool refund);

    std::unique_ptr<Ui::DepositEditor> ui;
    DepositServices m_services;
    QList<DepositStore::ClassChild> m_children;
    QString m_refundReason = QStringLiteral("毕业");
    int m_depositId = 0;
};
