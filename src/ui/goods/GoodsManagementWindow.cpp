/*
 * Keeps the shown goods in m_goods and in the grid row for row. Every refresh goes through
 * showGoods, which replaces both together, so a grid row index is also an index into m_goods;
 * refreshes come from reload, a category choice, a keyword search, or an editor closing. Toolbar
 * buttons open modal dialogs on the stack and refresh the list afterwards where goods may have
 * changed. The issue form is built on the first openIssue, placed in the bottom panel and reused;
 * while that panel is shown, double-clicks and typing keys in the grid hand the current row to it.
 */
#include "ui/goods/GoodsManagementWindow.h"

#include "core/database/Database.h"
#include "core/goods/GoodsReports.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/goods/GoodsCategoryListDialog.h"
#include "ui/goods/GoodsCategoryStatisticsWindow.h"
#include "ui/goods/GoodsEditor.h"
#include "ui/goods/GoodsGrid.h"
#include "ui/goods/GoodsIssueForm.h"
#include "ui/goods/GoodsIssueQueryWindow.h"
#include "ui/goods/GoodsRegistrationQueryWindow.h"
#include "ui/goods/GoodsRegistrationWindow.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

#include "ui_GoodsManagementWindow.h"

#include <QKeyEvent>

namespace {

// Added as the drop-down's first item and compared again in categoryCode, so choosing it searches
// with an empty category code.
const QString allCategories = QStringLiteral("所有");

// Seven texts, one per header after 序号. Column 0 holds the row number, which the grid fill and
// renumber look after, so price and stock land in grid columns 5 and 6.
QStringList rowTexts(const GoodsItem &item)
{
    return {item.code,
            item.fields.name,
            item.fields.specification,
            item.fields.unit,
            item.fields.purchasePrice.toString(),
            QString::number(item.stock),
            item.fields.description};
}

} // namespace

GoodsManagementWindow::GoodsManagementWindow(GoodsServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_catalogue(services.db)
    , m_ui(std::make_unique<Ui::GoodsManagementWindow>())
{
    m_ui->setupUi(this);
    GoodsGrid::setColumns(*m_ui->goodsGrid,
                          {QStringLiteral("序号"), QStringLiteral("物品编码"), QStringLiteral("物品名称"),
                           QStringLiteral("物品规格"), QStringLiteral("计量单位"), QStringLiteral("采购价"),
                           QStringLiteral("库存量"), QStringLiteral("商品描述")},
                          {40, 100, 200, 120, 120, 120, 80, -1});
    // Lets eventFilter see key presses meant for the grid before the grid handles them.
    m_ui->goodsGrid->installEventFilter(this);

    connect(m_ui->printListButton, &QToolButton::clicked, this, &GoodsManagementWindow::printList);
    connect(m_ui->categoriesButton, &QToolButton::clicked, this, &GoodsManagementWindow::openCategories);
    connect(m_ui->editGoodsButton, &QToolButton::clicked, this, &GoodsManagementWindow::editGoods);
    connect(m_ui->addGoodsButton, &QToolButton::clicked, this, &GoodsManagementWindow::addGoods);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &GoodsManagementWindow::exportList);
    connect(m_ui->deleteGoodsButton, &QToolButton::clicked, this, &GoodsManagementWindow::deleteGoods);
    connect(m_ui->issueQueryButton, &QToolButton::clicked, this, &GoodsManagementWindow::openIssueQuery);
    connect(m_ui->registerButton, &QToolButton::clicked, this, &GoodsManagementWindow::openRegistration);
    connect(m_ui->issueButton, &QToolButton::clicked, this, &GoodsManagementWindow::openIssue);
    connect(m_ui->registrationQueryButton, &QToolButton::clicked, this, &GoodsManagementWindow::openRegistrationQuery);
    connect(m_ui->statisticsButton, &QToolButton::clicked, this, &GoodsManagementWindow::openStatistics);
    connect(m_ui->findButton, &QPushButton::clicked, this, &GoodsManagementWindow::search);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &GoodsManagementWindow::search);
    connect(m_ui->keywordEdit, &QLineEdit::returnPressed, this, &GoodsManagementWindow::search);
    // activated fires only on a user's choice, so the programmatic index changes in
    // fillCategoryBox and openCategories start no search.
    connect(m_ui->categoryBox, &QComboBox::activated, this, &GoodsManagementWindow::categoryChosen);
    // A double-click does nothing unless the issue panel is shown.
    connect(m_ui->goodsGrid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (isIssuePanelShown())
            addCurrentToIssue();
    });
    // Fills the list and the drop-down before the window is first shown; the dock's re-show hook
    // calls reload again.
    reload();
}

GoodsManagementWindow::~GoodsManagementWindow() = default;

