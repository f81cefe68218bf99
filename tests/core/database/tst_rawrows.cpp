// Rows read straight from the engine (SQLite's statements, the server's rows through libpq) convert their values as
// the QVariant reads of every other statement do, bind their values, and leave the connection as they found it.
#include "core/database/Database.h"

#include "TestHome.h"
#include "TestServer.h"

#include <QTest>

#include <optional>

// Each test slot runs against a TestHome built in init and dropped in cleanup, so rows inserted by
// one test never reach the next.
class TestRawRows : public QObject
{
    Q_OBJECT

    std::optional<TestHome> m_home;

    // This dereferences m_home, so it is only usable between init and cleanup.
    Database &db() { return m_home->db(); }

private slots:
    void init()
    {
        m_home.emplace(false);
        // On SQLite, INTEGER PRIMARY KEY makes id the rowid; the server spells the 64-bit key as
        // BIGINT.
        db().execute(TestServer::active() ? QStringLiteral("CREATE TABLE t (id BIGINT PRIMARY KEY, v TEXT)")
                                          : QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    }
    void cleanup() { m_home.reset(); }

    void valuesConvertAsQVariantDoes_data()
    {
        // An expression of the value as each engine gives it back; empty where the engine has no such value.
        QTest::addColumn<QString>("onSqlite");
        QTest::addColumn<QString>("onServer");
        QTest::newRow("whole number") << "42"
                                      << "CAST(42 AS bigint)";
        QTest::newRow("negative") << "-7"
                                  << "CAST(-7 AS integer)";
        QTest::newRow("real") << "4.6"
                              << "CAST(4.6 AS double precision)";
        // numeric has no SQLite form here, so this row is skipped there, like the boolean rows
        // below.
        QTest::newRow("decimal sum") << ""
                                     << "CAST(12.50 AS numeric)";
        QTest::newRow("number text") << "'12'"
                                     << "'12'";
        QTest::newRow("decimal text") << "'2.5'"
                                      << "CAST('2.5' AS text)";
        QTest::newRow("word") << "'王小明'"
                              << "CAST('王小明' AS text)";
        QTest::newRow("empty text") << "''"
                                    << "CAST('' AS text)";
        QTest::newRow("yes") << ""
                             << "true";
        QTest::newRow("no") << ""
                            << "false";
        // The server's NULL is cast to text so the column has a type.
        QTest::newRow("NULL") << "NULL"
                              << "CAST(NULL AS text)";
    }
    void valuesConvertAsQVariantDoes()
    {
        QFETCH(QString, onSqlite);
        QFETCH(QString, onServer);
        const QString value = TestServer::active() ? onServer : onSqlite;
        if (value.isEmpty())
            QSKIP("no such value on this engine");
        const QString sql = QStringLiteral("SELECT ") + value;
        // The expected value comes through scalar, the ordinary QVariant path, so every raw read
        // is measured against what that path gives for the same SQL.
        const QVariant expected = db().scalar(sql);
        int rows = 0;
        db().forEachRaw(sql, {}, [&](const RawRow &row) {
            ++rows;
            QCOMPARE(row.isNull(0), expected.isNull());
            QCOMPARE(row.toDouble(0), expected.toDouble());
            QCOMPARE(row.toLongLong(0), expected.toLongLong());
            // Text is compared only for string or null values; numbers are checked through the
            // double and integer reads alone.
            if (expected.typeId() == QMetaType::QString || expected.isNull())
                QCOMPARE(row.text(0), expected.toString());
        });
        // Exactly one row proves the visitor ran, so the comparisons inside it were not skipped.
        QCOMPARE(rows, 1);
    }

    void serverSumsAreExact()
    {
        if (!TestServer::active())
            QSKIP("SQLite sums whole numbers as whole numbers");
        // A server's sum of bigint is a decimal: read raw it stays exact beyond a double's 53 bits.
        qint64 sum = 0;
        // The number is 2^53 + 1, which a double cannot hold; bound as text and cast on the
        // server, it comes back whole only if the decimal sum is never routed through a double.
        db().forEachRaw(QStringLiteral("SELECT sum(CAST(? AS bigint))"), {QStringLiteral("9007199254740993")},
                        [&sum](const RawRow &row) { sum = row.toLongLong(0); });
        QCOMPARE(sum, Q_INT64_C(9007199254740993));
    }

    void valuesAreBound()
    {
        // The rows hold an embedded quote, text that looks like a number, a literal question mark
        // and a NULL.
        db().execute(QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a''b'), (2, '3'), (3, '?'), (4, NULL)"));
        const auto ids = [this](const QString &sql, const QVariantList &values) {
            QList<qint64> found;
            db().forEachRaw(sql, values, [&found](const RawRow &row) { found << row.toLongLong(0); });
            return found;
        };
        const QString equal = QStringLiteral("SELECT id FROM t WHERE v = ? ORDER BY id");
        QCOMPARE(ids(equal, {QStringLiteral("a'b")}), QList<qint64>{1});
        // An integer 3 and the text "3" both find row 2, whose v is the text '3'.
        QCOMPARE(ids(equal, {3}), QList<qint64>{2});
        QCOMPARE(ids(equal, {QStringLiteral("3")}), QList<qint64>{2});
        // A null QVariant binds NULL, and v = NULL is never true in SQL, so not even row 4
        // matches.
        QCOMPARE(ids(equal, {QVariant()}), QList<qint64>{});
        // A question mark inside quotes is text, not a placeholder.
        QCOMPARE(ids(QStringLiteral("SELECT id FROM t WHERE v = '?' OR id = ? ORDER BY id"), {1}),
                 (QList<qint64>{1, 3}));
        // A boolean bound against the integer comparison still selects row 4, the only row with a
        // NULL v.
        QCOMPARE(ids(QStringLiteral("SELECT id FROM t WHERE v IS NULL AND id > ?"), {true}), QList<qint64>{4});
    }

    void aVisitThatThrowsLeavesTheConnectionReady()
    {
        // 500 rows leave plenty unread when the visitor throws on the first one.
        for (int id = 1; id <= 500; ++id)
            db().execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, 'row')"), {id});
        struct Stop
        {
        };
        int visited = 0;
        QVERIFY_THROWS_EXCEPTION(
            Stop, db().forEachRaw(QStringLiteral("SELECT id FROM t ORDER BY id"), {}, [&visited](const RawRow &) {
                ++visited;
                throw Stop();
            }));
        // The visitor is not called again once it throws.
        QCOMPARE(visited, 1);
        // Both a scalar read and a fresh forEachRaw on the same connection then see all 500 rows,
        // so the abandoned read left nothing pending.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 500);
        int rows = 0;
        db().forEachRaw(QStringLiteral("SELECT id FROM t"), {}, [&rows](const RawRow &) { ++rows; });
        QCOMPARE(rows, 500);
    }

    void errorsCarryTheEngineText()
    {
        try {
            // The column nothing does not exist, so preparing or running the statement fails.
            db().forEachRaw(QStringLiteral("SELECT nothing FROM t"), {}, [](const RawRow &) {});
            QFAIL("no error");
        } catch (const DatabaseError &error) {
            // The message must name the missing column, and on the server the error code must be
            // the SQLSTATE for an undefined column.
            QVERIFY2(error.text().contains(QStringLiteral("nothing")), qPrintable(error.text()));
            if (TestServer::active())
                QCOMPARE(error.code(), QStringLiteral("42703"));
        }
        // The connection still answers.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRawRows)
#include "tst_rawrows.moc"
