#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "core/goods/GoodsStock.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsRegistrationWindow;
}
class QTableWidget;

// The registration window ("物品登记"): the goods chosen in the goods list with a quantity each; confirming
// adds every quantity to its stock at once, or nothing.
class GoodsRegistrationWindow : public QDialog
{
    Q_OBJECT

public:
    GoodsRegistrationWindow(GoodsServices services, const QList<GoodsItem> &goods, QWidget *parent = nullptr);
    ~GoodsRegistrationWindow() override;

    // "确定(&O)".
    void registerGoods();

    QTableWidget *grid() const;

private:
    GoodsServices m_services;
    GoodsStock m_stock;
    QList<GoodsItem> m_goods;
    std::unique_ptr<Ui::GoodsRegistrationWindow> m_ui;
};
