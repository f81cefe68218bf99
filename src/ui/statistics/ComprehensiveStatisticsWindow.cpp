/*
 * Builds two report tables on one widget: a fee cross-table of charge items against grades for a
 * chosen year or month, and a per-class attendance table for a chosen month. The year and month
 * boxes lead through chooseYear and chooseMonth to showFeeTable, which asks the statistics store
 * for a FeeTable and lays it out in the grid; the start button leads to countAttendance. The title
 * kept in m_feeTitle and the one built by attendanceTitle are reused by the print and export
 * buttons, so output carries the title of the table on screen. A DatabaseError from the store is
 * shown through the message service, and the grid is then built from an empty default result.
 */
#include "ui/statistics/ComprehensiveStatisticsWindow.h"

#include "ui_ComprehensiveStatisticsWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "core/statistics/StatisticsStore.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ScaledFont.h"
#include "ui/platform/WaitWindow.h"

#include <QCoreApplication>

#include <QHeaderView>

namespace {

// Cells are created without an owner; QTableWidget::setItem takes ownership of them.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Row-name cell: left at the default alignment and painted with the given background (the
// palette's button colour in showFeeTable), so the name column stands apart from the figures.
QTableWidgetItem *heading(const QString &text, const QBrush &background)
{
    auto *item = new QTableWidgetItem(text);
    item->setBackground(background);
    return item;
}

// Inclusive range, e.g. columnsFrom(1, 3) gives {1, 2, 3}; first greater than last gives an empty
// list, as for a fee grid of one column.
QList<int> columnsFrom(int first, int last)
{
    QList<int> columns;
    for (int c = first; c <= last; ++c)
        columns.append(c);
    return columns;
}

} // namespace

ComprehensiveStatisticsWindow::ComprehensiveStatisticsWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ComprehensiveStatisticsWindow>())
    , m_services(services)
{
    m_ui->setupUi(this);
    // The default previewer; setGridPreviewer replaces it, and printFees and printAttendance only
    // go through m_preview.
    m_preview = [this](QWidget *owner, const QTableView &grid, const QString &title) {
        GridPrintPreview(m_services.printer).preview(owner, grid, {title}, 18);
    };
    // "全年" stands for the whole year, so the boxes always say what the table shows.
    m_ui->monthBox->addItem(QStringLiteral("全年"), 0);
    // The attendance box gets months 1 to 12 only, so countAttendance always reads a real month.
    for (int month = 1; month <= 12; ++month) {
        m_ui->monthBox->addItem(QString::number(month), month);
        m_ui->attendanceMonthBox->addItem(QString::number(month), month);
    }
    m_ui->feeTitle->setFont(scaledFont(m_ui->feeTitle, 4.0 / 3.0, true));
    // Four fixed columns: countAttendance fills columns 0 to 3 and exportAttendance passes only 1
    // to 3.
    m_ui->attendanceGrid->setColumnCount(4);
    m_ui->attendanceGrid->setHorizontalHeaderLabels(
        {QStringLiteral("班级"), QStringLiteral("应到"), QStringLiteral("实到"), QStringLiteral("出勤效")});
    for (int c = 0; c < 4; ++c)
        m_ui->attendanceGrid->setColumnWidth(c, 120);

    // Only a choice made by the user builds a table; filling the lists does not.
    connect(m_ui->yearBox, &QComboBox::activated, this,
            [this](int index) { chooseYear(m_ui->yearBox->itemData(index).toInt()); });
    connect(m_ui->monthBox, &QComboBox::activated, this,
            [this](int index) { chooseMonth(m_ui->monthBox->itemData(index).toInt()); });
    connect(m_ui->feePrintButton, &QPushButton::clicked, this, &ComprehensiveStatisticsWindow::printFees);
    connect(m_ui->feeExportButton, &QPushButton::clicked, this, &ComprehensiveStatisticsWindow::exportFees);
    connect(m_ui->startButton, &QPushButton::clicked, this, &ComprehensiveStatisticsWindow::countAttendance);
    connect(m_ui->attendanceExportButton, &QPushButton::clicked, this,
            &ComprehensiveStatisticsWindow::exportAttendance);
    connect(m_ui->attendancePrintButton, &QPushButton::clicked, this, &ComprehensiveStatisticsWindow::printAttendance);
    // Hidden, not closed, so the widget and both tables are still there the next time it is shown.
    connect(m_ui->feeBackButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->attendanceBackButton, &QPushButton::clicked, this, &QWidget::hide);

    // Opened on this month's table, so the window never starts blank and the boxes match it.
    const QDate today = m_services.clock.today();
    // Must run before chooseMonth, which reads the year from yearBox; with an empty box
    // currentData is invalid and toInt gives 0.
    fillYears();
    m_ui->monthBox->setCurrentIndex(m_ui->monthBox->findData(today.month()));
    m_ui->attendanceMonthBox->setCurrentIndex(m_ui->attendanceMonthBox->findData(today.month()));
    // Set here so attendanceTitle names a month even before the first count.
    m_attendanceMonth = today.month();
    chooseMonth(today.month());
}

