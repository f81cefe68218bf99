// The fee rules over a generated kindergarten: the dues of every child for a month, the owed months of every
// child, and one fee calculation — each by the batch loads the program uses and by one statement per item and
// month, in the same run.
//   bench_fees [--children N] [--years Y] [--runs N] [--batch-only] [--cpu]   (--cpu: thread CPU time, not wall clock)
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/PerItemFeeLoader.h"
#include "core/shell/AppHome.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Bench::best;

void report(const char *what, double batch, double perItem)
{
    if (perItem > 1e299)
        std::printf("%-44s %10.3f ms\n", what, batch);
    else
        std::printf("%-44s %10.3f ms %12.3f ms %8.1fx\n", what, batch, perItem, perItem / batch);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    const bool batchOnly = args.contains(QStringLiteral("--batch-only")); // for profiling the batch path
    Bench::useCpuTime = args.contains(QStringLiteral("--cpu"));
    const QDate today(2024, 6, 12);
    const QDate month(2024, 6, 1);

    DemoHome demo;
    const AppHome &home = demo.home;
    Database &db = demo.db;
    QElapsedTimer timer;
    timer.start();
    const FeeSettings settings = Settings(home).feeSettings();
    const DemoData::Summary summary = DemoData::fill(db, settings, Pinyin::fromHome(home), childCount, today, years);
    std::printf("demo: %d children, %d items, %d receipts, %d lines, %d not-charged marks (%.0f ms)\n\n",
                summary.children, summary.items, summary.receipts, summary.lines, summary.markers,
                double(timer.elapsed()));

    FeeCalculator fees(db, settings);
    PerItemFeeLoader perItem(db, settings);
    const QList<ChildFeeProfile> children = fees.store().currentChildren();
    std::printf("%-44s %13s %15s %9s\n", "work", "batch", "per item", "speed-up");

    // Dues of every current child for one month.
    qsizetype checksum = 0;
    const double duesBatch = best(runs, [&] { checksum += fees.duesOfCurrentChildren(month).size(); });
    const int slowRuns = batchOnly ? 0 : std::max(1, runs / 2);
    const double duesPerItem = best(slowRuns, [&] {
        const QList<ChildFeeProfile> list = fees.store().currentChildren();
        for (const ChildFeeProfile &child : list)
            checksum += perItem.calculateFees(child.childNumber, month)->lines.size();
    });
    report("dues of every child for a month", duesBatch, duesPerItem);

    // Owed months of this year for every current child.
    const double owedBatch = best(runs, [&] { checksum += fees.owedMonthsOfCurrentChildren(today).size(); });
    const double owedPerItem = best(slowRuns, [&] {
        const QList<ChildFeeProfile> list = fees.store().currentChildren();
        for (const ChildFeeProfile &child : list)
            checksum += perItem.findOwedMonths(child.childNumber, today)->months.size();
    });
    report("owed months of every child", owedBatch, owedPerItem);

    // Amounts owed for the arrears notice, every current child.
    const double noticeBatch = best(runs, [&] {
        checksum += fees.amountsOwedOf(fees.store().currentChildren(), today, ArrearsRules::Variant::Notice).size();
    });
    const double noticeOneByOne = best(slowRuns, [&] {
        const QList<ChildFeeProfile> list = fees.store().currentChildren();
        for (const ChildFeeProfile &child : list)
            checksum += fees.amountOwed(child.childNumber, today, ArrearsRules::Variant::Notice)->pieces.size();
    });
    report("arrears notice of every child (vs per child)", noticeBatch, noticeOneByOne);

    // One fee calculation as the collection window runs it: settings read again, then the rules.
    const int sample = int(std::min<qsizetype>(200, children.size()));
    const double oneBatch = best(runs,
                                 [&] {
                                     for (int i = 0; i < sample; ++i) {
                                         FeeCalculator one(db, Settings(home).feeSettings());
                                         checksum += one.calculateFees(children.at(i).childNumber, month)->lines.size();
                                     }
                                 }) /
                            sample;
    const double onePerItem = best(runs,
                                   [&] {
                                       for (int i = 0; i < sample; ++i) {
                                           PerItemFeeLoader one(db, Settings(home).feeSettings());
                                           checksum +=
                                               one.calculateFees(children.at(i).childNumber, month)->lines.size();
                                       }
                                   }) /
                              sample;
    report("one calculateFees (settings read included)", oneBatch, onePerItem);

    // Where the batch time goes.
    std::printf("\n%-44s %13s\n", "part of the batch", "time");
    report("  load charge items", best(runs, [&] { checksum += fees.store().chargeItems().size(); }), 1e300);
    report("  load current children", best(runs, [&] { checksum += fees.store().currentChildren().size(); }), 1e300);
    report("  load paid lines of the month",
           best(runs, [&] { checksum += fees.store().paidCodesOfMonth(2024, 6).size(); }), 1e300);
    report("  load receipts and paid lines of the year",
           best(runs, [&] { checksum += fees.store().yearPaymentsOfAll(2024).size(); }), 1e300);

    std::printf("\n(%s, best of %d runs; per-item columns best of %d; checksum %lld)\n",
                Bench::useCpuTime ? "thread CPU time" : "wall clock", runs, slowRuns, static_cast<long long>(checksum));
    return 0;
}
