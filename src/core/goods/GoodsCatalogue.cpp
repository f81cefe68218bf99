/*
 * Reads and changes the goods table kcb and the category table wplbb through Database. Category
 * membership is a code prefix: search, goodsOf and goodsCount all filter hwbm with a starts-with
 * LIKE, and goods() builds the one SELECT that search and goodsOf share. Changes that first check
 * something (a free code, an empty category) open a Transaction, take the named catalogue lock,
 * check, write and commit; an early return leaves the transaction uncommitted. renameCategory and
 * deleteGoods instead rely on a single statement and whether it matched a row.
 */
#include "core/goods/GoodsCatalogue.h"

#include "core/database/Database.h"
#include "core/shell/SearchText.h"
#include "core/shell/SerialNumbers.h"

#include <QSqlQuery>

namespace {

// The column order here is the index order goods() reads: 0 code, 1 name, 2 specification, 3 unit,
// 4 price, 5 stock, 6 description.
const QString goodsColumns = QStringLiteral("SELECT hwbm, hwmc, hwgg, jldw, cgj, kcl, spms FROM kcb");

} // namespace

GoodsCatalogue::GoodsCatalogue(Database &db)
    : m_db(db)
{}

void GoodsCatalogue::lockCatalogue()
{
    // A look-up and the change it allows happen as one step for every desk (SQLite's write transaction already
    // excludes the others).
    m_db.lockUntilCommit(QStringLiteral("tevanu-goods-catalogue"));
}

QList<GoodsCategory> GoodsCatalogue::categories()
{
    QList<GoodsCategory> result;
    // ORDER BY ID gives the creation order that categories() promises.
    m_db.forEachRow(QStringLiteral("SELECT bm, mc FROM wplbb ORDER BY ID"), {}, [&result](const QSqlQuery &row) {
        result.append({row.value(0).toString(), row.value(1).toString()});
    });
    return result;
}

QList<GoodsItem> GoodsCatalogue::goods(const QString &condition, const QVariantList &values, const QString &order)
{
    QList<GoodsItem> result;
    // An empty condition leaves the query unfiltered; `order` goes into the SQL text as it is, so
    // callers pass only fixed texts.
    const QString where = condition.isEmpty() ? QString() : u" WHERE " + condition;
    m_db.forEachRow(goodsColumns + where + u" ORDER BY " + order, values, [&result](const QSqlQuery &row) {
        GoodsItem item;
        item.code = row.value(0).toString();
        item.fields.name = row.value(1).toString();
        item.fields.specification = row.value(2).toString();
        item.fields.unit = row.value(3).toString();
        // A NULL price or stock reads as 0 through toLongLong.
        item.fields.purchasePrice = Money::fromUnits(row.value(4).toLongLong());
        item.stock = row.value(5).toLongLong();
        item.fields.description = row.value(6).toString();
        result.append(item);
    });
    return result;
}

QList<GoodsItem> GoodsCatalogue::search(const QString &categoryCode, const QString &keyword)
{
    QStringList conditions;
    QVariantList values;
    // Each filter is added only when given, and its value is appended in the same order as its
    // placeholder; with neither filter every goods item is listed.
    if (!categoryCode.isEmpty()) {
        conditions << u"hwbm " + m_db.like() + u" ? ESCAPE '\\'";
        values << SearchText::startsWithPattern(categoryCode);
    }
    if (!keyword.isEmpty()) {
        conditions << u"hwmc " + m_db.like() + u" ? ESCAPE '\\'";
        values << SearchText::containsPattern(keyword);
    }
    // NULLS LAST puts goods without a price after all priced ones; hwbm and then ID break ties
    // between equal prices.
    return goods(conditions.join(QStringLiteral(" AND ")), values, QStringLiteral("cgj DESC NULLS LAST, hwbm, ID"));
}

QList<GoodsItem> GoodsCatalogue::goodsOf(const QString &categoryCode)
{
    return goods(u"hwbm " + m_db.like() + u" ? ESCAPE '\\'", {SearchText::startsWithPattern(categoryCode)},
                 QStringLiteral("hwbm, ID"));
}

int GoodsCatalogue::goodsCount(const QString &code)
{
    return m_db
        .scalar(u"SELECT count(*) FROM kcb WHERE hwbm " + m_db.like() + u" ? ESCAPE '\\'",
                {SearchText::startsWithPattern(code)})
        .toInt();
}

