/*
 * Tests that files chosen from outside the program are read only when they are regular files
 * within a size limit. OutsideFile::read and open are checked against a normal file, two devices,
 * a named pipe, a folder and a missing path. Each other reader is then given a named pipe or a
 * link to /dev/zero in place of its file and must refuse: the report template, the settings file,
 * the photo and picture readers, and the backup restore check. The pipes are made with POSIX
 * mkfifo.
 */
#include "core/base/OutsideFile.h"
#include "core/base/PhotoFile.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/IniFile.h"
#include "core/shell/Schema.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestOutsideFile : public QObject
{
    Q_OBJECT

private slots:
    void readsARegularFileWithinItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("punches.txt"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("0001 2026-11-02 08:01\n");
        out.close();
        QString problem;
        // The content is 22 bytes, so a limit of 1024 reads it whole, while a limit of 21 is one
        // byte short: the read is refused with an empty result and a message.
        QCOMPARE(OutsideFile::read(path, 1024, problem), QByteArray("0001 2026-11-02 08:01\n"));
        QCOMPARE(problem, QString());
        QCOMPARE(OutsideFile::read(path, 21, problem), QByteArray());
        QVERIFY2(problem.contains(QStringLiteral("太大")), qPrintable(problem));
    }

    // Devices, pipes and folders are refused before a byte is read: none of them can hang or fill memory
    // (a hang would show as the test's time-out).
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("random device") << "/dev/urandom";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("missing") << "missing";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // For the two devices the row's text is the path itself; the other kinds are built inside
        // the temporary folder.
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(kind);
            // A pipe with no writer would block a plain open for reading, which is the hang this
            // test would show as a time-out.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("missing")) {
            path = dir.filePath(kind);
        }
        QString problem;
        // Both entry points must refuse, and each must leave a message in problem.
        QCOMPARE(OutsideFile::read(path, 1 << 20, problem), QByteArray());
        QVERIFY(!problem.isEmpty());
        QVERIFY(!OutsideFile::open(path, 1 << 20, problem));
        QVERIFY(!problem.isEmpty());
    }

    // Every reader of a file from outside goes through the same check: a pipe or an endless device in the place of
    // a template, a settings file, a photo, a picture or a backup is refused with a message, never read.
    void readersRefuseWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const char *reader : {"template", "settings", "photo", "picture", "backup"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 as a named pipe").arg(QLatin1String(reader))))
                << reader << "fifo";
            QTest::newRow(qPrintable(QStringLiteral("%1 as /dev/zero").arg(QLatin1String(reader)))) << reader << "zero";
        }
    }
    void readersRefuseWhatIsNotARegularFile()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chosen.file"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        QString problem;
        if (reader == QLatin1String("template")) {
            try {
                ReportTemplate::load(path);
                QFAIL("a template was read from a pipe or a device");
            } catch (const ReportError &error) {
                problem = QString::fromUtf8(error.what());
            }
        } else if (reader == QLatin1String("settings")) {
            IniFile ini(path);
            QVERIFY(!ini.load());
            // The settings and picture readers report only failure, so a fixed text is set after
            // their failure is checked, to satisfy the common check at the end.
            problem = QStringLiteral("unreadable");
        } else if (reader == QLatin1String("photo")) {
            QVERIFY(!PhotoFile::read(path, &problem));
        } else if (reader == QLatin1String("picture")) {
            QVERIFY(PhotoFile::image(path).isNull());
            problem = QStringLiteral("no picture");
        } else {
            // restoreProblem needs a live database migrated to the current schema, together with
            // the restore rules; a non-empty answer means the backup is refused.
            Database live(QStringLiteral("live"));
            live.open(dir.filePath(QStringLiteral("data/yey.db")));
            Schema::migrate(live);
            problem = DatabaseFiles::restoreProblem(live, path, Schema::restoreRules());
        }
        QVERIFY2(!problem.isEmpty(), qPrintable(reader));
    }
};

QTEST_GUILESS_MAIN(TestOutsideFile)
#include "tst_outsidefile.moc"
