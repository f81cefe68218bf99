#pragma once

#include "ui/fees/DepositServices.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class DepositListWindow;
}

// The deposit list ("押金管理"): every deposit or a filtered part, the deposits still held, the children without
// deposit; printed lists, export, reprinted receipts and the registration window. Docked in the main window.
class DepositListWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DepositListWindow(DepositServices services, QWidget *parent = nullptr);
    ~DepositListWindow() override;

    // "返回": the window it was opened from shows again (set by whoever docks it), then this one hides, so the
    // pane is never left blank.
    void setBackAction(std::function<void()> action) { m_back = std::move(action); }
    void goBack();

    // "筛选" (and the kind buttons), "查看未退押金名单", "未交押金幼儿".
    void filter();
    void showHeld();
    void showUnpaid();
    // "打印预览", "导出...", "补打押金收据", "押金登记".
    void printList();
    void exportList();
    void reprint();
    void registerDeposit();
    // Reads the list shown again (after a registration, or when the window is shown again).
    void refresh();

    // Which list the grid shows: 0 deposits, 1 children without deposit.
    int listKind() const { return m_listKind; }

private:
    void showDeposits(const QList<QStringList> &rows);
    void showRows(const QStringList &headings, const QList<QStringList> &rows, const QList<int> &rightAligned = {});

    std::unique_ptr<Ui::DepositListWindow> ui;
    std::function<void()> m_back;
    DepositServices m_services;
    int m_listKind = 0;
    std::function<void()> m_refresh; // shows the current list again
};
