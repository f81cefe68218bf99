#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class FileDialogService;
class KeptColumnWidths;
class MessageService;
class QTableView;
class QTableWidget;
class ReportPrinter;
class Settings;
class TakingsStore;

namespace Ui {
class TakingsWindow;
}

// The daily cash-up ("收费统计"): the takings per payment date, settling a date, and the receipts of a
// settlement with their cash/card summary.
class TakingsWindow : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        TakingsStore &store;
        Settings &settings;
        MessageService &messages;
        FileDialogService &files;
        ReportPrinter &printer;
    };
    // Shows a grid in the print preview under a title (the shared grid preview unless a test replaces it).
    using GridPreviewer = std::function<void(QWidget *parent, const QTableView &grid, const QString &title)>;

    explicit TakingsWindow(Services services, QWidget *parent = nullptr);
    ~TakingsWindow() override;

    void setGridPreviewer(GridPreviewer previewer) { m_preview = std::move(previewer); }
    // What "对账" opens (the reconciliation window); without one the button is hidden.
    void setReconciliationOpener(std::function<void(QWidget *parent)> opener);

    // (Re)loads the settlement list.
    void showTakings();
    // Fills the detail grid with the receipts of the settlement made at `settledAt`.
    void showSettlement(const QString &settledAt);
    // Settles the date of the list's current row.
    void settle();
    void printList();
    void printDetail();
    void exportList();
    void exportDetail();

    QTableWidget *listGrid() const;
    QTableWidget *detailGrid() const;
    // The detail grid's print title.
    const QString &detailTitle() const { return m_detailTitle; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void listClicked(int row);
    // The data row of the list under `row`, or -1 for the footer and outside the list.
    int dataRow(int row) const;
    QString listText(int row, int column) const;
    void selectSettlement(const QString &settledAt);

    std::unique_ptr<Ui::TakingsWindow> m_ui;
    Services m_services;
    GridPreviewer m_preview;
    std::function<void(QWidget *parent)> m_openReconciliation;
    KeptColumnWidths *m_listWidths;
    KeptColumnWidths *m_detailWidths;
    int m_dataRows = 0;
    QString m_detailTitle;
};
