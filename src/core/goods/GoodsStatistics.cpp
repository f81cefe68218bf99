/*
 * Sums goods figures for a date range: the quantities registered (addwplog) and issued (wplqlsb)
 * per goods code, each valued at the goods' purchase price, next to the stock. compute reads both
 * sums once into hashes, then walks the categories and their goods from GoodsCatalogue, building
 * one band per category and a grand total through operator+=.
 */
#include "core/goods/GoodsStatistics.h"

#include "core/database/Database.h"
#include "core/goods/GoodsCatalogue.h"

#include <QHash>
#include <QSqlQuery>

GoodsFigures &GoodsFigures::operator+=(const GoodsFigures &other)
{
    bought += other.bought;
    boughtCost += other.boughtCost;
    used += other.used;
    usedCost += other.usedCost;
    stock += other.stock;
    stockCost += other.stockCost;
    return *this;
}

GoodsStatistics::GoodsStatistics(Database &db)
    : m_db(db)
{}

GoodsStatisticsResult GoodsStatistics::compute(QDate from, QDate to)
{
    // Times are ISO texts, so "from the start of day S to before the start of the day after E" is a text
    // range that also takes times with fractions of a second and dates stored without a time.
    const QString start = from.toString(Qt::ISODate);
    // Adding a day makes the end exclusive while still taking in every time on `to`.
    const QString end = to.addDays(1).toString(Qt::ISODate);
    const auto sums = [this, &start, &end](const QString &sql) {
        QHash<QString, qint64> result;
        m_db.forEachRow(sql, {start, end}, [&result](const QSqlQuery &row) {
            result.insert(row.value(0).toString(), row.value(1).toLongLong());
        });
        return result;
    };
    const QHash<QString, qint64> bought =
        sums(QStringLiteral("SELECT wpdm, sum(wpsl) FROM addwplog WHERE addtime>=? AND addtime<? GROUP BY wpdm"));
    const QHash<QString, qint64> used =
        sums(QStringLiteral("SELECT bm, sum(sl) FROM wplqlsb WHERE lqsj>=? AND lqsj<? GROUP BY bm"));

    GoodsStatisticsResult result;
    GoodsCatalogue catalogue(m_db);
    for (const GoodsCategory &category : catalogue.categories()) {
        GoodsStatisticsCategory band{category.name, {}};
        for (const GoodsItem &item : catalogue.goodsOf(category.code)) {
            GoodsFigures figures;
            const Money price = item.fields.purchasePrice;
            // Goods with no registration or issue in the range are absent from the hash and read
            // 0.
            figures.bought = bought.value(item.code);
            figures.boughtCost = price * figures.bought;
            figures.used = used.value(item.code);
            figures.usedCost = price * figures.used;
            // Stock and price are the present values, not those at the end of the range.
            figures.stock = item.stock;
            figures.stockCost = price * figures.stock;
            result.total += figures;
            band.goods.append({item.fields.name, figures});
        }
        result.categories.append(band);
    }
    return result;
}
