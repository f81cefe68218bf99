/*
 * A one-column grid headed "全园情况" that grows by one row for each addLine call; nothing here
 * removes rows.
 */
#include "ui/fees/OverviewResultView.h"

#include "ui_OverviewResultView.h"

OverviewResultView::OverviewResultView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OverviewResultView>())
{
    m_ui->setupUi(this);
    m_ui->grid->setColumnCount(1);
    m_ui->grid->setHorizontalHeaderLabels({QStringLiteral("全园情况")});
}

OverviewResultView::~OverviewResultView() = default;

QTableWidget *OverviewResultView::grid() const
{
    return m_ui->grid;
}

void OverviewResultView::addLine(const QString &text, bool red)
{
    QTableWidget &grid = *m_ui->grid;
    const int row = grid.rowCount();
    grid.setRowCount(row + 1);
    auto *item = new QTableWidgetItem(text);
    // This is the same red that the payment status window uses for unpaid children.
    if (red)
        item->setForeground(QColor(0xd0, 0, 0));
    grid.setItem(row, 0, item);
}
