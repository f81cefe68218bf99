#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsCategoryEditor;
}

// The category editor ("编辑物品类别记录"): adds categories one after another, or renames one (its code
// stays).
class GoodsCategoryEditor : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Edit };

    GoodsCategoryEditor(GoodsServices services, Mode mode, const GoodsCategory &category, QWidget *parent = nullptr);
    ~GoodsCategoryEditor() override;

    // "确定(&O)".
    void confirm();

private:
    // Adds or renames once the fields are checked.
    void store(const QString &code, const QString &name);

    GoodsServices m_services;
    GoodsCatalogue m_catalogue;
    Mode m_mode;
    std::unique_ptr<Ui::GoodsCategoryEditor> m_ui;
};
