/*
 * Adds demo deposits and temporary receipts for the first child of each class, all inside one
 * transaction. A `FixedClock` set to `today` drives both stores, and `Summary` counts what was
 * stored. `commit` is only reached after every deposit and receipt has been stored.
 */
#include "core/fees/SideBooksDemo.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DepositStore.h"
#include "core/fees/PaymentMethod.h"
#include "core/fees/TemporaryReceiptStore.h"

#include <QSqlQuery>

SideBooksDemo::Summary SideBooksDemo::fill(Database &db, const Pinyin &pinyin, QDate today)
{
    Summary summary;
    // Both stores read `today` as the current date, so demo numbers and dates follow the requested
    // day rather than the wall clock.
    const FixedClock clock(today);
    TemporaryReceiptStore receipts(db, clock, pinyin);
    DepositStore deposits(db, clock);
    Transaction transaction(db);

    const QDate first(today.year(), today.month(), 1);
    // The first child of each class pays a deposit; the first of them has it refunded.
    struct Child
    {
        QString childNumber, childName;
        SchoolClass klass;
        QString sex;
    };
    QList<Child> children;
    // Only rows with isly=0 are read. `min(id)` per grade and class picks the earliest such child
    // of each class, and the rows come back in id order.
    db.forEachRow(QStringLiteral("SELECT xh, xm, nj, bj, xb FROM yeda WHERE isly=0 AND id IN "
                                 "(SELECT min(id) FROM yeda WHERE isly=0 GROUP BY nj, bj) ORDER BY id"),
                  {}, [&children](const QSqlQuery &q) {
                      children.append({q.value(0).toString(),
                                       q.value(1).toString(),
                                       {q.value(2).toString(), q.value(3).toString()},
                                       q.value(4).toString()});
                  });
    for (const Child &child : children) {
        deposits.registerDeposit(child.childNumber, first, Money::fromYuan(1000), QStringLiteral("现金"));
        ++summary.deposits;
    }
    // Only the first child in id order has its deposit refunded.
    if (!children.isEmpty()) {
        const auto held = deposits.heldDeposit(children.constFirst().childNumber);
        deposits.refund(held->id, QStringLiteral("中途离园"), held->note, false);
    }
    // Children of the register pay uniforms, bedding and books on temporary receipts.
    int day = 0;
    for (const Child &child : children) {
        TemporaryReceiptStore::Receipt r;
        r.name = child.childName;
        r.type = TemporaryReceiptStore::oldPupil();
        r.childNumber = child.childNumber;
        r.klass = child.klass;
        r.sex = child.sex;
        // A child's receipt is dated `day` days after the first of the month, capped at `today`.
        // With `today` on the 3rd, the sixth child (day 5) gets the 3rd rather than the 6th.
        r.date = qMin(first.addDays(day), today);
        r.lines = {{QStringLiteral("园服"), Money::fromYuan(180)}, {QStringLiteral("被褥"), Money::fromYuan(120)}};
        // Days 0, 3, 6 and so on also buy books.
        if (day % 3 == 0)
            r.lines.append({QStringLiteral("书本费"), Money::fromYuan(85)});
        // Days 1, 5, 9 and so on get 95 tenths. On day 1 the due is 180 + 120 = 300 yuan, and
        // `amountReceived` gives 285 yuan.
        r.discountTenths = day % 4 == 1 ? 95 : 0;
        r.received = TemporaryReceiptStore::amountReceived(TemporaryReceiptStore::amountDue(r.lines), r.discountTenths);
        // Days 2, 7, 12 and so on pay by card; every other day pays cash.
        r.method = day % 5 == 2 ? PaymentMethod::card() : PaymentMethod::cash();
        r.note = day == 0 ? QStringLiteral("开学用品") : QString();
        r.addNewcomer = false;
        receipts.store(r);
        ++summary.temporaryReceipts;
        ++day;
    }
    transaction.commit();
    return summary;
}
