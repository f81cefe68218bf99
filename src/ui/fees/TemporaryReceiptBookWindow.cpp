/*
 * Lists the temporary receipts between two dates in an upper grid and shows the lines of the
 * current receipt in a lower one, reading both from the store each time. The constructor sets the
 * range to the first of the current month through today and lists at once. Moving the current cell
 * reloads the lines, and adding a receipt through the modal editor lists again. Printing and
 * exporting work from what the grid shows, not from a fresh query. Reprint sends the current
 * receipt's number through ReceiptPrinting::send.
 */
#include "ui/fees/TemporaryReceiptBookWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/FeeListReport.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/fees/NumberedGrid.h"
#include "ui/fees/ReceiptPrinting.h"
#include "ui/fees/TemporaryReceiptEditor.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

#include "ui_TemporaryReceiptBookWindow.h"

#include <QHeaderView>

namespace {

// Column headings shared by the on-screen list and the printed list, so the report's columns match
// the grid.
const QStringList bookHeadings{QStringLiteral("流水号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                               QStringLiteral("折扣"),   QStringLiteral("金额"), QStringLiteral("实收"),
                               QStringLiteral("日期"),   QStringLiteral("班级"), QStringLiteral("幼儿类别"),
                               QStringLiteral("备注")};

} // namespace

TemporaryReceiptBookWindow::TemporaryReceiptBookWindow(TemporaryReceiptServices services, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TemporaryReceiptBookWindow>())
    , m_services(std::move(services))
{
    ui->setupUi(this);
    NumberedGrid::setUp(*ui->receiptGrid);
    NumberedGrid::setUp(*ui->lineGrid);
    ui->lineGrid->horizontalHeader()->setStretchLastSection(false);
    // The receipt list takes three fifths of the splitter's spare space and the line grid two
    // fifths.
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 2);
    const QDate today = m_services.clock.today();
    // The year and month come from today with the day set to 1, so the range opens on the current
    // month so far.
    ui->fromDateBox->setDate(QDate(today.year(), today.month(), 1));
    ui->toDateBox->setDate(today);

    connect(ui->listButton, &QToolButton::clicked, this, &TemporaryReceiptBookWindow::listReceipts);
    connect(ui->addButton, &QToolButton::clicked, this, &TemporaryReceiptBookWindow::addReceipt);
    connect(ui->previewButton, &QToolButton::clicked, this, &TemporaryReceiptBookWindow::printList);
    connect(ui->exportButton, &QToolButton::clicked, this, &TemporaryReceiptBookWindow::exportList);
    connect(ui->backButton, &QToolButton::clicked, this, &TemporaryReceiptBookWindow::goBack);
    connect(ui->reprintButton, &QPushButton::clicked, this, &TemporaryReceiptBookWindow::reprint);
    // currentCellChanged passes the new row first; the lambda keeps only that and ignores the
    // column and the previous cell.
    connect(ui->receiptGrid, &QTableWidget::currentCellChanged, this, [this](int row) { showLines(row); });
    listReceipts();
}

TemporaryReceiptBookWindow::~TemporaryReceiptBookWindow() = default;

void TemporaryReceiptBookWindow::goBack()
{
    // m_back may be unset; the window hides either way.
    if (m_back)
        m_back();
    hide();
}

