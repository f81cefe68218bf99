#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Tfrm_hwlbbm;
}
class QTableWidget;

// The category list ("物品类别编码"): add, rename and delete goods categories.
class Tfrm_hwlbbm : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_hwlbbm(GoodsServices services, QWidget *parent = nullptr);
    ~Tfrm_hwlbbm() override;

    void showwpbm();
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
    std::unique_ptr<Ui::Tfrm_hwlbbm> m_ui;
    QList<GoodsCategory> m_categories;
};
