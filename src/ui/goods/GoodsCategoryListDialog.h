#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsCategoryListDialog;
}
class QTableWidget;

// The category list ("物品类别编码"): add, rename and delete goods categories.
class GoodsCategoryListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GoodsCategoryListDialog(GoodsServices services, QWidget *parent = nullptr);
    ~GoodsCategoryListDialog() override;

    void loadCategories();
    void addCategory();
    void editCategory();
    // Deletes the current category when no goods belong to it (`isdel`), without a question.
    void deleteCategory();

    QTableWidget *grid() const;
    const QList<GoodsCategory> &shownCategories() const { return m_categories; }

private:
    int currentRow() const;

    GoodsServices m_services;
    GoodsCatalogue m_catalogue;
    std::unique_ptr<Ui::GoodsCategoryListDialog> m_ui;
    QList<GoodsCategory> m_categories;
};
