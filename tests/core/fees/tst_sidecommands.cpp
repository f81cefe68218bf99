/*
 * Runs the admin command-line tool against a fresh TestHome for the temp-receipt, deposit, receipt
 * and deposit-receipt commands. Each command is checked through its JSON output, the rows it
 * leaves in the database and the text of the PDF it prints. Each test seeds its own rows with SQL
 * before calling admin. Later steps in a test rely on earlier ones in the same home; for example,
 * the receipt printed is the serial the first temp-receipt stored. The refusal cases share one
 * data table, and each checks that a refused command writes nothing.
 */
#include "core/database/Database.h"

#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Parses a command's --json output. Invalid or non-object JSON yields an empty object, so a later
// value() lookup fails the comparison instead of crashing.
QJsonObject json(const QByteArray &out)
{
    return QJsonDocument::fromJson(out).object();
}

// The table name is pasted straight into the SQL, so only literal table names from this file are
// passed.
int count(TestHome &home, const char *table)
{
    return home.db().scalar(u"SELECT COUNT(*) FROM " + QLatin1String(table)).toInt();
}

} // namespace

// temp-receipt, deposit and the receipts they print, through tevanu-admin as a script would run it.
class SideCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void temporaryReceiptStoredAndPrinted();
    void temporaryReceiptRefusals_data();
    void temporaryReceiptRefusals();
    void depositRegisteredRefundedOnceAndPrinted();
};

void SideCommandsTest::temporaryReceiptStoredAndPrinted()
{
    TestHome home;
    // temp-receipt --new needs the class in bj; its njmc is what the new child's nj is expected to
    // get, as checked below.
    home.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
    QByteArray out, err;
    // --today fixes the date, so the serials and the child number below are predictable.
    QCOMPARE(home.admin({"--today",    "2024-05-20", "temp-receipt", "--name", "李晓",       "--new",  "--class",
                         "小一班",     "--sex",      "女",           "--line", "报名费=200", "--line", "园服=80",
                         "--discount", "9.5",        "--card",       "--note", "秋季",       "--json"},
                        &out, &err),
             0);
    const QJsonObject stored = json(out);
    // The expected serial is the year and month of --today followed by a five-digit counter; the
    // third receipt below is 20240500003.
    QCOMPARE(stored.value(u"lsh").toString(), QStringLiteral("20240500001"));
    QCOMPARE(stored.value(u"due").toString(), QStringLiteral("280"));
    // Due is 200 + 80 = 280; discount 9.5 keeps 95 %, so 280 × 0.95 = 266 received.
    QCOMPARE(stored.value(u"received").toString(), QStringLiteral("266"));
    QCOMPARE(stored.value(u"xh").toString(), QStringLiteral("20240001"));
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT nj FROM yeda WHERE xh='20240001'")).toString(),
             QStringLiteral("小班"));
    // --card is expected to record the payment way as 刷卡.
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT jffs FROM jfjl")).toString(), QStringLiteral("刷卡"));

    // An existing child; then the receipt of kind "2" printed like the editor prints it.
    QCOMPARE(home.admin({"--today", "2024-05-21", "temp-receipt", "--name", "李晓", "--child", "20240001", "--line",
                         "被褥=120", "--json"},
                        &out, &err),
             0);
    // --child reuses the existing record, so yeda still holds only the one row made by --new
    // above.
    QCOMPARE(json(out).value(u"xh").toString(), QStringLiteral("20240001"));
    QCOMPARE(count(home, "yeda"), 1);
    // A discount gives whole fen: stored, reported and printed as 126.66.
    QCOMPARE(home.admin({"--today", "2024-05-21", "temp-receipt", "--name", "李晓", "--child", "20240001", "--line",
                         "书本=133.33", "--discount", "9.5", "--json"},
                        &out, &err),
             0);
    QCOMPARE(json(out).value(u"received").toString(), QStringLiteral("126.66"));
    // 133.33 × 0.95 = 126.6635, kept to whole fen as 126.66; ssje holds ten thousand units per
    // yuan, hence 1266600.
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT ssje FROM jfjl WHERE lsh='20240500003'")).toLongLong(), 1266600);
    const QString pdf = home.home().file(QStringLiteral("temporary.pdf"));
    // Prints the first receipt, not the latest: its lines, received amount and note must appear,
    // and 被褥 from the second receipt must not.
    QCOMPARE(home.admin({"receipt", "20240500001", "--pdf", pdf}, &out, &err), 0);
    const QString text = pdfText(pdf).simplified();
    for (const QString &want : {QStringLiteral("姓名:李晓"), QStringLiteral("报名费 200"), QStringLiteral("园服 80"),
                                QStringLiteral("实收： 266元"), QStringLiteral("备注:秋季")})
        QVERIFY2(text.contains(want), qPrintable(want + u'\n' + text));
    QVERIFY(!text.contains(QStringLiteral("被褥")));
}

