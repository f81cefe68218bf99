/*
 * Lists the children whose birthdays fall in a chosen span, such as today, tomorrow, the week or
 * the month, and prints or exports that list. Five tool buttons sit in a button group, each with
 * its span as its id. `showBirthdays` records the span, checks the matching button and refills the
 * grid from `m_birthdays.list` for the clock's date. `title` joins the kindergarten name with the
 * recorded span's suffix for printing and exporting.
 */
#include "ui/children/BirthdayReminderWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/children/TickGrid.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"
#include "ui_BirthdayReminderWindow.h"

#include <QButtonGroup>
#include <QShowEvent>

using Span = Birthdays::Span;

BirthdayReminderWindow::BirthdayReminderWindow(Birthdays &birthdays, const Clock &clock, const Settings &settings,
                                               MessageService &messages, FileDialogService &files,
                                               ReportPrinter &printer, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::BirthdayReminderWindow>())
    , m_birthdays(birthdays)
    , m_clock(clock)
    , m_settings(settings)
    , m_messages(messages)
    , m_files(files)
    , m_printer(printer)
{
    m_ui->setupUi(this);
    // The grid's first column is the row number, followed by the headings `Birthdays` gives.
    TickGrid::setup(*m_ui->birthdayGrid, QStringList{QStringLiteral("序号")} + Birthdays::headings(), -1);

    auto *spans = new QButtonGroup(this);
    const std::pair<QToolButton *, Span> buttons[] = {{m_ui->todayButton, Span::Today},
                                                      {m_ui->tomorrowButton, Span::Tomorrow},
                                                      {m_ui->afterTomorrowButton, Span::AfterTomorrow},
                                                      {m_ui->weekButton, Span::Week},
                                                      {m_ui->monthButton, Span::Month}};
    for (const auto &[button, span] : buttons) {
        // The span is the button's id, so `showBirthdays` can find the button again from a span
        // alone.
        spans->addButton(button, int(span));
        // Each click passes its own span, captured by value.
        connect(button, &QToolButton::clicked, this, [this, span] { showBirthdays(span); });
    }
    m_ui->todayButton->setChecked(true);
    connect(m_ui->printButton, &QToolButton::clicked, this, &BirthdayReminderWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &BirthdayReminderWindow::exportList);
    connect(m_ui->backButton, &QToolButton::clicked, this, &QWidget::close);
}

BirthdayReminderWindow::~BirthdayReminderWindow() = default;

void BirthdayReminderWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the program (the navigation entry), not merely restored: today's birthdays again.
    if (!event->spontaneous())
        showBirthdays(Span::Today);
}

void BirthdayReminderWindow::showBirthdays(Span span)
{
    m_span = span;
    // The group is reached through any of its buttons; this keeps the checked button in step when
    // the list is shown from `showEvent`.
    if (QAbstractButton *button = m_ui->todayButton->group()->button(int(span)))
        button->setChecked(true);
    QList<QStringList> rows;
    try {
        // The date is read from the clock on every call, so the list follows the current day.
        for (const Birthdays::Child &child : m_birthdays.list(span, m_clock.today()))
            rows << QStringList{QString::number(rows.size() + 1),
                                child.childNumber,
                                child.childName,
                                child.sex,
                                child.className,
                                child.birthDate,
                                child.phone};
    } catch (const DatabaseError &error) {
        // On failure `rows` is empty and the grid is cleared.
        m_messages.error(this, error.text());
    }
    TickGrid::fill(*m_ui->birthdayGrid, -1, rows);
    TickGrid::fitColumns(*m_ui->birthdayGrid, 40);
}

QString BirthdayReminderWindow::title() const
{
    // Uses the span last shown, so a print or export after switching spans carries the matching
    // title.
    return m_settings.kindergartenName() + Birthdays::titleSuffix(m_span);
}

void BirthdayReminderWindow::printList()
{
    GridPrintPreview(m_printer).preview(this, *m_ui->birthdayGrid, {title()}, 18);
}

void BirthdayReminderWindow::exportList()
{
    // The export uses the title with surrounding whitespace trimmed.
    GridExport(m_files, m_messages).exportView(this, *m_ui->birthdayGrid, {}, title().trimmed());
}
