// The figures of the month at a glance ("园务概览") over the demo kindergarten with its deposits, temporary receipts
// and goods: children, due, received, owed, takings per month, owed per grade, attendance, goods, deposits.
//   bench_dashboard [--children N] [--years Y] [--runs N] [--cpu]   (--cpu: thread CPU time, not wall clock)
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/PaymentStatus.h"
#include "core/fees/SideBooksDemo.h"
#include "core/goods/GoodsDemo.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "core/statistics/MonthDashboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    Bench::useCpuTime = args.contains(QStringLiteral("--cpu"));
    const QDate today(2024, 12, 12);

    DemoHome demo;
    Database &db = demo.db;
    QElapsedTimer timer;
    timer.start();
    const Settings settings(demo.home);
    const Pinyin pinyin = Pinyin::fromHome(demo.home);
    const DemoData::Summary summary = DemoData::fill(db, settings.feeSettings(), pinyin, childCount, today, years);
    const SideBooksDemo::Summary side = SideBooksDemo::fill(db, pinyin, today);
    const GoodsDemo::Summary goods = GoodsDemo::fill(db, today);
    std::printf("demo: %d children in %d classes, %d receipts, %d deposits, %d goods (%.0f ms)\n\n", summary.children,
                summary.classes, summary.receipts, side.deposits, goods.goods, double(timer.elapsed()));

    FixedClock clock(QDateTime(today, QTime(17, 45)));
    MonthDashboard dashboard(db, settings.feeSettings(), clock);
    DashboardFigures figures;
    const double goal = 200;
    const double spent = Bench::best(runs, [&] { figures = dashboard.compute(QDate(2024, 11, 1)); });
    std::printf("%-40s %10.3f ms   goal %6.0f ms   %5.1f%% of the goal: %s\n", "the page's figures of a month", spent,
                goal, 100.0 * spent / goal, spent < goal ? "met" : "MISSED");
    // Its two largest parts, for comparison: the overview's amount due and the payment status of every class.
    KindergartenOverview overview(db, settings.feeSettings());
    const double due = Bench::best(runs, [&] {
        overview.compute(QDate(2024, 11, 1));
        overview.clear();
    });
    std::printf("%-40s %10.3f ms\n", "  of it: the overview's amount due", due);
    PaymentStatus status(db, settings.feeSettings());
    ChildStore children(db);
    const double classes = Bench::best(runs, [&] {
        for (const QString &grade : children.gradeNames())
            for (const SchoolClass &klass : children.classes(grade))
                status.lookUpClass(klass, QDate(2024, 11, 1), today);
    });
    std::printf("%-40s %10.3f ms\n", "  of it: the payment status of every class", classes);
    std::printf("\n%d children, due %s, received %s, owed %lld, collection %s%%, paid %d of %d, deposits %s\n",
                figures.children, qPrintable(figures.due), qPrintable(figures.received.toString()),
                static_cast<long long>(figures.owed), qPrintable(figures.collectionRate), figures.paidChildren,
                figures.owingChildren, qPrintable(figures.depositsHeld.toString()));
    return 0;
}
