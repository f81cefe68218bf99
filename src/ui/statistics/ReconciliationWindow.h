#pragma once

#include "core/statistics/Reconciliation.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class FileDialogService;
class MessageService;
class QTableView;
class QTableWidget;
class ReconciliationStore;
class ReportPrinter;

namespace Ui {
class ReconciliationWindow;
}

// "对账": a day's receipts of one payment method (微信, 支付宝, 银行转账) matched to the statement the clerk
// downloaded, in three lists — matched, receipts without money ("未到账"), money without a receipt ("未开收据") —
// printed and exported; the counts and sums are stored only when the clerk saves them.
class ReconciliationWindow : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        ReconciliationStore &store;
        MessageService &messages;
        FileDialogService &files;
        ReportPrinter &printer;
        const Clock &clock;
    };
    // Shows a grid in the print preview under a title (the shared grid preview unless a test replaces it).
    using GridPreviewer = std::function<void(QWidget *parent, const QTableView &grid, const QString &title)>;

    explicit ReconciliationWindow(Services services, QWidget *parent = nullptr);
    ~ReconciliationWindow() override;

    void setGridPreviewer(GridPreviewer previewer) { m_preview = std::move(previewer); }

    // "打开对账单...": the file dialog, then readStatement.
    void openStatement();
    // Reads the statement at `path` for the chosen day and method and matches it; a statement without a header
    // asks for the columns. False (with a message shown) when nothing could be matched.
    bool readStatement(const QString &path);
    void printList();
    void exportList();
    void saveResult();

    const std::optional<ReconciliationResult> &result() const { return m_result; }

private:
    void showResult();
    QTableWidget *currentGrid() const;
    QString listTitle() const;

    std::unique_ptr<Ui::ReconciliationWindow> m_ui;
    Services m_services;
    GridPreviewer m_preview;
    std::optional<ReconciliationResult> m_result;
    bool m_saved = false;
};
