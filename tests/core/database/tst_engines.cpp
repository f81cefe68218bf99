// What both engines must agree on, run once on the home's SQLite file and once on the PostgreSQL test server
// (TestServer): the schema's types and defaults, an idempotent migration, the order rows were written in, locks
// held until commit, retried units of work, and the [database] settings that choose the engine.
#include "core/TestHome.h"
#include "core/TestServer.h"
#include "core/database/Database.h"
#include "core/security/StringCipher.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/IniFile.h"
#include "core/shell/Schema.h"
#include "core/shell/Settings.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Each private slot is one QtTest case, and each `_data` slot feeds rows to the slot of the same
// name. The cases that only make sense on the server skip when TestServer::active() is false, so
// the same binary covers both engines.
class TestEngines : public QObject
{
    Q_OBJECT

private slots:
    // A fresh home must report no missing parts and no structure problems. Migrating it a second
    // time is then recorded statement by statement, and no recorded statement may create, alter or
    // insert anything.
    void migrationIsCompleteAndIdempotent()
    {
        TestHome home;
        QCOMPARE(Schema::missingParts(home.db()), QStringList());
        QCOMPARE(Schema::structureProblems(home.db()), QStringList());
        QStringList statements;
        // The observer holds a reference to this local list, so it is cleared right after migrate
        // and records nothing else.
        home.db().setStatementObserver([&](const QString &sql) { statements << sql; });
        Schema::migrate(home.db());
        home.db().setStatementObserver({});
        for (const QString &sql : std::as_const(statements)) {
            // The prefix test ignores case, so a lowercase "create table" also fails.
            // qPrintable(sql) puts the offending statement into the failure message.
            QVERIFY2(!sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive), qPrintable(sql));
            QVERIFY2(!sql.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive), qPrintable(sql));
            QVERIFY2(!sql.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive), qPrintable(sql));
        }
    }

    void valuesComeBackAsStored()
    {
        TestHome home;
        Database &db = home.db();
        // Beyond 32 bits: a sum of money in ten-thousandths, exact on both engines.
        const qint64 big = Q_INT64_C(90000000000001);
        db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, jfy, jfm) VALUES (?, ?, ?, ?, ?)"),
                   {QStringLiteral("20240001"), QStringLiteral("20240600001"), big, 2024, 6});
        // selectOne returns an optional that is dereferenced unchecked here, so the insert above
        // must have left exactly the row being read.
        const QSqlRecord row = *db.selectOne(QStringLiteral("SELECT id, jfje, jfy, jfm FROM jfjl"));
        // QSqlRecord looks up field names without regard to case, so "ID" finds the column
        // whatever case each engine reports. The value 1 shows that a fresh table's counter starts
        // at 1.
        QCOMPARE(row.value(QStringLiteral("ID")).toLongLong(), 1);
        QCOMPARE(row.value(QStringLiteral("jfje")).toLongLong(), big);
        // Whole numbers bound to text columns are stored as their digits.
        QCOMPARE(row.value(QStringLiteral("jfy")).toString(), QStringLiteral("2024"));
        // On PostgreSQL sum over a bigint yields a numeric. This checks that the total still
        // converts to the exact 64-bit value.
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(jfje) FROM jfjl")).toLongLong(), big);

        // Yes/no values as 0/1, dates as ISO text, column defaults.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, isly, rysj) VALUES (?, ?, ?, ?)"),
                   {QStringLiteral("20240001"), QStringLiteral("张小明"), true, QDate(2024, 9, 1)});
        // dzf, zkl and yjf were not given in the insert, so they hold the column defaults: 是, 0.0
        // and 否.
        const QSqlRecord child = *db.selectOne(QStringLiteral("SELECT isly, rysj, dzf, zkl, yjf FROM yeda"));
        // The bound `true` must come back as 1.
        QCOMPARE(child.value(0).toInt(), 1);
        QCOMPARE(child.value(1).toString(), QStringLiteral("2024-09-01"));
        QCOMPARE(child.value(2).toString(), QStringLiteral("是"));
        QCOMPARE(child.value(3).toDouble(), 0.0);
        QCOMPARE(child.value(4).toString(), QStringLiteral("否"));

        // Pictures and the stored settings copy keep every byte.
        QByteArray bytes;
        // 512 bytes run through every value from 0 to 255 twice, including NUL and bytes that are
        // not valid UTF-8, so any conversion through text would change them.
        for (int i = 0; i < 512; ++i)
            bytes.append(char(i % 256));
        db.execute(QStringLiteral("INSERT INTO backconfig (fini) VALUES (?)"), {QVariant(bytes)});
        QCOMPARE(db.scalar(QStringLiteral("SELECT fini FROM backconfig")).toByteArray(), bytes);
    }

    void rowsWithoutCounterKeepTheirWrittenOrder()
    {
        TestHome home;
        Database &db = home.db();
        // The table is emptied first, so only the four rows written below are read back.
        db.execute(QStringLiteral("DELETE FROM nj"));
        // The names are neither alphabetical nor in code-point order, so any sort by name would
        // fail the comparison; only the written order passes.
        const QStringList grades{QStringLiteral("小班"), QStringLiteral("中班"), QStringLiteral("大班"),
                                 QStringLiteral("A班")};
        for (const QString &grade : grades)
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {grade});
        QStringList read;
        // The query names rowid on both engines, so it runs only where the table answers to that
        // name.
        for (const QSqlRecord &row : db.select(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid")))
            read << row.value(0).toString();
        QCOMPARE(read, grades);
    }

    // db.like() supplies each engine's matching operator. The pattern zx% matches the stored ZXM
    // only because Latin case is ignored.
    void searchesIgnoreTheCaseOfLatinLettersOnly()
    {
        TestHome home;
        Database &db = home.db();
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm) VALUES ('20240001', '张小明', 'ZXM')"));
        const QString sql =
            QStringLiteral("SELECT count(*) FROM yeda WHERE bm ") + db.like() + QStringLiteral(" ? ESCAPE '\\'");
        QCOMPARE(db.scalar(sql, {QStringLiteral("zx%")}).toInt(), 1);
        // Z\_% escapes the underscore, so it matches only a literal '_' after Z. ZXM has X there,
        // so the count is 0, which shows the ESCAPE clause is honoured.
        QCOMPARE(db.scalar(sql, {QStringLiteral("Z\\_%")}).toInt(), 0);
    }

    // A server gets a statement with values in one round trip, past the driver; it must read exactly what the
    // driver reads (the same types, values, NULLs, record) and store exactly what the driver stores.
    void aServerReadsAsTheDriverDoes_data()
    {
        // Each row is named after its SQL expression. Together they cover integers of several
        // widths, NULLs of several types, NaN and infinity, booleans, Chinese and empty text,
        // bytea, the date and time kinds, and an interval.
        QTest::addColumn<QString>("expression");
        const char *const expressions[] = {
            "CAST(42 AS BIGINT)",
            "CAST(-42 AS BIGINT)",
            "CAST(NULL AS BIGINT)",
            "CAST(7 AS INTEGER)",
            "CAST(-7 AS SMALLINT)",
            "CAST(1.5 AS DOUBLE PRECISION)",
            "CAST(2.25 AS REAL)",
            "CAST(12345678901234 AS NUMERIC)",
            "CAST(12.5 AS NUMERIC(10,2))",
            "sum(CAST(90000000000001 AS BIGINT))",
            "CAST('NaN' AS NUMERIC)",
            "CAST('-Infinity' AS DOUBLE PRECISION)",
            "TRUE",
            "CAST(NULL AS BOOLEAN)",
            "'张小明'",
            "''",
            "CAST(NULL AS TEXT)",
            "CAST('ab' AS VARCHAR(8))",
            "CAST('\\x00ff41' AS BYTEA)",
            "CAST('2024-05-01' AS DATE)",
            "CAST('12:34:56' AS TIME)",
            "CAST('2024-05-01 12:34:56.789' AS TIMESTAMP)",
            "CAST('2024-05-01 12:34:56+08' AS TIMESTAMPTZ)",
            "CAST(NULL AS DATE)",
            "CAST('1 day' AS INTERVAL)",
        };
        for (const char *expression : expressions)
            QTest::newRow(expression) << QString::fromUtf8(expression);
    }
    // The statement first runs through a plain prepared QSqlQuery on db.connection() to get the
    // reference value and record. It then runs through scalar, selectOne and forEachRow, and each
    // must match the reference. The trailing ? gives every path a bound value.
    void aServerReadsAsTheDriverDoes()
    {
        if (!TestServer::active())
            QSKIP("SQLite's statements all go through its own library");
        QFETCH(QString, expression);
        TestHome home;
        Database &db = home.db();
        const QString sql = QStringLiteral("SELECT ") + expression + QStringLiteral(" AS v, ? AS w");
        const QVariantList values{QStringLiteral("x")};
        QSqlQuery driver(db.connection());
        driver.setForwardOnly(true);
        QVERIFY(driver.prepare(sql));
        driver.addBindValue(values.at(0));
        QVERIFY2(driver.exec() && driver.next(), qPrintable(driver.lastError().text()));
        const QVariant expected = driver.value(0);
        const QSqlRecord expectedRecord = driver.record();
        // finish() releases the driver's result before Database's own paths use the same
        // connection.
        driver.finish();

        const auto same = [&](const QVariant &read) {
            QCOMPARE(read.metaType(), expected.metaType());
            QCOMPARE(read.isNull(), expected.isNull());
            // NaN never compares equal to itself, so a NaN reference is checked with isnan instead
            // of QCOMPARE.
            if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble()))
                QVERIFY(std::isnan(read.toDouble()));
            else
                QCOMPARE(read, expected);
        };
        same(db.scalar(sql, values));
        const std::optional<QSqlRecord> record = db.selectOne(sql, values);
        QVERIFY(record);
        same(record->value(0));
        QCOMPARE(record->value(1).toString(), QStringLiteral("x"));
        // Name, type, length and precision are compared field by field, so metadata such as the 10
        // and 2 of NUMERIC(10,2) must also agree with the driver.
        for (int i = 0; i < expectedRecord.count(); ++i) {
            QCOMPARE(record->field(i).name(), expectedRecord.field(i).name());
            QCOMPARE(record->field(i).metaType(), expectedRecord.field(i).metaType());
            QCOMPARE(record->field(i).length(), expectedRecord.field(i).length());
            QCOMPARE(record->field(i).precision(), expectedRecord.field(i).precision());
        }
        int rows = 0;
        // The callback counts its calls; the single-row statement must call it exactly once.
        db.forEachRow(sql, values, [&](const QSqlQuery &row) {
            ++rows;
            same(row.value(0));
            QCOMPARE(row.isNull(0), expected.isNull());
        });
        QCOMPARE(rows, 1);
    }

    // Every row of values is written twice: once through db.execute inside a Transaction, marked
    // "server", and once through a raw QSqlQuery, marked "driver". Both sets are read back in the
    // same order and compared column by column.
    void aServerStoresValuesAsTheDriverDoes()
    {
        if (!TestServer::active())
            QSKIP("SQLite's statements all go through its own library");
        TestHome home;
        Database &db = home.db();
        db.execute(QStringLiteral("CREATE TABLE kept (way TEXT, t TEXT, n BIGINT, r DOUBLE PRECISION)"));
        // Values of every kind the program binds, into text, whole-number and real columns (a fraction into a whole
        // number is rounded by the server; that statement keeps going through the driver).
        const QList<QVariantList> rows{
            {QStringLiteral("it's \\ 张 %_?"), Q_INT64_C(9223372036854775807), 0.1},
            {42, -42, 3.0},
            {3.0, 2.5, -7},
            {true, false, QVariant()},
            {QDate(2024, 5, 1), 1e6, 1e15},
            {QStringLiteral("beyond plain digits"), 0, 1e300},
            {QVariant(QMetaType(QMetaType::QString)), QStringLiteral("12"), QStringLiteral("1.5")},
            {uint(7), qulonglong(8), float(0.5)},
        };
        const QString insert = QStringLiteral("INSERT INTO kept (way, t, n, r) VALUES (?, ?, ?, ?)");
        for (const QVariantList &row : rows) {
            {
                Transaction transaction(db);
                // Prepending the marker makes four values for the four placeholders.
                QVERIFY(db.execute(insert, QVariantList{QStringLiteral("server")} + row));
                transaction.commit();
            }
            QSqlQuery driver(db.connection());
            QVERIFY(driver.prepare(insert));
            driver.addBindValue(QStringLiteral("driver"));
            // The driver copy binds booleans as 1/0 and dates as ISO text, so true becomes 1 and
            // QDate(2024, 5, 1) becomes "2024-05-01". Equality below therefore holds only if
            // db.execute stores them in those same forms.
            for (const QVariant &value : row)
                driver.addBindValue(value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0)
                                    : value.typeId() == QMetaType::QDate
                                        ? QVariant(value.toDate().toString(Qt::ISODate))
                                        : value);
            QVERIFY2(driver.exec(), qPrintable(driver.lastError().text()));
        }
        // Both selections are ordered by ctid, so index i in the server list pairs with index i in
        // the driver list and with rows[i].
        const QString read = QStringLiteral("SELECT t, n, r FROM kept WHERE way = ? ORDER BY ctid");
        // The count of server rows must equal the number of rows in the list before the two lists
        // are compared pairwise.
        QCOMPARE(db.select(read, {QStringLiteral("server")}).size(), rows.size());
        const QList<QSqlRecord> server = db.select(read, {QStringLiteral("server")});
        const QList<QSqlRecord> driver = db.select(read, {QStringLiteral("driver")});
        for (qsizetype i = 0; i < rows.size(); ++i) {
            for (int column = 0; column < 3; ++column)
                QCOMPARE(server.at(i).value(column), driver.at(i).value(column));
        }
        // A change counts its rows; a failed statement says why, and the unit of work is gone.
        Transaction transaction(db);
        // execute returns true when rows changed and false when none did. The "server" marker
        // matches eight rows; "nobody" matches none.
        QCOMPARE(db.execute(QStringLiteral("UPDATE kept SET t = ? WHERE way = ?"),
                            {QStringLiteral("-"), QStringLiteral("server")}),
                 true);
        QCOMPARE(db.execute(QStringLiteral("UPDATE kept SET t = ? WHERE way = ?"),
                            {QStringLiteral("-"), QStringLiteral("nobody")}),
                 false);
        try {
            // Text bound to a bigint column throws DatabaseError carrying PostgreSQL's SQLSTATE
            // 22P02, invalid text representation.
            db.execute(QStringLiteral("INSERT INTO kept (n) VALUES (?)"), {QStringLiteral("not a number")});
            QFAIL("a text was stored as a whole number");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code(), QStringLiteral("22P02"));
        }
    }

    void textsWithNulAreRefusedOnTheServerOnly()
    {
        TestHome home;
        // This builds a three-character string with an embedded NUL between a and b.
        const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        const auto insert = [&] {
            home.db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {text});
        };
        // On the server the insert must throw DatabaseError; on SQLite the same call must succeed
        // without throwing.
        if (TestServer::active())
            QVERIFY_THROWS_EXCEPTION(DatabaseError, insert());
        else
            insert();
    }

    void lockIsHeldUntilTheTransactionEnds()
    {
        if (!TestServer::active())
            QSKIP("SQLite's write transaction already excludes every other writer");
        TestHome home;
        // A second Database on the same target is a separate session. It probes with
        // pg_try_advisory_xact_lock, which returns false while another session holds that key.
        Database other(QStringLiteral("other-desk"));
        other.open(home.db().target());
        const QString tryLock = QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtext(?))");
        {
            Transaction mine(home.db());
            home.db().lockUntilCommit(QStringLiteral("series 202406"));
            Transaction theirs(other);
            // The probe fails only if lockUntilCommit took the transaction-level advisory lock on
            // hashtext of the same name.
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202406")}).toBool(), false);
            // A different name gives a different key, so that lock is free while the first one is
            // held.
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202407")}).toBool(), true);
            mine.commit();
            // Committing `mine` releases its lock, so the other session now gets it.
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202406")}).toBool(), true);
        }
        // Outside any transaction, lockUntilCommit must refuse with DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, home.db().lockUntilCommit(QStringLiteral("outside")));
    }

    void aLostConnectionIsOpenedAgain()
    {
        if (!TestServer::active())
            QSKIP("an SQLite file has no connection to lose");
        TestHome home;
        Database &db = home.db();
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QStringLiteral("小班")});
        Database other(QStringLiteral("server-admin"));
        other.open(db.target());
        // cut looks up the backend process serving db and terminates it from the other session.
        // The wait lets the termination land before db's next statement, which must then reconnect
        // on its own.
        const auto cut = [&] {
            const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            // The pid is cast to INTEGER because pg_terminate_backend takes an int, while the
            // bound value is a qint64.
            QVERIFY(other.scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).toBool());
            QTest::qWait(200);
        };
        // Reads after the cut simply work, with and without values.
        cut();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc=?"), {QStringLiteral("小班")}).toInt(),
                 1);
        cut();
        QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM nj")).toInt() >= 1);
        cut();
        int rows = 0;
        // forEachRaw is a third read path that must also survive a cut.
        db.forEachRaw(QStringLiteral("SELECT njmc FROM nj WHERE njmc=?"), {QStringLiteral("小班")},
                      [&rows](const RawRow &) { ++rows; });
        QCOMPARE(rows, 1);
        // A unit of work cut in the middle fails as a whole; the next one works.
        {
            Transaction transaction(db);
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QStringLiteral("中班")});
            cut();
            // The clerk reads what happened in Chinese; the server's own words follow as a detail.
            try {
                // The insert ran before the cut, so commit must throw. The text must open with one
                // of two messages, for a restarted server or a broken connection, followed by the
                // retry advice and the technical-detail section.
                transaction.commit();
                QFAIL("a unit of work cut in the middle was committed");
            } catch (const DatabaseError &error) {
                QVERIFY2(error.text().startsWith(QStringLiteral("数据库服务器重新启动了")) ||
                             error.text().startsWith(QStringLiteral("与数据库服务器的连接中断了")),
                         qPrintable(error.text()));
                QVERIFY2(error.text().contains(QStringLiteral("本次操作没有完成，请稍后重试。\n（技术信息：")),
                         qPrintable(error.text()));
            }
        }
        // A count of 0 shows that nothing from the cut unit of work survived.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc=?"), {QStringLiteral("中班")}).toInt(),
                 0);
        // A new unit of work on the reconnected session must commit normally.
        Transaction transaction(db);
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QStringLiteral("大班")});
        transaction.commit();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc=?"), {QStringLiteral("大班")}).toInt(),
                 1);
    }

    void retryableFailuresRunTheWorkAgain_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("runs");
        // 40001 (serialization failure) and 40P01 (deadlock) are expected to be retried until the
        // work succeeds. 23505 (unique violation) must escape after a single run.
        QTest::newRow("serialization failure") << QStringLiteral("40001") << 3;
        QTest::newRow("deadlock") << QStringLiteral("40P01") << 3;
        QTest::newRow("other error") << QStringLiteral("23505") << 1;
    }
    void retryableFailuresRunTheWorkAgain()
    {
        QFETCH(QString, code);
        QFETCH(int, runs);
        TestHome home;
        Database &db = home.db();
        int attempts = 0;
        // The work throws on its first two runs and commits on the third, returning the attempt
        // number. For a retryable code, retryingTransaction passes back 3; for 23505, the first
        // throw escapes with attempts at 1.
        const auto work = [&] {
            Transaction transaction(db);
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QStringLiteral("试")});
            // Each throwing run leaves its Transaction uncommitted, and the row count at the end
            // shows those inserts were not kept.
            if (++attempts < 3)
                throw DatabaseError(QStringLiteral("another desk"), code);
            transaction.commit();
            return attempts;
        };
        if (runs == 3) {
            QCOMPARE(retryingTransaction(db, work), 3);
        } else {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, retryingTransaction(db, work));
        }
        QCOMPARE(attempts, runs);
        // Only the last, committed run left its row.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc=?"), {QStringLiteral("试")}).toInt(),
                 runs == 3 ? 1 : 0);
    }

    void settingsChooseTheEngine_data()
    {
        // `section` is the text placed under the [Database] header. `server` tells whether the
        // resulting target must be PostgreSQL.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::addColumn<bool>("server");
        QTest::newRow("no section") << QString() << QString() << false;
        QTest::newRow("sqlite") << QStringLiteral("engine=SQLite") << QString() << false;
        // With these values, describe() is expected to give "db.local:5433/office".
        QTest::newRow("server") << QStringLiteral("engine=postgresql\nhost=db.local\nport=5433\nname=office\nuser=desk")
                                << QString() << true;
        QTest::newRow("unknown engine") << QStringLiteral("engine=oracle") << QStringLiteral("engine") << false;
        // 70000 is above 65535, the highest TCP port, so the port must be refused.
        QTest::newRow("bad port") << QStringLiteral("engine=postgresql\nport=70000\nname=office")
                                  << QStringLiteral("port") << false;
        QTest::newRow("no name") << QStringLiteral("engine=postgresql\nhost=db.local") << QStringLiteral("name")
                                 << false;
        QTest::newRow("password not enciphered")
            << QStringLiteral("engine=postgresql\nname=office\npassword=plain!") << QStringLiteral("password") << false;
    }
    void settingsChooseTheEngine()
    {
        QFETCH(QString, section);
        QFETCH(QString, problem);
        QFETCH(bool, server);
        QTemporaryDir dir;
        const AppHome home(dir.path());
        IniFile ini(home.configFile());
        // An empty section loads an empty file, so the "no section" row reads the defaults, which
        // give the home's SQLite file.
        QVERIFY(ini.loadBytes(section.isEmpty() ? QByteArray() : ("[Database]\n" + section + u'\n').toUtf8()));
        // Either read returns a target, and the row must expect no problem, or it throws Problem,
        // and the row's word must appear in the error text.
        try {
            const DatabaseTarget target = DatabaseSettings::read(ini, home);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(target.isPostgresql(), server);
            if (server) {
                QCOMPARE(target.describe(), QStringLiteral("db.local:5433/office"));
                QCOMPARE(target.user, QStringLiteral("desk"));
            } else {
                QCOMPARE(target.file, home.databaseFile());
            }
        } catch (const DatabaseSettings::Problem &error) {
            QVERIFY2(!problem.isEmpty(), qPrintable(error.text()));
            QVERIFY2(error.text().contains(problem), qPrintable(error.text()));
        }
    }

    // A database marker and the unit name are saved in the config file before the settings are
    // stored in backconfig. The stored copy must keep the unit name but drop the database section.
    void storedSettingsCopyNeverCarriesTheDatabaseSection()
    {
        TestHome home;
        IniFile ini(home.home().configFile());
        QVERIFY(ini.load());
        ini.writeString(QStringLiteral("database"), QStringLiteral("marker"), QStringLiteral("this desk"));
        ini.writeString(QStringLiteral("unit"), QStringLiteral("name"), QStringLiteral("第一幼儿园"));
        QVERIFY(ini.save());
        {
            Settings settings(home.home());
            settings.storeInDatabase(home.db());
        }
        const QByteArray stored = home.db().scalar(QStringLiteral("SELECT fini FROM backconfig")).toByteArray();
        QVERIFY(stored.contains("第一幼儿园"));
        // This looks for the lowercase header bytes exactly as written by writeString above.
        QVERIFY(!stored.contains("[database]"));
        QVERIFY(!stored.contains("this desk"));

        // Another desk's copy (an older one that still carries its database section) is taken over, but this
        // desk keeps its own database section.
        home.db().execute(
            QStringLiteral("UPDATE backconfig SET fini=?"),
            {QVariant(QStringLiteral("[unit]\r\nname=第二幼儿园\r\n[database]\r\nmarker=other desk\r\n").toUtf8())});
        Settings settings(home.home());
        QVERIFY(settings.restoreFromDatabase(home.db()));
        // Restore writes the config file on disk, so the ini is loaded again before it is read.
        QVERIFY(ini.load());
        QCOMPARE(ini.readString(QStringLiteral("unit"), QStringLiteral("name")), QStringLiteral("第二幼儿园"));
        // The unit name comes from the other desk, but the database marker is still this desk's,
        // and the target read from the home still describes the open database.
        QCOMPARE(ini.readString(QStringLiteral("database"), QStringLiteral("marker")), QStringLiteral("this desk"));
        QCOMPARE(DatabaseSettings::target(home.home()).describe(), home.db().target().describe());
    }

    // A password written through DatabaseSettings::write must not appear as plain text in the
    // saved file. Reading the target back must still return the original password, including its
    // non-ASCII part.
    void passwordIsStoredEnciphered()
    {
        QTemporaryDir dir;
        const AppHome home(dir.path());
        IniFile ini(home.configFile());
        DatabaseTarget target;
        target.engine = DatabaseTarget::Engine::Postgresql;
        target.host = QStringLiteral("db.local");
        target.name = QStringLiteral("office");
        target.user = QStringLiteral("desk");
        target.password = QStringLiteral("s3cret:密码");
        DatabaseSettings::write(ini, target);
        QVERIFY(ini.save());
        QFile file(home.configFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw file bytes are searched for the ASCII part of the password only.
        QVERIFY(!file.readAll().contains("s3cret"));
        QCOMPARE(DatabaseSettings::target(home).password, target.password);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"
