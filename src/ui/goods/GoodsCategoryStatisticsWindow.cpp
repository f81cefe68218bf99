/*
 * Runs the category statistics for the chosen date range and lays them out in a seven-column grid.
 * A red grand-total row comes first, then for each category a shaded band spanning the row,
 * followed by one row per goods item. compute rebuilds the grid from scratch on every run.
 * Printing and exporting read whatever the grid currently shows, so they reflect the last compute.
 */
#include "ui/goods/GoodsCategoryStatisticsWindow.h"

#include "core/base/Clock.h"
#include "core/shell/Settings.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"

#include "ui_GoodsCategoryStatisticsWindow.h"

#include <QHeaderView>

namespace {

// Builds a read-only cell, enabled and selectable but not editable, right-aligned by default for
// figures.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align);
    return item;
}

// Columns 1 to 6 of a row: quantities, and costs in the given form.
void writeFigures(QTableWidget &grid, int row, const GoodsFigures &figures, QString (Money::*form)() const)
{
    // The texts line up with grid columns 1 to 6: bought, bought cost, used, used cost, stock and
    // stock cost. `form` picks which Money formatter renders the three costs.
    const QStringList texts{QString::number(figures.bought), (figures.boughtCost.*form)(),
                            QString::number(figures.used),   (figures.usedCost.*form)(),
                            QString::number(figures.stock),  (figures.stockCost.*form)()};
    for (int column = 0; column < texts.size(); ++column)
        grid.setItem(row, column + 1, cell(texts.at(column)));
}

} // namespace

GoodsCategoryStatisticsWindow::GoodsCategoryStatisticsWindow(GoodsServices services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_statistics(services.db)
    , m_ui(std::make_unique<Ui::GoodsCategoryStatisticsWindow>())
{
    m_ui->setupUi(this);
    m_ui->statGrid->setColumnCount(7);
    m_ui->statGrid->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), QStringLiteral("采购数量"), QStringLiteral("采购成本"), QStringLiteral("消耗数量"),
         QStringLiteral("消耗成本"), QStringLiteral("库存数量"), QStringLiteral("库存成本")});
    m_ui->statGrid->verticalHeader()->hide();
    m_ui->statGrid->verticalHeader()->setDefaultSectionSize(m_ui->statGrid->fontMetrics().height() + 10);
    m_ui->startDate->setDate(services.clock.today());
    m_ui->endDate->setDate(services.clock.today());
    connect(m_ui->startButton, &QPushButton::clicked, this, &GoodsCategoryStatisticsWindow::compute);
    connect(m_ui->printButton, &QToolButton::clicked, this, &GoodsCategoryStatisticsWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &GoodsCategoryStatisticsWindow::exportList);
}

GoodsCategoryStatisticsWindow::~GoodsCategoryStatisticsWindow() = default;

QTableWidget *GoodsCategoryStatisticsWindow::grid() const
{
    return m_ui->statGrid;
}

QDateEdit *GoodsCategoryStatisticsWindow::startDate() const
{
    return m_ui->startDate;
}

QDateEdit *GoodsCategoryStatisticsWindow::endDate() const
{
    return m_ui->endDate;
}

void GoodsCategoryStatisticsWindow::compute()
{
    const GoodsStatisticsResult result = m_statistics.compute(m_ui->startDate->date(), m_ui->endDate->date());
    QTableWidget &grid = *m_ui->statGrid;
    // Items and spans from the previous run are dropped first; spans left over from that run would
    // otherwise merge cells of the new layout.
    grid.clearContents();
    grid.clearSpans();
    // There is one row for the total, plus a band row and one row per item for each category. Two
    // categories with 3 and 2 items give 1 + 4 + 3 = 8 rows.
    int rows = 1;
    for (const GoodsStatisticsCategory &category : result.categories)
        rows += 1 + int(category.goods.size());
    grid.setRowCount(rows);

    QTableWidgetItem *total = cell(QStringLiteral("所有"), Qt::AlignLeft | Qt::AlignVCenter);
    total->setForeground(Qt::red);
    grid.setItem(0, 0, total);
    // The grand total in the shortest exact form, so no cent of it is hidden.
    writeFigures(grid, 0, result.total, &Money::toString);
    // writeFigures has just created the items in columns 1 to 6, so item() finds a cell in each of
    // them here.
    for (int column = 1; column < 7; ++column)
        grid.item(0, column)->setForeground(Qt::red);

    int row = 1;
    for (const GoodsStatisticsCategory &category : result.categories) {
        QTableWidgetItem *band = cell(category.name, Qt::AlignLeft | Qt::AlignVCenter);
        band->setBackground(QColor(192, 220, 192));
        grid.setItem(row, 0, band);
        grid.setSpan(row, 0, 1, 7);
        ++row;
        for (const GoodsStatisticsLine &line : category.goods) {
            grid.setItem(row, 0, cell(line.name));
            // Item rows use the one-decimal form, unlike the exact form used for the total.
            writeFigures(grid, row, line.figures, &Money::toOneDecimalText);
            ++row;
        }
    }
    grid.resizeColumnsToContents();
    // After sizing to contents, the name column keeps at least 180 pixels and each figure column
    // at least 90.
    for (int column = 0; column < 7; ++column)
        grid.setColumnWidth(column, std::max(grid.columnWidth(column), column == 0 ? 180 : 90));
}

void GoodsCategoryStatisticsWindow::printList()
{
    GridPrintPreview(m_services.printer)
        .preview(this, *m_ui->statGrid, {m_services.settings.kindergartenName() + QStringLiteral("物品分类统计表")}, 16,
                 12);
}

void GoodsCategoryStatisticsWindow::exportList()
{
    // Columns 1 to 6, the figure columns, are passed to the export.
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->statGrid, {1, 2, 3, 4, 5, 6});
}
