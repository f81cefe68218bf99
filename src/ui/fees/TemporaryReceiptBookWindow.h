#pragma once

#include "ui/fees/TemporaryReceiptServices.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TemporaryReceiptBookWindow;
}

// The temporary-receipt book ("临时收据"): the receipts of a date range with their lines, the printed list,
// reprints, export, and the editor for new receipts. Docked in the main window.
class TemporaryReceiptBookWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TemporaryReceiptBookWindow(TemporaryReceiptServices services, QWidget *parent = nullptr);
    ~TemporaryReceiptBookWindow() override;

    // "返回": the window it was opened from shows again (set by whoever docks it), then this one hides, so the
    // pane is never left blank.
    void setBackAction(std::function<void()> action) { m_back = std::move(action); }
    void goBack();

    // "统计": the receipts from the from-date to the to-date.
    void listReceipts();
    // The lines of the receipt in list row `row` into the detail grid.
    void showLines(int row);
    // "新增临时收据": the editor, modally; the list is read again afterwards.
    void addReceipt();
    // "打印预览", "补打收据", "导出...".
    void printList();
    void reprint();
    void exportList();

private:
    QString currentReceiptNumber() const;

    std::unique_ptr<Ui::TemporaryReceiptBookWindow> ui;
    std::function<void()> m_back;
    TemporaryReceiptServices m_services;
};
