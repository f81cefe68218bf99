/*
 * Declares the dialog's state: m_rows keeps the records of the last search, which printing reads,
 * beside the Ui grid that grid() exposes.
 */
#pragma once

#include "core/goods/GoodsStock.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsRegistrationQueryWindow;
}
class QTableWidget;

// The registration query ("物品登记查询"): registrations by goods name or code, newest first.
class GoodsRegistrationQueryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit GoodsRegistrationQueryWindow(GoodsServices services, QWidget *parent = nullptr);
    // Defaulted in the source, where the Ui type is complete, as unique_ptr needs.
    ~GoodsRegistrationQueryWindow() override;

    void search();
    void printList();
    void exportList();

    QTableWidget *grid() const;

private:
    GoodsServices m_services;
    GoodsStock m_stock;
    std::unique_ptr<Ui::GoodsRegistrationQueryWindow> m_ui;
    QList<IntakeRecord> m_rows;
};
