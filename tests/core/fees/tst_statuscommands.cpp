// status, overview and arrears-list of tevanu-admin: the JSON the windows' figures come out as.
#include "TestHome.h"

#include "core/base/Money.h"
#include "core/database/Database.h"
#include "core/shell/IniFile.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestStatusCommands : public QObject
{
    Q_OBJECT

    // 小班/小一班: 甲 paid June, 乙 owes 伙食费 and 保育费 (days present, 10 days in May).
    void fill(Database &db)
    {
        // Emptied first so the grades and the class are only those inserted here, apart from what
        // a run of the admin tool adds back.
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班'), ('大班')"));
        db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
        // Amounts go in as Money units, never as yuan text: 12 from fromYuan, 800.5 from parse.
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, "
                                  "a9, a10, a11, a12) VALUES "
                                  "(?, '伙食费', ?, '月', '全部年级', '是', '是', '是', '是', '是', '是', '是', "
                                  "'是', '是', '是', '是', '是'), "
                                  "(?, '保育费', ?, '月', '全部年级', '是', '是', '是', '是', '是', '是', '是', "
                                  "'是', '是', '是', '是', '是')"),
                   {u"01"_qs, Money::fromYuan(12).units(), u"02"_qs, Money::parse(u"800.5").value().units()});
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a5, email, isly) VALUES "
                                  "('20240001', '甲', '小班', '小一班', '01,02', 10, '', 0), "
                                  "('20240002', '乙', '小班', '小一班', '01,02', 10, ' yi@example.cn ', 0)"));
        // One jfjl payment for June 2024 whose 920.5 is the sum of the two jflsb lines sharing its
        // lsh: 120 + 800.5.
        db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, jfy, jfm, djlb) VALUES ('20240001', "
                                  "'202406000001', ?, '2024', '6', '1')"),
                   {Money::parse(u"920.5").value().units()});
        db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES "
                                  "('202406000001', '伙食费', ?, '01', '20240001', '2024', '6'), "
                                  "('202406000001', '保育费', ?, '02', '20240001', '2024', '6')"),
                   {Money::fromYuan(120).units(), Money::parse(u"800.5").value().units()});
    }

    // Runs the admin tool with a fixed --today ahead of the arguments, so which months count as
    // past or current does not follow the real clock. It parses whatever the tool wrote to stdout
    // as JSON, and prints stderr only when the exit status is not the one expected.
    static QJsonDocument run(const TestHome &home, const QStringList &args, int expectedStatus = 0,
                             const QString &today = u"2024-06-20"_qs)
    {
        QByteArray out;
        QByteArray err;
        const int status = home.admin(QStringList{u"--today"_qs, today} + args, &out, &err);
        if (status != expectedStatus)
            qWarning("%s", err.constData());
        // QCOMPARE returns from the function it sits in when it fails, which only compiles in a
        // function returning void. Inside this lambda a failure is recorded and run still returns
        // the parsed output.
        [&] {
            QCOMPARE(status, expectedStatus);
        }();
        return QJsonDocument::fromJson(out);
    }

