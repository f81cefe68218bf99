/*
 * Lists deposit records with filters, a held-deposits list and a list of children who have not
 * paid, with printing, export and receipt reprints. Each list action stores its query in m_refresh
 * and runs it, so refresh can rerun the last chosen list after the deposit editor closes.
 * m_listKind records what the grid shows: 0 for deposit records, 1 for the unpaid list. It decides
 * the print template, the export name and whether reprinting is allowed. Deposit lists keep the
 * receipt serial in a hidden last column for reprints.
 */
#include "ui/fees/DepositListWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DepositStore.h"
#include "core/fees/FeeListReport.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/fees/DepositEditor.h"
#include "ui/fees/NumberedGrid.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

#include "ui_DepositListWindow.h"

#include <QHeaderView>
#include <QRegularExpression>

DepositListWindow::DepositListWindow(DepositServices services, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::DepositListWindow>())
    , m_services(std::move(services))
{
    ui->setupUi(this);
    NumberedGrid::setUp(*ui->depositGrid);
    const QDate today = m_services.clock.today();
    // The date range starts at the first of the current month and ends today.
    ui->fromDateBox->setDate(QDate(today.year(), today.month(), 1));
    ui->toDateBox->setDate(today);

    connect(ui->filterButton, &QToolButton::clicked, this, &DepositListWindow::filter);
    for (QRadioButton *kind : {ui->allKindsRadio, ui->depositsRadio, ui->refundsRadio})
        connect(kind, &QRadioButton::clicked, this, &DepositListWindow::filter);
    connect(ui->heldButton, &QToolButton::clicked, this, &DepositListWindow::showHeld);
    connect(ui->unpaidButton, &QToolButton::clicked, this, &DepositListWindow::showUnpaid);
    connect(ui->previewButton, &QToolButton::clicked, this, &DepositListWindow::printList);
    connect(ui->exportButton, &QToolButton::clicked, this, &DepositListWindow::exportList);
    connect(ui->reprintButton, &QToolButton::clicked, this, &DepositListWindow::reprint);
    connect(ui->registerButton, &QToolButton::clicked, this, &DepositListWindow::registerDeposit);
    connect(ui->backButton, &QToolButton::clicked, this, &DepositListWindow::goBack);

    m_refresh = [this] {
        // The opening list holds every deposit record.
        showDeposits(m_services.store.allList());
    };
    try {
        m_refresh();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}

DepositListWindow::~DepositListWindow() = default;

void DepositListWindow::goBack()
{
    // m_back is an optional callback, run before the window hides.
    if (m_back)
        m_back();
    hide();
}

void DepositListWindow::showRows(const QStringList &headings, const QList<QStringList> &rows,
                                 const QList<int> &rightAligned)
{
    NumberedGrid::fill(*ui->depositGrid, headings, rows, rightAligned);
    // The first row is selected whenever there is one.
    if (!rows.isEmpty())
        ui->depositGrid->selectRow(0);
}

void DepositListWindow::showDeposits(const QList<QStringList> &rows)
{
    // A note keeps each registration and refund on a line of its own; the list shows it on one line.
    QList<QStringList> shown = rows;
    // Column 6 holds the note. Each run of CR and LF becomes one space and empty pieces are
    // dropped, so "a\r\n\r\nb" shows as "a b".
    for (QStringList &row : shown)
        row[6] = row.at(6).split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts).join(u' ');
    // Column 4 is right-aligned.
    showRows(DepositStore::listHeadings(), shown, {4});
    // The serial is kept for reprints, not shown.
    ui->depositGrid->setColumnHidden(ui->depositGrid->columnCount() - 1, true);
    // Marks the grid as deposit records, which allows reprinting.
    m_listKind = 0;
}

void DepositListWindow::filter()
{
    DepositStore::Filter f;
    // The combo index is bounded to 0..2, so it always names a valid field; with nothing chosen,
    // -1 becomes 0.
    f.field = DepositStore::Filter::Field(qBound(0, ui->searchFieldCombo->currentIndex(), 2));
    f.text = ui->searchTextEdit->text();
    f.useDates = ui->dateRangeCheck->isChecked();
    f.from = ui->fromDateBox->date();
    f.to = ui->toDateBox->date();
    // An empty kind lists both deposits and refunds.
    f.kind = ui->depositsRadio->isChecked()  ? DepositStore::held()
             : ui->refundsRadio->isChecked() ? DepositStore::refunded()
                                             : QString();
    // The filter is captured by value, so refresh reruns this same search even after the boxes
    // change.
    m_refresh = [this, f] {
        showDeposits(m_services.store.list(f));
    };
    try {
        m_refresh();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}

void DepositListWindow::showHeld()
{
    m_refresh = [this] {
        showDeposits(m_services.store.heldList());
    };
    try {
        m_refresh();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}

void DepositListWindow::showUnpaid()
{
    m_refresh = [this] {
        showRows(DepositStore::unpaidHeadings(), m_services.store.unpaidList());
        // This is set only after the rows are shown, so a failed query leaves the kind matching
        // the grid still on screen.
        m_listKind = 1;
    };
    try {
        m_refresh();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}

void DepositListWindow::printList()
{
    QTableWidget &grid = *ui->depositGrid;
    if (grid.rowCount() == 0) {
        m_services.messages.notice(this, QStringLiteral("没有可打印的数据."));
        return;
    }
    // The rows are taken from the grid as shown, with the notes already on one line.
    const QList<QStringList> rows = NumberedGrid::rows(grid);
    const Settings &settings = m_services.settings;
    try {
        PreparedReport report;
        if (m_listKind == 1) {
            report = FeeListReport::prepare(
                settings.home().file(QStringLiteral("prt/wjyj.fr3")), DepositStore::unpaidHeadings(), rows,
                {{QStringLiteral("memo1"), settings.kindergartenName() + QStringLiteral("未交押金幼儿名单")}});
        } else {
            // The period line appears only when the date range is in use.
            const QString period = ui->dateRangeCheck->isChecked()
                                       ? QStringLiteral("起止时间(") + ui->fromDateBox->dateText() +
                                             QStringLiteral("至") + ui->toDateBox->dateText() + u')'
                                       : QString();
            report = FeeListReport::prepare(
                settings.home().file(QStringLiteral("prt/yjlb.fr3")), DepositStore::listHeadings(), rows,
                {{QStringLiteral("memo1"), settings.kindergartenName() + QStringLiteral("押金情况统计表")},
                 {QStringLiteral("memo2"), period}});
        }
        m_services.printer.preview(this, {report}, settings.reportPrinter());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void DepositListWindow::exportList()
{
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *ui->depositGrid, {},
                    m_listKind == 1 ? QStringLiteral("未交押金幼儿") : QStringLiteral("押金"));
}

void DepositListWindow::reprint()
{
    const int row = ui->depositGrid->currentRow();
    // Only deposit records carry a serial, so the unpaid list and a missing selection both get the
    // warning.
    if (m_listKind != 0 || row < 0) {
        m_services.messages.warning(this, QStringLiteral("请先在押金记录中选择一条押金记录。"));
        return;
    }
    const QTableWidgetItem *serial = ui->depositGrid->item(row, ui->depositGrid->columnCount() - 1);
    // A row without a serial prints nothing.
    if (serial && !serial->text().isEmpty())
        printDepositReceipt(this, m_services, serial->text(), false);
}

void DepositListWindow::registerDeposit()
{
    DepositEditor editor(m_services, this);
    editor.exec();
    // The list is reloaded however the editor was closed, since deposits may have been stored
    // before it was closed.
    refresh();
}

void DepositListWindow::refresh()
{
    try {
        m_refresh();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}
