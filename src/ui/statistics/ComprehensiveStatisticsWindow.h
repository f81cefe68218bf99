#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class FileDialogService;
class MessageService;
class QTableView;
class QTableWidget;
class ReportPrinter;
class Settings;
class StatisticsStore;
struct FeePeriod;

namespace Ui {
class ComprehensiveStatisticsWindow;
}

// The comprehensive statistics ("综合统计"): the money collected per charge item and grade of a year or month,
// and the attendance rate per class of a month.
class ComprehensiveStatisticsWindow : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        StatisticsStore &store;
        Settings &settings;
        MessageService &messages;
        FileDialogService &files;
        ReportPrinter &printer;
        const Clock &clock;
    };
    // Shows a grid in the print preview under a title (the shared grid preview unless a test replaces it).
    using GridPreviewer = std::function<void(QWidget *parent, const QTableView &grid, const QString &title)>;

    explicit ComprehensiveStatisticsWindow(Services services, QWidget *parent = nullptr);
    ~ComprehensiveStatisticsWindow() override;

    void setGridPreviewer(GridPreviewer previewer) { m_preview = std::move(previewer); }

    // The year list again: years with receipts and the current one, newest first; the chosen year stays.
    void fillYears();
    // A year chosen: the whole year's table ("全年" in the month box).
    void chooseYear(int year);
    // A month chosen: that month of the chosen year; 0 ("全年") the whole year.
    void chooseMonth(int month);
    // Builds the fee cross-table of a period.
    void showFeeTable(const FeePeriod &period);
    // "开始统计": the attendance of the chosen month.
    void countAttendance();
    void printFees();
    void exportFees();
    void printAttendance();
    void exportAttendance();

    QTableWidget *feeGrid() const;
    QTableWidget *attendanceGrid() const;
    const QString &feeTitle() const { return m_feeTitle; }
    QString attendanceTitle() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int chosenYear() const;

    std::unique_ptr<Ui::ComprehensiveStatisticsWindow> m_ui;
    Services m_services;
    GridPreviewer m_preview;
    QString m_feeTitle;
    int m_attendanceMonth = 1;
};
