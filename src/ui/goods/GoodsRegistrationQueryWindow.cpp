/*
 * Lists stock registrations in a modal dialog. search asks GoodsStock for the records matching the
 * keyword, keeps them in m_rows and fills the grid from them. Printing works from those same
 * records, while export reads the grid itself. The constructor runs one search, so the dialog
 * opens already filled.
 */
#include "ui/goods/GoodsRegistrationQueryWindow.h"

#include "core/base/Clock.h"
#include "core/goods/GoodsReports.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/goods/GoodsGrid.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

#include "ui_GoodsRegistrationQueryWindow.h"

namespace {

// Given to setColumns and again to fitContents after every fill.
const QList<int> widths{40, 0, 0, 0, 0};

} // namespace

GoodsRegistrationQueryWindow::GoodsRegistrationQueryWindow(GoodsServices services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_stock(services.db, services.clock)
    , m_ui(std::make_unique<Ui::GoodsRegistrationQueryWindow>())
{
    m_ui->setupUi(this);
    GoodsGrid::setColumns(*m_ui->logGrid,
                          {QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                           QStringLiteral("登记数量"), QStringLiteral("登记时间")},
                          widths);
    connect(m_ui->findButton, &QPushButton::clicked, this, &GoodsRegistrationQueryWindow::search);
    connect(m_ui->keywordEdit, &QLineEdit::returnPressed, this, &GoodsRegistrationQueryWindow::search);
    connect(m_ui->printButton, &QToolButton::clicked, this, &GoodsRegistrationQueryWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &GoodsRegistrationQueryWindow::exportList);
    search();
}

GoodsRegistrationQueryWindow::~GoodsRegistrationQueryWindow() = default;

QTableWidget *GoodsRegistrationQueryWindow::grid() const
{
    return m_ui->logGrid;
}

void GoodsRegistrationQueryWindow::search()
{
    m_rows = m_stock.registrations(m_ui->keywordEdit->text());
    QList<QStringList> rows;
    for (const IntakeRecord &record : std::as_const(m_rows))
        rows << QStringList{record.code, record.name, QString::number(record.quantity), record.time};
    GoodsGrid::fill(*m_ui->logGrid, rows, {3});
    GoodsGrid::fitContents(*m_ui->logGrid, widths);
}

void GoodsRegistrationQueryWindow::printList()
{
    // An empty result prints nothing and shows no message.
    if (m_rows.isEmpty())
        return;
    try {
        const PreparedReport report = GoodsReports::registrationList(
            m_services.settings.home().file(QStringLiteral("prt/wpdjxd.fr3")),
            m_services.settings.kindergartenName() + QStringLiteral("物品登记详单"), m_rows, m_services.clock.now());
        m_services.printer.preview(this, {report}, m_services.settings.reportPrinter());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void GoodsRegistrationQueryWindow::exportList()
{
    // Indexes 0 and 3 are passed with the grid: the number and quantity columns.
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->logGrid, {0, 3});
}
