/*
 * Shows the goods chosen in the list with an empty quantity cell each. On confirmation it turns
 * every row into one intake line and passes all lines to GoodsStock in a single registerIntake
 * call. Any failure is reported and the dialog stays open; success is announced, and the dialog
 * closes only when something was stored.
 */
#include "ui/goods/GoodsRegistrationWindow.h"

#include "core/database/Database.h"
#include "ui/goods/GoodsGrid.h"

#include "ui/platform/MessageService.h"
#include <QStyledItemDelegate>

#include "ui_GoodsRegistrationWindow.h"

namespace {

// The fifth header, 本次采购入库数量; fill writes the columns before it.
constexpr int quantityColumn = 4;

} // namespace

GoodsRegistrationWindow::GoodsRegistrationWindow(GoodsServices services, const QList<GoodsItem> &goods, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_stock(services.db, services.clock)
    , m_goods(goods)
    , m_ui(std::make_unique<Ui::GoodsRegistrationWindow>())
{
    m_ui->setupUi(this);
    QTableWidget &grid = *m_ui->registerGrid;
    GoodsGrid::setColumns(grid,
                          {QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                           QStringLiteral("库存数量"), QStringLiteral("本次采购入库数量")},
                          {45, 100, 220, 90, -1});
    QList<QStringList> rows;
    for (const GoodsItem &item : goods)
        rows << QStringList{item.code, item.fields.name, QString::number(item.stock)};
    GoodsGrid::fill(grid, rows, {3});
    // Each row gets its own empty, right-aligned item for the quantity to be typed into.
    for (int row = 0; row < grid.rowCount(); ++row) {
        auto *quantity = new QTableWidgetItem;
        quantity->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid.setItem(row, quantityColumn, quantity);
    }
    grid.setItemDelegateForColumn(quantityColumn, GoodsGrid::quantityDelegate(&grid));
    // Guards the empty list, which has no row 0 to start on.
    if (grid.rowCount() > 0)
        grid.setCurrentCell(0, quantityColumn);
    grid.setFocus();
    connect(m_ui->okButton, &QPushButton::clicked, this, &GoodsRegistrationWindow::registerGoods);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

GoodsRegistrationWindow::~GoodsRegistrationWindow() = default;

QTableWidget *GoodsRegistrationWindow::grid() const
{
    return m_ui->registerGrid;
}

void GoodsRegistrationWindow::registerGoods()
{
    QTableWidget &grid = *m_ui->registerGrid;
    QList<IntakeLine> lines;
    for (int row = 0; row < m_goods.size(); ++row) {
        const QTableWidgetItem *item = grid.item(row, quantityColumn);
        // Rows follow m_goods by index, as both were built from the same list. toLongLong turns an
        // empty or non-numeric cell into 0, so "12" gives 12 and "" gives 0.
        lines.append({m_goods.at(row).code, m_goods.at(row).fields.name, item ? item->text().toLongLong() : 0});
    }
    GoodsStock::Registration done;
    try {
        done = m_stock.registerIntake(lines);
    } catch (const DatabaseError &error) {
        m_services.messages.warning(this, QStringLiteral("入库失败！") + u'\n' + error.text() +
                                              QStringLiteral("\n本次登记的物品都未入库。"));
        return;
    }
    // failedRow indexes lines, which follow m_goods, so the message names the goods that failed.
    if (done.failedRow >= 0) {
        const IntakeLine &failed = lines.at(done.failedRow);
        m_services.messages.warning(
            this,
            QString::number(failed.quantity) + QStringLiteral("入库失败！") + u'\n' +
                QStringLiteral("物品 %1 %2 已不在物品库中，本次登记的物品都未入库。").arg(failed.code, failed.name));
        return;
    }
    m_services.messages.notice(this, QStringLiteral("物品入库完毕！"));
    // With a stored count of zero the dialog stays open after the notice.
    if (done.stored > 0)
        accept();
}
