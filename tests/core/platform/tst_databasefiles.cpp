/*
 * Exercises the backup, restore, copy and compaction helpers of DatabaseFiles against a live
 * SQLite file in a temporary folder. Before each test, init recreates that file from the schema
 * with exactly one child in yeda, and cleanup closes the connection, so every test starts from the
 * same one-row state. Tests that hash or compact the live file close m_db first and reopen it
 * afterwards, because those checks look at the bytes on disk.
 */
#include "core/platform/Database.h"
#include "core/platform/DatabaseFiles.h"
#include "core/shell/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Hashes the whole content with SHA-256, so files are compared byte for byte by equality alone.
QByteArray fileHash(const QString &name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A failed open records the test failure and returns from this helper only, not from the calling
// test.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestDatabaseFiles : public QObject
{
    Q_OBJECT

private:
    // Holds the live database and every backup, candidate and copy; files written by one test stay
    // for the next unless removed.
    QTemporaryDir m_dir;
    Database m_db;

    QString live() const { return m_dir.filePath(QStringLiteral("data/yey.db")); }
    int childCount() { return m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(); }

private slots:
    // Removing the file forces a freshly migrated schema; the DELETE makes the one insert the only
    // row, whatever the migration leaves.
    void init()
    {
        QFile::remove(live());
        m_db.open(live());
        Schema::migrate(m_db);
        m_db.executesql(QStringLiteral("DELETE FROM yeda"));
        m_db.executesql(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20180001', '张小明')"));
    }
    void cleanup() { m_db.close(); }

    // Month and day carry no leading zero while each time field keeps two digits: 2018-06-05
    // 09:03:07 gives 2018, 6, 5, then 090307.
    void backupStamps_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("June") << QDateTime(QDate(2018, 6, 5), QTime(9, 3, 7)) << "201865090307";
        QTest::newRow("December") << QDateTime(QDate(2018, 12, 25), QTime(14, 30, 5)) << "20181225143005";
        QTest::newRow("January") << QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5)) << "201812030405";
    }
    void backupStamps()
    {
        QFETCH(QDateTime, moment);
        QTEST(DatabaseFiles::backupStamp(moment), "stamp");
    }

    void backupIsAConsistentSnapshotWhileAnotherConnectionWrites()
    {
        std::atomic<bool> stop = false;
        QThread *writer = QThread::create([this, &stop] {
            Database other(QStringLiteral("writer"));
            other.open(live());
            // Each pass inserts a child and a payment line with the same number in one
            // transaction, so a consistent snapshot holds them in pairs.
            for (int i = 0; !stop; ++i) {
                Transaction transaction(other);
                other.executesql(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES (?, 'w')"), {i});
                other.executesql(QStringLiteral("INSERT INTO jflsb (lsh, xh, jfje) VALUES (?, ?, 1)"), {i, i});
                transaction.commit();
            }
        });
        writer->start();
        // Lets the writer commit some units first, so the backup runs while writes are under way;
        // stop is set only after the backup returns.
        QTest::qWait(50);
        const QString folder = m_dir.filePath(QStringLiteral("backups/new"));
        const QString file =
            DatabaseFiles::Fileback(m_db, folder, QDateTime(QDate(2018, 6, 5), QTime(9, 3, 7)));
        stop = true;
        writer->wait();
        delete writer;

        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("201865090307.bak"));
        Database copy(QStringLiteral("copy"));
        copy.open(file);
        QCOMPARE(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Each writer unit stored a child and a line together; the snapshot holds whole units only.
        QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt() - 1,
                 copy.scalar(QStringLiteral("SELECT count(*) FROM jflsb")).toInt());
    }

    // One row per kind of file a restore must turn down; "missing" has no branch below, so the
    // candidate stays removed.
    void restoreRefusesWhatIsNotOurDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty file") << "empty";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("truncated copy") << "truncated";
        QTest::newRow("foreign SQLite file") << "foreign";
        QTest::newRow("missing file") << "missing";
    }
    void restoreRefusesWhatIsNotOurDatabase()
    {
        QFETCH(QString, kind);
        const QString candidate = m_dir.filePath(QStringLiteral("candidate.bak"));
        QFile::remove(candidate);
        if (kind == QLatin1String("empty")) {
            writeFile(candidate, {});
        } else if (kind == QLatin1String("random")) {
            QByteArray bytes(4096, Qt::Uninitialized);
            for (char &b : bytes)
                b = char(QRandomGenerator::global()->bounded(256));
            writeFile(candidate, bytes);
        } else if (kind == QLatin1String("truncated")) {
            // Half of a real backup: the file starts like our database but ends early.
            const QString full = DatabaseFiles::Fileback(m_db, m_dir.filePath(QStringLiteral("t")), QDateTime::currentDateTime());
            QFile file(full);
            file.open(QIODevice::ReadOnly);
            writeFile(candidate, file.readAll().left(int(file.size() / 2)));
        } else if (kind == QLatin1String("foreign")) {
            Database foreign(QStringLiteral("foreign"));
            foreign.open(candidate);
            foreign.executesql(QStringLiteral("CREATE TABLE notes (t TEXT)"));
        }
        // The hash is taken with the connection closed so it covers the file at rest; the
        // connection is reopened because filehy works through it.
        m_db.close();
        const QByteArray before = fileHash(live());
        m_db.open(live());

        QVERIFY(!DatabaseFiles::restoreProblem(candidate).isEmpty());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseFiles::filehy(m_db, candidate, QDateTime::currentDateTime()));

        // Unchanged bytes and the one row from init show that the refused restore touched nothing.
        m_db.close();
        QCOMPARE(fileHash(live()), before);
        m_db.open(live());
        QCOMPARE(childCount(), 1);
    }

    void restoreReplacesAndKeepsTheOldFileAside()
    {
        const QString backup = DatabaseFiles::Fileback(m_db, m_dir.filePath(QStringLiteral("b")),
                                                       QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5)));
        m_db.executesql(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20180002', '李四')"));
        QCOMPARE(childCount(), 2);

        const QString aside =
            DatabaseFiles::filehy(m_db, backup, QDateTime(QDate(2018, 1, 3), QTime(8, 0, 0)));
        // The old file stays beside the live one as its name plus "before-restore-" and the stamp:
        // 2018-01-03 08:00:00 gives 201813080000.
        QCOMPARE(QFileInfo(aside).fileName(), QStringLiteral("yey.db.before-restore-201813080000"));
        QVERIFY(m_db.isOpen());
        QCOMPARE(childCount(), 1);

        // The set-aside file still holds both children, so the old data was moved aside, not
        // dropped.
        Database kept(QStringLiteral("kept"));
        kept.open(aside);
        QCOMPARE(kept.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 2);
    }

    void fileCopy()
    {
        const QString source = m_dir.filePath(QStringLiteral("source.bin"));
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i) // not a multiple of the block size
            bytes.append(char(i % 251));
        writeFile(source, bytes);
        QFile(source).setFileTime(QDateTime(QDate(2015, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime);

        // Copying a file onto itself is refused and leaves its content as written.
        QVERIFY(!DatabaseFiles::FileCopy(source, source));
        QCOMPARE(fileHash(source), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

        const QString target = m_dir.filePath(QStringLiteral("target.bin"));
        QVERIFY(DatabaseFiles::FileCopy(source, target));
        QCOMPARE(fileHash(target), fileHash(source));
        QCOMPARE(QFileInfo(target).lastModified(), QFileInfo(source).lastModified());
        QVERIFY(!DatabaseFiles::FileCopy(m_dir.filePath(QStringLiteral("absent")), target));
    }

    void compactKeepsTheData()
    {
        // 300 rows of 500-character fillers, then deleted, leave free pages for compaction to give
        // back; the row from init has no bydh and survives.
        for (int i = 0; i < 300; ++i)
            m_db.executesql(QStringLiteral("INSERT INTO yeda (xh, bydh) VALUES (?, ?)"), {i, QString(500, u'x')});
        m_db.executesql(QStringLiteral("DELETE FROM yeda WHERE bydh IS NOT NULL"));
        m_db.close();
        const qint64 before = QFileInfo(live()).size();
        QVERIFY(DatabaseFiles::CompactDatabase(live()));
        QVERIFY(QFileInfo(live()).size() < before);
        m_db.open(live());
        QCOMPARE(childCount(), 1);
        QVERIFY(!DatabaseFiles::CompactDatabase(m_dir.filePath(QStringLiteral("missing.db"))));
    }

    void tempFileNames()
    {
        // The name is only produced, not created: it has the "~SM" prefix and nothing exists under
        // it yet.
        const QString name = DatabaseFiles::GetTempPathFileName();
        QVERIFY(QFileInfo(name).fileName().startsWith(QLatin1String("~SM")));
        QVERIFY(!QFileInfo::exists(name));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "tst_databasefiles.moc"
