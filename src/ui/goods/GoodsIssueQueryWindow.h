#pragma once

#include "core/goods/GoodsStock.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsIssueQueryWindow;
}
class QTableWidget;

// The issue query ("物品领取查询"): one line per issue with its goods joined into one text, found by receiver
// or goods name. The summaries are rebuilt when the window opens and emptied when it closes.
class GoodsIssueQueryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit GoodsIssueQueryWindow(GoodsServices services, QWidget *parent = nullptr);
    ~GoodsIssueQueryWindow() override;

    // Rebuilds the summaries behind the wait window, then searches (run by a timer once the window shows).
    void rebuild();
    void search();
    void printList();
    void exportList();

    QTableWidget *grid() const;

protected:
    void done(int result) override;

private:
    GoodsServices m_services;
    GoodsStock m_stock;
    std::unique_ptr<Ui::GoodsIssueQueryWindow> m_ui;
    QList<IssueSummary> m_rows;
};
