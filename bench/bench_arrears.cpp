// The head of the kindergarten's three questions over a generated kindergarten (every tenth child with arrears
// brought forward): the overview of every child (work table included), the arrears list of the largest grade and
// the payment status of the largest class, each by the batch loads the program uses and by one statement per
// child, in the same run.
//   bench_arrears [--children N] [--years Y] [--runs N] [--cpu]   (--cpu: thread CPU time, not wall clock)
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/FeeCalculator.h"
#include "core/base/Clock.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentStatus.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Bench::best;

// goal 0: none.
void report(const char *what, double batch, double perChild, double goal = 0)
{
    std::printf("%-40s %10.1f ms %12.1f ms %8.1fx", what, batch, perChild, perChild / batch);
    if (goal > 0)
        std::printf("   goal < %.0f ms: %s", goal, batch < goal ? "met" : "MISSED");
    std::printf("\n");
}

// The largest grade of the current children.
QString largestGrade(Database &db)
{
    return db.scalar(QStringLiteral("SELECT nj FROM yeda WHERE isly=0 GROUP BY nj ORDER BY count(*) DESC LIMIT 1"))
        .toString();
}

// The largest class (grade and class) of the current children.
SchoolClass largestClass(Database &db)
{
    const auto row = db.selectOne(
        QStringLiteral("SELECT nj, bj FROM yeda WHERE isly=0 GROUP BY nj, bj ORDER BY count(*) DESC LIMIT 1"));
    return row ? SchoolClass{row->value(0).toString(), row->value(1).toString()} : SchoolClass();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    Bench::useCpuTime = args.contains(QStringLiteral("--cpu"));
    const QDate today(2024, 6, 12);
    const QDate month(2024, 6, 1);

    DemoHome demo;
    Database &db = demo.db;
    const FeeSettings settings = Settings(demo.home).feeSettings();
    const DemoData::Summary summary = DemoData::fill(db, settings, Pinyin::fromHome(demo.home), childCount, today, years);
    // Every tenth child owes arrears brought forward, recorded in the month before.
    const FixedClock recorded(QDate(2024, 5, 20));
    OpeningBalanceStore balances(db);
    int broughtForward = 0;
    for (const ChildFeeProfile &child : FeeStore(db).currentChildren())
        if (broughtForward++ % 10 == 0)
            balances.add(child.childNumber, Money::fromYuan(300 + broughtForward % 500), {}, recorded);
    const QString grade = largestGrade(db);
    const SchoolClass klass = largestClass(db);
    std::printf("demo: %d children, %d items, %d receipts, %d lines; largest grade %s, largest class %s\n\n",
                summary.children, summary.items, summary.receipts, summary.lines, qPrintable(grade),
                qPrintable(klass.text()));
    std::printf("%-40s %13s %15s %9s\n", "work", "batch", "per child", "speed-up");
    FeeCalculator perChild(db, settings);
    const int slowRuns = std::max(1, runs / 2);
    qsizetype checksum = 0;

    // Overview: counts, every child's amount into the work table, the sums.
    KindergartenOverview overview(db, settings);
    const double overviewBatch = best(runs, [&] { checksum += overview.compute(month).grades.size(); });
    const double overviewPerChild = best(slowRuns, [&] {
        db.execute(QStringLiteral("DELETE FROM sftemp"));
        Transaction transaction(db);
        for (const ChildFeeProfile &child : perChild.store().currentChildren()) {
            const auto owed = perChild.amountOwed(child.childNumber, month, ArrearsRules::Variant::Overview);
            db.execute(QStringLiteral("INSERT INTO sftemp (xh, xm, nj, bj, je) VALUES (?, ?, ?, ?, ?)"),
                       {child.childNumber, child.childName, child.gradeName, child.className,
                        Money::parse(owed->total)->units()});
        }
        transaction.commit();
        checksum += overview.totalDue().size();
    });
    report("overview of every child", overviewBatch, overviewPerChild, 300);

    // Arrears list of the largest grade.
    ArrearsList list(db, settings);
    const double arrearsBatch =
        best(runs, [&] { checksum += list.owingChildren(ChildGroup::wholeGrade(grade), today).size(); });
    const double arrearsPerChild = best(slowRuns, [&] {
        for (const ChildFeeProfile &child : perChild.store().currentChildrenOf(ChildGroup::wholeGrade(grade))) {
            const auto owed = perChild.amountOwed(child.childNumber, today, ArrearsRules::Variant::Notice);
            if (owed->owed)
                checksum += db.scalar(QStringLiteral("SELECT email FROM yeda WHERE xh=?"), {child.childNumber})
                                .toString()
                                .size();
        }
    });
    report("arrears list of the largest grade", arrearsBatch, arrearsPerChild, 200);

    // Payment status of the largest class.
    PaymentStatus status(db, settings);
    const double statusBatch = best(runs, [&] { checksum += status.lookUpClass(klass, month, today).rows.size(); });
    const double statusPerChild = best(slowRuns, [&] {
        const ClassPaymentStatus shown = status.lookUpClass(klass, month, today);
        for (const PaymentStatusRow &row : shown.rows)
            if (!row.paid)
                checksum +=
                    perChild.amountOwed(row.childNumber, month, ArrearsRules::Variant::PaymentStatus)->total.size();
    });
    report("payment status of the largest class", statusBatch, statusPerChild);

    std::printf("\n(%s, best of %d runs; per-child columns best of %d; checksum %lld)\n",
                Bench::useCpuTime ? "thread CPU time" : "wall clock", runs, slowRuns, static_cast<long long>(checksum));
    return 0;
}
