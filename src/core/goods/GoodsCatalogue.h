#pragma once

#include "core/base/Money.h"

#include <QList>
#include <QString>

class Database;

// A goods category: a code (four digits by convention) and a name.
struct GoodsCategory
{
    QString code;
    QString name;

    // The drop-down text "0001-文具".
    QString itemText() const { return code + u'-' + name; }
};

// What the goods editor edits; the code and the stock are not among them.
struct GoodsFields
{
    QString name;          // hwmc
    QString specification; // hwgg, size or pack ("500ml", "24色")
    QString unit;          // jldw, unit of measure
    Money purchasePrice;   // cgj
    QString description;   // spms
};

// A goods item as the goods list shows it.
struct GoodsItem
{
    QString code; // hwbm, category code + four-digit running number
    GoodsFields fields;
    qint64 stock = 0; // kcl
};

// The goods catalogue and its categories. A goods item belongs to every category whose code its own code
// starts with; there is no foreign key.
class GoodsCatalogue
{
public:
    explicit GoodsCatalogue(Database &db);

    // Categories in the order they were created.
    QList<GoodsCategory> categories();

    // Goods, dearest first. `categoryCode` empty: every category; otherwise the goods whose code starts with
    // it. `keyword` (taken literally, empty allowed) must occur in the name.
    QList<GoodsItem> search(const QString &categoryCode = {}, const QString &keyword = {});
    // Every goods item of `categoryCode`, by code.
    QList<GoodsItem> goodsOf(const QString &categoryCode);

    enum class CategoryResult { Done, CodeExists, HasGoods, NotFound };
    // Adds a category; CodeExists when the code is taken.
    CategoryResult addCategory(const QString &code, const QString &name);
    CategoryResult renameCategory(const QString &code, const QString &name);
    // Deletes an empty category; HasGoods when a goods code still starts with its code.
    CategoryResult deleteCategory(const QString &code);
    // Number of goods whose code starts with `bm` (`isdel`).
    int goodsCount(const QString &code);

    // Adds goods with stock 0 and the next free code of the category; returns the code.
    // Throws SerialNumberError when the category has no number left.
    QString addGoods(const QString &categoryCode, const GoodsFields &fields);

    enum class UpdateResult { Updated, CodeTaken, NotFound };
    struct Update
    {
        UpdateResult result = UpdateResult::NotFound;
        QString code; // the goods code after the update (the taken code for CodeTaken)
    };
    // Changes the fields of goods `goodsCode`; a different category moves it there with its running number
    // (the last four characters of its code). Refused when that code already exists. Stock is never changed.
    Update updateGoods(const QString &goodsCode, const QString &categoryCode, const GoodsFields &fields);

    enum class DeleteResult { Deleted, HasStock, NotFound };
    // Deletes goods whose stock is 0 or less; the stock is checked in the database, not in a list.
    DeleteResult deleteGoods(const QString &code);

    // The new code of `goodsCode` when moved to `categoryCode`.
    static QString movedCode(const QString &goodsCode, const QString &categoryCode);

private:
    // Held until the change commits, so a code checked free stays free.
    void lockCatalogue();
    QList<GoodsItem> goods(const QString &condition, const QVariantList &values, const QString &order);

    Database &m_db;
};
