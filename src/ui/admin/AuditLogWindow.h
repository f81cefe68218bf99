#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class AuditLogModel;
class Clock;
class Database;
class FileDialogService;
class MessageService;
class QTableView;
class ReportPrinter;

namespace Ui {
class AuditLogWindow;
}

// "操作日志": the record of changes to money and access, by date range, user and action; the selected record's
// details below the list; printed through the shared grid preview and exported through the grid export. Docked in
// the main window, opened from 系统管理 with its own permission. It only reads the record.
class AuditLogWindow : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        Database &db;
        MessageService &messages;
        FileDialogService &files;
        ReportPrinter &printer;
        const Clock &clock;
    };
    // Shows a grid in the print preview under a title (the shared grid preview unless a test replaces it).
    using GridPreviewer = std::function<void(QWidget *parent, const QTableView &grid, const QString &title)>;

    explicit AuditLogWindow(Services services, QWidget *parent = nullptr);
    ~AuditLogWindow() override;

    void setGridPreviewer(GridPreviewer previewer) { m_preview = std::move(previewer); }

    // "查询": the records of the chosen dates, user and action; the user and action lists are read again.
    void showRecords();
    // The details of list row `row` below the list.
    void showDetail(int row);
    // "打印预览", "导出...".
    void printList();
    void exportList();
    // "校验": walks the whole chain and tells whether it is whole.
    void verifyChain();

    QTableView *recordView() const;

private:
    void fillChoices();

    std::unique_ptr<Ui::AuditLogWindow> m_ui;
    Services m_services;
    AuditLogModel *m_model;
    GridPreviewer m_preview;
};
