/*
 * Declares a modal dialog over GoodsStock with search, print and export actions, keeping
 * IntakeRecord results in m_rows beside the Ui grid.
 */
#pragma once

#include "core/goods/GoodsStock.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Tfrm_wpaddlog;
}
class QTableWidget;

// The registration query ("物品登记查询"): registrations by goods name or code, newest first.
class Tfrm_wpaddlog : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_wpaddlog(GoodsServices services, QWidget *parent = nullptr);
    // Declared out of line, letting unique_ptr delete the Ui type where it is complete.
    ~Tfrm_wpaddlog() override;

    void search();
    void printList();
    void exportList();

    QTableWidget *grid() const;

private:
    GoodsServices m_services;
    GoodsStock m_stock;
    std::unique_ptr<Ui::Tfrm_wpaddlog> m_ui;
    QList<IntakeRecord> m_rows;
};
