/*
 * Checks GoodsStatistics::compute on a seeded TestHome: which intake and issue rows fall inside a
 * date range, and how counts and costs add up per goods, per category and in the total. Local
 * helpers write raw rows into addwplog (intake) and wplqlsb (issues), leaving every column the
 * figures do not read empty. Current stock and unit price come from the goods rows made by
 * GoodsFixture, so stock figures do not depend on the range.
 */
#include "core/TestHome.h"

#include "GoodsFixture.h"
#include "core/goods/GoodsStatistics.h"

#include <QTest>

using namespace GoodsFixture;

namespace {

// Only code, quantity and time are filled in, and the name stays empty, so the statistics must
// match intake rows to goods by code.
void intake(Database &db, const QString &code, qint64 quantity, const QString &time)
{
    db.execute(QStringLiteral("INSERT INTO addwplog (wpdm, wpmc, wpsl, addtime) VALUES (?, '', ?, ?)"),
               {code, quantity, time});
}

// Receiver, clerk and serial stay empty, because only code, quantity and time affect the figures.
void issued(Database &db, const QString &code, qint64 quantity, const QString &time)
{
    db.execute(QStringLiteral("INSERT INTO wplqlsb (bm, mc, sl, lqr, jsr, lqsj, lsh) VALUES (?, '', ?, '', '', ?, '')"),
               {code, quantity, time});
}

} // namespace

class TestGoodsStatistics : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one timestamp and whether a row with that time falls within 2026-09-07 to
    // 2026-09-09, both end days included.
    void theRangeHoldsBothEndDaysWhole_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("counted");
        QTest::newRow("day before, last second") << "2026-09-06 23:59:59" << false;
        QTest::newRow("first day, midnight") << "2026-09-07 00:00:00" << true;
        // A bare date with no time still counts as part of the first day.
        QTest::newRow("first day, date only") << "2026-09-07" << true;
        QTest::newRow("first day, last second") << "2026-09-07 23:59:59" << true;
        QTest::newRow("last day, midnight") << "2026-09-09 00:00:00" << true;
        QTest::newRow("last day, last second") << "2026-09-09 23:59:59" << true;
        // A time with a fraction of a second after 23:59:59 on the last day is still inside, so
        // the end of the range has to cover the whole last day.
        QTest::newRow("last day, fraction of a second") << "2026-09-09 23:59:59.900" << true;
        QTest::newRow("day after, midnight") << "2026-09-10 00:00:00" << false;
    }

    void theRangeHoldsBothEndDaysWhole()
    {
        QFETCH(QString, time);
        QFETCH(bool, counted);
        TestHome t;
        category(t.db(), QStringLiteral("0001"), QStringLiteral("文具"));
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 4, Money::fromUnits(5000));
        intake(t.db(), QStringLiteral("00010001"), 7, time);
        issued(t.db(), QStringLiteral("00010001"), 3, time);
        // Intake 7 and issue 3 share the same timestamp, so both are counted together or both are
        // left out.
        const GoodsStatisticsResult result = GoodsStatistics(t.db()).compute(QDate(2026, 9, 7), QDate(2026, 9, 9));
        const GoodsFigures &figures = result.categories.at(0).goods.at(0).figures;
        QCOMPARE(figures.bought, counted ? 7 : 0);
        QCOMPARE(figures.used, counted ? 3 : 0);
        // Stock is the goods row's current 4 whatever the range, because it is not rebuilt from
        // the logs.
        QCOMPARE(figures.stock, 4);

        // One day as the range: start and end both that day.
        const GoodsStatisticsResult oneDay = GoodsStatistics(t.db()).compute(QDate(2026, 9, 9), QDate(2026, 9, 9));
        // With start and end both on 09-09, only timestamps on that day count toward the 7 bought.
        QCOMPARE(oneDay.total.bought, time.startsWith(QLatin1String("2026-09-09")) ? 7 : 0);
    }

    void costsAreExactAndBandsFollowTheCategories()
    {
        TestHome t;
        category(t.db(), QStringLiteral("0001"), QStringLiteral("文具"));
        category(t.db(), QStringLiteral("0002"), QStringLiteral("空类别"));
        category(t.db(), QStringLiteral("0003"), QStringLiteral("清洁"));
        // 0.1 yuan cannot be held by a single-precision total; three times 1234.57 over many units neither.
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 1000001, Money::fromUnits(1000));
        // Paper has no stock but costs 1234.57 yuan, so its cost only shows up through intake and
        // issues.
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("复印纸"), 0, Money::fromUnits(12345700));
        goods(t.db(), QStringLiteral("00030001"), QStringLiteral("扫帚"), 2, Money::fromUnits(155000));
        intake(t.db(), QStringLiteral("00010002"), 3, QStringLiteral("2026-09-01 10:00:00"));
        issued(t.db(), QStringLiteral("00010002"), 3, QStringLiteral("2026-09-01 11:00:00"));
        issued(t.db(), QStringLiteral("00010001"), 1, QStringLiteral("2026-09-01 11:00:00"));
        issued(t.db(), QStringLiteral("00010001"), 2, QStringLiteral("2026-09-01 12:00:00"));

        // A single-day range: every seeded row is on 2026-09-01.
        const GoodsStatisticsResult result = GoodsStatistics(t.db()).compute(QDate(2026, 9, 1), QDate(2026, 9, 1));
        // The empty category 0002 keeps its own band between 0001 and 0003.
        QCOMPARE(result.categories.size(), 3);
        QCOMPARE(result.categories.at(1).name, QStringLiteral("空类别"));
        QVERIFY(result.categories.at(1).goods.isEmpty());
        const GoodsStatisticsLine &pencil = result.categories.at(0).goods.at(0);
        QCOMPARE(pencil.name, QStringLiteral("铅笔"));
        QCOMPARE(pencil.figures.bought, 0); // nothing registered: still listed with its stock
        // The two issue rows for pencils, 1 and 2, are added together to give 3.
        QCOMPARE(pencil.figures.used, 3);
        QCOMPARE(pencil.figures.usedCost, Money::fromUnits(3000));
        QCOMPARE(pencil.figures.stockCost, Money::fromUnits(1000001000));
        const GoodsStatisticsLine &paper = result.categories.at(0).goods.at(1);
        // 3 × 12345700 units = 37037100 units, which is 3703.71 yuan and shows as "3703.7" with
        // one decimal.
        QCOMPARE(paper.figures.boughtCost, Money::fromUnits(37037100));
        QCOMPARE(paper.figures.boughtCost.toOneDecimalText(), QStringLiteral("3703.7"));

        // Only paper has intake, so bought is 3, and used is paper 3 plus pencils 3 = 6.
        QCOMPARE(result.total.bought, 3);
        QCOMPARE(result.total.used, 6);
        // Stock is 1000001 pencils + 0 paper + 2 brooms.
        QCOMPARE(result.total.stock, 1000003);
        QCOMPARE(result.total.boughtCost.toString(), QStringLiteral("3703.71"));
        // Used cost is paper 3703.71 + pencils 3 × 0.1 = 3704.01. Stock cost is pencils 100000.1 +
        // brooms 2 × 15.5 = 100031.1.
        QCOMPARE(result.total.usedCost.toString(), QStringLiteral("3704.01"));
        QCOMPARE(result.total.stockCost.toString(), QStringLiteral("100031.1"));
    }
};

QTEST_GUILESS_MAIN(TestGoodsStatistics)
#include "tst_goodsstatistics.moc"
