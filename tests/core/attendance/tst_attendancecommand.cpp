/*
 * Drives the attendance-import command of the admin tool through TestHome, then reads the yeda
 * table and the JSON or text output. punchFile writes the same four punches every time.
 * countsAndCarries follows a preview, an apply and an apply with --absent-without-punch. The other
 * two tests check that a wrong month, bad arguments and unusable inputs end with a non-zero status
 * and leave the checked values as they were. The tempkqtotal row old shows whether a refused run
 * wrote anything.
 */
#include "TestHome.h"
#include "core/shell/IniFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

// attendance-import of tevanu-admin, as a script of the office would run it each month.
class TestAttendanceCommand : public QObject
{
    Q_OBJECT

    QString punchFile(TestHome &t)
    {
        // There are four punches, all in May 2024: card 10000001 punches on the 6th and twice on
        // the 7th, which counts as two days, and card 99990001 belongs to no child.
        const QString name = t.folder() + QStringLiteral("/kq.txt");
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write("2024-05-06 07:50 10000001\n2024-05-07 07:51 10000001\n2024-05-07 17:30 10000001\n"
                       "2024-05-07 08:00 99990001\n");
        return name;
    }

private slots:
    void countsAndCarries()
    {
        TestHome t;
        IniFile ini(t.home().configFile());
        QVERIFY(ini.load()); // the home's other settings (the database among them) stay
        // With kqfs false the figure counts days absent, out of the 22 full days set for month 5.
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false); // days absent
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("5"), 22);
        QVERIFY(ini.save());
        // The children start with a5 figures of 3 and 4, so a row that is not written visibly
        // keeps its old value.
        t.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, kqcode, isly, a5) VALUES ('20240001', '张小明', "
                                      "'10000001', 0, 3), ('20240002', '李丽', '10000002', 0, 4)"));
        const QString file = punchFile(t);

        QByteArray out;
        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("5"),
                          QStringLiteral("--json")},
                         &out),
                 0);
        const QJsonObject preview = QJsonDocument::fromJson(out).object();
        QCOMPARE(preview.value(u"months").toArray(), QJsonArray{u"2024-05"_qs});
        // The child whose card has no punch is listed with its current figure, 4.
        QCOMPARE(
            preview.value(u"noPunch").toArray(),
            (QJsonArray{QJsonObject{
                {u"card"_qs, u"10000002"_qs}, {u"xh"_qs, u"20240002"_qs}, {u"xm"_qs, u"李丽"_qs}, {u"figure"_qs, 4}}}));
        const QJsonArray cards = preview.value(u"cards").toArray();
        QCOMPARE(cards.size(), 2);
        // Worked example: card 10000001 punched on 2 days, so its figure is 22 - 2 = 20 days
        // absent.
        QCOMPARE(cards.at(0).toObject(), (QJsonObject{{u"card"_qs, u"10000001"_qs},
                                                      {u"days"_qs, 2},
                                                      {u"xh"_qs, u"20240001"_qs},
                                                      {u"xm"_qs, u"张小明"_qs},
                                                      {u"figure"_qs, 20}}));
        // The unknown card 99990001 appears in cards but matches no child, so it has no figure or
        // xh.
        QCOMPARE(cards.at(1).toObject().value(u"figure"), QJsonValue());
        QCOMPARE(cards.at(1).toObject().value(u"xh"), QJsonValue());
        QCOMPARE(preview.value(u"unknown").toArray(), QJsonArray{u"99990001"_qs});
        // Without --apply nothing is written: applied is 0 and a5 is still 3.
        QCOMPARE(preview.value(u"applied").toInt(), 0);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240001'")).toInt(), 3);

        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("5"),
                          QStringLiteral("--apply"), QStringLiteral("--json")},
                         &out),
                 0);
        QCOMPARE(QJsonDocument::fromJson(out).object().value(u"applied").toInt(), 1);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240001'")).toInt(), 20);
        // Without --absent-without-punch, the child with no punch keeps 4.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240002'")).toInt(), 4);

        // Asked for, the child whose card has no punch is absent all month: 22 days absent.
        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("5"),
                          QStringLiteral("--apply"), QStringLiteral("--absent-without-punch")},
                         &out),
                 0);
        // Without --json the command prints a text summary, and both children now count as
        // written.
        QVERIFY(out.contains("2 children written to month 5"));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240002'")).toInt(), 22);
    }

    void punchesOfAnotherMonthAreRefused()
    {
        TestHome t;
        t.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, kqcode, isly, a1) VALUES ('20240001', '张小明', "
                                      "'10000001', 0, 3), ('20240002', '李丽', '10000002', 0, 4)"));
        t.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('old', 9)"));
        const QString file = punchFile(t); // May

        QByteArray out;
        QByteArray err;
        // Month 1 is chosen but every punch is in May, so even with --apply the command stops with
        // status 1, names the month it found and prints nothing to standard output.
        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("1"),
                          QStringLiteral("--apply"), QStringLiteral("--absent-without-punch")},
                         &out, &err),
                 1);
        QVERIFY2(QString::fromUtf8(err).contains(u"2024年5月"_qs), err.constData());
        QVERIFY(out.isEmpty());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a1 FROM yeda WHERE xh='20240001'")).toInt(), 3);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a1 FROM yeda WHERE xh='20240002'")).toInt(), 4);
        // kqid still reads old, so a refused import leaves tempkqtotal alone too.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT kqid FROM tempkqtotal")).toString(), u"old"_qs);

        // Without --apply the check names the months and says why nothing would be written.
        QCOMPARE(
            t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("1")}, &out),
            0);
        QVERIFY(QString::fromUtf8(out).contains(u"months 2024-05"_qs));
        QVERIFY(QString::fromUtf8(out).contains(u"不是所选的1月"_qs));
    }

    void refusesAndChangesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // Status 2 marks argument errors (no month, month 13, or --absent-without-punch without
        // --apply), and status 1 marks a file that cannot be used: missing, endless like
        // /dev/zero, or a named pipe.
        QTest::newRow("no month") << QStringList{u"FILE"_qs, u"--apply"_qs} << 2;
        QTest::newRow("month 13") << QStringList{u"FILE"_qs, u"--month"_qs, u"13"_qs, u"--apply"_qs} << 2;
        QTest::newRow("missing file") << QStringList{u"missing.txt"_qs, u"--month"_qs, u"5"_qs, u"--apply"_qs} << 1;
        QTest::newRow("endless zeros") << QStringList{u"/dev/zero"_qs, u"--month"_qs, u"5"_qs, u"--apply"_qs} << 1;
        QTest::newRow("a named pipe") << QStringList{u"FIFO"_qs, u"--month"_qs, u"5"_qs, u"--apply"_qs} << 1;
        QTest::newRow("absent without applying")
            << QStringList{u"FILE"_qs, u"--month"_qs, u"5"_qs, u"--absent-without-punch"_qs} << 2;
    }
    void refusesAndChangesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        TestHome t;
        t.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('old', 9)"));
        // The words FILE and FIFO in a row are swapped for the punch file and for a named pipe
        // that is made here for every row.
        args.replaceInStrings(u"FILE"_qs, punchFile(t));
        const QString fifo = t.folder() + QStringLiteral("/pipe.txt");
        // mkfifo returns 0 on success; the pipe has no writer in this test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        args.replaceInStrings(u"FIFO"_qs, fifo);
        QByteArray err;
        // Every refusal must explain itself on standard error, and kqid still reading old shows
        // that nothing was written.
        QCOMPARE(t.admin(QStringList{QStringLiteral("attendance-import")} + args, nullptr, &err), status);
        QVERIFY(!err.isEmpty());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT kqid FROM tempkqtotal")).toString(), u"old"_qs);
    }
};

QTEST_GUILESS_MAIN(TestAttendanceCommand)
#include "tst_attendancecommand.moc"
