#pragma once

#include "core/children/Birthdays.h"

#include <QWidget>

#include <memory>

class Clock;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;

namespace Ui {
class BirthdayReminderWindow;
}

// The birthday reminder ("生日提醒"), docked in the main window: the current children whose birthday is today,
// tomorrow, the day after tomorrow, seven days ahead or this month; printed and exported as a list.
class BirthdayReminderWindow : public QWidget
{
    Q_OBJECT

public:
    BirthdayReminderWindow(Birthdays &birthdays, const Clock &clock, const Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, QWidget *parent = nullptr);
    ~BirthdayReminderWindow() override;

    // Fills the list for a button.
    void showBirthdays(Birthdays::Span span);
    Birthdays::Span span() const { return m_span; }
    void printList();
    void exportList();
    QString title() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::BirthdayReminderWindow> m_ui;
    Birthdays &m_birthdays;
    const Clock &m_clock;
    const Settings &m_settings;
    MessageService &m_messages;
    FileDialogService &m_files;
    ReportPrinter &m_printer;
    Birthdays::Span m_span = Birthdays::Span::Today;
};
