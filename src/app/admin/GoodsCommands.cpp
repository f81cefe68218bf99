// goods-stats: the goods statistics by category for a date range, as the statistics window shows them.
#include "app/admin/AdminCommand.h"

#include "core/goods/GoodsStatistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Besides parsing as an ISO date, the text must be exactly ten characters long, so only the
// YYYY-MM-DD form is accepted.
QDate dateArgument(const QString &text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.size() != 10)
        throw AdminFailure{QStringLiteral("not a date YYYY-MM-DD: ") + text, 2};
    return date;
}

// Quantities as numbers; costs as texts in the window's forms: "0.0" for the goods, the exact shortest form
// for the grand total.
QJsonObject figuresJson(const GoodsFigures &figures, QString (Money::*form)() const)
{
    // form is a pointer to a Money member function, so the same quantities can be written with
    // either text form. Quantities are put in as numbers.
    return {{QStringLiteral("bought"), figures.bought}, {QStringLiteral("boughtCost"), (figures.boughtCost.*form)()},
            {QStringLiteral("used"), figures.used},     {QStringLiteral("usedCost"), (figures.usedCost.*form)()},
            {QStringLiteral("stock"), figures.stock},   {QStringLiteral("stockCost"), (figures.stockCost.*form)()}};
}

int runGoodsStats(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.size() != 2)
        throw AdminFailure{QStringLiteral("usage: goods-stats FROM TO [--json]"), 2};
    const QDate from = dateArgument(context.args.at(0));
    const QDate to = dateArgument(context.args.at(1));
    // Equal dates are allowed, covering a single day.
    if (to < from)
        throw AdminFailure{QStringLiteral("the end date is before the start date"), 2};

    const GoodsStatisticsResult result = GoodsStatistics(context.database()).compute(from, to);
    if (json) {
        QJsonArray categories;
        for (const GoodsStatisticsCategory &category : result.categories) {
            QJsonArray goods;
            for (const GoodsStatisticsLine &line : category.goods) {
                // Each goods line is written in the one-decimal form, with its name added to the
                // figures.
                QJsonObject item = figuresJson(line.figures, &Money::toOneDecimalText);
                item.insert(QStringLiteral("name"), line.name);
                goods.append(item);
            }
            categories.append(QJsonObject{{QStringLiteral("name"), category.name}, {QStringLiteral("goods"), goods}});
        }
        const QJsonObject object{{QStringLiteral("categories"), categories},
                                 {QStringLiteral("total"), figuresJson(result.total, &Money::toString)}};
        context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
        return 0;
    }
    // Prints one tab-separated row of the three quantity and cost pairs, with the costs in the
    // given text form.
    const auto line = [&context](const QString &name, const GoodsFigures &f, QString (Money::*form)() const) {
        context.out << name << '\t' << f.bought << '\t' << (f.boughtCost.*form)() << '\t' << f.used << '\t'
                    << (f.usedCost.*form)() << '\t' << f.stock << '\t' << (f.stockCost.*form)() << '\n';
    };
    context.out << "项目\t采购数量\t采购成本\t消耗数量\t消耗成本\t库存数量\t库存成本\n";
    // The all-goods total comes first, then each category as a [name] header followed by its goods
    // rows.
    line(QStringLiteral("所有"), result.total, &Money::toString);
    for (const GoodsStatisticsCategory &category : result.categories) {
        context.out << '[' << category.name << "]\n";
        for (const GoodsStatisticsLine &goods : category.goods)
            line(goods.name, goods.figures, &Money::toOneDecimalText);
    }
    return 0;
}

const bool registered = registerAdminCommand(
    "goods-stats", "goods-stats FROM TO [--json]   (goods bought, used and in stock by category; dates YYYY-MM-DD)",
    &runGoodsStats);

} // namespace