void ComprehensiveStatisticsWindow::showEvent(QShowEvent *event)
{
    // Only the year list is rebuilt; the fee table on screen is left as it was.
    QWidget::showEvent(event);
    // Years with receipts come and go (a new year, restored data): the list is built again each time.
    fillYears();
}

ComprehensiveStatisticsWindow::~ComprehensiveStatisticsWindow() = default;

QTableWidget *ComprehensiveStatisticsWindow::feeGrid() const
{
    return m_ui->feeGrid;
}

QTableWidget *ComprehensiveStatisticsWindow::attendanceGrid() const
{
    return m_ui->attendanceGrid;
}

void ComprehensiveStatisticsWindow::fillYears()
{
    // On the first call the box is empty (index -1), so the current year becomes the one to keep.
    const int chosen = m_ui->yearBox->currentIndex() >= 0 ? chosenYear() : m_services.clock.today().year();
    QList<int> years;
    try {
        years = m_services.store.years(m_services.clock.today().year());
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
        // The box still gets the current year, so chosenYear never reads an empty list.
        years = {m_services.clock.today().year()};
    }
    m_ui->yearBox->clear();
    for (const int year : std::as_const(years))
        m_ui->yearBox->addItem(QString::number(year), year);
    // findData gives -1 when the kept year is no longer listed; max turns that into the first
    // entry.
    m_ui->yearBox->setCurrentIndex(std::max(0, m_ui->yearBox->findData(chosen)));
}

int ComprehensiveStatisticsWindow::chosenYear() const
{
    return m_ui->yearBox->currentData().toInt();
}

void ComprehensiveStatisticsWindow::chooseYear(int year)
{
    // chooseYear is also called straight from the year box, so the month box is put back on the
    // whole-year entry to match the table.
    m_ui->monthBox->setCurrentIndex(m_ui->monthBox->findData(0));
    m_feeTitle = m_services.settings.kindergartenName() + QString::number(year) + QStringLiteral("年收费统计表");
    showFeeTable({year, 0});
}

void ComprehensiveStatisticsWindow::chooseMonth(int month)
{
    const int year = chosenYear();
    // Month 0 goes through chooseYear, so the whole-year table and its title are built in one
    // place.
    if (month == 0) {
        chooseYear(year);
        return;
    }
    m_feeTitle = m_services.settings.kindergartenName() + QString::number(year) + u'年' + QString::number(month) +
                 QStringLiteral("月收费统计表");
    showFeeTable({year, month});
}

