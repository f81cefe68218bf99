// Reconciling one day: a WeChat-style statement of N incoming lines (notes above the table, a tenth of them
// refunded, quoted payers, "¥" amounts) read from its file, the day's N receipts of 微信 loaded from the database
// (a third with the whole reference, a third with its last six digits, a third without), and matched.
//   bench_reconcile [--lines N] [--runs N] [--cpu]
#include "BenchSupport.h"
#include "DemoHome.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/statistics/Reconciliation.h"
#include "core/statistics/ReconciliationStore.h"
#include "core/statistics/Statement.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = Bench::intOption(args, QStringLiteral("--lines"), 2000);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 11);
    Bench::useCpuTime = args.contains(QStringLiteral("--cpu"));
    const QDate day(2024, 5, 20);
    const FixedClock clock(QDateTime(day, QTime(18, 0)));

    DemoHome demo;
    Database &db = demo.db;
    QByteArray statement =
        QStringLiteral("微信支付账单明细\n微信昵称：[阳光幼儿园]\n起始时间：[2024-05-20 00:00:00]\n\n"
                       "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,"
                       "商户单号,备注\n")
            .toUtf8();
    {
        Transaction transaction(db);
        for (int i = 0; i < count; ++i) {
            const QString reference = QStringLiteral("42000%1%2")
                                          .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                          .arg(i, 10, 10, QLatin1Char('0'));
            // Amounts repeat (a class pays the same fee), so many lines are told apart by reference or time alone.
            const qint64 yuan = 100 + (i % 40) * 25;
            const QTime time = QTime(7, 0).addSecs(i * 15);
            const bool refunded = i % 10 == 9;
            statement +=
                QStringLiteral("2024-05-20 %1,二维码收款,\"家长%2, 小%3班\",收款,收入,¥%4.00,/,%5,%6\t,/\t,/\n")
                    .arg(time.toString(QStringLiteral("HH:mm:ss")))
                    .arg(i)
                    .arg(i % 9)
                    .arg(yuan)
                    .arg(refunded ? QStringLiteral("已全额退款") : QStringLiteral("已收钱"))
                    .arg(reference)
                    .toUtf8();
            const QString typed = i % 3 == 0 ? reference : i % 3 == 1 ? reference.right(6) : QString();
            db.execute(
                QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jmje, jfsj, jffs, jfy, jfm, jsf, djlb, bz, "
                               "jydh) VALUES (?, ?, ?, ?, 0, ?, '微信', '2024', '5', '否', '1', '', ?)"),
                {QStringLiteral("2024%1").arg(i % 500, 4, 10, QLatin1Char('0')),
                 QStringLiteral("202405%1").arg(i + 1, 5, 10, QLatin1Char('0')), yuan * 10000, yuan * 10000,
                 day.toString(Qt::ISODate), typed});
        }
        transaction.commit();
    }
    const QString file = demo.home.file(QStringLiteral("statement.csv"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(statement) != statement.size())
            return 1;
    }

    ReconciliationStore store(db, clock);
    ReconciliationResult result;
    const double readMs = Bench::best(runs, [&] { StatementReader::readFile(file, day); });
    const double loadMs = Bench::best(runs, [&] { store.receipts(day, QStringLiteral("微信")); });
    const Statement read = StatementReader::readFile(file, day);
    const QList<ReceiptToMatch> receipts = store.receipts(day, QStringLiteral("微信"));
    const double matchMs = Bench::best(runs, [&] { result = reconcile(receipts, read.lines); });
    const double wholeMs = Bench::best(runs, [&] {
        result = reconcile(store.receipts(day, QStringLiteral("微信")), StatementReader::readFile(file, day).lines);
    });
    std::printf("%d statement lines (%d kept), %d receipts of the day (%s)\n", count, int(read.lines.size()),
                int(receipts.size()), db.isPostgresql() ? "PostgreSQL" : "SQLite");
    std::printf("read statement   %8.2f ms\n", readMs);
    std::printf("load receipts    %8.2f ms\n", loadMs);
    std::printf("match            %8.2f ms\n", matchMs);
    std::printf("whole            %8.2f ms   (goal < 200 ms)\n", wholeMs);
    std::printf("%s\n", qPrintable(result.summaryText()));
    return 0;
}
