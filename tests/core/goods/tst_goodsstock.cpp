/*
 * Exercises GoodsStock, which registers intake and issues goods against a TestHome database, with
 * the time taken from an injected clock. Registration and issue each change stock and write log
 * rows as one unit: a failing row leaves stock and logs exactly as they were. Each issue gets a
 * serial built from the clock time, pushed forward one millisecond when that serial is already
 * taken. Two tests run clerks on separate threads, each with its own connection to the same
 * database target. The last test rebuilds the issue summary table and searches it.
 */
#include "core/TestHome.h"

#include "GoodsFixture.h"
#include "core/base/Clock.h"
#include "core/goods/GoodsStock.h"

#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

using namespace GoodsFixture;

namespace {

// The milliseconds (123) are part of this time on purpose, because the serial is built as
// yyyyMMddhhmmsszzz and includes them.
const QDateTime issueTime(QDate(2013, 6, 21), QTime(10, 25, 30, 123));

// Builds an IssueLine from code, name, unit and quantity in that order; the unit defaults to 支.
IssueLine line(const QString &code, const QString &name, qint64 quantity, const QString &unit = QStringLiteral("支"))
{
    return {code, name, unit, quantity};
}

} // namespace

class TestGoodsStock : public QObject
{
    Q_OBJECT

private slots:
    void registrationAddsStockAndLogsEveryRow()
    {
        TestHome t;
        FixedClock clock(QDateTime(QDate(2026, 9, 1), QTime(8, 5, 9)));
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 3);
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 1);
        const QString longName(30, QChar(u'纸')); // longer than the log's nominal 20 characters
        goods(t.db(), QStringLiteral("00010003"), longName, 0);
        GoodsStock stock(t.db(), clock);

        // Code 00010001 appears twice and gets 5 then 1 on top of 3, giving 9. The row with
        // quantity 0 is skipped, so 3 of the 4 rows are stored.
        const GoodsStock::Registration done = stock.registerIntake(
            {{"00010001", "铅笔", 5}, {"00010002", "钢笔", 0}, {"00010003", longName, 2}, {"00010001", "铅笔", 1}});
        QCOMPARE(done.stored, 3);
        // A failedRow of -1 means no row failed.
        QCOMPARE(done.failedRow, -1);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 9);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010002"), 1); // a row at 0 changes nothing
        QCOMPARE(GoodsFixture::stock(t.db(), "00010003"), 2);

        const QList<IntakeRecord> log = stock.registrations();
        QCOMPARE(log.size(), 3); // never merged
        // A filter on the name 铅笔 finds both pencil rows.
        QCOMPARE(stock.registrations(QStringLiteral("铅笔")).size(), 2);
        // The same filter also matches a goods code.
        const QList<IntakeRecord> paper = stock.registrations(QStringLiteral("00010003"));
        QCOMPARE(paper.size(), 1);
        QCOMPARE(paper.first().name, longName);
        QCOMPARE(paper.first().quantity, 2);
        // The log time is the fixed clock's time to the second, written as yyyy-MM-dd HH:mm:ss.
        QCOMPARE(paper.first().time, QStringLiteral("2026-09-01 08:05:09"));
    }

    void registrationIsRolledBackWhole()
    {
        TestHome t;
        FixedClock clock(QDate(2026, 9, 1));
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 3);
        GoodsStock stock(t.db(), clock);
        const GoodsStock::Registration failed =
            stock.registerIntake({{"00010001", "铅笔", 5}, {"00019999", "已删除的物品", 2}});
        QCOMPARE(failed.stored, 0);
        QCOMPARE(failed.failedRow, 1);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 3);
        QCOMPARE(count(t.db(), QStringLiteral("addwplog")), 0);
    }

    void anIssueWritesAllLinesUnderOneSerial()
    {
        TestHome t;
        FixedClock clock(issueTime);
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 3);
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 4);
        GoodsStock stock(t.db(), clock);
        const GoodsStock::Issue issued = stock.issue(QStringLiteral("王老师"), QStringLiteral("admin"),
                                                     {line("00010001", "铅笔", 3), line("00010002", "钢笔", 1)});
        QVERIFY(issued.ok());
        // The serial is the clock time 2013-06-21 10:25:30.123 with all its digits run together.
        QCOMPARE(issued.issueNumber, QStringLiteral("20130621102530123"));
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 0); // the whole stock may be issued
        QCOMPARE(GoodsFixture::stock(t.db(), "00010002"), 3);

        const QList<IssuedGoods> lines = stock.issuedGoods(issued.issueNumber);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).name, QStringLiteral("铅笔"));
        QCOMPARE(lines.at(1).quantity, 1);
        QCOMPARE(lines.at(1).receiver, QStringLiteral("王老师"));
        // Each stored line records the clerk, the time without milliseconds and the unit given on
        // the line.
        const auto row = t.db().selectOne(QStringLiteral("SELECT jsr, lqsj, jldw FROM wplqlsb WHERE bm='00010002'"));
        QCOMPARE(row->value(0).toString(), QStringLiteral("admin"));
        QCOMPARE(row->value(1).toString(), QStringLiteral("2013-06-21 10:25:30"));
        QCOMPARE(row->value(2).toString(), QStringLiteral("支"));
    }

    void issuesInOneMillisecondGetDifferentSerials()
    {
        TestHome t;
        // At 59.999 seconds the next free millisecond rolls over into the next minute. That checks
        // the serial advances as a time: a plain +1 on the number would give the impossible second
        // 60.
        FixedClock clock(QDateTime(QDate(2013, 6, 21), QTime(10, 25, 59, 999)));
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 10);
        GoodsStock stock(t.db(), clock);
        const QString first = stock.issue("甲", "admin", {line("00010001", "铅笔", 1)}).issueNumber;
        const QString second = stock.issue("乙", "admin", {line("00010001", "铅笔", 1)}).issueNumber;
        const QString third = stock.issue("丙", "admin", {line("00010001", "铅笔", 1)}).issueNumber;
        QCOMPARE(first, QStringLiteral("20130621102559999"));
        QCOMPARE(second, QStringLiteral("20130621102600000")); // still a time
        QCOMPARE(third, QStringLiteral("20130621102600001"));
        // The clock going on later than the stored numbers gives the clock's own time again.
        clock.set(QDateTime(QDate(2013, 6, 21), QTime(11, 0)));
        QCOMPARE(stock.issue("丁", "admin", {line("00010001", "铅笔", 1)}).issueNumber,
                 QStringLiteral("20130621110000000"));
    }

    void aFailingLineStoresNothing_data()
    {
        QTest::addColumn<QString>("secondCode");
        QTest::addColumn<qint64>("secondQuantity");
        QTest::addColumn<int>("failure");
        QTest::addColumn<qint64>("stockLeft");
        QTest::newRow("more than the stock")
            << "00010002" << qint64(5) << int(GoodsStock::IssueFailure::NotEnoughStock) << qint64(4);
        QTest::newRow("goods deleted") << "00019999" << qint64(1) << int(GoodsStock::IssueFailure::GoodsMissing)
                                       << qint64(0);
        QTest::newRow("zero quantity") << "00010002" << qint64(0) << int(GoodsStock::IssueFailure::BadQuantity)
                                       << qint64(0);
    }

    void aFailingLineStoresNothing()
    {
        QFETCH(QString, secondCode);
        QFETCH(qint64, secondQuantity);
        QFETCH(int, failure);
        QFETCH(qint64, stockLeft);
        TestHome t;
        FixedClock clock(issueTime);
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 3);
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 4);
        GoodsStock stock(t.db(), clock);
        const GoodsStock::Issue failed =
            stock.issue("王老师", "admin", {line("00010001", "铅笔", 2), line(secondCode, "钢笔", secondQuantity)});
        // The failure is compared as an int because the data column stores it as one.
        QCOMPARE(int(failed.failure), failure);
        QCOMPARE(failed.failedRow, 1);
        QCOMPARE(failed.stockLeft, stockLeft);
        QVERIFY(failed.issueNumber.isEmpty());
        // Pencils are still 3 because the first line's 2 was rolled back with the failing second
        // line.
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 3);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010002"), 4);
        QCOMPARE(count(t.db(), QStringLiteral("wplqlsb")), 0);
    }

    void twoClerksRaceForTheLastItem()
    {
        TestHome t;
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 1);
        // The same database file, or the same server database.
        const DatabaseTarget target = t.db().target();

        // Each clerk has a connection of its own on its own thread; both saw stock 1 in their lists.
        std::atomic<int> ready{0};
        GoodsStock::Issue results[2];
        const auto clerk = [&](int index) {
            // Each thread gets a distinct connection name, clerk0 or clerk1.
            Database db(QStringLiteral("clerk%1").arg(index));
            db.open(target);
            SystemClock clock;
            GoodsStock stock(db, clock);
            // A small barrier: each thread counts itself in and spins until both are ready, so
            // both issues start as close together as possible.
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            results[index] = stock.issue(QStringLiteral("clerk%1").arg(index), "admin", {line("00010001", "铅笔", 1)});
        };
        std::thread first(clerk, 0);
        std::thread second(clerk, 1);
        first.join();
        second.join();

        // Exactly one of the two issues for the single pencil succeeds.
        QCOMPARE(int(results[0].ok()) + int(results[1].ok()), 1);
        const GoodsStock::Issue &loser = results[0].ok() ? results[1] : results[0];
        QCOMPARE(loser.failure, GoodsStock::IssueFailure::NotEnoughStock);
        // The loser sees stock 0, and only the winner's line was written.
        QCOMPARE(loser.stockLeft, 0);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 0);
        QCOMPARE(count(t.db(), QStringLiteral("wplqlsb")), 1);
    }

    // Two desks issuing again and again at the same instant: every issue gets a serial of its own and the stock
    // never goes below nothing.
    void twoClerksIssueAtTheSameInstant()
    {
        TestHome t;
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 30);
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 100);
        const DatabaseTarget target = t.db().target();
        // Forty issues in total against 30 pencils means 10 must be refused. Each successful issue
        // also takes 2 of the 100 pens.
        constexpr int issuesPerClerk = 20;
        std::atomic<int> ready{0};
        QList<GoodsStock::Issue> results[2];
        QString errors[2];
        const auto clerk = [&](int index) {
            // Any exception is caught and stored per thread, because one escaping a std::thread
            // function ends the process through std::terminate.
            try {
                Database db(QStringLiteral("clerk%1").arg(index));
                db.open(target);
                // Both clerks use the same fixed time, so distinct serials can only come from the
                // bump past already stored serials.
                const FixedClock clock(issueTime);
                GoodsStock stock(db, clock);
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                // The clerks take the two goods in opposite order.
                for (int i = 0; i < issuesPerClerk; ++i) {
                    QList<IssueLine> lines{line("00010001", "铅笔", 1), line("00010002", "钢笔", 2)};
                    // Clerk 1 lists pens before pencils, so the two threads touch the goods in
                    // opposite order, and neither may fail with an exception.
                    if (index == 1)
                        std::swap(lines[0], lines[1]);
                    results[index].append(stock.issue(QStringLiteral("clerk%1").arg(index), "admin", lines));
                }
            } catch (const std::exception &error) {
                errors[index] = QString::fromUtf8(error.what());
            }
        };
        std::thread first(clerk, 0);
        std::thread second(clerk, 1);
        first.join();
        second.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());

        QSet<QString> serials;
        int refused = 0;
        for (const auto &list : results) {
            for (const GoodsStock::Issue &issue : list) {
                if (issue.ok())
                    serials.insert(issue.issueNumber);
                else if (issue.failure == GoodsStock::IssueFailure::NotEnoughStock)
                    ++refused;
            }
        }
        // The pencils run out after 30 issues, and those successful issues must give 30 distinct
        // serials.
        QCOMPARE(serials.size(), 30); // the pencils run out after 30 issues
        QCOMPARE(refused, 2 * issuesPerClerk - 30);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010001"), 0);
        QCOMPARE(GoodsFixture::stock(t.db(), "00010002"), 100 - 2 * 30);
        // Each successful issue writes two lines that share one serial, so there are 60 rows and
        // 30 distinct lsh values.
        QCOMPARE(count(t.db(), QStringLiteral("wplqlsb")), 2 * 30);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(DISTINCT lsh) FROM wplqlsb")).toInt(), 30);
    }

    void issueSummariesJoinTheLinesOfEachIssue()
    {
        TestHome t;
        FixedClock clock(issueTime);
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 50);
        // Pens use the unit 盒 and rags 条, so the summary shows each line's own unit.
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 50, Money::fromYuan(1), QStringLiteral("盒"));
        // The % in this name is used below to check that search treats % literally.
        goods(t.db(), QStringLiteral("00010003"), QStringLiteral("100%棉抹布"), 50, Money::fromYuan(1),
              QStringLiteral("条"));
        GoodsStock stock(t.db(), clock);
        QVERIFY(stock
                    .issue("王老师", "admin",
                           {line("00010001", "铅笔", 2), line("00010002", "钢笔", 1, "盒"),
                            line("00010003", "100%棉抹布", 3, "条")})
                    .ok());
        // The second issue is a minute later, so its serial is newer and it sorts first.
        clock.set(issueTime.addSecs(60));
        // An issue of many lines keeps its whole detail (no length limit).
        QList<IssueLine> many;
        for (int i = 0; i < 40; ++i)
            many << line("00010001", "铅笔", 1);
        QVERIFY(stock.issue("李阿姨", "admin", many).ok());
        // A stale summary row is planted so the check can show that the rebuild replaces the table
        // instead of adding to it.
        t.db().execute(QStringLiteral("INSERT INTO templqwpxd (lqr, lqsj, lsh, lqxd) VALUES ('旧', '', '1', '')"));

        QVERIFY(stock.rebuildIssueSummaries());
        QList<IssueSummary> all = stock.issueSummaries();
        QCOMPARE(all.size(), 2);                                // the stale row is gone
        QCOMPARE(all.at(0).receiver, QStringLiteral("李阿姨")); // newest first
        // Each part "铅笔(1支);" is 7 characters, so 40 lines give 280 characters with nothing cut
        // off.
        QCOMPARE(all.at(0).detail.size(), 40 * QStringLiteral("铅笔(1支);").size());
        // The detail is name(quantity unit); for each line, in the order the lines were issued.
        QCOMPARE(all.at(1).detail, QStringLiteral("铅笔(2支);钢笔(1盒);100%棉抹布(3条);"));
        QCOMPARE(all.at(1).issueNumber, QStringLiteral("20130621102530123"));

        QCOMPARE(stock.issueSummaries(QStringLiteral("钢笔")).size(), 1); // by goods name
        QCOMPARE(stock.issueSummaries(QStringLiteral("王")).size(), 1);   // by receiver
        // "100%" matches only the rag name, so % is not a wildcard.
        QCOMPARE(stock.issueSummaries(QStringLiteral("100%")).size(), 1); // literally
        QCOMPARE(stock.issueSummaries(QStringLiteral("0%棉")).size(), 1);
        // "1_0" matches nothing, so _ is not a one-character wildcard either; as one it would have
        // matched "100%".
        QCOMPARE(stock.issueSummaries(QStringLiteral("1_0")).size(), 0);
        stock.clearIssueSummaries();
        // Clearing removes every row from templqwpxd.
        QCOMPARE(count(t.db(), QStringLiteral("templqwpxd")), 0);
    }
};

QTEST_GUILESS_MAIN(TestGoodsStock)
#include "tst_goodsstock.moc"