QTableWidget *GoodsManagementWindow::grid() const
{
    return m_ui->goodsGrid;
}

bool GoodsManagementWindow::isIssuePanelShown() const
{
    return !m_ui->issuePanel->isHidden();
}

QString GoodsManagementWindow::categoryCode(const QString &itemText)
{
    // For example "0003-文具" gives "0003"; the code part is taken as exactly four characters.
    return itemText == allCategories ? QString() : itemText.left(4);
}

void GoodsManagementWindow::showGoods(const QList<GoodsItem> &goods)
{
    // Stored before the grid is filled, so currentRow and the row-indexed actions read the same
    // list the grid shows.
    m_goods = goods;
    QList<QStringList> rows;
    rows.reserve(goods.size());
    for (const GoodsItem &item : goods)
        rows << rowTexts(item);
    GoodsGrid::fill(*m_ui->goodsGrid, rows, {5, 6});
}

void GoodsManagementWindow::fillCategoryBox()
{
    // Blocks the box's signals while it is cleared and refilled; it ends on 所有 whatever was chosen
    // before.
    const QSignalBlocker blocker(m_ui->categoryBox);
    m_ui->categoryBox->clear();
    m_ui->categoryBox->addItem(allCategories);
    for (const GoodsCategory &category : m_catalogue.categories())
        m_ui->categoryBox->addItem(category.itemText());
    m_ui->categoryBox->setCurrentIndex(0);
}

void GoodsManagementWindow::reload()
{
    showGoods(m_catalogue.search());
    fillCategoryBox();
}

void GoodsManagementWindow::categoryChosen(int)
{
    // Filters by category only; text in the keyword field is not applied until search runs.
    showGoods(m_catalogue.search(categoryCode(m_ui->categoryBox->currentText())));
}

void GoodsManagementWindow::search()
{
    showGoods(m_catalogue.search(categoryCode(m_ui->categoryBox->currentText()), m_ui->keywordEdit->text()));
}

int GoodsManagementWindow::currentRow() const
{
    const int row = m_ui->goodsGrid->currentRow();
    // Returns -1 when the grid has no current cell or the row lies past m_goods, so callers can
    // index m_goods without another check.
    return row >= 0 && row < m_goods.size() ? row : -1;
}

void GoodsManagementWindow::selectCode(const QString &code)
{
    // Stops at the first goods with that code; when none matches, the grid keeps whatever
    // selection the last fill left.
    for (int row = 0; row < m_goods.size(); ++row)
        if (m_goods.at(row).code == code) {
            m_ui->goodsGrid->setCurrentCell(row, 1);
            m_ui->goodsGrid->selectRow(row);
            return;
        }
}

void GoodsManagementWindow::addGoods()
{
    GoodsEditor editor(m_services, GoodsEditor::Mode::Add, {}, this);
    editor.setWindowTitle(QStringLiteral("新增物品"));
    editor.exec();
    // Refreshes with the unfiltered search whatever the editor's outcome, since exec's result is
    // not read.
    showGoods(m_catalogue.search());
}

void GoodsManagementWindow::editGoods()
{
    const int row = currentRow();
    if (row < 0) {
        m_services.messages.warning(this, QStringLiteral("请先选择要修改的物品。"));
        return;
    }
    GoodsEditor editor(m_services, GoodsEditor::Mode::Edit, m_goods.at(row), this);
    editor.setWindowTitle(QStringLiteral("物品属性编辑"));
    editor.exec();
    showGoods(m_catalogue.search());
}

void GoodsManagementWindow::deleteGoods()
{
    const int row = currentRow();
    if (row < 0) {
        m_services.messages.warning(this, QStringLiteral("请先选择要删除的物品。"));
        return;
    }
    const QString stockWarning = QStringLiteral("物品还有库存，不能删除！");
    // Checked first against the stock read when the list was filled; the catalogue checks again at
    // deletion time.
    if (m_goods.at(row).stock > 0) {
        m_services.messages.warning(this, stockWarning);
        return;
    }
    // Set before the try because deleteGoods may throw; on a DatabaseError the method returns
    // before the switch.
    GoodsCatalogue::DeleteResult result = GoodsCatalogue::DeleteResult::NotFound;
    try {
        result = m_catalogue.deleteGoods(m_goods.at(row).code);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
        return;
    }
    switch (result) {
    case GoodsCatalogue::DeleteResult::Deleted:
        // Removes the row in place rather than searching again, keeping the current filter;
        // renumber rewrites the 序号 column after the gap.
        m_goods.removeAt(row);
        m_ui->goodsGrid->removeRow(row);
        GoodsGrid::renumber(*m_ui->goodsGrid);
        break;
    case GoodsCatalogue::DeleteResult::HasStock: // registered since the list was filled
        m_services.messages.warning(this, stockWarning);
        search();
        break;
    case GoodsCatalogue::DeleteResult::NotFound:
        // The goods is already gone, so a fresh search drops the stale row.
        search();
        break;
    }
}

