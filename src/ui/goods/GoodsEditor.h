#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class GoodsEditor;
}

// The goods editor: adds goods (several in a row, the category staying chosen) or edits one item; choosing
// another category while editing moves the item there with its running number.
class GoodsEditor : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Add, Edit };

    // `goods` fills the fields in edit mode; its code is `goodsCode`.
    GoodsEditor(GoodsServices services, Mode mode, const GoodsItem &goods, QWidget *parent = nullptr);
    ~GoodsEditor() override;

    // Checks the fields and stores them ("保存(&S)").
    void save();

    const QString &goodsCode() const { return m_goodsCode; }

private:
    // Selects the category whose item starts with the first four characters of `code`.
    void selectCategoryOf(const QString &code);
    bool checkFields(GoodsFields &fields);

    GoodsServices m_services;
    GoodsCatalogue m_catalogue;
    Mode m_mode;
    QString m_goodsCode;
    std::unique_ptr<Ui::GoodsEditor> m_ui;
};