private slots:
    void status()
    {
        TestHome home;
        fill(home.db());
        // The class is named without its grade, which works here because only one grade has a
        // class of that name.
        const QJsonObject result = run(home, {u"status"_qs, u"小一班"_qs, u"2024-06"_qs, u"--json"_qs}).object();
        const QJsonArray rows = result.value(u"rows"_qs).toArray();
        QCOMPARE(rows.size(), 2);
        // 甲's total is the 920.5 of the fill, as text with no trailing zero, and paid is true
        // because the jfjl row is for June.
        QCOMPARE(rows.at(0).toObject(), (QJsonObject{{u"xm"_qs, u"甲"_qs},
                                                     {u"days"_qs, u"10"_qs},
                                                     {u"total"_qs, u"920.5"_qs},
                                                     {u"detail"_qs, u"伙食费:120元;保育费:800.5元"_qs},
                                                     {u"paid"_qs, true}}));
        // 120 + 800.5 rounded halves to even.
        QCOMPARE(rows.at(1).toObject().value(u"total"_qs).toString(), QStringLiteral("920"));
        QCOMPARE(rows.at(1).toObject().value(u"paid"_qs).toBool(), false);
        // The summary counts paid and unpaid children separately and adds their totals apart:
        // 920.5 paid, 920 unpaid.
        QCOMPARE(result.value(u"summary"_qs).toString(),
                 QStringLiteral("小一班共计2人，已缴费1人,缴费合计:920.5元;未缴费：1人,未缴费合计:920元。"));
        // Exit status 2 for month 13, for a class that does not exist, and for a grade that has no
        // such class; these runs are only checked for their status.
        run(home, {u"status"_qs, u"小一班"_qs, u"2024-13"_qs}, 2);
        run(home, {u"status"_qs, u"没有的班"_qs, u"2024-06"_qs}, 2);
        run(home, {u"status"_qs, u"小班/小二班"_qs, u"2024-06"_qs}, 2);
        // Naming the grade as well gives the same JSON as the bare name when the name is unique.
        QCOMPARE(run(home, {u"status"_qs, u"小班/小一班"_qs, u"2024-06"_qs, u"--json"_qs}).object(), result);
    }

    // Two grades with a class of the same name (two enrolment sheets): a bare name is refused naming the grades,
    // "年级/班级" picks one, and neither class's children are counted with the other's.
    void classesOfTheSameNameInTwoGrades()
    {
        TestHome home;
        fill(home.db());
        // A second 小一班 under 大班, with one child 丙 who owes only the 伙食费 (sfgl '01').
        home.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '大班')"));
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a5, email, isly) VALUES "
                                         "('20240003', '丙', '大班', '小一班', '01', 10, '', 0)"));
        QByteArray out;
        QByteArray err;
        // A bare name shared by two grades fails with status 2, names both grades on stderr and
        // writes nothing to stdout.
        QCOMPARE(home.admin({u"--today"_qs, u"2024-06-20"_qs, u"status"_qs, u"小一班"_qs, u"2024-06"_qs}, &out, &err),
                 2);
        QVERIFY2(QString::fromUtf8(err).contains(u"（年级：小班、大班）"_qs), err.constData());
        QVERIFY(out.isEmpty());

        const QJsonObject small = run(home, {u"status"_qs, u"小班/小一班"_qs, u"2024-06"_qs, u"--json"_qs}).object();
        QCOMPARE(small.value(u"rows"_qs).toArray().size(), 2);
        const QJsonObject big = run(home, {u"status"_qs, u"大班/小一班"_qs, u"2024-06"_qs, u"--json"_qs}).object();
        QCOMPARE(big.value(u"rows"_qs).toArray().size(), 1);
        // The summary counts only the 大班 class's one child, not the two of the 小班 class.
        QVERIFY(big.value(u"summary"_qs).toString().startsWith(u"小一班共计1人，"_qs));

        // arrears-list refuses the ambiguous bare name the same way.
        run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}, 2);
        const QJsonArray owing =
            run(home, {u"arrears-list"_qs, u"--class"_qs, u"大班/小一班"_qs, u"--json"_qs}).array();
        QCOMPARE(owing.size(), 1);
        QCOMPARE(owing.at(0).toObject().value(u"xm"_qs).toString(), QStringLiteral("丙"));
        // Only 乙 owes in 小班/小一班, since 甲 paid June.
        QCOMPARE(run(home, {u"arrears-list"_qs, u"--class"_qs, u"小班/小一班"_qs, u"--json"_qs}).array().size(), 1);

        // A newcomer on a temporary receipt joins the class of the grade named.
        QCOMPARE(home.admin({u"--today"_qs, u"2024-06-20"_qs, u"temp-receipt"_qs, u"--name"_qs, u"丁"_qs, u"--new"_qs,
                             u"--class"_qs, u"大班/小一班"_qs, u"--line"_qs, u"报名费=200"_qs, u"--json"_qs},
                            &out, &err),
                 0);
        // The new child's number comes back as xh in the JSON. The register row shows it went
        // under 大班, not the 小班 class of the same name.
        const QString newcomer = QJsonDocument::fromJson(out).object().value(u"xh"_qs).toString();
        QCOMPARE(home.db().scalar(u"SELECT nj || '/' || bj FROM yeda WHERE xh=?"_qs, {newcomer}).toString(),
                 QStringLiteral("大班/小一班"));
    }

    void overview()
    {
        TestHome home;
        fill(home.db());
        const QJsonObject result = run(home, {u"overview"_qs, u"2024-06"_qs, u"--json"_qs}).object();
        QCOMPARE(result.value(u"children"_qs).toInt(), 2);
        // due counts what every child is charged for the month, paid or not: 920.5 for 甲 plus
        // 920.5 for 乙 gives 1841.0. A grade with no children shows a plain 0.
        QCOMPARE(result.value(u"due"_qs).toString(), QStringLiteral("1841.0"));
        const QJsonArray grades = result.value(u"grades"_qs).toArray();
        QCOMPARE(grades.size(), 3); // and the grade of new pupils, which every start adds back
        QCOMPARE(grades.at(0).toObject(),
                 (QJsonObject{{u"name"_qs, u"小班"_qs}, {u"children"_qs, 2}, {u"due"_qs, u"1841.0"_qs}}));
        QCOMPARE(grades.at(1).toObject(),
                 (QJsonObject{{u"name"_qs, u"大班"_qs}, {u"children"_qs, 0}, {u"due"_qs, u"0"_qs}}));
        // Running the overview leaves sftemp empty.
        QCOMPARE(home.db().scalar(u"SELECT count(*) FROM sftemp"_qs).toInt(), 0);
    }

    void arrearsList()
    {
        TestHome home;
        fill(home.db());
        // Only 乙 is listed, as 甲 has a June payment. The total carries 元 and is rounded, 920.5 to
        // 920. The detail starts with a space and separates items with spaces. The email comes
        // back without the spaces it was stored with.
        const QJsonArray rows = run(home, {u"arrears-list"_qs, u"--grade"_qs, u"小班"_qs, u"--json"_qs}).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toObject(), (QJsonObject{{u"xm"_qs, u"乙"_qs},
                                                     {u"days"_qs, u"10"_qs},
                                                     {u"total"_qs, u"920元"_qs},
                                                     {u"detail"_qs, u" 伙食费:120元 保育费:800.5元"_qs},
                                                     {u"email"_qs, u"yi@example.cn"_qs}}));
        // Filtering by the class gives the same list as by its grade, since the grade has just
        // this class.
        QCOMPARE(run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}).array(), rows);
        // Without --grade or --class the command fails with status 2.
        run(home, {u"arrears-list"_qs, u"--json"_qs}, 2);
    }

    // An office that went live in June: 丙, enrolled years ago, owes nothing before June in any command, and
    // June itself once it is past.
    void goLiveMonthAgreesAcrossCommands()
    {
        TestHome home;
        fill(home.db());
        // 丙 enrolled in 2019 with both fees and 10 days in each of a4, a5 and a6, but no payment.
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, rysj, a4, a5, a6, isly) VALUES "
                                         "('20190001', '丙', '小班', '小一班', '01,02', '2019-09-01', 10, 10, 10, 0)"));
        const QString child = u"20190001"_qs;
        // Without the setting every month of the year is owed, as before.
        QCOMPARE(run(home, {u"arrears"_qs, child, u"--json"_qs}).object().value(u"months").toArray(),
                 (QJsonArray{1, 2, 3, 4, 5}));

        // The runs after this see the setting, since each one starts the admin tool anew.
        IniFile ini(home.home().configFile());
        QVERIFY(ini.load());
        ini.writeString(u"golive"_qs, u"month"_qs, u"2024-06"_qs);
        QVERIFY(ini.save());
        // Today is 2024-06-20. June is not yet past and every earlier month is before go-live, so
        // nothing is owed.
        QCOMPARE(run(home, {u"arrears"_qs, child, u"--json"_qs}).object().value(u"months").toArray(), QJsonArray());
        // On 2024-08-02 June and July are past and on or after go-live, so both are owed; earlier
        // months still are not.
        QCOMPARE(
            run(home, {u"arrears"_qs, child, u"--json"_qs}, 0, u"2024-08-02"_qs).object().value(u"months").toArray(),
            (QJsonArray{6, 7}));
        // owed for a month before go-live is 0. For June it is 120 + 800.5 = 920.5, shown as 920.
        QCOMPARE(run(home, {u"owed"_qs, child, u"2024-05"_qs, u"--json"_qs}).object().value(u"total").toString(),
                 QStringLiteral("0"));
        QCOMPARE(run(home, {u"owed"_qs, child, u"2024-06"_qs, u"--json"_qs}).object().value(u"total").toString(),
                 QStringLiteral("920"));
        // The overview of May counts nobody's fees; June's counts 丙's as well.
        QCOMPARE(run(home, {u"overview"_qs, u"2024-05"_qs, u"--json"_qs}).object().value(u"due").toString(),
                 QStringLiteral("0.0"));
        // June's due adds 丙's 920.5 to the 1841.0 of the other two, giving 2761.5.
        QCOMPARE(run(home, {u"overview"_qs, u"2024-06"_qs, u"--json"_qs}).object().value(u"due").toString(),
                 QStringLiteral("2761.5"));
        // Even the summary of a month with nothing owed ends with the go-live note.
        const QJsonObject may = run(home, {u"status"_qs, u"小一班"_qs, u"2024-05"_qs, u"--json"_qs}).object();
        QVERIFY(may.value(u"summary")
                    .toString()
                    .endsWith(QStringLiteral("未缴费合计:0元。2024年6月启用，此前月份不计欠费。")));
        // This month's arrears list has 乙 and 丙; in May (the office set June ahead) nobody.
        QCOMPARE(run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}).array().size(), 2);
        // On 2024-05-20 the current month is before go-live, so the list is empty.
        QCOMPARE(
            run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}, 0, u"2024-05-20"_qs).array(),
            QJsonArray());
    }

    void broughtForwardFromTheCommandLine()
    {
        TestHome home;
        fill(home.db());
        // Adding an opening balance echoes the child, the amount as text and the note.
        QCOMPARE(run(home, {u"opening-balance"_qs, u"add"_qs, u"20240002"_qs, u"300.5"_qs, u"--note"_qs, u"旧账"_qs,
                            u"--json"_qs})
                     .object(),
                 (QJsonObject{{u"xh"_qs, u"20240002"_qs}, {u"amount"_qs, u"300.5"_qs}, {u"note"_qs, u"旧账"_qs}}));
        // A second balance for the same child fails with status 1. An amount that is no number,
        // and a remove with no child, fail with status 2.
        run(home, {u"opening-balance"_qs, u"add"_qs, u"20240002"_qs, u"1"_qs}, 1);
        run(home, {u"opening-balance"_qs, u"add"_qs, u"20240001"_qs, u"abc"_qs}, 2);
        run(home, {u"opening-balance"_qs, u"remove"_qs}, 2);
        // arrears reports the balance as broughtForward.
        QCOMPARE(run(home, {u"arrears"_qs, u"20240002"_qs, u"--json"_qs}).object().value(u"broughtForward").toString(),
                 QStringLiteral("300.5"));
        const QJsonArray rows = run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}).array();
        QCOMPARE(rows.size(), 1);
        // 920.5 + 300.5 = 1221.
        QCOMPARE(rows.at(0).toObject().value(u"total").toString(), QStringLiteral("1221元"));
        // The balance shows as a 期初欠费 item after the fee items.
        QCOMPARE(rows.at(0).toObject().value(u"detail").toString(),
                 QStringLiteral(" 伙食费:120元 保育费:800.5元 期初欠费:300.5元"));

        // A sheet with one bad row stores nothing; the good sheet stores its row.
        const QList<XlsColumn> columns{{u"学号"_qs}, {u"姓名"_qs}, {u"班级"_qs}, {u"金额"_qs}, {u"说明"_qs}};
        // A header row plus two data rows: 甲 by number, then a number no child has, which the
        // message places on row 3.
        const QString bad = home.folder() + QStringLiteral("/bad.xls");
        QVERIFY(XlsWriter::exportGrid(bad, columns,
                                      {{u"20240001"_qs, {}, {}, u"80"_qs}, {u"20249999"_qs, {}, {}, u"5"_qs}}));
        QByteArray out, err;
        // The import with one bad row is refused with status 1.
        QCOMPARE(home.admin({u"opening-balance"_qs, u"import"_qs, bad, u"--json"_qs}, &out, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("第3行：没有学号为20249999的在园幼儿。")),
                 err.constData());
        // Only the balance added above is in qcqf; the valid 甲 row of the refused sheet was not
        // stored.
        QCOMPARE(home.db().scalar(u"SELECT count(*) FROM qcqf"_qs).toInt(), 1);
        const QString good = home.folder() + QStringLiteral("/good.xls");
        // This row has no number, so the child is found by name and class.
        QVERIFY(XlsWriter::exportGrid(good, columns, {{{}, u"甲"_qs, u"小一班"_qs, u"80"_qs, u"书本费"_qs}}));
        QCOMPARE(run(home, {u"opening-balance"_qs, u"import"_qs, good, u"--json"_qs}).object(),
                 (QJsonObject{{u"imported"_qs, 1}}));
        // 甲 paid June, so the 80 is all 甲 owes.
        QCOMPARE(run(home, {u"arrears-list"_qs, u"--class"_qs, u"小一班"_qs, u"--json"_qs}).array().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStatusCommands)
#include "tst_statuscommands.moc"
