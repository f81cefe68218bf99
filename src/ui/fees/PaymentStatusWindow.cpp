/*
 * A class tree beside a grid. The tree is loaded when the window is first shown. Clicking a class
 * item runs lookUpClass for m_month, which fills one row per child and a summary row spanning the
 * grid's last row. m_month starts as the first day of the current month and is changed through
 * setMonth. fitRows keeps the row heights in step with the wrapping detail column each time that
 * column is resized.
 */
#include "ui/fees/PaymentStatusWindow.h"

#include "ui_PaymentStatusWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/PaymentStatus.h"
#include "core/shell/Settings.h"
#include "ui/fees/GradeClassTree.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QHeaderView>

namespace {

// These positions fix the column indexes: DetailColumn is "费用明细", and each row's texts are listed
// in this order.
const QStringList headings{QStringLiteral("序号"),   QStringLiteral("姓名"),     QStringLiteral("出勤天数"),
                           QStringLiteral("总费用"), QStringLiteral("费用明细"), QStringLiteral("缴费状态")};

constexpr int DetailColumn = 4;

// Used for every cell, so a whole unpaid row, and the summary, are drawn red.
QTableWidgetItem *cell(const QString &text, bool unpaid)
{
    auto *item = new QTableWidgetItem(text);
    if (unpaid)
        item->setForeground(QColor(0xd0, 0, 0));
    return item;
}

} // namespace

PaymentStatusWindow::PaymentStatusWindow(Database &db, const Settings &settings, const Clock &clock,
                                         MessageService &messages, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PaymentStatusWindow>())
    , m_db(db)
    , m_settings(settings)
    , m_clock(clock)
    , m_messages(messages)
    , m_children(db)
{
    m_ui->setupUi(this);
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->grid->horizontalHeader()->setMinimumHeight(22);
    const QDate today = clock.today();
    m_month = QDate(today.year(), today.month(), 1);
    connect(m_ui->classTree, &QTreeWidget::itemClicked, this, &PaymentStatusWindow::treeItemClicked);
    // The detail column stretches with the window, so a resize emits sectionResized for it and the
    // rows are re-fitted.
    connect(m_ui->grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == DetailColumn)
            fitRows();
    });
}

void PaymentStatusWindow::fitRows()
{
    // Each child's row as tall as its wrapped detail; the summary spanning the last row keeps its own height.
    QTableWidget &grid = *m_ui->grid;
    // On an empty grid last is -1, so neither the loop nor the height setting runs.
    const int last = grid.rowCount() - 1;
    for (int row = 0; row < last; ++row)
        grid.resizeRowToContents(row);
    if (last >= 0)
        grid.setRowHeight(last, 40);
}

PaymentStatusWindow::~PaymentStatusWindow() = default;

QTreeWidget *PaymentStatusWindow::tree() const
{
    return m_ui->classTree;
}

QTableWidget *PaymentStatusWindow::grid() const
{
    return m_ui->grid;
}

QString PaymentStatusWindow::selectedClass() const
{
    const QTreeWidgetItem *item = m_ui->classTree->currentItem();
    return GradeClassTree::isClass(item) ? item->text(0) : QString();
}

void PaymentStatusWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tree is loaded only once, on the first show that finds it empty.
    if (m_ui->classTree->topLevelItemCount() == 0)
        loadClassTree();
}

void PaymentStatusWindow::loadClassTree()
{
    GradeClassTree::load(*m_ui->classTree, m_children, m_messages);
}

void PaymentStatusWindow::treeItemClicked(QTreeWidgetItem *item)
{
    // The wait window is a local, so it lives only until this method returns, after the lookup.
    WaitWindow wait(window());
    wait.setText(QStringLiteral("收费情况正在统计中，请稍后"));
    wait.show();
    if (GradeClassTree::isClass(item))
        lookUpClass(item->text(0));
}

void PaymentStatusWindow::showSelectedClass()
{
    if (m_ui->classTree->topLevelItemCount() == 0)
        loadClassTree();
    QTreeWidgetItem *item = m_ui->classTree->currentItem();
    // With no current item, the first class is chosen and made current, so selectedClass reports
    // it afterwards.
    if (!item) {
        item = GradeClassTree::firstClass(*m_ui->classTree);
        m_ui->classTree->setCurrentItem(item);
    }
    treeItemClicked(item);
}

void PaymentStatusWindow::lookUpClass(const QString &className)
{
    QTableWidget &grid = *m_ui->grid;
    // Updates are paused while the grid is rebuilt, and each early return turns them back on.
    grid.setUpdatesEnabled(false);
    // The previous summary span is removed so it cannot cover a child row of the new class.
    grid.clearSpans();
    grid.clear();
    grid.setRowCount(0);
    grid.setColumnCount(int(headings.size()));
    grid.setHorizontalHeaderLabels(headings);
    ClassPaymentStatus status;
    try {
        PaymentStatus query(m_db, m_settings.feeSettings());
        status = query.lookUpClass(className, m_month, m_clock.today());
    } catch (const DatabaseError &error) {
        grid.setUpdatesEnabled(true);
        m_messages.error(this, error.text());
        return;
    }
    // For a class without children the grid keeps only its headings, with zero rows.
    if (status.childCount <= 0) {
        grid.setUpdatesEnabled(true);
        m_messages.info(this, QStringLiteral("所选班级下面没有幼儿。"));
        return;
    }
    grid.setRowCount(int(status.rows.size()) + 1);
    for (int r = 0; r < status.rows.size(); ++r) {
        const PaymentStatusRow &row = status.rows.at(r);
        // Before the go-live month nobody owes anything: the children without a receipt are not shown as debtors.
        const bool beforeGoLive = status.goLiveMonth.isValid();
        // beforeGoLive depends only on status, so it is the same for every row: whenever
        // goLiveMonth is valid, children without a receipt read "启用前" and are not drawn red.
        const bool unpaid = !row.paid && !beforeGoLive;
        const QString state = row.paid       ? QStringLiteral("已缴")
                              : beforeGoLive ? QStringLiteral("启用前")
                                             : QStringLiteral("未缴");
        const QStringList texts{QString::number(r + 1), row.childName, row.days, row.total, row.detail, state};
        for (int c = 0; c < texts.size(); ++c)
            grid.setItem(r, c, cell(texts.at(c), unpaid));
    }
    // The summary spans the last row.
    const int last = grid.rowCount() - 1;
    // The summary is red and drawn at 10 points.
    QTableWidgetItem *summary = cell(status.summary(), true);
    QFont font = summary->font();
    font.setPointSize(10);
    summary->setFont(font);
    grid.setItem(last, 0, summary);
    grid.setSpan(last, 0, 1, int(headings.size()));
    grid.resizeColumnsToContents();
    // The number column is narrowed after the content sizing.
    grid.setColumnWidth(0, 40);
    // "费用明细" takes the width the other columns leave, and a line that still does not fit wraps into a taller
    // row, so no item or amount is cut off at any window size.
    grid.horizontalHeader()->setStretchLastSection(false);
    // The last column, "缴费状态", stops stretching and keeps its content width, and the spare width
    // goes to the detail column.
    grid.horizontalHeader()->setSectionResizeMode(DetailColumn, QHeaderView::Stretch);
    fitRows();
    grid.setUpdatesEnabled(true);
}
