#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class Tfrm_wplbedit;
}

// The category editor ("编辑物品类别记录"): adds categories one after another, or renames one (its code
// stays).
class Tfrm_wplbedit : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Edit };

    Tfrm_wplbedit(GoodsServices services, Mode mode, const GoodsCategory &category, QWidget *parent = nullptr);
    ~Tfrm_wplbedit() override;

    // "确定(&O)".
    void confirm();

private:
    // Adds or renames once the fields are checked.
    void store(const QString &code, const QString &name);

    GoodsServices m_services;
    GoodsCatalogue m_catalogue;
    Mode m_mode;
    std::unique_ptr<Ui::Tfrm_wplbedit> m_ui;
};
