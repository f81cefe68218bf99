// Every step a clerk waits for, over a large demo kindergarten: the year's cross-table, the takings list, the
// overview, the owed months of every child and the arrears list, the quick search, the payment status of a class
// and of the whole kindergarten (the month at a glance), selecting a child and storing a 25-line payment.
// Medians of wall-clock times; the goal of each step is 300 ms. --checksum also prints the checksum of every
// figure (DemoFigures), which must not change when a query is made faster.
//   bench_scale [--children N] [--years Y] [--runs N] [--checksum]
// With $TEVANU_BENCH_REUSE (see DemoHome.h) a demo filled by an earlier run is measured again.
#include "BenchSupport.h"
#include "DemoFigures.h"
#include "DemoHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/DemoData.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/PaymentStatus.h"
#include "core/fees/PaymentStore.h"
#include "core/fees/SideBooksDemo.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "core/statistics/MonthDashboard.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double goalMs = 300;

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0; // this thread's processor time: what the step costs here whatever else the machine runs
};

// Medians of `runs` runs, wall clock and processor time.
Timing measure(int runs, const std::function<void()> &work)
{
    QList<double> walls;
    QList<double> cpus;
    for (int i = 0; i < std::max(1, runs); ++i) {
        QElapsedTimer timer;
        const double cpuStart = Bench::threadCpuMs();
        timer.start();
        work();
        walls.append(double(timer.nsecsElapsed()) / 1e6);
        cpus.append(Bench::threadCpuMs() - cpuStart);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls.at(walls.size() / 2), cpus.at(cpus.size() / 2)};
}

void report(const char *what, const Timing &timing)
{
    std::printf("%-52s %9.1f ms  (cpu %8.1f ms)  %s\n", what, timing.wallMs, timing.cpuMs,
                timing.wallMs < goalMs ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 10000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 5);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    const QDate today(2024, 12, 12);
    const QDate month(2024, 11, 1);
    FixedClock clock(QDateTime(today, QTime(17, 45)));

    DemoHome demo;
    Database &db = demo.db;
    Settings settings(demo.home);
    const FeeSettings feeSettings = settings.feeSettings();
    const Pinyin pinyin = Pinyin::fromHome(demo.home);
    QElapsedTimer timer;
    timer.start();
    if (!demo.reused) {
        const DemoData::Summary summary = DemoData::fill(db, feeSettings, pinyin, childCount, today, years);
        SideBooksDemo::fill(db, pinyin, today);
        demo.filled();
        std::printf("demo: %d children, %d years, %d receipts, %d lines (%.0f s)\n\n", summary.children, years,
                    summary.receipts, summary.lines, double(timer.elapsed()) / 1e3);
    }

    if (args.contains(QStringLiteral("--checksum"))) {
        timer.restart();
        const QStringList lines = DemoFigures::text(db, feeSettings, today);
        std::printf("\nchecksum of %lld figures: %s (%.0f s)\n", qlonglong(lines.size()),
                    qPrintable(DemoFigures::checksum(lines)), double(timer.elapsed()) / 1e3);
    }

    StatisticsStore statistics(db);
    report("year's cross-table (综合统计)", measure(runs, [&] { statistics.feeTable({2024, 0}); }));
    TakingsStore takings(db, clock);
    report("takings list (收费统计)", measure(runs, [&] { takings.takings(); }));
    KindergartenOverview overview(db, feeSettings);
    report("kindergarten overview (全园信息)", measure(runs, [&] {
               overview.compute(month);
               overview.clear();
           }));
    FeeCalculator fees(db, feeSettings);
    report("owed months of every child", measure(runs, [&] { fees.owedMonthsOfCurrentChildren(today); }));
    ChildStore children(db);
    const QStringList grades = children.gradeNames();
    report("arrears list of the largest grade", measure(runs, [&] {
               ArrearsList(db, feeSettings).owingChildren(ChildGroup::wholeGrade(grades.value(0)), today);
           }));

    PaymentStore payments(db, clock);
    const PaymentStore::AttendanceColumn column{11, std::nullopt};
    QList<PaymentStore::FoundChild> found;
    const QString initials = db.scalar(QStringLiteral("SELECT bm FROM yeda WHERE length(bm) = 3 ORDER BY id")).toString();
    char label[120];
    std::snprintf(label, sizeof label, "quick search, one letter (%s)", qPrintable(initials.left(1)));
    report(label, measure(runs, [&] { found = payments.search(initials.left(1), column); }));
    report("quick search, three letters", measure(runs, [&] { payments.search(initials, column); }));

    const QList<SchoolClass> classes = children.classes(grades.value(0));
    PaymentStatus status(db, feeSettings);
    report("payment status of a class", measure(runs, [&] { status.lookUpClass(classes.value(0), month, today); }));
    MonthDashboard dashboard(db, feeSettings, clock);
    report("month at a glance (园务概览)", measure(runs, [&] { dashboard.compute(month); }));

    const QString childNumber = found.value(0).childNumber;
    std::optional<FeeSheet> sheet;
    report("selecting a child (fees, receipts, owed months)", measure(runs, [&] {
               FeeCalculator calculator(db, feeSettings);
               sheet = calculator.calculateFees(childNumber, today);
               payments.receiptsOfYear(childNumber, today.year());
               calculator.findOwedMonths(childNumber, today);
           }));
    PaymentStore::Payment payment;
    // Stored for another child, so that a demo measured again still shows the selected child as it was filled.
    payment.childNumber = found.value(found.size() > 1 ? 1 : 0).childNumber;
    payment.method = QStringLiteral("现金");
    payment.billingDate = today;
    for (qsizetype i = 0; sheet && !sheet->lines.isEmpty() && payment.lines.size() < 25; ++i) {
        const FeeLine &line = sheet->lines.at(i % sheet->lines.size());
        payment.lines.append({line.code, line.name, Money::parse(line.amount).value_or(Money())});
    }
    payment.due = payment.received = sheet ? sheet->totals.due : Money();
    std::snprintf(label, sizeof label, "storing a %lld-line payment", qlonglong(payment.lines.size()));
    report(label, measure(std::max(runs, 21), [&] { payments.storePayment(payment); }));

    return 0;
}
