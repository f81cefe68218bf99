/*
 * Lists the goods categories from the catalogue in a grid and lets the clerk add, rename or delete
 * them. Each action runs against the catalogue and then calls loadCategories, so m_categories and
 * the grid rows line up by index. currentRow relies on that to map the selected grid row back to a
 * category. Adding and renaming go through a modal GoodsCategoryEditor.
 */
#include "ui/goods/GoodsCategoryListDialog.h"

#include "core/database/Database.h"
#include "ui/goods/GoodsCategoryEditor.h"
#include "ui/goods/GoodsGrid.h"
#include "ui/platform/MessageService.h"

#include "ui_GoodsCategoryListDialog.h"

#include <QHeaderView>

GoodsCategoryListDialog::GoodsCategoryListDialog(GoodsServices services, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_catalogue(services.db)
    , m_ui(std::make_unique<Ui::GoodsCategoryListDialog>())
{
    m_ui->setupUi(this);
    // Column 0 holds the hidden row number, the code column is fixed at 100 pixels, and the name
    // column stretches to the right edge.
    GoodsGrid::setColumns(*m_ui->categoryGrid,
                          {QStringLiteral("序号"), QStringLiteral("类别编码"), QStringLiteral("类别名称")},
                          {0, 100, -1});
    m_ui->categoryGrid->setColumnHidden(0, true);
    connect(m_ui->addButton, &QPushButton::clicked, this, &GoodsCategoryListDialog::addCategory);
    connect(m_ui->editButton, &QPushButton::clicked, this, &GoodsCategoryListDialog::editCategory);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &GoodsCategoryListDialog::deleteCategory);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->categoryGrid, &QTableWidget::cellDoubleClicked, this, &GoodsCategoryListDialog::editCategory);
    loadCategories();
}

GoodsCategoryListDialog::~GoodsCategoryListDialog() = default;

QTableWidget *GoodsCategoryListDialog::grid() const
{
    return m_ui->categoryGrid;
}

void GoodsCategoryListDialog::loadCategories()
{
    m_categories = m_catalogue.categories();
    QList<QStringList> rows;
    for (const GoodsCategory &category : std::as_const(m_categories))
        rows << QStringList{category.code, category.name};
    GoodsGrid::fill(*m_ui->categoryGrid, rows);
    // Column 1 is chosen because column 0 is hidden. An existing current row is kept, so a reload
    // after an edit leaves the selection where it was.
    if (!m_categories.isEmpty() && m_ui->categoryGrid->currentRow() < 0)
        m_ui->categoryGrid->setCurrentCell(0, 1);
}

int GoodsCategoryListDialog::currentRow() const
{
    const int row = m_ui->categoryGrid->currentRow();
    // A current row beyond the cached list, for example after a reload shrank it, counts as no
    // selection.
    return row >= 0 && row < m_categories.size() ? row : -1;
}

void GoodsCategoryListDialog::addCategory()
{
    GoodsCategoryEditor editor(m_services, GoodsCategoryEditor::Mode::Add, {}, this);
    editor.exec();
    // The list is reloaded whatever the editor returns, since the editor can store several
    // categories before it closes.
    loadCategories();
}

void GoodsCategoryListDialog::editCategory()
{
    const int row = currentRow();
    if (row < 0) {
        m_services.messages.warning(this, QStringLiteral("请先选择要修改的类别。"));
        return;
    }
    GoodsCategoryEditor editor(m_services, GoodsCategoryEditor::Mode::Edit, m_categories.at(row), this);
    editor.exec();
    loadCategories();
}

void GoodsCategoryListDialog::deleteCategory()
{
    const int row = currentRow();
    if (row < 0) {
        m_services.messages.warning(this, QStringLiteral("请先选择要删除的类别。"));
        return;
    }
    try {
        // Any result other than HasGoods gets no message; the reload below shows whether the row
        // went away.
        if (m_catalogue.deleteCategory(m_categories.at(row).code) == GoodsCatalogue::CategoryResult::HasGoods)
            m_services.messages.notice(
                this, QStringLiteral("对不起，在你指定要删除的类别下已存在物品记录，不能删除该类别！"));
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    // The list is reloaded after a deletion, a refusal and a database error alike.
    loadCategories();
}
