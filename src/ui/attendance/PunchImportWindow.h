#pragma once

#include "core/attendance/AttendanceStore.h"

#include <QDialog>

#include <memory>

class Clock;
class FileDialogService;
class MessageService;
class QPushButton;
class QTableWidget;
class Settings;

namespace Ui {
class PunchImportWindow;
}

// The attendance-machine import ("考勤机数据导入"), in three steps: the month (the month just ended at opening, the
// month of the punches once a file is read), the punch file (read and counted as soon as it is chosen), and the
// check of what carrying writes — card, days, child and the month's figure now and to be, and the children with
// a card but no punch ("本月无打卡"), written as absent all month only when the clerk ticks the box — before
// "开始导入" writes the figures into the register. Punches of another month, or of several, are never carried.
class PunchImportWindow : public QDialog
{
    Q_OBJECT

public:
    PunchImportWindow(AttendanceStore &store, MessageService &messages, FileDialogService &files,
                      const Settings &settings, const Clock &clock, QWidget *parent = nullptr);
    ~PunchImportWindow() override;

    int month() const;
    void setMonth(int month);
    // The file box's browse button: choose a file, count it into the work tables, show the check.
    void chooseFile();
    // Reads and counts `fileName`; false when it could not be read (nothing changed, the reason shown).
    bool importFile(const QString &fileName);
    // "开始导入": writes the figures shown after the clerk confirms; the number of children written.
    int carry();

    const AttendanceStore::CarryPlan &plan() const { return m_plan; }
    QTableWidget *grid() const;
    QTableWidget *noPunchGrid() const;
    QPushButton *monthButton(int month) const;

private:
    void showPlan();
    void showNoPunch();

    std::unique_ptr<Ui::PunchImportWindow> m_ui;
    AttendanceStore &m_store;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Settings &m_settings;
    bool m_counted = false; // a file was read in this window
    QString m_summary;      // what the file held
    AttendanceStore::CarryPlan m_plan;
};
