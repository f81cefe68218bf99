/*
 * Builds a list of goods to issue, checks it, stores it as one issue and then prints the issue
 * ticket. The parent window calls addGoods for each item picked. Each grid row keeps the code, the
 * name, the stock known when the item was added, the editable quantity and a hidden unit. confirm
 * checks the receiver and the quantities against that stock, turns the rows into IssueLine values
 * in grid order and hands them to GoodsStock::issue. On success it prints the ticket and emits
 * closed(true).
 */
#include "ui/goods/GoodsIssueForm.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/goods/GoodsReports.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "ui/goods/GoodsGrid.h"

#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include <QStyledItemDelegate>

#include "ui_GoodsIssueForm.h"

namespace {

// Grid column indices; their order matches the headings and the texts built in addGoods.
enum Column { Number, Code, Name, Stock, Quantity, Unit };

} // namespace

GoodsIssueForm::GoodsIssueForm(GoodsServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_stock(services.db, services.clock)
    , m_ui(std::make_unique<Ui::GoodsIssueForm>())
{
    m_ui->setupUi(this);
    QTableWidget &grid = *m_ui->issueGrid;
    GoodsGrid::setColumns(grid,
                          {QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                           QStringLiteral("库存量"), QStringLiteral("物品领取数量"), QStringLiteral("操作")},
                          {40, 80, 250, 80, 100, 0});
    // The unit is carried only for the stored issue lines and is not shown.
    grid.setColumnHidden(Unit, true);
    grid.setItemDelegateForColumn(Quantity, GoodsGrid::quantityDelegate(&grid));
    // itemChanged fires for every item change, so code that writes cells itself blocks the grid's
    // signals first.
    connect(&grid, &QTableWidget::itemChanged, this, &GoodsIssueForm::quantityEdited);
    connect(m_ui->deleteRowButton, &QPushButton::clicked, this, &GoodsIssueForm::deleteRow);
    connect(m_ui->confirmButton, &QPushButton::clicked, this, &GoodsIssueForm::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { emit closed(false); });
}

GoodsIssueForm::~GoodsIssueForm() = default;

QTableWidget *GoodsIssueForm::grid() const
{
    return m_ui->issueGrid;
}

void GoodsIssueForm::clearForm()
{
    m_ui->issueGrid->setRowCount(0);
    m_ui->receiverEdit->clear();
}

bool GoodsIssueForm::isNotListed(const QString &code) const
{
    // Scans the code column row by row and returns true when no row carries `code`.
    for (int row = 0; row < m_ui->issueGrid->rowCount(); ++row)
        if (m_ui->issueGrid->item(row, Code)->text() == code)
            return false;
    return true;
}

void GoodsIssueForm::addGoods(const GoodsItem &goods)
{
    if (!isNotListed(goods.code)) {
        m_services.messages.inform(this, QStringLiteral("注意"), QStringLiteral("物品已在清单中了！"),
                                   MessageService::Icon::Warning);
        return;
    }
    QTableWidget &grid = *m_ui->issueGrid;
    // Blocks itemChanged while the new cells are written, so quantityEdited does not check a
    // half-built row.
    const QSignalBlocker blocker(&grid);
    const int row = grid.rowCount();
    grid.insertRow(row);
    // The Number slot is skipped by the loop below; renumber fills column 0.
    const QStringList texts{QString(),           goods.code,       goods.fields.name, QString::number(goods.stock),
                            QStringLiteral("1"), goods.fields.unit};
    for (int column = Code; column <= Unit; ++column) {
        auto *item = new QTableWidgetItem(texts.at(column));
        // Only the quantity cell keeps the default editable flags.
        if (column != Quantity)
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (column == Stock || column == Quantity)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid.setItem(row, column, item);
    }
    GoodsGrid::renumber(grid);
    grid.setCurrentCell(row, Quantity);
}

void GoodsIssueForm::quantityEdited(QTableWidgetItem *item)
{
    if (item->column() != Quantity)
        return;
    const qint64 stock = m_ui->issueGrid->item(item->row(), Stock)->text().toLongLong();
    // For example, with stock 3 an entered 5 shows the warning and puts 1 back. The reset is
    // written with signals blocked so it does not re-enter this slot.
    if (stock < item->text().toLongLong()) {
        m_services.messages.warning(this, QStringLiteral("物品领取数量大于库存量了！"));
        const QSignalBlocker blocker(m_ui->issueGrid);
        item->setText(QStringLiteral("1"));
    }
}

void GoodsIssueForm::deleteRow()
{
    const int row = m_ui->issueGrid->currentRow();
    if (row < 0)
        return;
    m_ui->issueGrid->removeRow(row);
    GoodsGrid::renumber(*m_ui->issueGrid);
}

// Checks every row against the stock shown in it, so confirm catches any quantity still above that
// figure.
bool GoodsIssueForm::quantitiesWithinStock() const
{
    for (int row = 0; row < m_ui->issueGrid->rowCount(); ++row)
        if (m_ui->issueGrid->item(row, Quantity)->text().toLongLong() >
            m_ui->issueGrid->item(row, Stock)->text().toLongLong())
            return false;
    return true;
}

QString GoodsIssueForm::failureText(const GoodsStock::Issue &issue, const QList<IssueLine> &lines) const
{
    // value() gives a default line when failedRow is outside the list, as for an empty list, so
    // the texts below always have a line to read.
    const IssueLine &line = lines.value(issue.failedRow);
    switch (issue.failure) {
    case GoodsStock::IssueFailure::Empty:
        return QStringLiteral("物品领取清单是空的，请先在物品列表中双击要领取的物品。");
    case GoodsStock::IssueFailure::BadQuantity:
        return QStringLiteral("物品“%1”的领取数量必须大于0。").arg(line.name);
    case GoodsStock::IssueFailure::NotEnoughStock:
        return QStringLiteral("物品“%1”的库存只剩%2了，不够领取%3。\n本次领取未保存，请刷新物品列表后重新领取。")
            .arg(line.name)
            .arg(issue.stockLeft)
            .arg(line.quantity);
    case GoodsStock::IssueFailure::GoodsMissing:
        return QStringLiteral("物品“%1”已不在物品库中。\n本次领取未保存，请刷新物品列表后重新领取。").arg(line.name);
    case GoodsStock::IssueFailure::None:
        break;
    }
    return {};
}

void GoodsIssueForm::confirm()
{
    const QString receiver = m_ui->receiverEdit->text().trimmed();
    if (receiver.isEmpty()) {
        m_services.messages.warning(this, QStringLiteral("物品获取人不能为空！"));
        m_ui->receiverEdit->setFocus();
        return;
    }
    if (!quantitiesWithinStock()) {
        m_services.messages.warning(this, QStringLiteral("有部份物品领取数量大于物品库存数量！"));
        return;
    }
    QList<IssueLine> lines;
    // The lines are taken in grid row order, which lets failureText use failedRow as an index into
    // them.
    for (int row = 0; row < m_ui->issueGrid->rowCount(); ++row)
        lines.append({m_ui->issueGrid->item(row, Code)->text(), m_ui->issueGrid->item(row, Name)->text(),
                      m_ui->issueGrid->item(row, Unit)->text(),
                      m_ui->issueGrid->item(row, Quantity)->text().toLongLong()});
    GoodsStock::Issue issue;
    try {
        // The store checks stock against the database, so it can still report NotEnoughStock after
        // quantitiesWithinStock passed on the grid's snapshot.
        issue = m_stock.issue(receiver, m_services.session.userName, lines);
    } catch (const DatabaseError &error) {
        m_services.messages.warning(this, QStringLiteral("物品领取失败，本次领取未保存。\n") + error.text());
        return;
    }
    if (!issue.ok()) {
        m_services.messages.warning(this, failureText(issue, lines));
        return;
    }
    // The serial is kept before printing, so it is available even when the ticket fails.
    m_lastSerial = issue.issueNumber;
    printTicket(issue.issueNumber);
    emit closed(true);
}

void GoodsIssueForm::printTicket(const QString &issueNumber)
{
    try {
        // Loads the ticket template from the program home, fills it with the goods stored for this
        // issue and prints it on the configured receipt printer.
        const PreparedReport ticket =
            GoodsReports::issueTicket(m_services.settings.home().file(QStringLiteral("prt/wpxp.fr3")),
                                      m_services.settings.kindergartenName() + QStringLiteral("物品领取清单"),
                                      issueNumber, m_stock.issuedGoods(issueNumber), m_services.clock.now());
        m_services.printer.print(this, {ticket}, m_services.settings.loadedReceiptPrinter().trimmed());
    } catch (const ReportError &error) {
        // The issue is stored; only the ticket is missing.
        m_services.messages.error(this, error.text());
    }
}
