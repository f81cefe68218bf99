/*
 * Runs the statistics commands of the admin tool end to end against a filled office fixture. Each
 * run's exit status, its JSON on standard output, its message on standard error and the database
 * rows it leaves are checked. Every test builds a fresh Office, so within one test later commands
 * see what earlier ones stored. The admin helper pins the day to 2024-05-20, which makes
 * settlement stamps and attendance months predictable. Status 0 means done, 1 a refusal over the
 * data and 2 bad arguments.
 */
#include "StatisticsFixture.h"

#include "core/shell/IniFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Result of one admin run: exit status, standard output parsed as JSON, and standard error decoded
// as UTF-8.
struct Run
{
    int status = 0;
    QJsonDocument json;
    QString err;
};

// Puts --today 2024-05-20 before the caller's arguments, so every command sees the same day
// whatever the machine clock says. Output that is not JSON leaves json null, so plain-text runs
// are judged only by status and err.
Run admin(Kindergarten &k, const QStringList &args)
{
    QByteArray out, err;
    Run run;
    run.status = k.home.admin(QStringList{QStringLiteral("--today"), QStringLiteral("2024-05-20")} + args, &out, &err);
    run.json = QJsonDocument::fromJson(out);
    run.err = QString::fromUtf8(err);
    return run;
}

// A Kindergarten filled by fillOffice() on construction. The May 20 figures checked below, two
// receipts of 120 cash and 434.5 card, come from that fill.
struct Office : Kindergarten
{
    Office() { fillOffice(); }
};

} // namespace

// takings, settle, settlement and stats of tevanu-admin, as a clerk's script would run them.
class StatisticsCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void takingsAreSettledOnceAndListed();
    void feeTableAndAttendance();
    void badArgumentsChangeNothing_data();
    void badArgumentsChangeNothing();
    void reconcileMatchesTheStatementAndStoresOnlyWhenAsked();
};