void ComprehensiveStatisticsWindow::showFeeTable(const FeePeriod &period)
{
    m_ui->feeTitle->setText(m_feeTitle);
    WaitWindow wait(this); // closed when it goes out of scope, whatever happens
    wait.setText(QStringLiteral("收费情况统计中，请稍后"));
    wait.show();
    // Lets the wait window paint before the blocking store query, while user input stays queued so
    // no click can start a second build.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FeeTable table;
    try {
        table = m_services.store.feeTable(period);
    } catch (const DatabaseError &error) {
        // The table stays default-constructed and the grid is rebuilt from it.
        m_services.messages.error(this, error.text());
    }
    QTableWidget *grid = m_ui->feeGrid;
    // Drops the span of the previous totals line and all old items before the new layout; a
    // leftover span would hide cells of the new rows.
    grid->clearSpans();
    grid->setRowCount(0);
    const int grades = int(table.grades.size());
    // One name column, one per grade, and a total column for a complete table: 3 grades complete
    // gives 5 columns, totals in column 4.
    const int columns = 1 + grades + (table.complete ? 1 : 0);
    grid->setColumnCount(columns);
    // With no grades the lone column gets an empty heading.
    QStringList headings{grades > 0 ? QStringLiteral("项目") : QString()};
    headings += table.grades;
    if (table.complete)
        headings << QStringLiteral("总计");
    grid->setHorizontalHeaderLabels(headings);

    const QBrush fixed = palette().button();
    const int items = int(table.rows.size());
    // A complete table gets two more rows: the sum row at index items and the spanning totals line
    // at items + 1.
    grid->setRowCount(items + (table.complete ? 2 : 0));
    for (int r = 0; r < items; ++r) {
        const FeeTableRow &row = table.rows.at(r);
        grid->setItem(r, 0, heading(row.name, fixed));
        for (qsizetype c = 0; c < row.cells.size(); ++c)
            grid->setItem(r, int(c) + 1, centred(row.cells.at(c).toString()));
        if (table.complete)
            grid->setItem(r, columns - 1, centred(row.total.toString()));
    }
    if (table.complete) {
        grid->setItem(items, 0, heading(table.sum.name, fixed));
        for (qsizetype c = 0; c < table.sum.cells.size(); ++c)
            grid->setItem(items, int(c) + 1, centred(table.sum.cells.at(c).toString()));
        grid->setItem(items, columns - 1, centred(table.sum.total.toString()));
        // Bold is set item by item, since each QTableWidgetItem carries its own font.
        for (int c = 0; c < columns; ++c) {
            QFont bold = grid->item(items, c)->font();
            bold.setBold(true);
            grid->item(items, c)->setFont(bold);
        }

        // The period's amounts due and received, and the received by payment method, across the whole width, in red.
        auto *totals =
            new QTableWidgetItem(QStringLiteral("应收金额:") + table.due.toString() + QStringLiteral("元,实收金额:") +
                                 table.received.toString() + QStringLiteral("元。") + table.methodText());
        totals->setForeground(Qt::red);
        QFont font = totals->font();
        font.setPointSize(12);
        totals->setFont(font);
        totals->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(items + 1, 0, totals);
        // The totals text runs across every column, so its width does not count in the resize
        // below.
        grid->setSpan(items + 1, 0, 1, columns);
        grid->setRowHeight(items + 1, 40);
    }
    // Widened to the contents, except the totals line, which spans the grid.
    grid->resizeColumnsToContents();
    // Data columns get 16 px of padding with an 80 px floor: 50 px content gives 80, 100 px gives
    // 116; the name column is then fixed at 120.
    for (int c = 1; c < columns; ++c)
        grid->setColumnWidth(c, std::max(grid->columnWidth(c) + 16, 80));
    grid->setColumnWidth(0, 120);
}

void ComprehensiveStatisticsWindow::countAttendance()
{
    // Read from the box at click time and kept, so titles for print and export name the month that
    // was counted even if the box changes afterwards.
    m_attendanceMonth = m_ui->attendanceMonthBox->currentData().toInt();
    QList<AttendanceRow> rows;
    try {
        rows =
            m_services.store.attendance(m_attendanceMonth, m_services.settings.fullAttendanceDays(m_attendanceMonth));
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    QList<SchoolClass> classes;
    for (const AttendanceRow &row : std::as_const(rows))
        classes << row.klass;
    // labels.at(r) in the loop needs one label per row, in row order.
    const QStringList labels = SchoolClass::labels(classes);
    QTableWidget *grid = m_ui->attendanceGrid;
    // Emptying first deletes the old items before the grid is sized for the new rows.
    grid->setRowCount(0);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const AttendanceRow &row = rows.at(r);
        grid->setItem(r, 0, new QTableWidgetItem(labels.at(r)));
        grid->setItem(r, 1, centred(QString::number(row.expected)));
        grid->setItem(r, 2, centred(QString::number(row.actual)));
        grid->setItem(r, 3, centred(row.rate));
    }
}

QString ComprehensiveStatisticsWindow::attendanceTitle() const
{
    // Uses today's year: the attendance side has a month box only.
    return m_services.settings.kindergartenName() + QString::number(m_services.clock.today().year()) + u'年' +
           QString::number(m_attendanceMonth) + QStringLiteral("月出勤统计表");
}

void ComprehensiveStatisticsWindow::printFees()
{
    m_preview(this, *m_ui->feeGrid, m_feeTitle);
}

void ComprehensiveStatisticsWindow::exportFees()
{
    // All columns but the item-name column: a grid of 5 columns exports {1, 2, 3, 4}.
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *m_ui->feeGrid, columnsFrom(1, m_ui->feeGrid->columnCount() - 1), m_feeTitle);
}

void ComprehensiveStatisticsWindow::printAttendance()
{
    m_preview(this, *m_ui->attendanceGrid, attendanceTitle());
}

void ComprehensiveStatisticsWindow::exportAttendance()
{
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *m_ui->attendanceGrid, {1, 2, 3}, attendanceTitle());
}
