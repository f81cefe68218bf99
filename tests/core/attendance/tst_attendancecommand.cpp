#include "TestHome.h"
#include "core/shell/IniFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// attendance-import of tevanu-admin, as a script of the office would run it each month.
class TestAttendanceCommand : public QObject
{
    Q_OBJECT

    QString punchFile(TestHome &t)
    {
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
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false); // days absent
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("5"), 22);
        QVERIFY(ini.save());
        t.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, kqcode, isly, a5) VALUES ('20240001', '张小明', "
                                      "'10000001', 0, 3), ('20240002', '李丽', '10000002', 0, 4)"));
        const QString file = punchFile(t);

        QByteArray out;
        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("5"),
                          QStringLiteral("--json")},
                         &out),
                 0);
        const QJsonObject preview = QJsonDocument::fromJson(out).object();
        const QJsonArray cards = preview.value(u"cards").toArray();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(0).toObject(), (QJsonObject{{u"card"_qs, u"10000001"_qs},
                                                      {u"days"_qs, 2},
                                                      {u"xh"_qs, u"20240001"_qs},
                                                      {u"xm"_qs, u"张小明"_qs},
                                                      {u"figure"_qs, 20}}));
        QCOMPARE(cards.at(1).toObject().value(u"figure"), QJsonValue());
        QCOMPARE(cards.at(1).toObject().value(u"xh"), QJsonValue());
        QCOMPARE(preview.value(u"unknown").toArray(), QJsonArray{u"99990001"_qs});
        QCOMPARE(preview.value(u"applied").toInt(), 0);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240001'")).toInt(), 3);

        QCOMPARE(t.admin({QStringLiteral("attendance-import"), file, QStringLiteral("--month"), QStringLiteral("5"),
                          QStringLiteral("--apply"), QStringLiteral("--json")},
                         &out),
                 0);
        QCOMPARE(QJsonDocument::fromJson(out).object().value(u"applied").toInt(), 1);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240001'")).toInt(), 20);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT a5 FROM yeda WHERE xh='20240002'")).toInt(), 4);
    }

    void refusesAndChangesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("no month") << QStringList{u"FILE"_qs, u"--apply"_qs} << 2;
        QTest::newRow("month 13") << QStringList{u"FILE"_qs, u"--month"_qs, u"13"_qs, u"--apply"_qs} << 2;
        QTest::newRow("missing file") << QStringList{u"missing.txt"_qs, u"--month"_qs, u"5"_qs, u"--apply"_qs} << 1;
    }
    void refusesAndChangesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        TestHome t;
        t.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('old', 9)"));
        args.replaceInStrings(u"FILE"_qs, punchFile(t));
        QByteArray err;
        QCOMPARE(t.admin(QStringList{QStringLiteral("attendance-import")} + args, nullptr, &err), status);
        QVERIFY(!err.isEmpty());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT kqid FROM tempkqtotal")).toString(), u"old"_qs);
    }
};

QTEST_GUILESS_MAIN(TestAttendanceCommand)
#include "tst_attendancecommand.moc"
