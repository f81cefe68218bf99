// The statistics over the demo kindergarten: the year's and a month's fee cross-table, the takings list, the
// detail of one day's settlement and the attendance rates.
//   bench_stats [--children N] [--years Y] [--runs N] [--cpu]   (--cpu: thread CPU time, not wall clock)
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Bench::best;

void report(const char *what, double ms, double goalMs)
{
    std::printf("%-40s %10.3f ms   goal %6.0f ms   %5.1f%% of the goal\n", what, ms, goalMs, 100.0 * ms / goalMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    Bench::useCpuTime = args.contains(QStringLiteral("--cpu"));
    // Late in the year, so the demo has half a year of payments.
    const QDate today(2024, 12, 12);

    DemoHome demo;
    Database &db = demo.db;
    QElapsedTimer timer;
    timer.start();
    const Settings settings(demo.home);
    const DemoData::Summary summary =
        DemoData::fill(db, settings.feeSettings(), Pinyin::fromHome(demo.home), childCount, today, years);
    std::printf("demo: %d children, %d items, %d receipts, %d lines (%.0f ms)\n\n", summary.children, summary.items,
                summary.receipts, summary.lines, double(timer.elapsed()));

    FixedClock clock(QDateTime(today, QTime(17, 45)));
    StatisticsStore statistics(db);
    TakingsStore takings(db, clock);
    qint64 checksum = 0;

    const double year = best(runs, [&] { checksum += statistics.feeTable({2024, 0}).sum.total.units(); });
    report("fee cross-table of the year", year, 100);
    const double month = best(runs, [&] { checksum += statistics.feeTable({2024, 10}).sum.total.units(); });
    report("fee cross-table of one month", month, 100);
    const double list = best(runs, [&] { checksum += takings.takings().size(); });
    report("takings list", list, 100);

    // The settlement holding the most receipts.
    QString busiest;
    int most = 0;
    for (const TakingsRow &row : takings.takings()) {
        if (!row.settledAt.isEmpty() && row.count > most) {
            most = row.count;
            busiest = row.settledAt;
        }
    }
    const double detail = best(runs, [&] { checksum += takings.settlement(busiest).receipts.size(); });
    char label[80];
    std::snprintf(label, sizeof label, "detail of one settlement (%d receipts)", most);
    report(label, detail, 100);
    const double attendance = best(runs, [&] { checksum += statistics.attendance(10, 21).size(); });
    report("attendance rates of a month", attendance, 100);

    // The cross-table agrees with the takings of the same year.
    Money takenThisYear;
    for (const TakingsRow &row : takings.takings())
        takenThisYear += row.amount;
    const FeeTable table = statistics.feeTable({2024, 0});
    std::printf("\nyear: table total %s, takings %s, received %s (checksum %lld)\n",
                qPrintable(table.sum.total.toString()), qPrintable(takenThisYear.toString()),
                qPrintable(table.received.toString()), static_cast<long long>(checksum));
    return 0;
}
