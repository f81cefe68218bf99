/*
 * Reads an attendance-machine punch file and writes the counted days into one month of the
 * attendance register. Choosing a file runs `importFile`, which reads the file, stores the counts
 * through `m_store`, sets `m_counted` and `m_summary`, then calls `showPlan`. `showPlan` asks the
 * store for a `CarryPlan` for the checked month, fills the plan grid, and has `showNoPunch` fill
 * the grid of children without punches. Month buttons and the absence box redraw through
 * `showPlan` only once a file has been counted. `carry` writes `m_plan` after confirmation, and
 * then plans again.
 */
#include "ui/attendance/PunchImportWindow.h"

#include "core/attendance/PunchFile.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include "ui_PunchImportWindow.h"

#include <QApplication>
#include <QHeaderView>

namespace {

// Eight columns; `showPlan` retitles indices 6 and 7 with the month.
const QStringList headings{QStringLiteral("序号"),     QStringLiteral("卡号"),    QStringLiteral("考勤天数"),
                           QStringLiteral("学号"),     QStringLiteral("姓名"),    QStringLiteral("班级"),
                           QStringLiteral("现有数值"), QStringLiteral("导入数值")};
// Seven columns; `showNoPunch` retitles index 5 with the plan's month.
const QStringList noPunchHeadings{QStringLiteral("序号"),        QStringLiteral("卡号"), QStringLiteral("学号"),
                                  QStringLiteral("姓名"),        QStringLiteral("班级"), QStringLiteral("现有数值"),
                                  QStringLiteral("全月缺勤数值")};
const QColor refusedColour(0xd0, 0x00, 0x00);

// No figure gives an empty cell, so a missing figure reads differently from 0.
QString figureText(const std::optional<int> &figure)
{
    return figure ? QString::number(*figure) : QString();
}

// Column 0 (the row number) is fixed at 50 px and every other column stretches to share the width.
void setUpGrid(QTableWidget &grid, const QStringList &titles)
{
    grid.setColumnCount(int(titles.size()));
    grid.setHorizontalHeaderLabels(titles);
    grid.verticalHeader()->hide();
    grid.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grid.setColumnWidth(0, 50);
}

// One grid row; the child's name and class are left-aligned, the rest centred.
void fillRow(QTableWidget &grid, int row, const QStringList &cells, const QList<int> &leftAligned)
{
    // Only as many cells as `cells` holds are written; `leftAligned` holds column indices, e.g.
    // {4, 5} for the plan grid's name and class.
    for (int c = 0; c < cells.size(); ++c) {
        auto *cell = new QTableWidgetItem(cells.at(c));
        if (!leftAligned.contains(c))
            cell->setTextAlignment(Qt::AlignCenter);
        grid.setItem(row, c, cell);
    }
}

} // namespace

PunchImportWindow::PunchImportWindow(AttendanceStore &store, MessageService &messages, FileDialogService &files,
                                     const Settings &settings, const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PunchImportWindow>())
    , m_store(store)
    , m_messages(messages)
    , m_files(files)
    , m_settings(settings)
{
    m_ui->setupUi(this);
    setUpGrid(*m_ui->planGrid, headings);
    setUpGrid(*m_ui->noPunchGrid, noPunchHeadings);
    m_ui->gridSplitter->setStretchFactor(0, 3);
    m_ui->gridSplitter->setStretchFactor(1, 2);

    // Auto-default is off so that pressing Enter while a month button has focus does not click it.
    for (int m = 1; m <= 12; ++m) {
        monthButton(m)->setAutoDefault(false);
        // Only the button being checked redraws, and only after a file has been counted, because
        // before that there is no plan to show.
        connect(monthButton(m), &QPushButton::toggled, this, [this](bool checked) {
            if (checked && m_counted)
                showPlan();
        });
    }
    // The month an office imports is the one just ended, whose attendance the coming fees read.
    setMonth(clock.today().addMonths(-1).month());
    connect(m_ui->browseButton, &QPushButton::clicked, this, &PunchImportWindow::chooseFile);
    connect(m_ui->startButton, &QPushButton::clicked, this, &PunchImportWindow::carry);
    // Ticking or unticking the box changes who is written, so the plan is redrawn and the start
    // button re-evaluated.
    connect(m_ui->absentWithoutPunchBox, &QCheckBox::toggled, this, [this] {
        if (m_counted)
            showPlan();
    });
}

PunchImportWindow::~PunchImportWindow() = default;

QTableWidget *PunchImportWindow::grid() const
{
    return m_ui->planGrid;
}

QTableWidget *PunchImportWindow::noPunchGrid() const
{
    return m_ui->noPunchGrid;
}

