#include "core/goods/GoodsCatalogue.h"

#include "core/database/Database.h"
#include "core/shell/SearchText.h"
#include "core/shell/SerialNumbers.h"

#include <QSqlQuery>

namespace {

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
    m_db.forEachRow(QStringLiteral("SELECT bm, mc FROM wplbb ORDER BY ID"), {}, [&result](const QSqlQuery &row) {
        result.append({row.value(0).toString(), row.value(1).toString()});
    });
    return result;
}

QList<GoodsItem> GoodsCatalogue::goods(const QString &condition, const QVariantList &values, const QString &order)
{
    QList<GoodsItem> result;
    const QString where = condition.isEmpty() ? QString() : u" WHERE " + condition;
    m_db.forEachRow(goodsColumns + where + u" ORDER BY " + order, values, [&result](const QSqlQuery &row) {
        GoodsItem item;
        item.hwbm = row.value(0).toString();
        item.fields.hwmc = row.value(1).toString();
        item.fields.hwgg = row.value(2).toString();
        item.fields.jldw = row.value(3).toString();
        item.fields.cgj = Money::fromUnits(row.value(4).toLongLong());
        item.kcl = row.value(5).toLongLong();
        item.fields.spms = row.value(6).toString();
        result.append(item);
    });
    return result;
}

QList<GoodsItem> GoodsCatalogue::search(const QString &categoryCode, const QString &keyword)
{
    QStringList conditions;
    QVariantList values;
    if (!categoryCode.isEmpty()) {
        conditions << u"hwbm " + m_db.like() + u" ? ESCAPE '\\'";
        values << SearchText::startsWithPattern(categoryCode);
    }
    if (!keyword.isEmpty()) {
        conditions << u"hwmc " + m_db.like() + u" ? ESCAPE '\\'";
        values << SearchText::containsPattern(keyword);
    }
    return goods(conditions.join(QStringLiteral(" AND ")), values, QStringLiteral("cgj DESC NULLS LAST, hwbm, ID"));
}

QList<GoodsItem> GoodsCatalogue::goodsOf(const QString &categoryCode)
{
    return goods(u"hwbm " + m_db.like() + u" ? ESCAPE '\\'", {SearchText::startsWithPattern(categoryCode)},
                 QStringLiteral("hwbm, ID"));
}

int GoodsCatalogue::goodsCount(const QString &bm)
{
    return m_db
        .scalar(u"SELECT count(*) FROM kcb WHERE hwbm " + m_db.like() + u" ? ESCAPE '\\'",
                {SearchText::startsWithPattern(bm)})
        .toInt();
}

GoodsCatalogue::CategoryResult GoodsCatalogue::addCategory(const QString &bm, const QString &mc)
{
    Transaction transaction(m_db);
    lockCatalogue();
    if (m_db.selectOne(QStringLiteral("SELECT 1 FROM wplbb WHERE bm=?"), {bm}))
        return CategoryResult::CodeExists;
    m_db.executesql(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES (?, ?)"), {bm, mc});
    transaction.commit();
    return CategoryResult::Done;
}

GoodsCatalogue::CategoryResult GoodsCatalogue::renameCategory(const QString &bm, const QString &mc)
{
    return m_db.executesql(QStringLiteral("UPDATE wplbb SET mc=? WHERE bm=?"), {mc, bm}) ? CategoryResult::Done
                                                                                         : CategoryResult::NotFound;
}

GoodsCatalogue::CategoryResult GoodsCatalogue::deleteCategory(const QString &bm)
{
    // The check and the deletion in one unit, so goods added in between cannot lose their category.
    Transaction transaction(m_db);
    lockCatalogue();
    if (goodsCount(bm) > 0)
        return CategoryResult::HasGoods;
    if (!m_db.executesql(QStringLiteral("DELETE FROM wplbb WHERE bm=?"), {bm}))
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
        const QString code = getspid(m_db, categoryCode);
        m_db.executesql(QStringLiteral("INSERT INTO kcb (hwbm, hwmc, hwgg, jldw, cgj, spms, kcl) "
                                       "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                        {code, fields.hwmc, fields.hwgg, fields.jldw, fields.cgj.units(), fields.spms});
        transaction.commit();
        return code;
    });
}

QString GoodsCatalogue::movedCode(const QString &spid, const QString &categoryCode)
{
    return categoryCode + spid.mid(4);
}

GoodsCatalogue::Update GoodsCatalogue::updateGoods(const QString &spid, const QString &categoryCode,
                                                   const GoodsFields &fields)
{
    const QString code = movedCode(spid, categoryCode);
    Transaction transaction(m_db);
    lockCatalogue();
    if (code != spid && m_db.selectOne(QStringLiteral("SELECT 1 FROM kcb WHERE hwbm=?"), {code}))
        return {UpdateResult::CodeTaken, code};
    if (!m_db.executesql(QStringLiteral("UPDATE kcb SET hwmc=?, hwgg=?, jldw=?, cgj=?, spms=?, hwbm=? WHERE hwbm=?"),
                         {fields.hwmc, fields.hwgg, fields.jldw, fields.cgj.units(), fields.spms, code, spid}))
        return {UpdateResult::NotFound, spid};
    transaction.commit();
    return {UpdateResult::Updated, code};
}

GoodsCatalogue::DeleteResult GoodsCatalogue::deleteGoods(const QString &code)
{
    if (m_db.executesql(QStringLiteral("DELETE FROM kcb WHERE hwbm=? AND coalesce(kcl, 0)<=0"), {code}))
        return DeleteResult::Deleted;
    return m_db.selectOne(QStringLiteral("SELECT 1 FROM kcb WHERE hwbm=?"), {code}) ? DeleteResult::HasStock
                                                                                    : DeleteResult::NotFound;
}
