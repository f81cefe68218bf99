#pragma once

#include "core/statistics/MonthDashboard.h"

#include <QWidget>

#include <memory>

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;

namespace Ui {
class DashboardWindow;
}

// "园务概览": the head's one page of a chosen month in charts, printed through the preview (which saves PDF)
// and exported as a PNG image.
class DashboardWindow : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        Database &db;
        Settings &settings;
        MessageService &messages;
        FileDialogService &files;
        ReportPrinter &printer;
        const Clock &clock;
    };

    explicit DashboardWindow(Services services, QWidget *parent = nullptr);
    ~DashboardWindow() override;

    // "查看": the figures of the chosen month, worked out again.
    void showMonth();
    void print();
    void exportImage();

    const DashboardFigures &figures() const { return m_figures; }

private:
    std::unique_ptr<Ui::DashboardWindow> m_ui;
    Services m_services;
    DashboardFigures m_figures;
};
