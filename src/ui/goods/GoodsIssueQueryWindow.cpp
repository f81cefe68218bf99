/*
 * Shows past goods issues, one row per issue, filtered by a keyword. On opening, the window asks
 * GoodsStock to rebuild the issue summaries behind a wait window, then runs a search. Each search
 * keeps the returned summaries in m_rows, and printList prints those rather than reading the grid.
 * Closing the dialog clears the summaries again through done.
 */
#include "ui/goods/GoodsIssueQueryWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/goods/GoodsReports.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/goods/GoodsGrid.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include "ui/platform/WaitWindow.h"

#include "ui_GoodsIssueQueryWindow.h"

#include <QTimer>

namespace {

enum Column { Number, Receiver, Time, Serial, Detail };
const QList<int> widths{40, 0, 0, 0, -1}; // the detail takes the rest of the width

} // namespace

GoodsIssueQueryWindow::GoodsIssueQueryWindow(GoodsServices services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_stock(services.db, services.clock)
    , m_ui(std::make_unique<Ui::GoodsIssueQueryWindow>())
{
    m_ui->setupUi(this);
    GoodsGrid::setColumns(*m_ui->issueGrid,
                          {QStringLiteral("序号"), QStringLiteral("领取人"), QStringLiteral("领取时间"),
                           QStringLiteral("流水号"), QStringLiteral("领取详细单")},
                          widths);
    // Each row keeps its serial, but the column stays out of view.
    m_ui->issueGrid->setColumnHidden(Serial, true);
    // Wrapping lets a long detail text take several lines inside its stretched column.
    m_ui->issueGrid->setWordWrap(true);
    connect(m_ui->findButton, &QPushButton::clicked, this, &GoodsIssueQueryWindow::search);
    connect(m_ui->keywordEdit, &QLineEdit::returnPressed, this, &GoodsIssueQueryWindow::search);
    connect(m_ui->printButton, &QToolButton::clicked, this, &GoodsIssueQueryWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &GoodsIssueQueryWindow::exportList);
    // The window shows first; the rebuild follows behind the wait window.
    QTimer::singleShot(100, this, &GoodsIssueQueryWindow::rebuild);
}

GoodsIssueQueryWindow::~GoodsIssueQueryWindow() = default;

QTableWidget *GoodsIssueQueryWindow::grid() const
{
    return m_ui->issueGrid;
}

void GoodsIssueQueryWindow::rebuild()
{
    WaitWindow wait(this);
    wait.setText(QStringLiteral("结算明细数据统计表中，请稍后"));
    wait.show();
    // Lets the wait window paint without passing clicks or keys to the dialog while the rebuild
    // runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A failed rebuild keeps what the table held; the search then shows that.
    m_stock.rebuildIssueSummaries();
    search();
}

void GoodsIssueQueryWindow::search()
{
    // The keyword goes to the stock query as typed, and the result replaces m_rows.
    m_rows = m_stock.issueSummaries(m_ui->keywordEdit->text());
    QList<QStringList> rows;
    for (const IssueSummary &summary : std::as_const(m_rows))
        rows << QStringList{summary.receiver, summary.time, summary.issueNumber, summary.detail};
    GoodsGrid::fill(*m_ui->issueGrid, rows);
    // Columns 1 to 3 are sized to their new contents, and the detail column stays stretched.
    GoodsGrid::fitContents(*m_ui->issueGrid, widths);
    m_ui->issueGrid->setColumnHidden(Serial, true);
}

void GoodsIssueQueryWindow::printList()
{
    // Prints m_rows, the rows of the last search, rather than reading the grid.
    if (m_rows.isEmpty())
        return;
    try {
        const PreparedReport report = GoodsReports::issueList(
            m_services.settings.home().file(QStringLiteral("prt/wplqxd.fr3")),
            m_services.settings.kindergartenName() + QStringLiteral("物品领取详单"), m_rows, m_services.clock.now());
        m_services.printer.preview(this, {report}, m_services.settings.reportPrinter());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void GoodsIssueQueryWindow::exportList()
{
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->issueGrid, {0});
}

void GoodsIssueQueryWindow::done(int result)
{
    // done runs for accept, reject and closing the window alike, so the summaries are cleared
    // however the window closes.
    try {
        m_stock.clearIssueSummaries();
    } catch (const DatabaseError &) {
        // The summaries are rebuilt at the next opening anyway.
    }
    QDialog::done(result);
}
