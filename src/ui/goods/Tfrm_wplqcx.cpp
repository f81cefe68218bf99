/*
 * Queries issues through summaries that GoodsStock builds on demand. Shortly after the dialog
 * opens, rebuild shows the wait window, has totalwplqxd rebuild the summaries, then searches.
 * search loads the summaries matching the keyword into m_rows and the grid, which printing and
 * export use. done empties the summaries on every close.
 */
#include "ui/goods/Tfrm_wplqcx.h"

#include "core/goods/GoodsReports.h"
#include "core/platform/Clock.h"
#include "core/platform/Database.h"
#include "core/platform/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/goods/GoodsGrid.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include "ui/platform/Tfrm_wait.h"

#include "ui_Tfrm_wplqcx.h"

#include <QTimer>

namespace {

// Grid column indexes; Serial names the hidden lsh column.
enum Column { Number, Receiver, Time, Serial, Detail };
const QList<int> widths{40, 0, 0, 0, -1}; // the detail takes the rest of the width

} // namespace

Tfrm_wplqcx::Tfrm_wplqcx(GoodsServices services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_stock(services.db, services.clock)
    , m_ui(std::make_unique<Ui::Tfrm_wplqcx>())
{
    m_ui->setupUi(this);
    GoodsGrid::setColumns(*m_ui->issueGrid,
                          {QStringLiteral("序号"), QStringLiteral("领取人"), QStringLiteral("领取时间"),
                           QStringLiteral("流水号"), QStringLiteral("领取详细单")},
                          widths);
    m_ui->issueGrid->setColumnHidden(Serial, true);
    // Lets the joined goods text of the detail column wrap inside its cell.
    m_ui->issueGrid->setWordWrap(true);
    connect(m_ui->findButton, &QPushButton::clicked, this, &Tfrm_wplqcx::search);
    connect(m_ui->keywordEdit, &QLineEdit::returnPressed, this, &Tfrm_wplqcx::search);
    connect(m_ui->printButton, &QToolButton::clicked, this, &Tfrm_wplqcx::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &Tfrm_wplqcx::exportList);
    // The window shows first; the rebuild follows behind the wait window.
    QTimer::singleShot(100, this, &Tfrm_wplqcx::rebuild);
}

Tfrm_wplqcx::~Tfrm_wplqcx() = default;

QTableWidget *Tfrm_wplqcx::grid() const
{
    return m_ui->issueGrid;
}

void Tfrm_wplqcx::rebuild()
{
    Tfrm_wait wait(this);
    wait.setText(QStringLiteral("结算明细数据统计表中，请稍后"));
    wait.show();
    // Lets the wait window paint before the rebuild blocks, without taking clicks or keys
    // meanwhile. The window closes when rebuild returns and wait goes out of scope.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A failed rebuild keeps what the table held; the search then shows that.
    m_stock.totalwplqxd();
    search();
}

void Tfrm_wplqcx::search()
{
    m_rows = m_stock.issueSummaries(m_ui->keywordEdit->text());
    QList<QStringList> rows;
    for (const IssueSummary &summary : std::as_const(m_rows))
        rows << QStringList{summary.receiver, summary.time, summary.lsh, summary.detail};
    GoodsGrid::fill(*m_ui->issueGrid, rows);
    GoodsGrid::fitContents(*m_ui->issueGrid, widths);
    // Hidden again after each fill and fit, as at construction.
    m_ui->issueGrid->setColumnHidden(Serial, true);
}

void Tfrm_wplqcx::printList()
{
    if (m_rows.isEmpty())
        return;
    try {
        const PreparedReport report = GoodsReports::issueList(
            m_services.settings.home().file(QStringLiteral("prt/wplqxd.fr3")),
            m_services.settings.dwmc() + QStringLiteral("物品领取详单"), m_rows, m_services.clock.now());
        m_services.printer.preview(this, {report}, m_services.settings.print_qt());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void Tfrm_wplqcx::exportList()
{
    // Only the number column's index is passed here.
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->issueGrid, {0});
}

void Tfrm_wplqcx::done(int result)
{
    // accept, reject and closing the window all end in done, so the summaries are emptied on any
    // exit. QDialog::done runs last, so the dialog closes even when clearing fails.
    try {
        m_stock.clearIssueSummaries();
    } catch (const DatabaseError &) {
        // The summaries are rebuilt at the next opening anyway.
    }
    QDialog::done(result);
}
