#pragma once

#include "core/goods/GoodsStatistics.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsCategoryStatisticsWindow;
}
class QDateEdit;
class QTableWidget;

// The statistics by category ("物品分类统计"): per goods item the quantities bought and used in a date range
// (both end days whole), the current stock, and their costs; the grand total in the first row.
class GoodsCategoryStatisticsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit GoodsCategoryStatisticsWindow(GoodsServices services, QWidget *parent = nullptr);
    ~GoodsCategoryStatisticsWindow() override;

    // "开始统计".
    void compute();
    void printList();
    void exportList();

    QTableWidget *grid() const;
    QDateEdit *startDate() const;
    QDateEdit *endDate() const;

private:
    GoodsServices m_services;
    GoodsStatistics m_statistics;
    std::unique_ptr<Ui::GoodsCategoryStatisticsWindow> m_ui;
};
