/*
 * Checks DatabaseFiles, which writes timestamped backups, restores a chosen backup over the live
 * database, copies and compacts files and names temporary files. Each test starts from a fresh
 * data/yey.db, migrated by Schema and holding one child. craft turns a good backup into a damaged,
 * foreign or odd candidate for the restore test. The restore must then either refuse with the live
 * file byte-identical, or accept with a writable, migrated, trigger-free file in WAL mode. In both
 * cases no file may be left beside the candidate or the live file.
 */
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

namespace {

// SHA-256 of the whole file, used to compare the live file before and after a refused restore.
QByteArray fileHash(const QString &name)
{
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    // On failure QVERIFY returns from this helper only; the failure still counts for the running
    // test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestDatabaseFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Database m_db;

    QString live() const { return m_dir.filePath(QStringLiteral("data/yey.db")); }
    // Counts yeda rows through the live connection.
    int childCount() { return m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(); }

    // Makes `candidate` from the good backup `good` as the kind of test says.
    static void craft(const QString &kind, const QString &good, const QString &candidate)
    {
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        // bytes holds the whole good backup, the base for the byte-level kinds.
        QByteArray bytes = goodFile.readAll();
        goodFile.close();
        // Copies the good backup to the candidate and runs SQL on the copy.
        const auto edit = [&](const QStringList &statements) {
            QVERIFY(QFile::copy(good, candidate));
            Database file(QStringLiteral("craft"));
            file.open(candidate);
            for (const QString &sql : statements)
                file.execute(sql);
            // Leaving WAL writes the log into the main file and removes it, so the candidate is a
            // single file.
            file.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        };
        if (kind == QLatin1String("empty")) {
            writeFile(candidate, {});
        } else if (kind == QLatin1String("random")) {
            // Fixed seed 7 gives the same noise every run, at the good file's length.
            QRandomGenerator generator(7);
            for (char &b : bytes)
                b = char(generator.bounded(256));
            writeFile(candidate, bytes);
        } else if (kind == QLatin1String("serverDump")) {
            // A foreign archive header followed by the first 4096 bytes of a real database.
            writeFile(candidate, QByteArrayLiteral("PGDMP\x01\x0e\x00") + bytes.left(4096));
        } else if (kind == QLatin1String("truncated")) {
            // Keeps the first half: the header is intact but the file is short.
            writeFile(candidate, bytes.left(bytes.size() / 2));
        } else if (kind == QLatin1String("foreign") || kind == QLatin1String("onlyChildren")) {
            // The candidate does not exist yet, so this makes a new file holding one table: an
            // unrelated one, or yeda with only xh.
            Database foreign(QStringLiteral("foreign"));
            foreign.open(candidate);
            foreign.execute(kind == QLatin1String("foreign") ? QStringLiteral("CREATE TABLE notes (t TEXT)")
                                                             : QStringLiteral("CREATE TABLE yeda (xh TEXT)"));
        } else if (kind == QLatin1String("view")) {
            // yeda becomes a view over the renamed table.
            edit({QStringLiteral("ALTER TABLE yeda RENAME TO yeda_old"),
                  QStringLiteral("CREATE VIEW yeda AS SELECT * FROM yeda_old")});
        } else if (kind == QLatin1String("missingColumn")) {
            // The column's indexes go first: the engine drops no indexed column.
            edit({QStringLiteral("DROP VIEW v_flxm"), QStringLiteral("DROP INDEX ix_jfjl_paid"),
                  QStringLiteral("DROP INDEX ix_jfjl_takings"), QStringLiteral("ALTER TABLE jfjl DROP COLUMN jfsj")});
        } else if (kind == QLatin1String("writeVersion3")) {
            bytes[18] = 3; // write version: the engine opens such a file read-only
            // Byte 19 is the read version; 1 is the rollback-journal value.
            bytes[19] = 1;
            writeFile(candidate, bytes);
        } else if (kind == QLatin1String("readOnly")) {
            QVERIFY(QFile::copy(good, candidate));
            // Read-only for owner and group; after restore the live file must still be writable.
            QVERIFY(QFile::setPermissions(candidate, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        } else if (kind == QLatin1String("trigger")) {
            // Each jfjl insert would delete every child; v_flxm is replaced by a one-column view.
            edit({QStringLiteral("CREATE TRIGGER t AFTER INSERT ON jfjl BEGIN DELETE FROM yeda; END"),
                  QStringLiteral("DROP VIEW v_flxm"), QStringLiteral("CREATE VIEW v_flxm AS SELECT 1 AS nj")});
        } else if (kind == QLatin1String("older")) {
            // Drops columns and tables that migrate adds back; zkl must return as 0.
            edit({QStringLiteral("ALTER TABLE yeda DROP COLUMN zkl"),
                  QStringLiteral("ALTER TABLE yeda DROP COLUMN yjf"), QStringLiteral("DROP TABLE yjgl"),
                  QStringLiteral("DROP TABLE backconfig")});
        } else if (kind == QLatin1String("wal")) {
            // Committed rows that are still only in the write-ahead log: the writer keeps the file open and
            // never checkpoints, and the file and its log are copied as they lie.
            QVERIFY(QFile::copy(good, candidate));
            // A raw connection, where wal_autocheckpoint=0 keeps every insert in the -wal file.
            sqlite3 *writer = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(candidate).constData(), &writer), SQLITE_OK);
            sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
            for (int i = 0; i < 50; ++i) {
                // 50 rows, w0 to w49, so the accepted restore holds 3 + 50 = 53 children.
                const QByteArray sql = "INSERT INTO yeda (xh, xm) VALUES ('w" + QByteArray::number(i) + "', 'w')";
                QCOMPARE(sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            }
            QTemporaryDir snapshot;
            // Both files are copied while the writer still holds them open.
            QVERIFY(QFile::copy(candidate, snapshot.filePath(QStringLiteral("f"))));
            QVERIFY(QFile::copy(candidate + QStringLiteral("-wal"), snapshot.filePath(QStringLiteral("f-wal"))));
            sqlite3_close(writer); // checkpoints and removes the log; the copies keep the state before
            // Replaces the checkpointed file with the copied pair of main file and log.
            QFile::remove(candidate);
            QVERIFY(QFile::copy(snapshot.filePath(QStringLiteral("f")), candidate));
            QVERIFY(QFile::copy(snapshot.filePath(QStringLiteral("f-wal")), candidate + QStringLiteral("-wal")));
        }
    }

private slots:
    void init()
    {
        // A fresh live file for each test: migrate builds the tables, then one known child is
        // stored.
        QFile::remove(live());
        m_db.open(live());
        Schema::migrate(m_db);
        m_db.execute(QStringLiteral("DELETE FROM yeda"));
        m_db.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20180001', '张小明')"));
    }
    // Closed after each test so the next init can remove the file.
    void cleanup() { m_db.close(); }

    void backupStamps_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("June") << QDateTime(QDate(2018, 6, 5), QTime(9, 3, 7)) << "20180605090307";
        QTest::newRow("December") << QDateTime(QDate(2018, 12, 25), QTime(14, 30, 5)) << "20181225143005";
        // Without leading zeros these two moments would share the name "2026112093007".
        QTest::newRow("January 12") << QDateTime(QDate(2026, 1, 12), QTime(9, 30, 7)) << "20260112093007";
        QTest::newRow("November 2") << QDateTime(QDate(2026, 11, 2), QTime(9, 30, 7)) << "20261102093007";
    }
    void backupStamps()
    {
        QFETCH(QDateTime, moment);
        // QTEST compares against the row's stamp column.
        QTEST(DatabaseFiles::backupStamp(moment), "stamp");
    }

    void backupIsAConsistentSnapshotWhileAnotherConnectionWrites()
    {
        std::atomic<bool> stop = false;
        // A second connection on its own thread commits one child and one payment line per unit
        // until stop is set.
        QThread *writer = QThread::create([this, &stop] {
            Database other(QStringLiteral("writer"));
            other.open(live());
            for (int i = 0; !stop; ++i) {
                Transaction transaction(other);
                other.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES (?, 'w')"), {i});
                other.execute(QStringLiteral("INSERT INTO jflsb (lsh, xh, jfje) VALUES (?, ?, 1)"), {i, i});
                transaction.commit();
            }
        });
        writer->start();
        // Lets some units commit before the backup starts.
        QTest::qWait(50);
        const QString folder = m_dir.filePath(QStringLiteral("backups/new"));
        const QString file = DatabaseFiles::writeBackup(m_db, folder, QDateTime(QDate(2018, 6, 5), QTime(9, 3, 7)));
        // Stopped only after the backup, so writes run during it.
        stop = true;
        writer->wait();
        delete writer;

        // The name comes from the given moment, not the clock.
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("20180605090307.bak"));
        Database copy(QStringLiteral("copy"));
        copy.open(file);
        QCOMPARE(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // Each writer unit stored a child and a line together; the snapshot holds whole units only.
        QCOMPARE(copy.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt() - 1,
                 copy.scalar(QStringLiteral("SELECT count(*) FROM jflsb")).toInt());
    }

    // Backups in the same second each get their own file; names sort by time; no partial file stays behind.
    void backupsNeverReplaceOneAnother()
    {
        const QString folder = m_dir.filePath(QStringLiteral("same-second"));
        const QDateTime moment(QDate(2026, 1, 12), QTime(9, 30, 7));
        QStringList made;
        for (int i = 0; i < 3; ++i) {
            // The insert after each backup makes each same-second backup hold one more child.
            made << QFileInfo(DatabaseFiles::writeBackup(m_db, folder, moment)).fileName();
            m_db.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES (?, 'x')"), {i});
        }
        // 12 days before 12 January 2026 is 31 December 2025; prepended to keep name order.
        made.prepend(QFileInfo(DatabaseFiles::writeBackup(m_db, folder, moment.addDays(-12))).fileName());
        made << QFileInfo(DatabaseFiles::writeBackup(m_db, folder, QDateTime(QDate(2026, 11, 2), QTime(9, 30, 7))))
                    .fileName();
        QCOMPARE(made, (QStringList{"20251231093007.bak", "20260112093007.bak", "20260112093007_01.bak",
                                    "20260112093007_02.bak", "20261102093007.bak"}));
        // The folder holds exactly these names in order, hidden files included, so no temporary
        // file is left.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), made);
        Database second(QStringLiteral("second"));
        second.open(QDir(folder).filePath(made.at(2)));
        // made.at(2) is the _01 backup, taken after the first insert: 1 + 1 = 2 children.
        QCOMPARE(second.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 2);
    }

    // Crafted backups: each is refused with the live file byte-identical, or accepted and usable; either way
    // the program starts afterwards and nothing is written beside the chosen file.
    void restoreOfCraftedBackups_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("children"); // in the restored file
        QTest::newRow("empty file") << "empty" << false << 0;
        QTest::newRow("random bytes") << "random" << false << 0;
        QTest::newRow("truncated copy") << "truncated" << false << 0;
        QTest::newRow("server archive") << "serverDump" << false << 0;
        // craft has no branch for this kind, so the candidate does not exist.
        QTest::newRow("missing file") << "missing" << false << 0;
        QTest::newRow("table of another program") << "foreign" << false << 0;
        QTest::newRow("only yeda(xh)") << "onlyChildren" << false << 0;
        QTest::newRow("view in place of a table") << "view" << false << 0;
        QTest::newRow("base table lacks a column") << "missingColumn" << false << 0;
        // Accepted kinds restore the good backup's 3 children.
        QTest::newRow("header write version 3") << "writeVersion3" << true << 3;
        QTest::newRow("read-only file") << "readOnly" << true << 3;
        QTest::newRow("trigger") << "trigger" << true << 3;
        QTest::newRow("older version without added columns") << "older" << true << 3;
        // 3 from the good backup plus the 50 held only in its log.
        QTest::newRow("WAL with its -wal") << "wal" << true << 53;
    }
    void restoreOfCraftedBackups()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(int, children);