void TemporaryReceiptBookWindow::listReceipts()
{
    QList<QStringList> rows;
    // A failed read is reported and leaves rows with whatever was gathered, usually nothing. The
    // grid is still refilled, so an old listing does not linger.
    try {
        for (const TemporaryReceiptStore::BookRow &r :
             m_services.store.book(ui->fromDateBox->date(), ui->toDateBox->date()))
            rows.append({r.receiptNumber, r.childName, r.sex, TemporaryReceiptStore::discountText(r.discountTenths),
                         r.due.toString(), r.received.toString(), r.date, r.className, r.type, r.note});
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    {
        // Signals are blocked while the grid is refilled, so currentCellChanged does not call
        // showLines for each intermediate row; the lines are shown once below.
        const QSignalBlocker blocker(ui->receiptGrid);
        NumberedGrid::fill(*ui->receiptGrid, bookHeadings, rows, {3, 4, 5});
    }
    if (!rows.isEmpty())
        ui->receiptGrid->selectRow(0);
    // Row -1 clears the line grid when the list is empty.
    showLines(rows.isEmpty() ? -1 : 0);
}

QString TemporaryReceiptBookWindow::currentReceiptNumber() const
{
    const int row = ui->receiptGrid->currentRow();
    // Column 1 of the current row supplies the receipt number; an empty string means no row is
    // current, and reprint then does nothing.
    const QTableWidgetItem *item = row < 0 ? nullptr : ui->receiptGrid->item(row, 1);
    return item ? item->text() : QString();
}

void TemporaryReceiptBookWindow::showLines(int row)
{
    QList<QStringList> lines;
    // The same column 1 gives the receipt whose lines are read; with no row or no item, the grid
    // is filled with no lines.
    const QTableWidgetItem *item = row < 0 ? nullptr : ui->receiptGrid->item(row, 1);
    if (item) {
        try {
            for (const TemporaryReceiptStore::Line &line : m_services.store.lines(item->text()))
                lines.append({line.item, line.amount.toString()});
        } catch (const DatabaseError &error) {
            m_services.messages.error(this, error.text());
        }
    }
    NumberedGrid::fill(*ui->lineGrid, {QStringLiteral("缴费项目"), QStringLiteral("缴费金额")}, lines, {1});
    // These widths only grow: column 1 is kept at least 240 pixels and column 2 at least 100,
    // whatever fill left them at.
    ui->lineGrid->setColumnWidth(1, qMax(ui->lineGrid->columnWidth(1), 240));
    ui->lineGrid->setColumnWidth(2, qMax(ui->lineGrid->columnWidth(2), 100));
}

void TemporaryReceiptBookWindow::addReceipt()
{
    TemporaryReceiptEditor editor(m_services, this);
    editor.exec();
    listReceipts();
}

void TemporaryReceiptBookWindow::printList()
{
    QTableWidget &grid = *ui->receiptGrid;
    // An empty list gets a notice instead of an empty preview.
    if (grid.rowCount() == 0) {
        m_services.messages.notice(this, QStringLiteral("没有可打印的数据."));
        return;
    }
    // The report is built from the grid's current text, so it matches the last listing even if the
    // date boxes changed since.
    const QList<QStringList> rows = NumberedGrid::rows(grid);
    try {
        // memo1 and memo2 are filled in the lssj.fr3 template with the kindergarten's title and
        // the date range. A ReportError is shown, and nothing is previewed.
        const PreparedReport report = FeeListReport::prepare(
            m_services.settings.home().file(QStringLiteral("prt/lssj.fr3")), bookHeadings, rows,
            {{QStringLiteral("memo1"), m_services.settings.kindergartenName() + QStringLiteral("临时收费统计表")},
             {QStringLiteral("memo2"), QStringLiteral("起止时间(") + ui->fromDateBox->dateText() +
                                           QStringLiteral("至") + ui->toDateBox->dateText() + u')'}});
        m_services.printer.preview(this, {report}, m_services.settings.reportPrinter());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void TemporaryReceiptBookWindow::reprint()
{
    const QString receiptNumber = currentReceiptNumber();
    if (receiptNumber.isEmpty())
        return;
    // Capturing receiptNumber by reference holds because send runs the callback before it returns.
    ReceiptPrinting::send(
        this, [this, &receiptNumber] { return m_services.receipts.printTemporaryReceipt(receiptNumber); },
        m_services.printer, m_services.messages);
}

void TemporaryReceiptBookWindow::exportList()
{
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *ui->receiptGrid, {}, QStringLiteral("临时收据"));
}
