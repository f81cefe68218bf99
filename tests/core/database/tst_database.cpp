/*
 * Checks the Database wrapper against SQLite: WAL with full sync on open, bound parameters, rows,
 * engine error text, and nested Transaction objects that roll back unless committed. It also
 * checks that a writer killed mid-unit leaves the file whole. The test binary doubles as that
 * writer. main runs runChildWriter instead of the tests when TEVANU_CHILD_WRITER holds a file
 * path, and the kill test starts the binary with that variable set.
 */
#include "core/database/Database.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Child mode: opens the database, starts a multi-statement unit and waits to be killed in the middle of it.
int runChildWriter(const QString &file)
{
    Database db(QStringLiteral("child"));
    db.open(file);
    // Never committed: the 500 inserts stay one open unit until the kill.
    Transaction transaction(db);
    for (int i = 0; i < 500; ++i)
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {i});
    // Flushed so the parent's waitForReadyRead sees the line while the unit is still open.
    std::fputs("half-way\n", stdout);
    std::fflush(stdout);
    // Waits for the signal; the function never returns normally.
    for (;;)
        ::pause();
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Reopened by init before each test on the same file in m_dir.
    Database m_db;

private slots:
    void init()
    {
        // init runs before every test; dropping and recreating t gives each test an empty table.
        m_db.open(m_dir.filePath(QStringLiteral("data/t.db")));
        m_db.execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, s TEXT)"));
    }

    void opensInWalWithFullSync()
    {
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // 2 is FULL.
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
    }

    void executeReportsAffectedRows()
    {
        for (int i = 1; i <= 3; ++i)
            QVERIFY(m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {i}));
        // No row has v = 99, so execute returns false; the DELETE matching three rows returns
        // true.
        QCOMPARE(m_db.execute(QStringLiteral("UPDATE t SET v=0 WHERE v=?"), {99}), false);
        QCOMPARE(m_db.execute(QStringLiteral("DELETE FROM t WHERE v<=?"), {3}), true);
    }

    void valuesAreBoundNeverSpliced()
    {
        // Quotes and a statement terminator that would drop t if spliced into the SQL text.
        const QString hostile = QStringLiteral("O'Brien'); DROP TABLE t; --");
        m_db.execute(QStringLiteral("INSERT INTO t (s) VALUES (?)"), {hostile});
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT s FROM t WHERE s=?"), {hostile}).toString(), hostile);
        // t still exists, so the text was stored as data only.
        QVERIFY(m_db.hasTable(QStringLiteral("t")));
    }

    void selectReturnsRowsInOrder()
    {
        for (int v : {3, 1, 2})
            m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {v});
        const auto rows = m_db.select(QStringLiteral("SELECT v FROM t ORDER BY v DESC"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).value(QStringLiteral("v")).toInt(), 3);
        QCOMPARE(rows.at(2).value(QStringLiteral("v")).toInt(), 1);
        // No row has v = 42, so selectOne returns an empty optional.
        QVERIFY(!m_db.selectOne(QStringLiteral("SELECT v FROM t WHERE v=?"), {42}).has_value());
    }

    void errorsCarryTheEngineText()
    {
        try {
            m_db.select(QStringLiteral("SELECT * FROM missing_table"));
            QFAIL("no error raised");
        } catch (const DatabaseError &error) {
            // DatabaseError keeps the engine's own message.
            QVERIFY2(error.text().contains(QLatin1String("no such table")), qPrintable(error.text()));
        }
    }

    void transactionRollsBackUnlessCommitted()
    {
        {
            Transaction outer(m_db);
            m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (1)"));
            {
                // Nested inside outer; destroyed without commit, it undoes only row 2.
                Transaction inner(m_db);
                m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (2)"));
            } // inner rolled back
            {
                Transaction inner(m_db);
                m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (3)"));
                inner.commit();
            }
            QCOMPARE(m_db.scalar(QStringLiteral("SELECT group_concat(v) FROM t")).toString(), QStringLiteral("1,3"));
        } // outer rolled back
        // Outer was never committed, so row 3, committed by the inner unit, goes with it.
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);

        Transaction committed(m_db);
        m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (4)"));
        committed.commit();
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void killedProcessLeavesAllOrNothing()
    {
        // The parent's connection is closed while the child writes.
        m_db.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEVANU_CHILD_WRITER"), m_dir.filePath(QStringLiteral("data/t.db")));
        child.setProcessEnvironment(env);
        // Starts this same binary, which main turns into the writer.
        child.start(QCoreApplication::applicationFilePath(), {});
        // Waits up to 30 s for the half-way line.
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("half-way"));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();

        m_db.open(m_dir.filePath(QStringLiteral("data/t.db")));
        // After SIGKILL the file must pass integrity_check and hold none of the 500 rows.
        QCOMPARE(m_db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(m_db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }
};

int main(int argc, char *argv[])
{
    // The application object is needed for applicationFilePath and QProcess.
    QCoreApplication app(argc, argv);
    const QString childFile = qEnvironmentVariable("TEVANU_CHILD_WRITER");
    if (!childFile.isEmpty())
        return runChildWriter(childFile);
    TestDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