QPushButton *PunchImportWindow::monthButton(int month) const
{
    // Buttons are found by object name, `monthButton1` to `monthButton12`; an unknown month gives
    // null, which `setMonth` checks.
    return findChild<QPushButton *>(QStringLiteral("monthButton%1").arg(month));
}

// Returns the lowest checked month, or 1 when no button is checked.
int PunchImportWindow::month() const
{
    for (int m = 1; m <= 12; ++m) {
        if (monthButton(m)->isChecked())
            return m;
    }
    return 1;
}

void PunchImportWindow::setMonth(int month)
{
    if (QPushButton *button = monthButton(month))
        button->setChecked(true);
}

void PunchImportWindow::chooseFile()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("选择考勤数据文件"),
                                              QStringLiteral("考勤数据文件|*.txt;*.dat;*.log;*.csv|所有文件|*.*"));
    // A cancelled dialog leaves the file box, the counts and the plan as they were.
    if (fileName.isEmpty())
        return;
    m_ui->fileBox->setText(fileName);
    importFile(fileName);
}

bool PunchImportWindow::importFile(const QString &fileName)
{
    WaitWindow wait(this);
    wait.setText(QStringLiteral("考勤数据处理中，请稍后"));
    wait.show();
    // Lets the wait window paint before the read blocks the event loop.
    QApplication::processEvents();

    QString error;
    // The callback pumps events during the read but excludes user input, so the window repaints
    // while the clerk cannot click anything.
    const std::optional<PunchFile::Counts> counts =
        PunchFile::read(fileName, error, [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // Neither a failed read nor a failed store sets `m_counted` or touches `m_plan`; the grids
    // keep what they showed.
    if (!counts) {
        wait.close();
        m_messages.error(this, error);
        return false;
    }
    try {
        m_store.storeCounts(*counts);
    } catch (const DatabaseError &failure) {
        wait.close();
        m_messages.error(this, failure.text());
        return false;
    }
    wait.close();
    // Set only after the counts are stored, because the month buttons, the absence box and `carry`
    // all rely on it.
    m_counted = true;
    // Worked example: 120 lines over 35 cards reads "共读取120行打卡记录，35个卡号。", with the damaged and
    // unreadable counts added only when they are nonzero.
    QString summary = QStringLiteral("共读取%1行打卡记录，%2个卡号。").arg(counts->lines).arg(counts->cards.size());
    if (counts->damagedLines > 0)
        summary += QStringLiteral("其中%1行没有有效日期，未计入考勤。").arg(counts->damagedLines);
    if (counts->unreadableLines > 0)
        summary += QStringLiteral("%1行含有无法识别的字符。").arg(counts->unreadableLines);
    m_summary = summary;
    // Planned first for the month now checked, so that `m_plan.months` is known. Checking another
    // month then plans again through the toggle handler; if that month is already checked, no
    // toggle fires and this plan stands.
    showPlan();
    // The month the punches fall in is the month to write; choosing it shows the plan again.
    if (m_plan.months.size() == 1)
        setMonth(m_plan.months.constFirst().month());
    return true;
}

void PunchImportWindow::showPlan()
{
    // Read from the buttons on every call, so the plan follows the current choice.
    const int m = month();
    try {
        // On a database error the previous plan and grids stay as they were.
        m_plan = m_store.carryPlan(m, m_settings.loadedCountsPresentDays(), m_settings.fullAttendanceDays(m));
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    QTableWidget *table = m_ui->planGrid;
    // Header items are replaced on each call; month 3 gives "3月现有数值" and "3月导入数值".
    table->setHorizontalHeaderItem(6, new QTableWidgetItem(QStringLiteral("%1月现有数值").arg(m)));
    table->setHorizontalHeaderItem(7, new QTableWidgetItem(QStringLiteral("%1月导入数值").arg(m)));
    QFont changed = table->font();
    changed.setBold(true);
    // Repainting is paused while every cell of every row is replaced.
    table->setUpdatesEnabled(false);
    table->setRowCount(int(m_plan.lines.size()));
    for (int r = 0; r < m_plan.lines.size(); ++r) {
        const AttendanceStore::CarryLine &line = m_plan.lines.at(r);
        fillRow(*table, r,
                {QString::number(r + 1), line.card, QString::number(line.days), line.childNumber,
                 line.known() ? line.childName : QStringLiteral("未登记卡号"), line.className, figureText(line.stored),
                 figureText(line.figure)},
                {4, 5});
        // Rows of unregistered cards are red in every column, and the name cell shows the
        // placeholder instead of a name.
        for (int c = 0; c < table->columnCount(); ++c) {
            if (!line.known())
                table->item(r, c)->setForeground(refusedColour);
        }
        // The optionals compare by presence and value, so a child with no stored figure but an
        // imported one also gets a bold import cell.
        if (line.known() && line.stored != line.figure)
            table->item(r, 7)->setFont(changed);
    }
    table->setUpdatesEnabled(true);
    // Runs after `m_plan` is set; it reads the plan's month, not the buttons.
    showNoPunch();

    const bool absent = m_ui->absentWithoutPunchBox->isChecked();
    const QString refusal = m_plan.refusal();
    // Worked example: 20 matched children plus 3 without punches, with the box ticked, gives 23.
    // Start stays enabled while no refusal exists and this count is above 0.
    const int children = m_plan.childCount() + (absent ? int(m_plan.noPunch.size()) : 0);
    m_ui->startButton->setEnabled(refusal.isEmpty() && children > 0);
    // Worked example: 25 plan lines with 22 matched children gives 3 red unregistered cards.
    const int unknown = int(m_plan.lines.size()) - m_plan.childCount();
    QString text =
        m_summary + QStringLiteral("可写入%1名幼儿的%2月份考勤").arg(m_plan.childCount()).arg(m) +
        (unknown > 0 ? QStringLiteral("，%1个未登记卡号（红色）").arg(unknown) : QString()) +
        (m_plan.noPunch.isEmpty() ? QString() : QStringLiteral("，%1名幼儿本月无打卡").arg(m_plan.noPunch.size())) +
        QStringLiteral("。");
    // Punches of another month, or of several: the summary says why nothing can be carried.
    text += refusal;
    // The summary turns red only when a refusal is appended.
    m_ui->summary->setStyleSheet(refusal.isEmpty() ? QString() : QStringLiteral("color: #d00000;"));
    m_ui->summary->setText(text);
}

void PunchImportWindow::showNoPunch()
{
    QTableWidget *table = m_ui->noPunchGrid;
    const int m = m_plan.month;
    table->setHorizontalHeaderItem(5, new QTableWidgetItem(QStringLiteral("%1月现有数值").arg(m)));
    // With the box unticked, the would-be figures are greyed; with it ticked, only the changed
    // figures are bold.
    const bool absent = m_ui->absentWithoutPunchBox->isChecked();
    QFont written = table->font();
    written.setBold(true);
    table->setUpdatesEnabled(false);
    table->setRowCount(int(m_plan.noPunch.size()));
    for (int r = 0; r < m_plan.noPunch.size(); ++r) {
        const AttendanceStore::CarryLine &line = m_plan.noPunch.at(r);
        fillRow(*table, r,
                {QString::number(r + 1), line.card, line.childNumber, line.childName, line.className,
                 figureText(line.stored), figureText(line.figure)},
                {3, 4});
        // The figure is written only with the box ticked.
        if (absent && line.stored != line.figure)
            table->item(r, 6)->setFont(written);
        else if (!absent)
            table->item(r, 6)->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    table->setUpdatesEnabled(true);
    m_ui->noPunchHeading->setText(QStringLiteral("本月无打卡（%1人）").arg(m_plan.noPunch.size()));
    // The box is disabled when nobody lacks punches, but it keeps its ticked state.
    m_ui->absentWithoutPunchBox->setEnabled(!m_plan.noPunch.isEmpty());
}

int PunchImportWindow::carry()
{
    // The checks run in order (file counted, no refusal, something to write), and each failure
    // returns 0 after a notice, without writing anything.
    if (!m_counted) {
        m_messages.notice(this, QStringLiteral("请先选择考勤数据文件。"));
        return 0;
    }
    if (const QString refusal = m_plan.refusal(); !refusal.isEmpty()) {
        m_messages.notice(this, refusal);
        return 0;
    }
    const int children = m_plan.childCount();
    // Children without punches are counted only when the box is ticked.
    const int absent = m_ui->absentWithoutPunchBox->isChecked() ? int(m_plan.noPunch.size()) : 0;
    if (children == 0 && absent == 0) {
        m_messages.notice(this, QStringLiteral("文件中没有与幼儿考勤卡号相符的记录。"));
        return 0;
    }
    QString question = QStringLiteral("确认将%1名幼儿的考勤天数写入%2月份吗？").arg(children).arg(m_plan.month);
    if (absent > 0)
        question += QStringLiteral("\n本月无打卡的%1名幼儿将记为全月缺勤。").arg(absent);
    // The confirmation defaults to No; declining returns 0.
    if (!m_messages.confirm(this, question, MessageService::Button::No))
        return 0;
    int written = 0;
    try {
        // The flag tells the store whether to write the children without punches as absent.
        written = m_store.carry(m_plan, absent > 0);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return 0;
    }
    m_messages.info(this, QStringLiteral("导入成功，已更新%1名幼儿%2月份的考勤。").arg(written).arg(m_plan.month));
    // Plans again from the store, so the grids show the figures as they stand after writing.
    showPlan();
    return written;
}