GoodsCatalogue::CategoryResult GoodsCatalogue::addCategory(const QString &code, const QString &name)
{
    Transaction transaction(m_db);
    lockCatalogue();
    // The look-up runs after the lock, so a second desk adding the same code waits and then finds
    // this row.
    if (m_db.selectOne(QStringLiteral("SELECT 1 FROM wplbb WHERE bm=?"), {code}))
        return CategoryResult::CodeExists;
    m_db.execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES (?, ?)"), {code, name});
    transaction.commit();
    return CategoryResult::Done;
}

GoodsCatalogue::CategoryResult GoodsCatalogue::renameCategory(const QString &code, const QString &name)
{
    // No lock or transaction here: one UPDATE, and a false result from execute, taken as no row
    // matched, reports NotFound.
    return m_db.execute(QStringLiteral("UPDATE wplbb SET mc=? WHERE bm=?"), {name, code}) ? CategoryResult::Done
                                                                                          : CategoryResult::NotFound;
}

GoodsCatalogue::CategoryResult GoodsCatalogue::deleteCategory(const QString &code)
{
    // The check and the deletion in one unit, so goods added in between cannot lose their category.
    Transaction transaction(m_db);
    lockCatalogue();
    if (goodsCount(code) > 0)
        return CategoryResult::HasGoods;
    // A category without goods and without a row ends as NotFound, without a commit.
    if (!m_db.execute(QStringLiteral("DELETE FROM wplbb WHERE bm=?"), {code}))
        return CategoryResult::NotFound;
    transaction.commit();
    return CategoryResult::Done;
}

QString GoodsCatalogue::addGoods(const QString &categoryCode, const GoodsFields &fields)
{
    // The code is taken inside the inserting transaction, so two clerks never get the same one; a unit the
    // server gave up for another desk's runs again.
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        lockCatalogue();
        const QString code = nextGoodsCode(m_db, categoryCode);
        // Stock starts at 0, and the price is stored in Money units.
        m_db.execute(
            QStringLiteral("INSERT INTO kcb (hwbm, hwmc, hwgg, jldw, cgj, spms, kcl) "
                           "VALUES (?, ?, ?, ?, ?, ?, 0)"),
            {code, fields.name, fields.specification, fields.unit, fields.purchasePrice.units(), fields.description});
        transaction.commit();
        return code;
    });
}

QString GoodsCatalogue::movedCode(const QString &goodsCode, const QString &categoryCode)
{
    // Keeps everything after the first four characters: moving 00010003 to 0002 gives 00020003;
    // the category code is prepended whatever its length.
    return categoryCode + goodsCode.mid(4);
}

GoodsCatalogue::Update GoodsCatalogue::updateGoods(const QString &goodsCode, const QString &categoryCode,
                                                   const GoodsFields &fields)
{
    const QString code = movedCode(goodsCode, categoryCode);
    Transaction transaction(m_db);
    lockCatalogue();
    // Only a real move can collide, so goods keeping their category skip the check and are updated
    // in place.
    if (code != goodsCode && m_db.selectOne(QStringLiteral("SELECT 1 FROM kcb WHERE hwbm=?"), {code}))
        return {UpdateResult::CodeTaken, code};
    // The code column is set in the same statement, so a move and the field changes happen
    // together; no matched row means the goods code is unknown.
    if (!m_db.execute(QStringLiteral("UPDATE kcb SET hwmc=?, hwgg=?, jldw=?, cgj=?, spms=?, hwbm=? WHERE hwbm=?"),
                      {fields.name, fields.specification, fields.unit, fields.purchasePrice.units(), fields.description,
                       code, goodsCode}))
        return {UpdateResult::NotFound, goodsCode};
    transaction.commit();
    return {UpdateResult::Updated, code};
}

GoodsCatalogue::DeleteResult GoodsCatalogue::deleteGoods(const QString &code)
{
    // coalesce counts a NULL stock as 0, so such goods can be deleted; the stock test sits in the
    // WHERE, so a list shown earlier cannot let stocked goods be deleted.
    if (m_db.execute(QStringLiteral("DELETE FROM kcb WHERE hwbm=? AND coalesce(kcl, 0)<=0"), {code}))
        return DeleteResult::Deleted;
    // Nothing was deleted: whether the row exists tells stocked goods from an unknown code.
    return m_db.selectOne(QStringLiteral("SELECT 1 FROM kcb WHERE hwbm=?"), {code}) ? DeleteResult::HasStock
                                                                                    : DeleteResult::NotFound;
}
