#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "core/goods/GoodsStock.h"
#include "ui/goods/GoodsServices.h"

#include <QWidget>

#include <memory>

namespace Ui {
class GoodsIssueForm;
}
class QTableWidget;
class QTableWidgetItem;

// The issue form in the goods window's bottom panel: the receiver, the list of goods to hand out with their
// quantities; confirming stores the issue and prints its ticket on the receipt printer.
class GoodsIssueForm : public QWidget
{
    Q_OBJECT

public:
    explicit GoodsIssueForm(GoodsServices services, QWidget *parent = nullptr);
    ~GoodsIssueForm() override;

    // Empties the list and the receiver.
    void clearForm();
    // Adds a goods row with quantity 1; refused when it is already listed.
    void addGoods(const GoodsItem &goods);
    // "删除选定行(&D)".
    void deleteRow();
    // "确定(&O)": stores the issue and prints the ticket.
    void confirm();

    QTableWidget *grid() const;
    // The serial number of the last stored issue.
    const QString &lastSerial() const { return m_lastSerial; }

signals:
    // The form is done: after an issue was stored (`issued`) or cancelled.
    void closed(bool issued);

private:
    bool isNotListed(const QString &code) const;
    // False when a quantity exceeds its listed stock.
    bool quantitiesWithinStock() const;
    void quantityEdited(QTableWidgetItem *item);
    QString failureText(const GoodsStock::Issue &issue, const QList<IssueLine> &lines) const;
    void printTicket(const QString &issueNumber);

    GoodsServices m_services;
    GoodsStock m_stock;
    std::unique_ptr<Ui::GoodsIssueForm> m_ui;
    QString m_lastSerial;
};
