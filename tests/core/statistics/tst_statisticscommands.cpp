#include "StatisticsFixture.h"

#include "core/shell/IniFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

struct Run
{
    int status = 0;
    QJsonDocument json;
    QString err;
};

Run admin(Kindergarten &k, const QStringList &args)
{
    QByteArray out, err;
    Run run;
    run.status = k.home.admin(QStringList{QStringLiteral("--today"), QStringLiteral("2024-05-20")} + args, &out, &err);
    run.json = QJsonDocument::fromJson(out);
    run.err = QString::fromUtf8(err);
    return run;
}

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
};

void StatisticsCommandsTest::takingsAreSettledOnceAndListed()
{
    Office k;
    Run run = admin(k, {QStringLiteral("takings"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.json.array().size(), 3);
    QCOMPARE(
        run.json.array().at(0).toObject(),
        QJsonObject({{"date", "2024-05-20"}, {"amount", "554.5"}, {"count", 2}, {"settled", "否"}, {"settledAt", ""}}));

    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-5-20"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    const QString settledAt = run.json.object().value(QStringLiteral("settledAt")).toString();
    QVERIFY(settledAt.startsWith(QStringLiteral("2024-05-20 ")));
    QCOMPARE(run.json.object().value(QStringLiteral("receipts")).toInt(), 2);

    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-05-20")});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(QStringLiteral("该笔费用已结算过了。")));
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(DISTINCT jssj) FROM jfjl WHERE jssj IS NOT NULL")).toInt(), 1);

    run = admin(k, {QStringLiteral("settle"), QStringLiteral("2024-05-21")});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains(QStringLiteral("结算失败！。")));

    run = admin(k, {QStringLiteral("takings"), QStringLiteral("--json")});
    QCOMPARE(run.json.array().at(0).toObject().value(QStringLiteral("settled")).toString(), QStringLiteral("是"));
    QCOMPARE(run.json.array().at(0).toObject().value(QStringLiteral("settledAt")).toString(), settledAt);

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

    run = admin(k, {QStringLiteral("stats"), QStringLiteral("fees"), QStringLiteral("2024"), QStringLiteral("1"),
                    QStringLiteral("--json")});
    rows = run.json.object().value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.at(3).toObject().value(QStringLiteral("total")).toString(), QStringLiteral("700"));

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
    QTest::addColumn<QStringList>("args");
    QTest::newRow("settle without a date") << QStringList{"settle"};
    QTest::newRow("settle a month") << QStringList{"settle", "2024-05"};
    QTest::newRow("settle an impossible day") << QStringList{"settle", "2024-02-30"};
    QTest::newRow("stats of nothing") << QStringList{"stats"};
    QTest::newRow("fees of month 13") << QStringList{"stats", "fees", "2024", "13"};
    QTest::newRow("attendance of month 0") << QStringList{"stats", "attendance", "0"};
}

void StatisticsCommandsTest::badArgumentsChangeNothing()
{
    QFETCH(QStringList, args);
    Office k;
    const Run run = admin(k, args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.isEmpty());
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 0);
}

QTEST_GUILESS_MAIN(StatisticsCommandsTest)
#include "tst_statisticscommands.moc"