void SideCommandsTest::temporaryReceiptRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Each row pairs arguments with a fragment the error output must contain; temp-receipt and
    // --json are added by the test method itself.
    QTest::newRow("neither child nor newcomer") << QStringList{"--name", "李晓", "--line", "A=1"} << "--child";
    QTest::newRow("both") << QStringList{"--name",  "李晓",     "--new",  "--class", "小一班",
                                         "--child", "20240007", "--line", "A=1"}
                          << "--child";
    QTest::newRow("blank name") << QStringList{"--name", " ", "--new", "--class", "小一班", "--line", "A=1"}
                                << "幼儿姓名不能为空";
    QTest::newRow("nothing to pay") << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--line", "A=0"}
                                    << "收费金额不能为0";
    QTest::newRow("unknown child") << QStringList{"--name", "李晓", "--child", "20249999", "--line", "A=1"}
                                   << "no current child";
    // 20240009 is seeded with isly 1, so a child who exists but has left is refused with the same
    // message as an unknown one.
    QTest::newRow("child who left") << QStringList{"--name", "张三", "--child", "20240009", "--line", "A=1"}
                                    << "no current child";
    QTest::newRow("bad line") << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--line", "A"} << "--line";
    QTest::newRow("negative line") << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--line", "A=-5"}
                                   << "--line";
    QTest::newRow("discount of two decimals")
        << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--line", "A=5", "--discount", "9.55"}
        << "--discount";
    QTest::newRow("discount nan") << QStringList{"--name", "李晓", "--new",      "--class", "小一班",
                                                 "--line", "A=5",  "--discount", "nan"}
                                  << "--discount";
    // 1e309 overflows a double to infinity; like nan it must be refused rather than reach the
    // amount arithmetic.
    QTest::newRow("discount 1e309") << QStringList{"--name", "李晓", "--new",      "--class", "小一班",
                                                   "--line", "A=5",  "--discount", "1e309"}
                                    << "--discount";
    QTest::newRow("discount 200") << QStringList{"--name", "李晓", "--new",      "--class", "小一班",
                                                 "--line", "A=5",  "--discount", "200"}
                                  << "--discount";
    // 1.005 has three decimals, finer than one fen, so the line is refused.
    QTest::newRow("a fraction of a fen") << QStringList{"--name", "李晓",   "--new",  "--class",
                                                        "小一班", "--line", "A=1.005"}
                                         << "--line";
    QTest::newRow("20-digit amount")
        << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--line", "A=12345678901234567890"} << "--line";
    QTest::newRow("class in no grade") << QStringList{"--name",     "李晓",   "--new", "--class",
                                                      "不存在的班", "--line", "A=5"}
                                       << "班级“不存在的班”不存在";
    // A class name of 100 000 characters must still produce the ordinary not-found message.
    QTest::newRow("class name of 100 000 characters")
        << QStringList{"--name", "李晓", "--new", "--class", QString(100000, u'x'), "--line", "A=5"} << "不存在";
    QTest::newRow("sex") << QStringList{"--name", "李晓", "--new", "--class", "小一班", "--sex", "x", "--line", "A=5"}
                         << "--sex";
}

