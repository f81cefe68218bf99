#include "TestHome.h"

#include "core/platform/PasswordHash.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

// The database commands of tevanu-admin, run as a user would run them.
class TestAdminDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initCheckBackupRestore()
    {
        QTemporaryDir dir;
        QByteArray out, err;

        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("init"), QStringLiteral("--admin"),
                                                 QStringLiteral("园长")},
                                    &out, &err, "s3cret pass\n"),
                 0);
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 0);
        QCOMPARE(out.trimmed(), QByteArray("ok"));

        {
            Database db(QStringLiteral("inspect"));
            db.open(dir.filePath(QStringLiteral("data/yey.db")));
            const QSqlRecord user = *db.selectOne(QStringLiteral("SELECT * FROM yfb WHERE yfm=?"), {QStringLiteral("园长")});
            QCOMPARE(user.value(QStringLiteral("yflb")).toString(), QStringLiteral("超级管理员"));
            QVERIFY(PasswordHash::verify(user.value(QStringLiteral("yfmm")).toString(), QStringLiteral("s3cret pass")));
            QCOMPARE(user.value(QStringLiteral("issf")).toInt(), 1);
            QCOMPARE(user.value(QStringLiteral("sfgl")).toInt(), 1);
        }
        // The password never travels on the command line, and a second super user is refused.
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("init"), QStringLiteral("--admin"), QStringLiteral("x")},
                                   &out, &err, "pw\n")
                != 0);
        QVERIFY(!err.isEmpty());

        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("--today"), QStringLiteral("2018-06-05"),
                                                 QStringLiteral("backup"), QStringLiteral("--to"),
                                                 dir.filePath(QStringLiteral("out"))},
                                    &out, &err),
                 0);
        const QString backup = QString::fromUtf8(out.trimmed());
        QVERIFY2(QFileInfo(backup).fileName().startsWith(QLatin1String("201865")), qPrintable(backup));
        QVERIFY(QFileInfo::exists(backup));

        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), backup}, &out, &err), 0);
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), dir.filePath(QStringLiteral("nothing"))},
                                   &out, &err)
                != 0);
        QVERIFY(!err.isEmpty());
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 0);
    }

    void checkFailsOnAnIncompleteDatabase()
    {
        QTemporaryDir dir;
        {
            Database db(QStringLiteral("partial"));
            db.open(dir.filePath(QStringLiteral("data/yey.db")));
            db.executesql(QStringLiteral("CREATE TABLE yeda (xh TEXT)"));
        }
        QByteArray out, err;
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 1);
        QVERIFY(err.contains("missing table nj"));
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("no-such-command")}, &out, &err) != 0);
    }
};

QTEST_GUILESS_MAIN(TestAdminDatabase)
#include "tst_admindatabase.moc"