        // A good backup with three children, then the live data moves on to one child.
        m_db.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20180002', '李四'), ('20180003', '王五')"));
        QTemporaryDir chosen;
        // The good backup sits in a subfolder, so chosen's top-level listing holds only the
        // candidate's files.
        const QString good = DatabaseFiles::writeBackup(m_db, chosen.filePath(QStringLiteral("good")),
                                                        QDateTime(QDate(2018, 6, 5), QTime(9, 3, 7)));
        // The live data now differs from the backup: one child.
        m_db.execute(QStringLiteral("DELETE FROM yeda WHERE xh<>'20180001'"));
        const QString candidate = chosen.filePath(QStringLiteral("candidate.bak"));
        craft(kind, good, candidate);
        // Whatever sits beside the candidate now, such as its -wal, must be all that sits there
        // afterwards.
        const QStringList besideBefore = QDir(chosen.path()).entryList(QDir::Files | QDir::Hidden);

        m_db.close();
        // Hashed while closed, then reopened for the restore.
        const QByteArray before = fileHash(live());
        m_db.open(live());

        QString keptAside;
        try {
            keptAside = DatabaseFiles::restoreBackup(m_db, candidate, QDateTime(QDate(2018, 7, 1), QTime(8, 0, 0)),
                                                     Schema::restoreRules());
            QVERIFY2(accepted, "a crafted backup was restored");
        } catch (const DatabaseError &error) {
            QVERIFY2(!accepted, qPrintable(error.text()));
            // A refusal must carry a message.
            QVERIFY(!error.text().isEmpty());
        }
        QCOMPARE(QDir(chosen.path()).entryList(QDir::Files | QDir::Hidden), besideBefore);
        // No .restore-* working file may remain in the live folder.
        QCOMPARE(QDir(QFileInfo(live()).absolutePath())
                     .entryList(QStringList{QStringLiteral(".restore-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());

        m_db.close();
        if (!accepted) {
            QCOMPARE(fileHash(live()), before);
            QVERIFY(keptAside.isEmpty());
        } else {
            // Even from the read-only candidate, the live file must end up writable.
            QVERIFY(QFileInfo(live()).isWritable());
        }
        // The program starts on whatever is there and can take a payment without losing a child.
        m_db.open(live());
        // Migrates as at program start, on whichever file is now live.
        Schema::migrate(m_db);
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(Schema::missingParts(m_db).isEmpty());
        const int expected = accepted ? children : 1;
        QCOMPARE(childCount(), expected);
        // In the trigger kind this insert would empty yeda; an unchanged count and no trigger show
        // the restore dropped it.
        m_db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh) VALUES ('20180001', '20180700001')"));
        QCOMPARE(childCount(), expected);
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='trigger'")).toInt(), 0);
        // The live file stays in WAL whatever journal mode the backup had.
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // The older backup lacked zkl; migrate adds it, with 0 for 20180002.
        if (kind == QLatin1String("older"))
            QCOMPARE(m_db.scalar(QStringLiteral("SELECT zkl FROM yeda WHERE xh='20180002'")).toInt(), 0);
    }

    void restoreReplacesAndKeepsTheOldFileAside()
    {
        // A backup with one child, then the live file gets a second.
        const QString backup = DatabaseFiles::writeBackup(m_db, m_dir.filePath(QStringLiteral("b")),
                                                          QDateTime(QDate(2018, 1, 2), QTime(3, 4, 5)));
        m_db.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20180002', '李四')"));
        QCOMPARE(childCount(), 2);

        const QString aside = DatabaseFiles::restoreBackup(m_db, backup, QDateTime(QDate(2018, 1, 3), QTime(8, 0, 0)),
                                                           Schema::restoreRules());
        // The aside name is the live name, .before-restore-, then the stamp of the restore moment.
        QCOMPARE(QFileInfo(aside).fileName(), QStringLiteral("yey.db.before-restore-20180103080000"));
        // The connection is open again, now on the restored file.
        QVERIFY(m_db.isOpen());
        QCOMPARE(childCount(), 1);

        Database kept(QStringLiteral("kept"));
        kept.open(aside);
        // The aside file holds the state from just before the restore.
        QCOMPARE(kept.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 2);
    }

    void copyFileKeepsContentAndTime()
    {
        const QString source = m_dir.filePath(QStringLiteral("source.bin"));
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i) // not a multiple of the block size
            bytes.append(char(i % 251));
        writeFile(source, bytes);
        QFile(source).setFileTime(QDateTime(QDate(2015, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime);

        // Copying a file onto itself fails and must not truncate the source.
        QVERIFY(!DatabaseFiles::copyFile(source, source));
        QCOMPARE(fileHash(source), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

        const QString target = m_dir.filePath(QStringLiteral("target.bin"));
        QVERIFY(DatabaseFiles::copyFile(source, target));
        QCOMPARE(fileHash(target), fileHash(source));
        // The modification time is copied along with the content.
        QCOMPARE(QFileInfo(target).lastModified(), QFileInfo(source).lastModified());
        // A missing source makes the copy fail.
        QVERIFY(!DatabaseFiles::copyFile(m_dir.filePath(QStringLiteral("absent")), target));
    }

    void compactKeepsTheData()
    {
        // 300 rows of 500 characters each, deleted again, leave free pages for compacting to
        // reclaim.
        for (int i = 0; i < 300; ++i)
            m_db.execute(QStringLiteral("INSERT INTO yeda (xh, bydh) VALUES (?, ?)"), {i, QString(500, u'x')});
        m_db.execute(QStringLiteral("DELETE FROM yeda WHERE bydh IS NOT NULL"));
        // Closed so the file is compacted with no connection on it.
        m_db.close();
        const qint64 before = QFileInfo(live()).size();
        QVERIFY(DatabaseFiles::compactFile(live()));
        QVERIFY(QFileInfo(live()).size() < before);
        m_db.open(live());
        QCOMPARE(childCount(), 1);
        // A missing file makes compacting fail.
        QVERIFY(!DatabaseFiles::compactFile(m_dir.filePath(QStringLiteral("missing.db"))));
    }

    void tempFileNames()
    {
        const QString name = DatabaseFiles::temporaryFileName();
        // The name starts with ~SM.
        QVERIFY(QFileInfo(name).fileName().startsWith(QLatin1String("~SM")));
        // Only a name is returned; no file is created.
        QVERIFY(!QFileInfo::exists(name));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "tst_databasefiles.moc"