void SideCommandsTest::temporaryReceiptRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestHome home;
    // Seeds one child who has left (isly 1) for the child-who-left row, and the class that the
    // --new rows name.
    home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, isly) VALUES ('20240009', '张三', 1)"));
    home.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
    QByteArray out, err;
    // Any nonzero exit code counts as a refusal; the message is looked for on stderr only.
    QVERIFY(home.admin(QStringList{"temp-receipt"} + args + QStringList{"--json"}, &out, &err) != 0);
    QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
    // A refusal must leave no partial write in any of the three fee tables, and must not have
    // added a child.
    QCOMPARE(count(home, "lssjb") + count(home, "jfjl") + count(home, "jflsb"), 0);
    QCOMPARE(count(home, "yeda"), 1);
}

void SideCommandsTest::depositRegisteredRefundedOnceAndPrinted()
{
    TestHome home;
    home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bj) VALUES ('20240001', '王小明', '小一班')"));
    QByteArray out, err;
    // A zero amount is refused before anything is stored, so the later registration is still the
    // first.
    QVERIFY(home.admin({"deposit", "register", "20240001", "0", "--json"}, &out, &err) != 0);
    QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("押金金额必须大于0")));
    QCOMPARE(home.admin({"--today", "2024-05-20", "deposit", "register", "20240001", "500", "--note", "现金", "--json"},
                        &out, &err),
             0);
    // The deposit's lsh comes back as the child's xh; registering again for the same child must
    // then fail.
    QCOMPARE(json(out).value(u"lsh").toString(), QStringLiteral("20240001"));
    QVERIFY(home.admin({"deposit", "register", "20240001", "500"}, &out, &err) != 0);

    const QString pdf = home.home().file(QStringLiteral("deposit.pdf"));
    // The first print is expected to be labelled 第 1 次打印, with 500 also written out as 伍佰元整.
    QCOMPARE(home.admin({"deposit-receipt", "20240001", "--pdf", pdf}, &out, &err), 0);
    const QString text = pdfText(pdf).simplified();
    for (const QString &want : {QStringLiteral("入园押金收据单"), QStringLiteral("金额：500"),
                                QStringLiteral("大写：伍佰元整"), QStringLiteral("第 1 次打印")})
        QVERIFY2(text.contains(want), qPrintable(want + u'\n' + text));

    // The first refund, without --leave, is refused; the second, with --leave, succeeds and marks
    // the child as left (isly 1).
    QVERIFY(home.admin({"deposit", "refund", "20240001", "--reason", "转学"}, &out, &err) != 0);
    QCOMPARE(home.admin({"deposit", "refund", "20240001", "--reason", "中途离园", "--leave", "--json"}, &out, &err), 0);
    QCOMPARE(json(out).value(u"refunded").toString(), QStringLiteral("500"));
    // A further refund fails, so the deposit can be refunded only once.
    QVERIFY(home.admin({"deposit", "refund", "20240001"}, &out, &err) != 0);
    // ytje holds 500 yuan at ten thousand units per yuan.
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT ytje FROM yjgl")).toLongLong(), 5000000);
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT isly FROM yeda")).toInt(), 1);
    // bz keeps the --note and then one entry for the registration and one for the refund, each
    // joined by \n\r.
    QCOMPARE(home.db().scalar(QStringLiteral("SELECT bz FROM yjgl")).toString(),
             QStringLiteral("现金\n\r2024-05-20入园押金:500元\n\r2024-05-20退押金:500元"));
}

QTEST_MAIN(SideCommandsTest)
#include "tst_sidecommands.moc"
