// The goods subsystem on a large store room: 600 goods in 20 categories, years of registrations and issues.
// Times the goods search, one issue of three goods (one transaction, synchronous to disk, serial look-up),
// the statistics of a month and of a year, and the rebuild of the issue summaries.
//   bench_goods [--issues N] [--runs N]
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/goods/GoodsCatalogue.h"
#include "core/goods/GoodsStatistics.h"
#include "core/goods/GoodsStock.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    // The application object comes first so that its argument list can be read; 20000
    // registrations and 11 runs are the defaults passed to Bench::intOption.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int issueCount = Bench::intOption(args, QStringLiteral("--issues"), 20000);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 11);

    DemoHome demo;
    Database &db = demo.db;
    // A fixed today and the fixed seed 7 produce the same tables and the same month and year
    // windows on every start, so times can be compared between starts.
    const QDate today(2026, 9, 7);
    QRandomGenerator random(7);
    {
        // Generated straight into the tables: three years of history.
        Transaction transaction(db);
        // Twenty categories of thirty goods make the 600 kcb rows. A category code is its number
        // padded to four digits (7 → "0007"), and a good's code adds its own four-digit number
        // ("00070012").
        for (int c = 1; c <= 20; ++c) {
            const QString category = QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0'));
            db.execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES (?, ?)"),
                       {category, QString(u"类别" + category)});
            for (int g = 1; g <= 30; ++g)
                db.execute(QStringLiteral("INSERT INTO kcb (hwbm, hwmc, hwgg, jldw, cgj, kcl, spms) "
                                          "VALUES (?, ?, '', '个', ?, 1000000, '')"),
                           {QString(category + QStringLiteral("%1").arg(g, 4, 10, QLatin1Char('0'))),
                            QStringLiteral("物品%1-%2").arg(c).arg(g), qint64(random.bounded(1, 5000000))});
        }
        for (int i = 0; i < issueCount; ++i) {
            // Each registration takes a day among the 1095 before today and a time from 9:00 to
            // before 17:00 (28800 s is eight hours). Its code is drawn from the same 20 × 30 grid,
            // so it always names one of the goods above.
            const QDateTime at(today.addDays(-int(random.bounded(1095))), QTime(9, 0).addSecs(random.bounded(28800)));
            const QString code = QStringLiteral("%1%2")
                                     .arg(1 + random.bounded(20), 4, 10, QLatin1Char('0'))
                                     .arg(1 + random.bounded(30), 4, 10, QLatin1Char('0'));
            db.execute(QStringLiteral("INSERT INTO addwplog (wpdm, wpmc, wpsl, addtime) VALUES (?, '', ?, ?)"),
                       {code, 1 + random.bounded(50), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
            // Each registration gets three wplqlsb lines at its own time. Their lsh is the
            // timestamp followed by i % 1000 in three digits; registration 1234, for example, adds
            // "234".
            for (int line = 0; line < 3; ++line)
                db.execute(QStringLiteral("INSERT INTO wplqlsb (bm, mc, jldw, sl, lqr, jsr, lqsj, lsh) "
                                          "VALUES (?, '物品', '个', 1, '王老师', 'admin', ?, ?)"),
                           {code, at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            QString(at.toString(QStringLiteral("yyyyMMddHHmmss")) +
                                    QStringLiteral("%1").arg(i % 1000, 3, 10, QLatin1Char('0')))});
        }
        // All generated rows are committed once, before any timing starts.
        transaction.commit();
    }

    GoodsCatalogue catalogue(db);
    const SystemClock clock;
    GoodsStock stock(db, clock);
    GoodsStatistics statistics(db);
    // The printed figure is what Bench::best reports over `runs` calls of a search with category
    // "0007" and the keyword.
    const double search = Bench::best(runs, [&] { catalogue.search(QStringLiteral("0007"), QStringLiteral("物品7")); });
    // n counts the timed issues so that the first line walks through the thirty goods of category
    // 0001. n = 0 gives "00010001", n = 29 gives "00010030", and n = 30 returns to "00010001". The
    // other two lines are always the same goods.
    int n = 0;
    const double issue = Bench::best(runs, [&] {
        const QString c = QStringLiteral("0001%1").arg(1 + (n++ % 30), 4, 10, QLatin1Char('0'));
        stock.issue(QStringLiteral("李老师"), QStringLiteral("admin"),
                    {{c, QStringLiteral("物品"), QStringLiteral("个"), 1},
                     {QStringLiteral("00020001"), QStringLiteral("物品"), QStringLiteral("个"), 1},
                     {QStringLiteral("00030001"), QStringLiteral("物品"), QStringLiteral("个"), 1}});
    });
    const double month = Bench::best(runs, [&] { statistics.compute(today.addMonths(-1), today); });
    const double year = Bench::best(runs, [&] { statistics.compute(today.addYears(-1), today); });
    // The rebuild gets a third of the runs but never fewer than 3: 11 runs give 3 and 30 give 10.
    const double rebuild = Bench::best(std::max(3, runs / 3), [&] { stock.rebuildIssueSummaries(); });
    // The issue line count is three per registration, as generated; lines added by the timed
    // issues are not counted.
    std::printf("goods 600, registrations %d, issue lines %d\n", issueCount, issueCount * 3);
    std::printf("search (category + keyword)   %8.2f ms\n", search);
    std::printf("issue of 3 goods (stored)     %8.2f ms\n", issue);
    std::printf("statistics, one month         %8.2f ms\n", month);
    std::printf("statistics, one year          %8.2f ms\n", year);
    std::printf("issue summaries rebuilt       %8.2f ms\n", rebuild);
    return 0;
}