void StatisticsCommandsTest::takingsAreSettledOnceAndListed()
{
    Office k;
    // Three dates with takings, newest first, so row 0 is May 20: 554.5 = 120 cash + 434.5 card
    // over two receipts, not yet settled. byMethod lists every method, zero or not.
    Run run = admin(k, {QStringLiteral("takings"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.json.array().size(), 3);
    QCOMPARE(
        run.json.array().at(0).toObject(),
        QJsonObject({{"date", "2024-05-20"},
                     {"amount", "554.5"},
                     {"count", 2},
                     {"settled", "否"},
                     {"settledAt", ""},
                     {"byMethod",
                      QJsonObject({{"现金", "120"}, {"刷卡", "434.5"}, {"微信", "0"}, {"支付宝", "0"}, {"银行转账", "0"}})}}));

    // The unpadded date 2024-5-20 is accepted, and the returned stamp starts with the padded form,
    // so the date is normalised before use.
    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-5-20"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QString settledAt = run.json.object().value(QStringLiteral("settledAt")).toString();
    QVERIFY(settledAt.startsWith(QStringLiteral("2024-05-20 ")));
    QCOMPARE(run.json.object().value(QStringLiteral("receipts")).toInt(), 2);

    // A second settle of the same date is refused with status 1. The query below shows no new
    // stamp was written, since all stamped receipts still share one jssj.
    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-05-20")});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(QStringLiteral("该笔费用已结算过了。")));
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(DISTINCT jssj) FROM jfjl WHERE jssj IS NOT NULL")).toInt(), 1);

    // May 21 has no receipts, so settling it is a status-1 refusal over the data, not an argument
    // error.
    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-05-21")});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(QStringLiteral("结算失败！。")));

    // The listing now reports the date as settled, with the exact stamp returned above; the
    // settlement command takes that stamp as its key.
    run = admin(k, {QStringLiteral("takings"), QStringLiteral("--json")});
    QCOMPARE(run.json.array().at(0).toObject().value(QStringLiteral("settled")).toString(), QStringLiteral("是"));
    QCOMPARE(run.json.array().at(0).toObject().value(QStringLiteral("settledAt")).toString(), settledAt);

    // Detail for that stamp has one row per receipt, items joined as name:amount with received
    // equal to due (400 + 34.5 = 434.5 here). The summary counts people and sums per method in a
    // fixed method order, then totals due and received.
    run = admin(k, {QStringLiteral("settlement"), settledAt, QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QJsonArray rows = run.json.object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toObject(), QJsonObject({{"xm", "王小明"},
                                                 {"bj", "小一班"},
                                                 {"received", "434.5"},
                                                 {"due", "434.5"},
                                                 {"method", "刷卡"},
                                                 {"items", "保育费:400元;伙食费:34.5元(2024年5月)"}}));
    QCOMPARE(run.json.object().value(QStringLiteral("summary")).toString(),
             QStringLiteral("现金1人,合计:120元;刷卡1人,合计:434.5元;微信0人,合计:0元;支付宝0人,合计:0元;银行转账0人,"
                            "合计:0元。共计:2人,554.5元;应收金额:554.5元,实收金额:554.5元。"));
}

void StatisticsCommandsTest::feeTableAndAttendance()
{
    Office k;
    // The year table for 2024 has one column per grade, one row per fee item and a total row as
    // the last of the four JSON rows. Its total is 2054.5 = 1234.5 + 820 across grades, and cash
    // 1620 plus card 434.5 by method gives the same sum.
    Run run =
        admin(k, {QStringLiteral("stats"), QStringLiteral("fees"), QStringLiteral("2024"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QJsonObject table = run.json.object();
    QCOMPARE(table.value(QStringLiteral("grades")).toArray(), QJsonArray({"新生年级", "小班", "中班"}));
    QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(2).toObject(),
             QJsonObject({{"name", "临时收费"}, {"cells", QJsonArray({"0", "0", "120"})}, {"total", "120"}}));
    QCOMPARE(rows.at(3).toObject(),
             QJsonObject({{"name", "合计"}, {"cells", QJsonArray({"0", "1234.5", "820"})}, {"total", "2054.5"}}));
    QCOMPARE(table.value(QStringLiteral("due")).toString(), QStringLiteral("2054.5"));
    QCOMPARE(table.value(QStringLiteral("received")).toString(), QStringLiteral("2054.5"));
    QCOMPARE(table.value(QStringLiteral("byMethod")).toObject(),
             (QJsonObject{{QStringLiteral("现金"), QStringLiteral("1620")},
                          {QStringLiteral("刷卡"), QStringLiteral("434.5")},
                          {QStringLiteral("微信"), QStringLiteral("0")},
                          {QStringLiteral("支付宝"), QStringLiteral("0")},
                          {QStringLiteral("银行转账"), QStringLiteral("0")}}));

    // The optional month argument limits the table to January, whose total row comes to 700.
    run = admin(k, {QStringLiteral("stats"), QStringLiteral("fees"), QStringLiteral("2024"), QStringLiteral("1"),
                    QStringLiteral("--json")});
    rows = run.json.object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.at(3).toObject().value(QStringLiteral("total")).toString(), QStringLiteral("700"));

    // Attendance takes its expected days from the home's configuration: key 3 of qqts becomes 20,
    // and every yeda row gets a3 = 19. Each class then reports 19 of 20, 19 / 20 = 95%.
    IniFile ini(k.home.home().configFile());
    QVERIFY(ini.load()); // keeps the home's other settings, the database among them
    ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 20);
    QVERIFY(ini.save());
    k.db().execute(QStringLiteral("UPDATE yeda SET a3=19"));
    run = admin(k,
                {QStringLiteral("stats"), QStringLiteral("attendance"), QStringLiteral("3"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QCOMPARE(
        run.json.array(),
        QJsonArray(
            {QJsonObject({{"grade", "小班"}, {"class", "小一班"}, {"expected", 20}, {"actual", 19}, {"rate", "95"}}),
             QJsonObject({{"grade", "中班"}, {"class", "中一班"}, {"expected", 20}, {"actual", 19}, {"rate", "95"}})}));
}

void StatisticsCommandsTest::badArgumentsChangeNothing_data()
{
    // Each row is a malformed command line, and the test expects status 2 for all of them.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("settle without a date") << QStringList{"settle"};
    // A month alone, and a day that no calendar has, are rejected as arguments rather than treated
    // as dates without receipts.
    QTest::newRow("settle a month") << QStringList{"settle", "2024-05"};
    QTest::newRow("settle an impossible day") << QStringList{"settle", "2024-02-30"};
    QTest::newRow("stats of nothing") << QStringList{"stats"};
    // Months outside 1 to 12 are rejected both for the fee table and for attendance.
    QTest::newRow("fees of month 13") << QStringList{"stats", "fees", "2024", "13"};
    QTest::newRow("attendance of month 0") << QStringList{"stats", "attendance", "0"};
}

void StatisticsCommandsTest::badArgumentsChangeNothing()
{
    QFETCH(QStringList, args);
    Office k;
    // A command rejected for its arguments must leave every receipt unsettled, which the count of
    // jsf='是' rows checks.
    const Run run = admin(k, args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 0);
}

void StatisticsCommandsTest::reconcileMatchesTheStatementAndStoresOnlyWhenAsked()
{
    Office k;
    // Two 微信 receipts on May 20, of 800 and 300. Only the first is passed 200004 as its last
    // argument, and that text ends the reference of the bill's 800 payment.
    k.receipt(QStringLiteral("20240500010"), QStringLiteral("20240001"), QDate(2024, 5, 20), {Kindergarten::care(800)},
              QStringLiteral("微信"), QStringLiteral("1"), std::nullopt, QStringLiteral("200004"));
    k.receipt(QStringLiteral("20240500011"), QStringLiteral("20240002"), QDate(2024, 5, 20), {Kindergarten::care(300)},
              QStringLiteral("微信"));
    // The statement has a title line before the header, amounts with ¥, one amount quoted because
    // of its thousands separator, and references followed by a tab.
    const QString bill = k.home.home().file(QStringLiteral("bill.csv"));
    {
        QFile file(bill);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("微信支付账单明细\n"
                                  "交易时间,交易对方,收/支,金额(元),当前状态,交易单号\n"
                                  "2024-05-20 08:05:11,张妈妈,收入,¥800.00,已收钱,4200004444202405200004\t\n"
                                  "2024-05-20 09:00:00,李爸爸,收入,¥300.00,已全额退款,4200002222202405200002\t\n"
                                  "2024-05-20 11:00:00,王奶奶,收入,\"¥1,000.00\",已收钱,4200009999202405200009\t\n")
                       .toUtf8());
    }
    // The 800 payment matches receipt 10. The 300 line is in a refunded state and counts neither
    // way, so receipt 11 stays without payment. The quoted ¥1,000.00 is read as 1000 and, having
    // no receipt, is listed with its time.
    Run run = admin(k, {QStringLiteral("reconcile"), bill, QStringLiteral("--date"), QStringLiteral("2024-05-20"),
                        QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.json.object(),
             QJsonObject({{"matched", QJsonArray({QJsonObject({{"lsh", "20240500010"},
                                                                {"ref", "4200004444202405200004"},
                                                                {"amount", "800"}})})},
                          {"receiptsWithoutPayment", QJsonArray({QJsonObject({{"lsh", "20240500011"}, {"amount", "300"}})})},
                          {"paymentsWithoutReceipt", QJsonArray({QJsonObject({{"ref", "4200009999202405200009"},
                                                                              {"amount", "1000"},
                                                                              {"time", "2024-05-20 11:00:00"}})})}}));
    // Without --save, reconciling stores nothing in dzjl.
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(*) FROM dzjl")).toInt(), 0);

    // The clerk's columns, counted from 1, for a list without a header; --save keeps the counts.
    QFile headless(k.home.home().file(QStringLiteral("bank.csv")));
    // One line with no header: the time sits in column 2 in another date layout, the amount has no
    // ¥, and the reference is in column 4.
    QVERIFY(headless.open(QIODevice::WriteOnly));
    headless.write("X,2024/5/20 8:30,800.00,BANK200004\n");
    headless.close();
    // With the columns given counting from 1, plus --save, the line matches one receipt and a
    // single dzjl row is stored with ppbs = 1.
    run = admin(k, {QStringLiteral("reconcile"), headless.fileName(), QStringLiteral("--date"),
                    QStringLiteral("2024-05-20"), QStringLiteral("--time-col"), QStringLiteral("2"),
                    QStringLiteral("--amount-col"), QStringLiteral("3"), QStringLiteral("--ref-col"),
                    QStringLiteral("4"), QStringLiteral("--save"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.json.object().value(QStringLiteral("matched")).toArray().size(), 1);
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT ppbs FROM dzjl")).toInt(), 1);

    // Damaged or refused: a message, status not 0, nothing stored.
    QFile damaged(k.home.home().file(QStringLiteral("damaged.csv")));
    // These bytes are not valid UTF-8, so the file cannot be read as text.
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("\xff\xfe\xff\x80\n");
    damaged.close();
    // The refused runs are: the damaged file, the headless file without column options, --method
    // 现金 against a 微信 bill, the date 20.5.2024, a column counted from 0, and a directory in place
    // of a file. The first two carry --save.
    const QList<QStringList> refused{
        {QStringLiteral("reconcile"), damaged.fileName(), QStringLiteral("--date"), QStringLiteral("2024-05-20"),
         QStringLiteral("--save")},
        {QStringLiteral("reconcile"), headless.fileName(), QStringLiteral("--date"), QStringLiteral("2024-05-20"),
         QStringLiteral("--save")},
        {QStringLiteral("reconcile"), bill, QStringLiteral("--date"), QStringLiteral("2024-05-20"),
         QStringLiteral("--method"), QStringLiteral("现金")},
        {QStringLiteral("reconcile"), bill, QStringLiteral("--date"), QStringLiteral("20.5.2024")},
        {QStringLiteral("reconcile"), bill, QStringLiteral("--date"), QStringLiteral("2024-05-20"),
         QStringLiteral("--time-col"), QStringLiteral("0"), QStringLiteral("--amount-col"), QStringLiteral("3")},
        {QStringLiteral("reconcile"), k.home.home().path(), QStringLiteral("--date"), QStringLiteral("2024-05-20")}};
    for (const QStringList &args : refused) {
        run = admin(k, args);
        // QVERIFY2 prints the joined arguments, so a failure names the case that was accepted.
        QVERIFY2(run.status != 0, qPrintable(args.join(u' ')));
        QVERIFY(!run.err.isEmpty());
    }
    // This is still only the row saved by the headless run, so none of the refused --save runs
    // stored anything.
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(*) FROM dzjl")).toInt(), 1);
}

QTEST_GUILESS_MAIN(StatisticsCommandsTest)
#include "tst_statisticscommands.moc"
