#include "TestHome.h"

#include "core/base/SingleInstance.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
            QCOMPARE(user.value(QStringLiteral("ywgl")).toInt(), 1);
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
        QVERIFY2(QFileInfo(backup).fileName().startsWith(QLatin1String("20180605")), qPrintable(backup));
        QVERIFY(QFileInfo::exists(backup));

        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), backup}, &out, &err), 0);
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), dir.filePath(QStringLiteral("nothing"))},
                                   &out, &err)
                != 0);
        QVERIFY(!err.isEmpty());
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 0);
    }

    // While the program holds the home (here: this process holds its lock), restore is refused and the
    // data stays as it was; reading and backing up beside the program stay allowed.
    void restoreRefusedWhileTheProgramRuns()
    {
        QTemporaryDir dir;
        QByteArray out, err;
        QCOMPARE(
            TestHome::runAdmin(dir.path(), {QStringLiteral("backup"), QStringLiteral("--to"), dir.path()}, &out, &err),
            0);
        const QString backup = QString::fromUtf8(out.trimmed());
        SingleInstance program(AppHome(dir.path()).lockFile());
        QVERIFY(program.tryAcquire());
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), backup}, &out, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("软件正在使用该数据，请先退出软件。")),
                 err.constData());
        QCOMPARE(
            QDir(dir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("*before-restore*")}, QDir::Files),
            QStringList());
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 0);
        QCOMPARE(
            TestHome::runAdmin(dir.path(), {QStringLiteral("backup"), QStringLiteral("--to"), dir.path()}, &out, &err),
            0);
    }

    // A backup killed at any moment leaves no ".bak" that is not a complete database.
    void killedBackupLeavesNoHalfFile()
    {
        QTemporaryDir dir;
        {
            Database db(QStringLiteral("big"));
            db.open(dir.filePath(QStringLiteral("data/yey.db")));
            Schema::migrate(db);
            db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) "
                                      "INSERT INTO yeda (xh, zp) SELECT i, randomblob(8000) FROM n"));
        }
        const QString folder = dir.filePath(QStringLiteral("out"));
        for (int delay : {20, 60, 120, 250}) {
            QProcess backup;
            backup.start(adminExecutable(), {QStringLiteral("--home"), dir.path(), QStringLiteral("backup"),
                                             QStringLiteral("--to"), folder});
            QVERIFY(backup.waitForStarted());
            QThread::msleep(delay);
            backup.kill();
            backup.waitForFinished();
        }
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files)) {
            Database copy(QStringLiteral("copy"));
            copy.open(QDir(folder).filePath(name));
            QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 4000);
        }
    }

    void checkFailsOnAnIncompleteDatabase()
    {
        QTemporaryDir dir;
        {
            Database db(QStringLiteral("partial"));
            db.open(dir.filePath(QStringLiteral("data/yey.db")));
            db.execute(QStringLiteral("CREATE TABLE yeda (xh TEXT)"));
        }
        QByteArray out, err;
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 1);
        QVERIFY(err.contains("missing table nj"));
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("no-such-command")}, &out, &err) != 0);
    }
};

QTEST_GUILESS_MAIN(TestAdminDatabase)
#include "tst_admindatabase.moc"
