/*
 * Runs the admin command goods-stats against a throwaway TestHome and checks its JSON report and
 * how it refuses bad date arguments. statisticsAsJson seeds two categories, one goods item and two
 * intake log rows, runs the command for a date range with --json, and compares the parsed standard
 * output with an expected object. refusesBadDates is data-driven: each row passes faulty arguments
 * and expects exit code 2 and some text on standard error.
 */
#include "core/TestHome.h"

#include "GoodsFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace GoodsFixture;

class TestGoodsCommands : public QObject
{
    Q_OBJECT

private slots:
    void statisticsAsJson()
    {
        TestHome t;
        category(t.db(), QStringLiteral("0001"), QStringLiteral("文具"));
        category(t.db(), QStringLiteral("0002"), QStringLiteral("空类别"));
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("复印纸"), 2, Money::fromUnits(123457));
        // The two rows sit one second apart on either side of midnight after the end date
        // 2026-09-07, so only the first row (3) counts and bought is 3, not 8.
        t.db().execute(QStringLiteral("INSERT INTO addwplog (wpdm, wpmc, wpsl, addtime) VALUES "
                                      "('00010001', '复印纸', 3, '2026-09-07 23:59:59'), "
                                      "('00010001', '复印纸', 5, '2026-09-08 00:00:00')"));
        QByteArray out;
        QByteArray err;
        QCOMPARE(t.admin({QStringLiteral("goods-stats"), QStringLiteral("2026-09-01"), QStringLiteral("2026-09-07"),
                          QStringLiteral("--json")},
                         &out, &err),
                 0);
        // Per-goods costs are one-decimal text and totals are full precision. Unit price 123457
        // units is 12.3457 yuan, so bought 3 × 12.3457 = 37.0371 and is shown as "37.0", and stock
        // 2 × 12.3457 = 24.6914 is shown as "24.7". The empty category still appears, with an
        // empty goods array.
        const QJsonObject expected = QJsonDocument::fromJson(R"({"categories":[
            {"name":"文具","goods":[{"name":"复印纸","bought":3,"boughtCost":"37.0","used":0,"usedCost":"0.0",
                                     "stock":2,"stockCost":"24.7"}]},
            {"name":"空类别","goods":[]}],
            "total":{"bought":3,"boughtCost":"37.0371","used":0,"usedCost":"0","stock":2,"stockCost":"24.6914"}})")
                                         .object();
        QCOMPARE(QJsonDocument::fromJson(out).object(), expected);
    }

    void refusesBadDates_data()
    {
        QTest::addColumn<QStringList>("args");
        // The end date is written month/day/year, which the command must reject instead of
        // parsing.
        QTest::newRow("not a date") << QStringList{"goods-stats", "2026-09-01", "9/7/2026"};
        QTest::newRow("end before start") << QStringList{"goods-stats", "2026-09-07", "2026-09-01"};
        // A start date with no end date is refused as well.
        QTest::newRow("one date") << QStringList{"goods-stats", "2026-09-07"};
    }

    void refusesBadDates()
    {
        QFETCH(QStringList, args);
        TestHome t;
        QByteArray err;
        // Standard output is not captured here, and 2 is the exit code expected for each of these
        // argument errors.
        QCOMPARE(t.admin(args, nullptr, &err), 2);
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGoodsCommands)
#include "tst_goodscommands.moc"
