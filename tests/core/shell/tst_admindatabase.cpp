/*
 * Runs the tevanu-admin commands in a separate process through TestHome::runAdmin. That helper
 * takes a home folder, the arguments, buffers for standard output and error and, for init, text
 * fed as standard input. The tests follow one home from init through check, backup and restore.
 * They refuse a restore while another holder has the home's lock, kill backups part way, break the
 * schema or the config file, and mark the data file as moved to a server. Results are judged by
 * exit status, messages on standard error, and the files left in the home afterwards.
 */
#include "TestHome.h"

#include "core/base/SingleInstance.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Schema.h"

#include <QDir>
#include <QDirIterator>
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

        // The password is fed on standard input; check then prints ok.
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("init"), QStringLiteral("--admin"),
                                                 QStringLiteral("园长")},
                                    &out, &err, "s3cret pass\n"),
                 0);
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 0);
        QCOMPARE(out.trimmed(), QByteArray("ok"));

        {
            Database db(QStringLiteral("inspect"));
            db.open(dir.filePath(QStringLiteral("data/yey.db")));
            // The new user must be a super user with all three flags set, and its stored value
            // must verify against the typed password.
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

        // --today fixes the date the backup is named after, so its file name starts with 20180605;
        // the path of the new file comes back on standard output.
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("--today"), QStringLiteral("2018-06-05"),
                                                 QStringLiteral("backup"), QStringLiteral("--to"),
                                                 dir.filePath(QStringLiteral("out"))},
                                    &out, &err),
                 0);
        const QString backup = QString::fromUtf8(out.trimmed());
        QVERIFY2(QFileInfo(backup).fileName().startsWith(QLatin1String("20180605")), qPrintable(backup));
        QVERIFY(QFileInfo::exists(backup));

        // Restoring that backup succeeds; a path that does not exist fails with a message, and
        // check still passes afterwards.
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
        // The backup is made before the lock is taken, so only the restore meets the held lock.
        QCOMPARE(
            TestHome::runAdmin(dir.path(), {QStringLiteral("backup"), QStringLiteral("--to"), dir.path()}, &out, &err),
            0);
        const QString backup = QString::fromUtf8(out.trimmed());
        SingleInstance program(AppHome(dir.path()).lockFile());
        QVERIFY(program.tryAcquire());
        // Exit status 1 with the message telling the user to quit the program first, and no
        // before-restore file in data shows nothing was moved aside.
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("restore"), backup}, &out, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("软件正在使用该数据，请先退出软件。")),
                 err.constData());
        QCOMPARE(
            QDir(dir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("*before-restore*")}, QDir::Files),
            QStringList());
        // check and backup still succeed while the lock is held.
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
            // 4000 rows carrying 8000 random bytes each make a file of tens of megabytes, so the
            // backup takes time to copy.
            db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) "
                                      "INSERT INTO yeda (xh, zp) SELECT i, randomblob(8000) FROM n"));
        }
        const QString folder = dir.filePath(QStringLiteral("out"));
        // Each run is killed after 20, 60, 120 or 250 ms, at different points of the copy.
        for (int delay : {20, 60, 120, 250}) {
            QProcess backup;
            backup.start(adminExecutable(), {QStringLiteral("--home"), dir.path(), QStringLiteral("backup"),
                                             QStringLiteral("--to"), folder});
            QVERIFY(backup.waitForStarted());
            QThread::msleep(delay);
            backup.kill();
            backup.waitForFinished();
        }
        // Every .bak that survives must open and hold all 4000 rows; if no kill left one, the loop
        // checks nothing.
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
            // Only this one table exists, so check exits with 1 and names a missing table, nj.
            db.execute(QStringLiteral("CREATE TABLE yeda (xh TEXT)"));
        }
        QByteArray out, err;
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("check")}, &out, &err), 1);
        QVERIFY(err.contains("missing table nj"));
        // An unknown command also ends with a non-zero status.
        QVERIFY(TestHome::runAdmin(dir.path(), {QStringLiteral("no-such-command")}, &out, &err) != 0);
    }

    // A desk whose data lives on a server never falls back to a local file: while its [database] section cannot be
    // read, every command refuses, says why and writes nothing anywhere. Damage elsewhere in the file does not stop
    // a desk whose section reads well.
    void unreadableDatabaseSectionStopsEveryCommand_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("refused");
        // A server desk: a CRLF INI file with a comment, a [database] section for postgresql, and
        // other sections around it.
        const QByteArray server =
            "; 本园设置\r\n[Registration]\r\nBindDomain=阳光幼儿园\r\n[database]\r\nengine=postgresql\r\n"
            "host=db.invalid\r\nport=5432\r\nname=tevanu\r\nuser=tevanu\r\n[print]\r\nprint_zs=2\r\n";
        // UTF-16LE with a byte order mark, each character written as its low byte and then its
        // high byte; the row below appends a lone surrogate unit and a letter.
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : QString::fromUtf8(server))
            utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        // Every byte lies between 0x80 and 0xFE, and none is zero.
        QByteArray binary(3000, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char(0x80 + (i * 37) % 0x7F);
        // Inserts byte 0xB7 just before the first occurrence of the given text, such as inside the
        // key "engine" or the host name.
        const auto stray = [&server](const char *before) {
            QByteArray bytes = server;
            return bytes.insert(bytes.indexOf(before), '\xB7');
        };
        QTest::newRow("UTF-16 with a lone surrogate") << utf16.append("\x00\xDC\x41\x00", 4) << true;
        QTest::newRow("stray byte in the engine key") << stray("ine=postgresql") << true;
        QTest::newRow("stray byte in the section header") << stray("base]") << true;
        QTest::newRow("stray byte in the host") << stray(".invalid") << true;
        QTest::newRow("binary") << binary << true;
        // The same file with a local engine, damaged only in its first comment line, must keep
        // working.
        QByteArray local = QByteArray(server).replace("engine=postgresql", "engine=sqlite");
        QTest::newRow("stray byte in a comment of a local desk")
            << local.insert(local.indexOf("\r\n"), '\xB7') << false;
    }
    void unreadableDatabaseSectionStopsEveryCommand()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const AppHome home(dir.path());
        QDir().mkpath(QFileInfo(home.configFile()).absolutePath());
        {
            QFile out(home.configFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(config);
        }
        // Lists every path under the home, hidden ones included, sorted, so two listings show any
        // file created or removed; content changes are not seen.
        const auto everything = [&dir] {
            QStringList files;
            QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
            return files;
        };
        const QStringList before = everything();
        for (const QStringList &command :
             {QStringList{QStringLiteral("pay"), QStringLiteral("20240001")},
              QStringList{QStringLiteral("fee"), QStringLiteral("20240001")}, QStringList{QStringLiteral("backup")},
              QStringList{QStringLiteral("init")}}) {
            QByteArray out, err;
            const int status = TestHome::runAdmin(dir.path(), command, &out, &err);
            // A refused command must fail, name config/Config.ini on standard error and leave the
            // listing as it was; for the local desk the status is not checked.
            if (refused) {
                QVERIFY2(status != 0, qPrintable(command.join(u' ')));
                QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("config/Config.ini")), err.constData());
                QCOMPARE(everything(), before);
            }
        }
        // In every row the config file keeps its exact bytes.
        QFile in(home.configFile());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), config);
        if (!refused)
            QVERIFY(QFileInfo::exists(home.databaseFile())); // the local desk works on its own file
    }

    // Once the data has moved to a server, the local file is never opened again: not by a command, not by a copy.
    void movedFileIsRefusedNamingTheServer()
    {
        QTemporaryDir dir;
        const AppHome home(dir.path());
        QByteArray out, err;
        QCOMPARE(TestHome::runAdmin(dir.path(), {QStringLiteral("init")}, &out, &err), 0);
        // The port is never set, yet the error must name port 5432.
        DatabaseTarget server;
        server.engine = DatabaseTarget::Engine::Postgresql;
        server.host = QStringLiteral("db.example");
        server.name = QStringLiteral("tevanu");
        // Writes the moved marker into the local file; its bytes are saved so the end can show
        // nothing rewrote the file.
        Database::markMovedToServer(home.databaseFile(), server, QDateTime(QDate(2024, 6, 5), QTime(9, 30)));
        const QByteArray marked = [&] {
            QFile file(home.databaseFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        Database db(QStringLiteral("moved"));
        try {
            db.open(home.databaseFile());
            QFAIL("the moved file was opened");
        } catch (const DatabaseError &error) {
            // Opening throws DatabaseError with movedToServerCode and a text naming the server and
            // the date of the move, and leaves the connection closed.
            QCOMPARE(error.code(), Database::movedToServerCode);
            QVERIFY2(error.text().contains(QStringLiteral("db.example:5432/tevanu")), qPrintable(error.text()));
            QVERIFY(error.text().contains(QStringLiteral("2024-06-05")));
        }
        QVERIFY(!db.isOpen());
        // pay, check and backup each fail and name the server on standard error.
        for (const QStringList &command :
             {QStringList{QStringLiteral("pay"), QStringLiteral("20240001")}, QStringList{QStringLiteral("check")},
              QStringList{QStringLiteral("backup")}}) {
            QVERIFY(TestHome::runAdmin(dir.path(), command, &out, &err) != 0);
            QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("db.example:5432/tevanu")), err.constData());
        }
        QFile file(home.databaseFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), marked);
    }
};

QTEST_GUILESS_MAIN(TestAdminDatabase)
#include "tst_admindatabase.moc"
