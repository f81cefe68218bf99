/*
 * Shows the takings per date in a list grid with a totals row, settles a chosen date, and shows
 * one settlement's receipts in a detail grid. showTakings rebuilds the list from the store each
 * time the window is shown and after each settle attempt. m_dataRows marks where the data ends and
 * the footer begins, and dataRow uses it to keep clicks and settling off the footer. Clicking a
 * settled row, or settling one, fills the detail grid, and its title m_detailTitle is reused by
 * printDetail.
 */
#include "ui/statistics/TakingsWindow.h"

#include "ui_TakingsWindow.h"

#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/Settings.h"
#include "core/statistics/TakingsStore.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/KeptColumnWidths.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QCoreApplication>

#include <QHeaderView>
#include <QMenu>

namespace {

// After the settlement time, the amounts received per payment method (PaymentMethod::all()), then a remark.
enum ListColumn { Number, Amount, Count, Date, Settled, SettledAt, FirstMethod, Remark = FirstMethod + 5, ListColumns };

// Left-aligned and vertically centred by default. The flags are left at the item's default.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

QTableWidgetItem *amountCell(const QString &text)
{
    return cell(text, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

TakingsWindow::TakingsWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TakingsWindow>())
    , m_services(services)
{
    m_ui->setupUi(this);
    m_preview = [this](QWidget *owner, const QTableView &grid, const QString &title) {
        GridPrintPreview(m_services.printer).preview(owner, grid, {title}, 18);
    };

    // Both drop-down buttons open their menu wherever they are clicked: a click on "导出" never settles.
    auto *printMenu = new QMenu(this);
    // The object names give each action a fixed name to look it up by with findChild.
    printMenu->addAction(QStringLiteral("结算记录表"), this, &TakingsWindow::printList)
        ->setObjectName(QStringLiteral("printListAction"));
    printMenu->addAction(QStringLiteral("结算明细表"), this, &TakingsWindow::printDetail)
        ->setObjectName(QStringLiteral("printDetailAction"));
    m_ui->printButton->setMenu(printMenu);
    auto *exportMenu = new QMenu(this);
    exportMenu->addAction(QStringLiteral("结算记录表"), this, &TakingsWindow::exportList)
        ->setObjectName(QStringLiteral("exportListAction"));
    exportMenu->addAction(QStringLiteral("结算明细表"), this, &TakingsWindow::exportDetail)
        ->setObjectName(QStringLiteral("exportDetailAction"));
    m_ui->exportButton->setMenu(exportMenu);

    connect(m_ui->settleButton, &QToolButton::clicked, this, &TakingsWindow::settle);
    connect(m_ui->backButton, &QToolButton::clicked, this, &QWidget::hide);
    // Hidden until an opener is set. setReconciliationOpener shows or hides it to match.
    m_ui->reconcileButton->hide();
    // The null check keeps a click harmless if no opener was ever set.
    connect(m_ui->reconcileButton, &QToolButton::clicked, this, [this] {
        if (m_openReconciliation)
            m_openReconciliation(this);
    });
    // Only the row of the click is passed on. The column does not matter.
    connect(m_ui->listGrid, &QTableWidget::cellClicked, this, [this](int row) { listClicked(row); });

    m_ui->listGrid->setColumnCount(ListColumns);
    m_ui->listGrid->setHorizontalHeaderLabels(QStringList{QStringLiteral("序号"), QStringLiteral("收费金额"),
                                                          QStringLiteral("人数"), QStringLiteral("收费时间"),
                                                          QStringLiteral("结算否"), QStringLiteral("结算时间")}
                                              << PaymentMethod::all() << QStringLiteral("备注"));
    m_ui->detailGrid->setColumnCount(7);
    m_ui->detailGrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                                 QStringLiteral("实收金额"), QStringLiteral("应收金额"),
                                                 QStringLiteral("缴费方式"), QStringLiteral("缴费明细")});
    m_ui->detailGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The widths are kept in the settings under these keys. The defaults give one width per
    // column: twelve for the list, seven for the detail. apply then sets them on the grids.
    m_listWidths = new KeptColumnWidths(*m_ui->listGrid, m_services.settings, QStringLiteral("grid_sftj_list"),
                                        {40, 100, 100, 100, 100, 150, 80, 80, 80, 80, 80, 120});
    m_detailWidths = new KeptColumnWidths(*m_ui->detailGrid, m_services.settings, QStringLiteral("grid_sftj_jsmx"),
                                          {40, 100, 100, 100, 100, 100, 600});
    m_listWidths->apply();
    m_detailWidths->apply();
    m_ui->splitter->setStretchFactor(0, 1);
    m_ui->splitter->setStretchFactor(1, 1);
}

TakingsWindow::~TakingsWindow() = default;

void TakingsWindow::setReconciliationOpener(std::function<void(QWidget *parent)> opener)
{
    m_openReconciliation = std::move(opener);
    m_ui->reconcileButton->setVisible(bool(m_openReconciliation));
}

