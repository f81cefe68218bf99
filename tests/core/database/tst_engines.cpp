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

#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

class TestEngines : public QObject
{
    Q_OBJECT

private slots:
    void migrationIsCompleteAndIdempotent()
    {
        TestHome home;
        QCOMPARE(Schema::missingParts(home.db()), QStringList());
        QCOMPARE(Schema::structureProblems(home.db()), QStringList());
        QStringList statements;
        home.db().setStatementObserver([&](const QString &sql) { statements << sql; });
        Schema::migrate(home.db());
        home.db().setStatementObserver({});
        for (const QString &sql : std::as_const(statements)) {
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
        const QSqlRecord row = *db.selectOne(QStringLiteral("SELECT id, jfje, jfy, jfm FROM jfjl"));
        QCOMPARE(row.value(QStringLiteral("ID")).toLongLong(), 1);
        QCOMPARE(row.value(QStringLiteral("jfje")).toLongLong(), big);
        // Whole numbers bound to text columns are stored as their digits.
        QCOMPARE(row.value(QStringLiteral("jfy")).toString(), QStringLiteral("2024"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(jfje) FROM jfjl")).toLongLong(), big);

        // Yes/no values as 0/1, dates as ISO text, column defaults.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, isly, rysj) VALUES (?, ?, ?, ?)"),
                   {QStringLiteral("20240001"), QStringLiteral("张小明"), true, QDate(2024, 9, 1)});
        const QSqlRecord child = *db.selectOne(QStringLiteral("SELECT isly, rysj, dzf, zkl, yjf FROM yeda"));
        QCOMPARE(child.value(0).toInt(), 1);
        QCOMPARE(child.value(1).toString(), QStringLiteral("2024-09-01"));
        QCOMPARE(child.value(2).toString(), QStringLiteral("是"));
        QCOMPARE(child.value(3).toDouble(), 0.0);
        QCOMPARE(child.value(4).toString(), QStringLiteral("否"));

        // Pictures and the stored settings copy keep every byte.
        QByteArray bytes;
        for (int i = 0; i < 512; ++i)
            bytes.append(char(i % 256));
        db.execute(QStringLiteral("INSERT INTO backconfig (fini) VALUES (?)"), {QVariant(bytes)});
        QCOMPARE(db.scalar(QStringLiteral("SELECT fini FROM backconfig")).toByteArray(), bytes);
    }

    void rowsWithoutCounterKeepTheirWrittenOrder()
    {
        TestHome home;
        Database &db = home.db();
        db.execute(QStringLiteral("DELETE FROM nj"));
        const QStringList grades{QStringLiteral("小班"), QStringLiteral("中班"), QStringLiteral("大班"),
                                 QStringLiteral("A班")};
        for (const QString &grade : grades)
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {grade});
        QStringList read;
        for (const QSqlRecord &row : db.select(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid")))
            read << row.value(0).toString();
        QCOMPARE(read, grades);
    }

    void searchesIgnoreTheCaseOfLatinLettersOnly()
    {
        TestHome home;
        Database &db = home.db();
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm) VALUES ('20240001', '张小明', 'ZXM')"));
        const QString sql =
            QStringLiteral("SELECT count(*) FROM yeda WHERE bm ") + db.like() + QStringLiteral(" ? ESCAPE '\\'");
        QCOMPARE(db.scalar(sql, {QStringLiteral("zx%")}).toInt(), 1);
        QCOMPARE(db.scalar(sql, {QStringLiteral("Z\\_%")}).toInt(), 0);
    }

    void textsWithNulAreRefusedOnTheServerOnly()
    {
        TestHome home;
        const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        const auto insert = [&] {
            home.db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {text});
        };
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
        Database other(QStringLiteral("other-desk"));
        other.open(home.db().target());
        const QString tryLock = QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtext(?))");
        {
            Transaction mine(home.db());
            home.db().lockUntilCommit(QStringLiteral("series 202406"));
            Transaction theirs(other);
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202406")}).toBool(), false);
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202407")}).toBool(), true);
            mine.commit();
            QCOMPARE(other.scalar(tryLock, {QStringLiteral("series 202406")}).toBool(), true);
        }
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
        const auto cut = [&] {
            const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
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
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc=?"), {QStringLiteral("中班")}).toInt(),
                 0);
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
        const auto work = [&] {
            Transaction transaction(db);
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QStringLiteral("试")});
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
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::addColumn<bool>("server");
        QTest::newRow("no section") << QString() << QString() << false;
        QTest::newRow("sqlite") << QStringLiteral("engine=SQLite") << QString() << false;
        QTest::newRow("server") << QStringLiteral("engine=postgresql\nhost=db.local\nport=5433\nname=office\nuser=desk")
                                << QString() << true;
        QTest::newRow("unknown engine") << QStringLiteral("engine=oracle") << QStringLiteral("engine") << false;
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
        QVERIFY(ini.loadBytes(section.isEmpty() ? QByteArray() : ("[Database]\n" + section + u'\n').toUtf8()));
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
        QVERIFY(!stored.contains("[database]"));
        QVERIFY(!stored.contains("this desk"));

        // Another desk's copy (an older one that still carries its database section) is taken over, but this
        // desk keeps its own database section.
        home.db().execute(
            QStringLiteral("UPDATE backconfig SET fini=?"),
            {QVariant(QStringLiteral("[unit]\r\nname=第二幼儿园\r\n[database]\r\nmarker=other desk\r\n").toUtf8())});
        Settings settings(home.home());
        QVERIFY(settings.restoreFromDatabase(home.db()));
        QVERIFY(ini.load());
        QCOMPARE(ini.readString(QStringLiteral("unit"), QStringLiteral("name")), QStringLiteral("第二幼儿园"));
        QCOMPARE(ini.readString(QStringLiteral("database"), QStringLiteral("marker")), QStringLiteral("this desk"));
        QCOMPARE(DatabaseSettings::target(home.home()).describe(), home.db().target().describe());
    }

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
        QVERIFY(!file.readAll().contains("s3cret"));
        QCOMPARE(DatabaseSettings::target(home).password, target.password);
    }
};

QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"
