/*
 * Builds a repeatable demo of the goods subsystem through GoodsCatalogue and GoodsStock rather
 * than by writing rows directly. A random generator seeded from `today` picks times, quantities,
 * goods and receivers, and a FixedClock moved before each step dates the registrations and issues
 * over the last ninety days. Categories and goods come from the fixed table below, followed by
 * intakes every three weeks and then issues on weekdays, all inside one transaction committed at
 * the end.
 */
#include "core/goods/GoodsDemo.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/goods/GoodsCatalogue.h"
#include "core/goods/GoodsStock.h"

#include <QRandomGenerator>

namespace {

struct DemoGoods
{
    const char16_t *name;
    const char16_t *size;
    const char16_t *unit;
    qint64 priceUnits; // ten-thousandths of a yuan
};

struct DemoCategory
{
    const char16_t *code;
    const char16_t *name;
    std::initializer_list<DemoGoods> goods;
};

// Each price is in ten-thousandths of a yuan, so 128000 is 12.80 yuan; each category's goods are
// added in the listed order.
const std::initializer_list<DemoCategory> catalogue = {
    {u"0001",
     u"文具",
     {{u"铅笔", u"HB", u"支", 5000},
      {u"彩色蜡笔", u"24色", u"盒", 128000},
      {u"复印纸", u"A4 70g", u"包", 255000},
      {u"胶棒", u"21g", u"支", 25000},
      {u"安全剪刀", u"儿童用", u"把", 68000},
      {u"白板笔", u"黑色", u"支", 35000}}},
    {u"0002",
     u"清洁用品",
     {{u"洗手液", u"500ml", u"瓶", 159000},
      {u"消毒液", u"1L", u"瓶", 98000},
      {u"抹布", u"30×30cm", u"条", 35000},
      {u"拖把", u"棉线", u"把", 258000},
      {u"垃圾袋", u"45×50cm", u"卷", 62000}}},
    {u"0003",
     u"玩具教具",
     {{u"积木", u"100粒", u"套", 899000},
      {u"拼图", u"48片", u"盒", 235000},
      {u"皮球", u"7寸", u"个", 120000},
      {u"绘本", u"精装", u"本", 268000}}},
    {u"0004",
     u"厨房用品",
     {{u"不锈钢餐盘", u"五格", u"个", 189000},
      {u"儿童勺", u"不锈钢", u"把", 45000},
      {u"围裙", u"防水", u"条", 150000}}},
    {u"0005",
     u"医务用品",
     {{u"体温计", u"电子", u"支", 350000},
      {u"创可贴", u"100片", u"盒", 128000},
      {u"医用口罩", u"50只", u"盒", 299000}}},
};

// The receivers of the issues, one picked at random per issue.
const char16_t *const staff[] = {u"王老师", u"李老师", u"张阿姨", u"刘老师", u"陈医生", u"赵阿姨", u"孙老师"};

} // namespace

namespace GoodsDemo {

Summary fill(Database &db, QDate today)
{
    Summary summary;
    // Any goods or any category means the database is already in use, so the demo adds nothing.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM kcb")).toInt() > 0 ||
        db.scalar(QStringLiteral("SELECT count(*) FROM wplbb")).toInt() > 0)
        return summary;

    // Seeding with the Julian day makes the same `today` repeat every random choice.
    QRandomGenerator random(quint32(today.toJulianDay()));
    GoodsCatalogue goods(db);
    FixedClock clock(QDateTime(today.addDays(-90), QTime(8, 30)));
    GoodsStock stock(db, clock);
    QList<GoodsItem> all;
    Transaction transaction(db);
    for (const DemoCategory &category : catalogue) {
        goods.addCategory(QString::fromUtf16(category.code), QString::fromUtf16(category.name));
        ++summary.categories;
        for (const DemoGoods &item : category.goods) {
            goods.addGoods(QString::fromUtf16(category.code),
                           {QString::fromUtf16(item.name), QString::fromUtf16(item.size), QString::fromUtf16(item.unit),
                            Money::fromUnits(item.priceUnits), QString()});
            ++summary.goods;
        }
    }
    // Read back after insertion to get the codes addGoods assigned.
    all = goods.goodsOf(QString());
    // A purchase of everything three months ago and a top-up every few weeks.
    for (int day = -90; day <= 0; day += 21) {
        // Days -90, -69, -48, -27 and -6 give five intakes, each between 08:30 and 08:49.
        clock.set(QDateTime(today.addDays(day), QTime(8, 30 + int(random.bounded(20)))));
        QList<IntakeLine> lines;
        for (const GoodsItem &item : std::as_const(all))
            if (day == -90 || random.bounded(3) == 0)
                lines.append({item.code, item.fields.name, qint64(10 + random.bounded(40))});
        summary.registrations += stock.registerIntake(lines).stored;
    }
    // Issues to staff on most working days, one to three goods each, never more than the stock.
    for (int day = -88; day <= 0; ++day) {
        const QDate date = today.addDays(day);
        // Saturdays and Sundays are skipped, and so are about a third of the weekdays.
        if (date.dayOfWeek() > 5 || random.bounded(3) == 0)
            continue;
        clock.set(QDateTime(date, QTime(9 + int(random.bounded(7)), int(random.bounded(60)), int(random.bounded(60)),
                                        int(random.bounded(1000)))));
        // Re-read each day so that the stock test sees the earlier issues.
        const QList<GoodsItem> current = goods.goodsOf(QString());
        QList<IssueLine> lines;
        const int count = 1 + int(random.bounded(3));
        for (int i = 0; i < count; ++i) {
            const GoodsItem &item = current.at(int(random.bounded(qsizetype(current.size()))));
            const bool listed = std::any_of(lines.cbegin(), lines.cend(),
                                            [&item](const IssueLine &line) { return line.code == item.code; });
            // Repeated picks are dropped and goods with 2 or fewer in stock are left alone; since
            // a quantity is 1 or 2, a stock above 2 never falls below 1.
            if (!listed && item.stock > 2)
                lines.append({item.code, item.fields.name, item.fields.unit, qint64(1 + random.bounded(2))});
        }
        // An empty list is not sent, and only issues that the stock accepts count in the summary.
        if (!lines.isEmpty() &&
            stock
                .issue(QString::fromUtf16(staff[random.bounded(int(std::size(staff)))]), QStringLiteral("admin"), lines)
                .ok())
            ++summary.issues;
    }
    transaction.commit();
    return summary;
}

} // namespace GoodsDemo