QTableWidget *TakingsWindow::listGrid() const
{
    return m_ui->listGrid;
}

QTableWidget *TakingsWindow::detailGrid() const
{
    return m_ui->detailGrid;
}

// The list is reread every time the window becomes visible, so settlements and changes made
// elsewhere appear.
void TakingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showTakings();
}

void TakingsWindow::showTakings()
{
    QList<TakingsRow> rows;
    QSet<QString> changed;
    // If a read fails, the message is shown and the grid is still rebuilt from whatever was read.
    // At worst only the footer shows, with zero totals.
    try {
        rows = m_services.store.takings();
        changed = m_services.store.changedAfterSettlement();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    QTableWidget *grid = m_ui->listGrid;
    // Going to zero rows first drops every old item before the new rows are made.
    grid->setRowCount(0);
    m_dataRows = int(rows.size());
    // One extra row holds the totals footer, at index m_dataRows.
    grid->setRowCount(m_dataRows + 1);
    Money amount;
    qint64 count = 0;
    // One sum per method column, indexed the same way as row.byMethod.
    std::array<Money, 5> byMethod{};
    for (int r = 0; r < m_dataRows; ++r) {
        const TakingsRow &row = rows.at(r);
        grid->setItem(r, Number, cell(QString::number(r + 1), Qt::AlignCenter));
        grid->setItem(r, Amount, amountCell(row.amount.toString()));
        grid->setItem(r, Count, amountCell(QString::number(row.count)));
        grid->setItem(r, Date, cell(row.date));
        grid->setItem(r, Settled, cell(row.settled, Qt::AlignCenter));
        grid->setItem(r, SettledAt, cell(row.settledAt));
        for (int m = 0; m < int(row.byMethod.size()); ++m) {
            grid->setItem(r, FirstMethod + m, amountCell(row.byMethod[m].toString()));
            byMethod[m] += row.byMethod[m];
        }
        // A receipt of this date was deleted after the date was settled.
        const bool changedSince = row.settled == QStringLiteral("是") && changed.contains(row.date);
        // Only a settled date (是) that is also in the changed set gets the remark, shown in red.
        grid->setItem(r, Remark, cell(changedSince ? QStringLiteral("结算后有改动") : QString()));
        if (changedSince)
            grid->item(r, Remark)->setForeground(Qt::red);
        amount += row.amount;
        count += row.count;
    }
    // The footer: the sums of the amounts and of the receipts; it cannot be selected or settled.
    QStringList footer{QStringLiteral("合计"), amount.toString(), QString::number(count), {}, {}, {}};
    for (const Money &sum : byMethod)
        footer.append(sum.toString());
    footer.append(QString());
    for (int c = 0; c < ListColumns; ++c) {
        QTableWidgetItem *item =
            c == Amount || c == Count || (c >= FirstMethod && c < Remark) ? amountCell(footer.at(c)) : cell(footer.at(c));
        // Enabled but not selectable. Together with dataRow, this keeps the footer out of clicks
        // and settling.
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        // The palette's button colour sets the footer apart from the data rows.
        item->setBackground(palette().button());
        grid->setItem(m_dataRows, c, item);
    }
    // The first data row becomes current, so settle has a row to act on. With no data, nothing is
    // selected.
    if (m_dataRows > 0)
        grid->setCurrentCell(0, Amount);
}

int TakingsWindow::dataRow(int row) const
{
    // Example: with 4 data rows, 0 to 3 pass, while 4 (the footer) and -1 (no current row) give
    // -1.
    return row >= 0 && row < m_dataRows ? row : -1;
}

QString TakingsWindow::listText(int row, int column) const
{
    const QTableWidgetItem *item = m_ui->listGrid->item(row, column);
    // A missing item reads as empty text, so the 是 and 否 checks simply fail for it.
    return item ? item->text() : QString();
}

void TakingsWindow::listClicked(int row)
{
    // Unsettled rows and the footer do nothing. A settlement is found by the settlement time shown
    // in its row.
    if (dataRow(row) < 0 || listText(row, Settled) != QStringLiteral("是"))
        return;
    showSettlement(listText(row, SettledAt));
}

void TakingsWindow::showSettlement(const QString &settledAt)
{
    WaitWindow wait(this); // closed when it goes out of scope, whatever happens
    wait.setText(QStringLiteral("结算明细数据统计表中，请稍后"));
    wait.show();
    // Lets the wait window paint before the query, without taking user input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Settlement settlement;
    try {
        settlement = m_services.store.settlement(settledAt);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
        // On failure the detail grid and its title keep the previous settlement.
        return;
    }
    // The title is set only after a successful read, so printDetail's title goes with the grid
    // shown.
    m_detailTitle = m_services.settings.kindergartenName() + QStringLiteral("结算明细表(结算时间：") + settledAt + u')';
    QTableWidget *grid = m_ui->detailGrid;
    // Spans are cleared first, because the previous summary row spanned a row that may now hold a
    // receipt.
    grid->clearSpans();
    grid->setRowCount(0);
    const int rows = int(settlement.receipts.size());
    // One row per receipt plus the summary row at index rows. With no receipts, only the summary
    // shows.
    grid->setRowCount(rows + 1);
    for (int r = 0; r < rows; ++r) {
        const SettlementReceipt &receipt = settlement.receipts.at(r);
        grid->setItem(r, 0, cell(QString::number(r + 1), Qt::AlignCenter));
        grid->setItem(r, 1, cell(receipt.childName));
        grid->setItem(r, 2, cell(receipt.className));
        grid->setItem(r, 3, amountCell(receipt.received.toString()));
        grid->setItem(r, 4, amountCell(receipt.due.toString()));
        grid->setItem(r, 5, cell(receipt.method.trimmed(), Qt::AlignCenter));
        grid->setItem(r, 6, cell(receipt.items));
    }
    // The summary row across the whole width, in red.
    auto *summary = cell(settlement.summary.text());
    summary->setForeground(Qt::red);
    QFont font = summary->font();
    font.setPointSize(12);
    summary->setFont(font);
    summary->setFlags(Qt::ItemIsEnabled);
    grid->setItem(rows, 0, summary);
    grid->setSpan(rows, 0, 1, grid->columnCount());
    // Fixed mode overrides, for this row alone, the resize-to-contents set in the constructor, so
    // the 60-pixel height holds.
    grid->verticalHeader()->setSectionResizeMode(rows, QHeaderView::Fixed);
    grid->setRowHeight(rows, 60);
}

// Finds the list row with the same settlement time, makes it current and loads its details. If no
// row matches, nothing changes.
void TakingsWindow::selectSettlement(const QString &settledAt)
{
    for (int r = 0; r < m_dataRows; ++r) {
        if (listText(r, SettledAt) == settledAt) {
            m_ui->listGrid->setCurrentCell(r, Amount);
            showSettlement(settledAt);
            return;
        }
    }
}

void TakingsWindow::settle()
{
    // The current row must be a data row. The footer or no selection does nothing.
    const int row = dataRow(m_ui->listGrid->currentRow());
    if (row < 0)
        return;
    // Anything other than 否, an empty cell included, is treated as already settled.
    if (listText(row, Settled) != QStringLiteral("否")) {
        m_services.messages.info(this, QStringLiteral("该笔费用已结算过了。"));
        return;
    }
    // Settling closes the day's takings for good: the clerk sees which day and how much first.
    const QString date = listText(row, Date);
    // Example: a date with 12 receipts totalling 3600 puts that date, 12 and 3600 into the
    // question. The count and amount are taken as the list shows them.
    if (!m_services.messages.confirm(this,
                                     QStringLiteral("确定要结算%1的收费吗？\n共%2人次，收费金额%3元。")
                                         .arg(date, listText(row, Count), listText(row, Amount)),
                                     MessageService::Button::No))
        return;
    TakingsStore::SettleResult result;
    try {
        // Settlement goes by date. The store reports whether it settled the date, found it already
        // settled, or found no receipts.
        result = m_services.store.settle(date);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
        // The list is reread after an error too, so it shows what the database now holds.
        showTakings();
        return;
    }
    switch (result.outcome) {
    case TakingsStore::SettleOutcome::Settled:
        m_services.messages.info(this, QStringLiteral("结算成功！"));
        break;
    case TakingsStore::SettleOutcome::AlreadySettled: // settled elsewhere since the list was read
        m_services.messages.info(this, QStringLiteral("该笔费用已结算过了。"));
        break;
    case TakingsStore::SettleOutcome::NoReceipts:
        m_services.messages.info(this, QStringLiteral("结算失败！"));
        break;
    }
    // Reread in every case, so the row shows its new state.
    showTakings();
    // Only a fresh settlement has a settledAt to look for. This runs after showTakings, so the new
    // row's settlement time is already in the list to match.
    if (result.outcome == TakingsStore::SettleOutcome::Settled)
        selectSettlement(result.settledAt);
}

void TakingsWindow::printList()
{
    m_preview(this, *m_ui->listGrid, QStringLiteral("结算记录表"));
}

void TakingsWindow::printDetail()
{
    m_preview(this, *m_ui->detailGrid, m_detailTitle);
}

void TakingsWindow::exportList()
{
    // Amount, count and the five method columns are exported as amounts. The number, date,
    // settled, settlement time and remark columns are not.
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *m_ui->listGrid,
                    {Amount, Count, FirstMethod, FirstMethod + 1, FirstMethod + 2, FirstMethod + 3, FirstMethod + 4},
                    QStringLiteral("结算记录表"));
}

void TakingsWindow::exportDetail()
{
    // Columns 3 and 4 hold the received and due amounts.
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *m_ui->detailGrid, {3, 4}, QStringLiteral("结算明细表"));
}
