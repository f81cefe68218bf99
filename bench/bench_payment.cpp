// The road of one payment over a generated kindergarten: the quick search as the clerk types one, two and
// three initials, selecting a child (fee calculation, receipts of the year, owed months), and storing a
// payment with its lines (one transaction, synchronous to disk).
//   bench_payment [--children N] [--years Y] [--runs N]
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/FeeRules.h"
#include "core/fees/PaymentStore.h"
#include "core/shell/AppHome.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 21);
    const FixedClock clock(QDate(2024, 6, 12));

    DemoHome demo;
    const AppHome &home = demo.home;
    Database &db = demo.db;
    Settings settings(home);
    const DemoData::Summary summary =
        DemoData::fill(db, settings.feeSettings(), Pinyin::fromHome(home), childCount, clock.today(), years);
    std::printf("demo: %d children, %d receipts, %d lines\n\n", summary.children, summary.receipts, summary.lines);

    PaymentStore store(db, clock);
    const PaymentStore::AttendanceColumn column{5, std::nullopt};
    QList<PaymentStore::FoundChild> found;
    const QString initials =
        db.scalar(QStringLiteral("SELECT bm FROM yeda WHERE length(bm) = 3 ORDER BY id")).toString();
    for (const QString &typed : {initials.left(1), initials.left(2), initials}) {
        const double ms = Bench::median(runs, [&] { found = store.search(typed, column); });
        std::printf("quick search \"%-3s\" (%3lld children found)  %8.3f ms\n", qPrintable(typed),
                    qlonglong(found.size()), ms);
    }
    if (found.isEmpty())
        found = store.search(QString(), column);

    const QString childNumber = found.constFirst().childNumber;
    std::optional<FeeSheet> sheet;
    const double select = Bench::median(runs, [&] {
        settings.loadSettings();
        FeeCalculator calculator(db, settings.feeSettings());
        sheet = calculator.calculateFees(childNumber, clock.today());
        store.receiptsOfYear(childNumber, clock.today().year());
        calculator.findOwedMonths(childNumber, clock.today());
    });
    std::printf("select a child (fees, receipts, owed months)   %8.3f ms\n", select);

    PaymentStore::Payment payment;
    payment.childNumber = childNumber;
    payment.method = QStringLiteral("现金");
    payment.billingDate = clock.today();
    for (const FeeLine &line : sheet->lines)
        payment.lines.append({line.code, line.name, Money::parse(line.amount).value_or(Money())});
    payment.due = payment.received = sheet->totals.due;
    const double stored = Bench::median(runs, [&] { store.storePayment(payment); });
    std::printf("store a payment of %2lld lines                   %8.3f ms\n", qlonglong(payment.lines.size()), stored);

    // What the record of changes adds to each payment: its record written inside the payment's open transaction
    // (the lock, the last hash, the hash, one row); the commit carries it with the payment's rows.
    QList<double> recordTimes;
    const QString receiptNumber = QStringLiteral("bench");
    for (int i = 0; i < runs; ++i) {
        Transaction transaction(db);
        QElapsedTimer timer;
        timer.start();
        AuditTrail::append(db, AuditTrail::Action::payment, AuditRecords::payment(receiptNumber, payment));
        recordTimes.append(double(timer.nsecsElapsed()) / 1e6);
        transaction.commit();
    }
    std::sort(recordTimes.begin(), recordTimes.end());
    std::printf("  of which its record of changes               %8.3f ms\n", recordTimes.at(recordTimes.size() / 2));
    return 0;
}