void GoodsManagementWindow::printList()
{
    try {
        // Prints m_goods, the list as currently filtered, with a title built from the configured
        // kindergarten name.
        const PreparedReport report =
            GoodsReports::stockList(m_services.settings.home().file(QStringLiteral("prt/kcb.fr3")),
                                    m_services.settings.kindergartenName() + QStringLiteral("物品库存表"), m_goods);
        m_services.printer.preview(this, {report}, m_services.settings.reportPrinter());
    } catch (const ReportError &error) {
        m_services.messages.error(this, error.text());
    }
}

void GoodsManagementWindow::exportList()
{
    // Column indexes 0, 5 and 6 are passed along with the grid: the number, price and stock
    // columns.
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->goodsGrid, {0, 5, 6});
}

void GoodsManagementWindow::openCategories()
{
    GoodsCategoryListDialog categories(m_services, this);
    categories.exec();
    // Categories may have come or gone: refill the drop-down, keeping the chosen one when it still exists.
    const QString chosen = m_ui->categoryBox->currentText();
    fillCategoryBox();
    // fillCategoryBox resets to 所有, so the chosen text is read first. A deleted category, or a
    // renamed one whose item text changed, is not found and falls back to index 0.
    const int index = m_ui->categoryBox->findText(chosen);
    // Blocks signals for the restoring setCurrentIndex; the grid is not searched again and keeps
    // its rows.
    const QSignalBlocker blocker(m_ui->categoryBox);
    m_ui->categoryBox->setCurrentIndex(index < 0 ? 0 : index);
}

void GoodsManagementWindow::openRegistration()
{
    QList<GoodsItem> chosen;
    // Collects selected rows in list order, not the order they were clicked.
    for (int row = 0; row < m_goods.size(); ++row)
        if (m_ui->goodsGrid->selectionModel()->isRowSelected(row, {}))
            chosen << m_goods.at(row);
    if (chosen.isEmpty()) {
        m_services.messages.warning(this, QStringLiteral("请先在物品列表中选择要登记的物品。"));
        return;
    }
    const int row = currentRow();
    // Remembered by code, not by row, because the search after the dialog rebuilds the rows.
    const QString current = row < 0 ? QString() : m_goods.at(row).code;
    GoodsRegistrationWindow registration(m_services, chosen, this);
    registration.exec();
    search();
    selectCode(current);
}

void GoodsManagementWindow::openIssue()
{
    // Returning early keeps clearForm from wiping an issue in progress.
    if (isIssuePanelShown())
        return;
    if (!m_issue) {
        // Created once and parented to the panel, which then owns it; m_issue only points to it.
        m_issue = new GoodsIssueForm(m_services, m_ui->issuePanel);
        m_ui->issuePanelLayout->setContentsMargins(0, 0, 0, 0);
        m_ui->issuePanelLayout->addWidget(m_issue);
        connect(m_issue, &GoodsIssueForm::closed, this, &GoodsManagementWindow::issueFinished);
    }
    m_issue->clearForm();
    m_ui->issuePanel->show();
}

void GoodsManagementWindow::issueFinished(bool issued)
{
    m_ui->issuePanel->hide();
    // Refreshes only when the form reports an issue; closing without one leaves the list
    // untouched.
    if (issued)
        search();
}

void GoodsManagementWindow::addCurrentToIssue()
{
    const int row = currentRow();
    // Also ignores calls made before openIssue has built the form, or after the panel was hidden.
    if (row < 0 || !m_issue || !isIssuePanelShown())
        return;
    m_issue->addGoods(m_goods.at(row));
}

bool GoodsManagementWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A key that types something (letters, digits, Enter, space) hands the row over; moving keys do not.
    if (watched == m_ui->goodsGrid && event->type() == QEvent::KeyPress && isIssuePanelShown()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Control combinations are let through, so grid shortcuts keep working.
        if (!key->text().isEmpty() && !(key->modifiers() & Qt::ControlModifier)) {
            addCurrentToIssue();
            // The key is consumed, so the grid does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GoodsManagementWindow::openRegistrationQuery()
{
    GoodsRegistrationQueryWindow query(m_services, this);
    query.exec();
}

void GoodsManagementWindow::openIssueQuery()
{
    GoodsIssueQueryWindow query(m_services, this);
    query.exec();
}

void GoodsManagementWindow::openStatistics()
{
    GoodsCategoryStatisticsWindow statistics(m_services, this);
    statistics.exec();
}
