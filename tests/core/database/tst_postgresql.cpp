// What only the PostgreSQL engine has: backups as pg_dump archives, restoring one by switching databases on the
// server, moving an office's SQLite file over, and several desks storing at the same moment. Skipped unless the
// run is on the test server.
#include "core/FailureInjection.h"
#include "core/TestHome.h"
#include "core/TestServer.h"

#include "core/children/ChildImport.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/database/PaidLineTotals.h"
#include "core/database/PostgresTools.h"
#include "core/shell/AppHome.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/Schema.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tests build a database through TestHome or TestServer, change it, then compare fingerprint
// strings, the server's database list and totalsDifference to show what a restore, migration or
// concurrent run left behind. The helpers below are shared by all of them: fill seeds yeda, jfjl
// and jflsb; databasesLike lists the server's databases over a connection of its own; adminOutput
// and runTogether start the admin executable as child processes. moment is the fixed clock handed
// to writeBackup and restoreBackup, so file and database names can be checked exactly, e.g.
// 20240605090307.bak. init skips each test when TestServer::active() is false.
const QDateTime moment(QDate(2024, 6, 5), QTime(9, 3, 7));

void writeFile(const QString &name, const QByteArray &bytes)
{
    // Truncate makes a rerun with the same name replace the old bytes instead of leaving a longer
    // file behind.
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty, so the startsWith("PGDMP") checks fail on it
    // instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two children and a receipt of one of them with its line.
void fill(Database &db)
{
    // Both rows share the same two grade and class values, so only xh and xm tell them apart in
    // fingerprint.
    db.execute(QStringLiteral("INSERT INTO yeda (xh,xm,nj,bj) VALUES ('20240001','王小明','小班','小一班'),"
                              "('20240002','李小红','小班','小一班')"));
    // The jfjl row and the jflsb row share lsh '2024060001' and the amount 3500000, so the receipt
    // joins its single line and their totals agree.
    db.execute(QStringLiteral("INSERT INTO jfjl (xh,lsh,jfje,ssje,jfsj,jfy,jfm) "
                              "VALUES ('20240001','2024060001',3500000,3500000,'2024-06-05','2024','06')"));
    db.execute(QStringLiteral("INSERT INTO jflsb (lsh,jfxm,jfje,sfbm,xh,jfy,jfm) "
                              "VALUES ('2024060001','保育费',3500000,'01','20240001','2024','06')"));
}

// What the clerk sees of the data: the children and the money received.
QString fingerprint(Database &db)
{
    // The three parts are joined with '/', e.g. "2/3500000/…" after fill; COALESCE turns an empty
    // jfjl or yeda into "0" and "" instead of a null, so an emptied table still gives a comparable
    // string.
    return db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toString() + u'/' +
           db.scalar(QStringLiteral("SELECT COALESCE(sum(ssje),0) FROM jfjl")).toString() + u'/' +
           db.scalar(QStringLiteral("SELECT COALESCE(string_agg(xm, ',' ORDER BY xh),'') FROM yeda")).toString();
}

// The server's running totals of the paid lines against the lines joined with their receipts year by year, as
// the cross-table of each year would count them; empty when they agree, otherwise both listings.
QString totalsDifference(Database &db)
{
    // Each row becomes one line of space-separated fields, so the two queries can be compared as
    // plain string lists; both are sorted by year, xh and sfbm for that reason.
    const auto listing = [&db](const QString &sql) {
        QStringList rows;
        db.forEach(sql, {}, [&rows](const QSqlRecord &row) {
            QStringList fields;
            for (int i = 0; i < row.count(); ++i)
                fields << row.value(i).toString();
            rows << fields.join(u' ');
        });
        return rows;
    };
    const QStringList kept = listing(
        QStringLiteral("SELECT paid_year, xh, sfbm, amount, line_count FROM paid_line_totals ORDER BY 1, 2, 3"));
    // Each year y from 1000 to 9998 takes the receipts whose jfsj text lies between 'y-01-01' and
    // '(y+1)-01-01'. So '2025' counts in 2024, '2024-00-05' in 2023 and '202' in 2019, while NULL,
    // 'abc', '0999-12-31' and any date in 9999 fall in no year. A NULL amount adds 0 but is still
    // counted in line_count.
    const QStringList joined = listing(QStringLiteral(
        "SELECT g.y::text, l.xh, l.sfbm, sum(coalesce(l.jfje, 0))::bigint, count(*) FROM generate_series(1000, 9998) "
        "g(y) "
        "JOIN jfjl r ON r.jfsj >= g.y || '-01-01' AND r.jfsj < (g.y + 1) || '-01-01' JOIN jflsb l ON l.lsh = r.lsh "
        "GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
    // Equal lists, including both empty, give an empty string, which callers test with isEmpty or
    // compare to QString().
    if (kept == joined)
        return {};
    // Both listings go into the failure message so a mismatch shows which year, child or item
    // drifted.
    return QStringLiteral("kept:\n  ") + kept.join(QStringLiteral("\n  ")) + QStringLiteral("\njoined:\n  ") +
           joined.join(QStringLiteral("\n  "));
}

// The databases on the server whose names start with `prefix`.
QStringList databasesLike(const QString &prefix)
{
    // A connection of its own, so listing works while the tested database is closed or being
    // replaced; TestServer::target() is called without a database name here.
    Database server(QStringLiteral("list-databases"));
    server.open(TestServer::target());
    QStringList names;
    server.forEach(QStringLiteral("SELECT datname FROM pg_database ORDER BY datname"), {}, [&](const QSqlRecord &row) {
        const QString name = row.value(0).toString();
        // Callers pass a live name or a live name plus a suffix, so the result shows both the
        // database itself and any copies named after it.
        if (name.startsWith(prefix))
            names << name;
    });
    return names;
}

// Runs tevanu-admin on `home` on the demo's day; the exit status must be 0, the output is returned.
QByteArray adminOutput(const QString &home, const QStringList &args, const QByteArray &input = {})
{
    QByteArray out;
    QByteArray err;
    // The fixed --today flag goes before the caller's arguments so every run sees the same day,
    // whatever the real date.
    const int status = TestHome::runAdmin(
        home, QStringList{QStringLiteral("--today"), QStringLiteral("2024-06-20")} + args, &out, &err, input);
    if (status != 0)
        qWarning() << args << status << err;
    // A failed run returns "failed: " plus its error output instead of an empty buffer, so callers
    // can test startsWith("failed") and a compared output shows the error.
    return status == 0 ? out : QByteArray("failed: ") + err;
}

// Runs tevanu-admin on two desks at the same moment; true when both ended well.
bool runTogether(const QString &home, const QStringList &first, const QStringList &second)
{
    // Both processes are started before either is waited on, so the two runs really overlap on the
    // server.
    QProcess desks[2];
    const QStringList arguments[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // Errors go to the test's own error output while standard output is discarded, so a
        // failing desk still shows why.
        desks[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desks[i].setStandardOutputFile(QProcess::nullDevice());
        desks[i].start(adminExecutable(), QStringList{QStringLiteral("--home"), home} + arguments[i]);
    }
    bool ok = true;
    for (QProcess &desk : desks) {
        // The wait comes first and ok last, so the second desk is still waited on after the first
        // failed; each desk gets up to 300000 ms.
        ok = desk.waitForFinished(300000) && desk.exitStatus() == QProcess::NormalExit && desk.exitCode() == 0 && ok;
    }
    return ok;
}

} // namespace

class TestPostgresql : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before every test function, so the whole class is skipped off the test server.
        if (!TestServer::active())
            QSKIP("runs only on the PostgreSQL test server");
    }

    void backupIsADumpAndRestoresTheData()
    {
        // TestHome gives a fresh database and folder per test; fill seeds it so the fingerprint is
        // non-trivial.
        TestHome t;
        fill(t.db());
        const QString before = fingerprint(t.db());
        const QString folder = t.folder() + QStringLiteral("/bak");
        // moment is 2024-06-05 09:03:07, hence the file name 20240605090307.bak checked next.
        const QString backup = DatabaseFiles::writeBackup(t.db(), folder, moment);
        QCOMPARE(QFileInfo(backup).fileName(), QStringLiteral("20240605090307.bak"));
        // Only the archive's leading bytes are checked here; the restore below proves the content.
        QVERIFY(readFile(backup).startsWith("PGDMP"));
        // A second backup in the same second gets a name of its own.
        QCOMPARE(QFileInfo(DatabaseFiles::writeBackup(t.db(), folder, moment)).fileName(),
                 QStringLiteral("20240605090307_01.bak"));
        // Hidden files are listed too, so a temporary file left by either write would raise the
        // count above 2.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no partial file left behind
        QByteArray written;
        // The admin command writes the backup's path on standard output; trimmed drops the line
        // ending before it is opened.
        QCOMPARE(t.admin({QStringLiteral("backup"), QStringLiteral("--to"), folder}, &written), 0);
        QVERIFY(readFile(QString::fromUtf8(written.trimmed())).startsWith("PGDMP"));

        // The rows are changed after the backup, so "changed" differs from "before" and each side
        // of the restore can be told apart.
        t.db().execute(QStringLiteral("DELETE FROM jfjl"));
        t.db().execute(QStringLiteral("UPDATE yeda SET xm='改过' WHERE xh='20240002'"));
        const QString changed = fingerprint(t.db());
        const QString live = t.db().target().name;
        // An empty problem means the checks accept the file, which the restore below relies on.
        QCOMPARE(DatabaseFiles::restoreProblem(t.db(), backup, Schema::restoreRules()), QString());

        // The restore is stamped a minute after the backup, so the kept name ends in
        // 20240605090407 rather than the backup's own time.
        const QString kept = DatabaseFiles::restoreBackup(t.db(), backup, moment.addSecs(60), Schema::restoreRules());
        QCOMPARE(kept, live + QStringLiteral("_before_restore_20240605090407"));
        // The same Database object is open again on the live name, so callers need not reopen
        // after a restore.
        QVERIFY(t.db().isOpen());
        QCOMPARE(t.db().target().name, live);
        QCOMPARE(fingerprint(t.db()), before);
        // missingParts being empty means the restored database has every part the schema expects.
        QVERIFY(Schema::missingParts(t.db()).isEmpty());
        // The running totals are not in the backup: they are counted afresh from the restored lines.
        QVERIFY(PaidLineTotals::isKept(t.db()));
        // One row, matching fill's single jflsb line for one child, item and year.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM paid_line_totals")).toInt(), 1);
        QCOMPARE(totalsDifference(t.db()), QString());
        // New rows continue after the restored ones.
        t.db().execute(QStringLiteral("INSERT INTO jfjl (lsh) VALUES ('2024060002')"));
        // Counting distinct ids shows whether the new row took an id already used by a restored
        // row: a reused id would leave the count at 1.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(DISTINCT id) FROM jfjl")).toInt(), 2);

        // The data as it was before the restore is kept on the server.
        Database aside(QStringLiteral("kept-aside"));
        // The kept database still holds the data as it was just before the restore, with the
        // deleted receipt and the changed name.
        aside.open(TestServer::target(kept));
        QCOMPARE(fingerprint(aside), changed);
        aside.close();
        // No database named with the _restoring suffix remains after a successful restore.
        QVERIFY(databasesLike(live + QStringLiteral("_restoring")).isEmpty());

        // The command line restores the same way (its own connection is the only one then).
        t.db().close();
        QByteArray out;
        QByteArray err;
        QCOMPARE(t.admin({QStringLiteral("restore"), backup}, &out, &err), 0);
        QVERIFY2(out.contains("_before_restore_"), out.constData());
        // check runs on the database the command line just restored and must report success.
        QCOMPARE(t.admin({QStringLiteral("check")}, &out, &err), 0);
        // The admin restore put the data back under the live name, so the test reconnects to that
        // name.
        t.db().open(TestServer::target(live));
        QCOMPARE(fingerprint(t.db()), before);
        // Both restores kept a copy on the server; dropping them keeps later runs from finding
        // databases with this prefix.
        for (const QString &name : databasesLike(live + QStringLiteral("_before_restore")))
            TestServer::dropDatabase(name);
    }

    void refusedDumpsLeaveTheLiveDatabaseAlone_data()
    {
        // kind says how the candidate file is made; message is a piece of text the refusal must
        // contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("random bytes") << "random"
                                      << "不是本软件的数据库备份文件";
        QTest::newRow("plain SQL text") << "sql"
                                        << "不是本软件的数据库备份文件";
        QTest::newRow("SQLite backup") << "sqlite"
                                       << "单机数据库文件的备份";
        QTest::newRow("cut in its table of contents") << "cut-early"
                                                      << "已损坏";
        QTest::newRow("cut in its data") << "cut-late"
                                         << "无法载入";
        QTest::newRow("another database") << "other"
                                          << "不是本软件的数据库备份文件";
        // For a dump carrying a trigger the refusal is expected to name FUNCTION; for an extra
        // schema, SCHEMA.
        QTest::newRow("dump with a trigger") << "trigger"
                                             << "FUNCTION";
        QTest::newRow("dump with another schema") << "schema"
                                                  << "SCHEMA";
        QTest::newRow("empty file") << "empty"
                                    << "不是本软件的数据库备份文件";
    }
    void refusedDumpsLeaveTheLiveDatabaseAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestHome t;
        fill(t.db());
        const QString candidate = t.folder() + QStringLiteral("/candidate.bak");
        if (kind == u"random") {
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            // The fixed seed gives the same 64 KiB each run; the buffer is filled as 16384 32-bit
            // words, a quarter of its byte size.
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            writeFile(candidate, bytes);
        } else if (kind == u"sql") {
            writeFile(candidate, "CREATE TABLE yeda (id int);\nDROP TABLE jfjl;\n");
        } else if (kind == u"sqlite") {
            Database file(QStringLiteral("sqlite-file"));
            file.open(candidate);
            Schema::migrate(file);
            // DELETE journal mode leaves no write-ahead log beside the file, so the candidate is
            // one self-contained SQLite file.
            file.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            file.close();
        } else if (kind.startsWith(u"cut")) {
            // A real backup of the test's own data is cut, so the only thing wrong with the
            // candidate is its length.
            const QString good = DatabaseFiles::writeBackup(t.db(), t.folder() + QStringLiteral("/bak"), moment);
            const QByteArray bytes = readFile(good);
            // cut-early keeps the first half of the bytes; cut-late drops only the last 20.
            writeFile(candidate, kind == u"cut-early" ? bytes.left(bytes.size() / 2) : bytes.chopped(20));
        } else if (kind == u"empty") {
            writeFile(candidate, {});
        } else {
            // A dump of a database on the same server: not ours at all, or ours with something that runs by itself
            // or lives outside the program's schema.
            const QString name = TestServer::createDatabase();
            {
                Database other(QStringLiteral("other-database"));
                other.open(TestServer::target(name));
                if (kind == u"other") {
                    other.execute(QStringLiteral("CREATE TABLE pupils (id int, name text)"));
                    other.execute(QStringLiteral("INSERT INTO pupils VALUES (1, 'x')"));
                } else {
                    // migrate and fill make a database in the program's own form, so only the
                    // added trigger or schema sets it apart.
                    Schema::migrate(other);
                    fill(other);
                    if (kind == u"trigger")
                        FailureInjection::refuse(other, QStringLiteral("keep_pupils"), QStringLiteral("yeda"),
                                                 QStringLiteral("DELETE"));
                    else
                        other.execute(QStringLiteral("CREATE SCHEMA elsewhere"));
                }
            }
            // The dump is taken with the server's own tool, so the candidate is a real archive of
            // that other database.
            PostgresTools::dump(TestServer::target(name), candidate);
            TestServer::dropDatabase(name);
        }

        const QString live = t.db().target().name;
        const QString before = fingerprint(t.db());
        // restoreProblem is asked first; then restoreBackup must refuse with the very same text.
        const QString problem = DatabaseFiles::restoreProblem(t.db(), candidate, Schema::restoreRules());
        QVERIFY2(!problem.isEmpty(), qPrintable(kind));
        QVERIFY2(problem.contains(message), qPrintable(problem));
        try {
            DatabaseFiles::restoreBackup(t.db(), candidate, moment, Schema::restoreRules());
            QFAIL("the restore went through");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.text(), problem);
        }
        // A refused restore keeps the connection open on the live database.
        QVERIFY(t.db().isOpen());
        QCOMPARE(fingerprint(t.db()), before);
        // The list holding only the live name shows no restoring or kept-aside copy was left
        // behind.
        QCOMPARE(databasesLike(live), QStringList{live});
    }

    // A backup brings its rows, never its author's SQL. Whatever its definitions say — tables declared UNLOGGED, an
    // index definition that enables row-level security with a policy and sets a parameter of the office's role, a
    // statement in front of a COPY — the restored database has the program's own tables with the backup's rows and
    // nothing else, or the backup is refused; a backup whose tables or columns are not ours is refused.
    void restoreTakesOnlyTheData_data()
    {
        // craft selects how the backup is altered before the restore.
        QTest::addColumn<QString>("craft");
        QTest::addColumn<QString>("refusal"); // empty: restored, data only
        QTest::newRow("unlogged tables") << "unlogged"
                                         << "";
        // An index definition with extra statements is still restored, as data only, so the later
        // checks look for the statements' effects.
        QTest::newRow("index definition with extra statements") << "index"
                                                                << "";
        QTest::newRow("statement in front of a COPY") << "copy"
                                                      << "不是本软件写入的格式";
        QTest::newRow("rows after the end of a table's data") << "trailing"
                                                              << "不是本软件写入的格式";
        QTest::newRow("a table that is not ours") << "table"
                                                  << "不是本软件的数据表";
        QTest::newRow("a column that is not ours") << "column"
                                                   << "多出列 extra";
        QTest::newRow("a money column missing") << "missing"
                                                << "缺少列 ssje";
    }
    void restoreTakesOnlyTheData()
    {
        QFETCH(QString, craft);
        QFETCH(QString, refusal);
        TestHome t;
        fill(t.db());
        const QString live = t.db().target().name;

        // The backup: the office's tables with one child more, changed as the row says.
        const QString name = TestServer::createDatabase();
        {
            Database other(QStringLiteral("crafted-database"));
            other.open(TestServer::target(name));
            Schema::migrate(other);
            fill(other);
            // A third yeda row makes a successful restore visible as a count of 3 instead of
            // fill's 2.
            other.execute(
                QStringLiteral("INSERT INTO yeda (xh,xm,nj,bj) VALUES ('20240003','张小华','小班','小一班')"));
            if (craft == u"unlogged") {
                other.execute(QStringLiteral("ALTER TABLE jflsb SET UNLOGGED"));
                other.execute(QStringLiteral("ALTER TABLE jfjl SET UNLOGGED"));
            } else if (craft == u"table") {
                other.execute(QStringLiteral("CREATE TABLE pupils (id bigint, name text)"));
            } else if (craft == u"column") {
                other.execute(QStringLiteral("ALTER TABLE jfjl ADD COLUMN extra text"));
            } else if (craft == u"missing") {
                other.execute(QStringLiteral("ALTER TABLE jfjl DROP COLUMN ssje"));
            }
        }
        // Dumped straight from the database; candidate is either a copy of it or a version changed
        // by the edit script.
        const QString dumped = t.folder() + QStringLiteral("/dumped.bak");
        PostgresTools::dump(TestServer::target(name), dumped);
        TestServer::dropDatabase(name);
        // The name has the same timestamp form as a backup written by writeBackup.
        const QString candidate = t.folder() + QStringLiteral("/20240601080000.bak");
        const auto edit = [&](const QString &kind, const QString &tag, const QString &field, const QString &value) {
            // The script reads dumped, writes candidate, and changes one field of the archive
            // entry found by kind and tag.
            QProcess python;
            python.start(QStringLiteral("python3"),
                         {QStringLiteral(TEVANU_SOURCE_DIR "/tests/support/pg_archive_edit.py"), dumped, candidate,
                          kind, tag, field, value});
            QVERIFY(python.waitForFinished(30000));
            // A failing script shows its error output in the test message.
            QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        };
        if (craft == u"index")
            edit(QStringLiteral("INDEX"), QStringLiteral("ix_jfjl_lsh"), QStringLiteral("defn"),
                 QStringLiteral("{original} ALTER TABLE public.jfjl ENABLE ROW LEVEL SECURITY; "
                                "ALTER TABLE public.jfjl FORCE ROW LEVEL SECURITY; "
                                "CREATE POLICY hide ON public.jfjl USING (ssje < 0); "
                                "ALTER ROLE CURRENT_USER SET work_mem = '64kB';"));
        else if (craft == u"copy")
            edit(QStringLiteral("TABLE DATA"), QStringLiteral("jfjl"), QStringLiteral("copyStmt"),
                 QStringLiteral("ALTER ROLE CURRENT_USER SET work_mem = '64kB'; {original}"));
        else if (craft == u"trailing")
            edit(QStringLiteral("TABLE DATA"), QStringLiteral("jfjl"), QStringLiteral("copyStmt"),
                 QStringLiteral("{original}\\.\nCREATE POLICY hide ON public.jfjl USING (false);\n"
                                "COPY public.yeda (xh) FROM stdin;\n"));
        else
            QVERIFY(QFile::copy(dumped, candidate));

        // Counts the per-role settings stored for the current user; anything non-zero would mean a
        // statement like the ALTER ROLE in the crafted entries took effect.
        const auto roleSettings = [&t] {
            return t.db()
                .scalar(QStringLiteral("SELECT count(*) FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
                                       "WHERE r.rolname = current_user"))
                .toInt();
        };
        const QString before = fingerprint(t.db());
        try {
            // A successful restore returns the kept-aside database's name, which is dropped
            // straight away.
            const QString kept = DatabaseFiles::restoreBackup(t.db(), candidate, moment, Schema::restoreRules());
            QVERIFY2(refusal.isEmpty(), "a backup that is not ours was restored");
            TestServer::dropDatabase(kept);
        } catch (const DatabaseError &error) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(error.text()));
            QVERIFY2(error.text().contains(refusal), qPrintable(error.text()));
        }
        // Whether refused or restored, only the live database may carry its name afterwards.
        QCOMPARE(databasesLike(live), QStringList{live});
        QCOMPARE(roleSettings(), 0);
        Database &db = t.db();
        // After a refusal the data must be exactly as before, and nothing else is checked.
        if (!refusal.isEmpty()) {
            QCOMPARE(fingerprint(db), before);
            return;
        }
        // The backup's rows, every receipt visible, in the program's own logged tables; nothing that runs or hides.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 3);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_policy")).toInt(), 0);
        // relpersistence other than 'p' catches unlogged or temporary tables; the two row-security
        // flags catch what the crafted index definition tries to turn on.
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = 'public' AND (c.relpersistence <> 'p' OR c.relrowsecurity "
                                     "OR c.relforcerowsecurity)"))
                .toInt(),
            0);
        QVERIFY(Schema::missingParts(db).isEmpty());
        // The counters continue after the restored rows.
        db.execute(QStringLiteral("INSERT INTO jfjl (lsh) VALUES ('2024060002')"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT id) FROM jfjl")).toInt(), 2);
    }

    void restoreWaitsUntilEveryOtherDeskHasLeft()
    {
        TestHome t;
        fill(t.db());
        const QString backup = DatabaseFiles::writeBackup(t.db(), t.folder() + QStringLiteral("/bak"), moment);
        t.db().execute(QStringLiteral("DELETE FROM yeda"));
        const QString live = t.db().target().name;

        {
            // A second connection to the same database stands for another desk still using the
            // data.
            Database otherDesk(QStringLiteral("other-desk"));
            otherDesk.open(t.db().target());
            try {
                DatabaseFiles::restoreBackup(t.db(), backup, moment, Schema::restoreRules());
                QFAIL("the restore went through");
            } catch (const DatabaseError &error) {
                QCOMPARE(error.text(), QStringLiteral("其他电脑正在使用该数据，请先退出软件。"));
            }
            // The other desk still sees yeda empty after the DELETE, so the refused restore
            // changed nothing under it.
            QCOMPARE(otherDesk.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 0);
            QByteArray out;
            QByteArray err;
            // The command line refuses for the same reason and must report it with a non-zero
            // exit.
            QVERIFY(t.admin({QStringLiteral("restore"), backup}, &out, &err) != 0);
            QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("其他电脑正在使用该数据")), err.constData());
        }
        QVERIFY(t.db().isOpen());
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 0);
        // The refused attempts left no extra database behind.
        QCOMPARE(databasesLike(live), QStringList{live});

        // Once the other desk has left, the same backup goes in.
        DatabaseFiles::restoreBackup(t.db(), backup, moment.addSecs(1), Schema::restoreRules());
        // The backup was taken after fill, so its 2 yeda rows are back.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 2);
    }

    // The server keeps per year, child and item the sum of the paid lines; whatever statement changes lines or
    // receipts, in whichever order, the totals equal the lines joined with their receipts.
    void runningTotalsFollowEveryChangeOfLinesAndReceipts()
    {
        TestHome t;
        Database &db = t.db();
        QVERIFY(PaidLineTotals::isKept(db));
        // The two lambdas add jfjl and jflsb rows only with the columns the totals depend on.
        const auto receipts = [&db](const QString &values) {
            db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jfsj) VALUES ") + values);
        };
        const auto lines = [&db](const QString &values) {
            db.execute(QStringLiteral("INSERT INTO jflsb (lsh, xh, sfbm, jfje) VALUES ") + values);
        };
        // Each step is applied in list order and the totals are checked after each, so later steps
        // start from the state the earlier ones left.
        const QList<QPair<const char *, std::function<void()>>> steps{
            {"a receipt, then its lines (an item twice, an amount missing)",
             [&] {
                 receipts(QStringLiteral("('c1', 'R1', 300, 300, '2024-05-10 09:00:00')"));
                 // For c1 in 2024 this gives item 01 at 250 over 2 lines, item 02 at 50 and item
                 // 03 at 0 with one line, since a NULL amount counts as 0.
                 lines(QStringLiteral("('R1', 'c1', '01', 100), ('R1', 'c1', '01', 150), ('R1', 'c1', '02', 50), "
                                      "('R1', 'c1', '03', NULL)"));
             }},
            {"lines before their receipt",
             [&] {
                 lines(QStringLiteral("('R2', 'c2', '01', 70), ('R2', 'c1', '02', 30)"));
                 // The lines exist first; the totals must pick them up once the receipt arrives.
                 // 23:59:59 on 2024-12-31 is still below '2025-01-01', so it counts in 2024.
                 receipts(QStringLiteral("('c2', 'R2', 100, 100, '2024-12-31 23:59:59')"));
             }},
            {"dates written otherwise fall in the year whose range holds them",
             [&] {
                 // R7 with a NULL date, R8 in 9999, R9 'abc' and R10 before 1000 fall in no year,
                 // and the line with a NULL lsh matches no receipt, so none of them reach the
                 // totals.
                 receipts(QStringLiteral("('c3', 'R3', 1, 1, '2025'), ('c3', 'R4', 1, 1, '2024-00-05'), "
                                         "('c3', 'R5', 1, 1, '202'), ('c3', 'R6', 1, 1, '2024/05/01'), "
                                         "('c3', 'R7', 1, 1, NULL), ('c3', 'R8', 1, 1, '9999-06-01'), "
                                         "('c3', 'R9', 1, 1, 'abc'), ('c3', 'R10', 1, 1, '0999-12-31')"));
                 lines(QStringLiteral("('R3', 'c3', '01', 3), ('R4', 'c3', '01', 4), ('R5', 'c3', '01', 5), "
                                      "('R6', 'c3', '01', 6), ('R7', 'c3', '01', 7), ('R8', 'c3', '01', 8), "
                                      "('R9', 'c3', '01', 9), ('R10', 'c3', '01', 10), (NULL, 'c3', '01', 11)"));
             }},
            {"a receipt number given twice counts its lines twice",
             [&] {
                 // A second jfjl row with lsh R1 in 2023 makes every R1 line count in both 2023
                 // and 2024.
                 receipts(QStringLiteral("('c1', 'R1', 0, 0, '2023-03-01')"));
             }},
            {"a receipt moved to another year",
             [&] {
                 // The R2 lines' amounts must leave 2024 and appear under 2023.
                 db.execute(QStringLiteral("UPDATE jfjl SET jfsj = '2023-12-31' WHERE lsh = 'R2'"));
             }},
            {"a day settled",
             [&] {
                 // Only columns outside the totals change, so the totals must stay as they are.
                 db.execute(QStringLiteral("UPDATE jfjl SET jsf = '是', jssj = '2024-05-10'"));
             }},
            {"lines changed in amount, item, child and receipt",
             [&] {
                 // Moves the R1 lines from item 01 to 04 and adds 1 to each amount.
                 db.execute(QStringLiteral("UPDATE jflsb SET jfje = jfje + 1, sfbm = '04' WHERE lsh = 'R1' "
                                           "AND sfbm = '01'"));
                 db.execute(QStringLiteral("UPDATE jflsb SET xh = 'c9' WHERE lsh = 'R2' AND xh = 'c2'"));
                 // R3's line moves to R2, and the line without a receipt then takes R3, so it now
                 // counts where R3's date puts it.
                 db.execute(QStringLiteral("UPDATE jflsb SET lsh = 'R2' WHERE lsh = 'R3'"));
                 db.execute(QStringLiteral("UPDATE jflsb SET lsh = 'R3' WHERE lsh IS NULL"));
             }},
            {"a receipt deleted before its lines",
             [&] {
                 // Deleting the receipt first must drop its lines from the totals even while the
                 // lines still exist.
                 db.execute(QStringLiteral("DELETE FROM jfjl WHERE lsh = 'R1'"));
                 db.execute(QStringLiteral("DELETE FROM jflsb WHERE lsh = 'R1'"));
             }},
            {"lines deleted before their receipt",
             [&] {
                 db.execute(QStringLiteral("DELETE FROM jflsb WHERE lsh = 'R2' AND sfbm = '02'"));
                 db.execute(QStringLiteral("DELETE FROM jfjl WHERE lsh = 'R2'"));
             }},
            {"every receipt cleared",
             [&] {
                 // Lines left without any receipt must disappear from the totals.
                 db.execute(QStringLiteral("DELETE FROM jfjl"));
             }},
            {"a payment again after the clearing",
             [&] {
                 receipts(QStringLiteral("('c1', 'R20', 5, 5, '2026-01-02')"));
                 lines(QStringLiteral("('R20', 'c1', '01', 5)"));
             }},
            {"every line cleared",
             [&] {
                 // With no lines at all the totals table must be empty, as checked next.
                 db.execute(QStringLiteral("DELETE FROM jflsb"));
             }},
        };
        for (const auto &[what, step] : steps) {
            step();
            QVERIFY2(totalsDifference(db).isEmpty(),
                     qPrintable(QString::fromUtf8(what) + u'\n' + totalsDifference(db)));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM paid_line_totals")).toInt(), 0);

        // Dates in other forms land where each year's range puts them.
        receipts(QStringLiteral("('c3', 'R3', 1, 1, '2025'), ('c3', 'R4', 1, 1, '2024-00-05'), "
                                "('c3', 'R5', 1, 1, '202'), ('c3', 'R9', 1, 1, 'abc')"));
        lines(QStringLiteral("('R3', 'c3', '01', 3), ('R4', 'c3', '01', 4), ('R5', 'c3', '01', 5), "
                             "('R9', 'c3', '01', 9)"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(paid_year || ':' || amount, ' ' ORDER BY paid_year) "
                                          "FROM paid_line_totals"))
                     .toString(),
                 QStringLiteral("2019:5 2023:4 2024:3"));

        // A trigger lost or switched off (another program version restored the database, say): the totals are not
        // trusted, and the next start makes the triggers again and counts the totals afresh.
        db.execute(QStringLiteral("DROP TRIGGER paid_line_totals_lines_added ON jflsb"));
        // One dropped trigger is enough for isKept to report false.
        QVERIFY(!PaidLineTotals::isKept(db));
        // The line added and the receipt deleted while a trigger is missing or disabled make the
        // totals differ from the join.
        lines(QStringLiteral("('R3', 'c4', '02', 30)"));
        db.execute(QStringLiteral("ALTER TABLE jfjl DISABLE TRIGGER paid_line_totals_receipts_removed"));
        db.execute(QStringLiteral("DELETE FROM jfjl WHERE lsh = 'R5'"));
        QVERIFY(!totalsDifference(db).isEmpty());
        // migrate puts the triggers back and recounts the totals, so they agree again.
        Schema::migrate(db);
        QVERIFY(PaidLineTotals::isKept(db));
        QCOMPARE(totalsDifference(db), QString());
        // So is a routine that is not as the program writes it.
        db.execute(QStringLiteral("CREATE OR REPLACE FUNCTION paid_line_year(paid text) RETURNS text "
                                  "LANGUAGE sql IMMUTABLE AS $$ SELECT '1999' $$"));
        // The totals are emptied so that the recount after migrate is what fills them.
        db.execute(QStringLiteral("DELETE FROM paid_line_totals"));
        Schema::migrate(db);
        QCOMPARE(totalsDifference(db), QString());
        // Non-empty totals that match the join show the routine was rewritten before the recount;
        // one returning '1999' would put every total in that year.
        QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM paid_line_totals")).toInt() > 0);
    }

    void migrationMovesAnOfficeOntoTheServer()
    {
        QTemporaryDir folder;
        const AppHome home(folder.path());
        // The demo data for 60 children goes into the office's SQLite file.
        QVERIFY(
            !adminOutput(home.folder(), {QStringLiteral("demo"), QStringLiteral("--children"), QStringLiteral("60")})
                 .startsWith("failed"));
        QString child;
        {
            // A receipt deleted from the file keeps its ID used; a discount with many digits must stay exact.
            Database file(QStringLiteral("office-file"));
            file.open(home.databaseFile());
            // The inserted and deleted row uses up an id in the file, which the server's counter
            // must skip later.
            file.execute(QStringLiteral("INSERT INTO jfjl (lsh) VALUES ('deleted')"));
            file.execute(QStringLiteral("DELETE FROM jfjl WHERE lsh = 'deleted'"));
            file.execute(QStringLiteral("UPDATE yeda SET zkl = 0.123456789012345 WHERE id = 1"));
            child = file.scalar(QStringLiteral("SELECT xh FROM yeda WHERE id = 1")).toString();
        }
        // Each question is answered before and after the move, and the two outputs must be
        // identical byte for byte.
        const QList<QStringList> questions{
            {QStringLiteral("check")},
            {QStringLiteral("fee"), child, QStringLiteral("2024-06"), QStringLiteral("--json")},
            {QStringLiteral("takings"), QStringLiteral("--json")},
        };
        QList<QByteArray> onFile;
        for (const QStringList &question : questions)
            onFile << adminOutput(home.folder(), question);

        const QString name = TestServer::createDatabase();
        const DatabaseTarget server = TestServer::target(name);
        const QStringList connection{
            QStringLiteral("--host"), server.host, QStringLiteral("--port"), QString::number(server.port),
            QStringLiteral("--name"), name,        QStringLiteral("--user"), server.user};
        // The password is fed on standard input, ending with a newline.
        const QByteArray report =
            adminOutput(home.folder(), QStringList{QStringLiteral("migrate-to-postgresql")} + connection,
                        server.password.toUtf8() + '\n');
        QVERIFY2(report.contains("row counts and sums checked"), report.constData());
        QVERIFY(DatabaseSettings::target(home).isPostgresql());
        QVERIFY(QFileInfo::exists(home.databaseFile()));
        // The file stays, marked: its stale data is never opened again, not even with the settings file gone.
        {
            // With the settings file moved away, the program must still refuse the marked file and
            // name the server it now lives on.
            QVERIFY(QFile::rename(home.configFile(), home.configFile() + QStringLiteral(".away")));
            QByteArray err;
            QVERIFY(TestHome::runAdmin(home.folder(), {QStringLiteral("pay"), child}, nullptr, &err) != 0);
            QVERIFY2(QString::fromUtf8(err).contains(server.describe()), err.constData());
            QVERIFY(QFile::rename(home.configFile() + QStringLiteral(".away"), home.configFile()));
        }
        for (int i = 0; i < questions.size(); ++i)
            QCOMPARE(adminOutput(home.folder(), questions.at(i)), onFile.at(i));

        {
            Database db(QStringLiteral("office-server"));
            db.open(server);
            // The value is compared as a double, so a discount rounded on its way to the server
            // would fail.
            QCOMPARE(db.scalar(QStringLiteral("SELECT zkl FROM yeda WHERE id = 1")).toDouble(), 0.123456789012345);
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM mzb")).toInt(), 56);
            // New rows continue after every ID the file gave, the deleted one included, and keep the rows' order.
            const qint64 highest = db.scalar(QStringLiteral("SELECT max(id) FROM jfjl")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO jfjl (lsh) VALUES ('new')"));
            // The file's deleted row took highest + 1, so the first new server row is expected at
            // highest + 2.
            QCOMPARE(db.scalar(QStringLiteral("SELECT id FROM jfjl WHERE lsh = 'new'")).toLongLong(), highest + 2);
            QVERIFY(PaidLineTotals::isKept(db));
            // More than 60 total rows for 60 children shows the totals were counted during the
            // move.
            QVERIFY(db.scalar(QStringLiteral("SELECT count(*) FROM paid_line_totals")).toInt() > 60);
            QCOMPARE(totalsDifference(db), QString());
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('新的年级')"));
            // The new nj row must sort last by rowid, i.e. the row order continues after the moved
            // rows.
            QCOMPARE(db.scalar(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid DESC LIMIT 1")).toString(),
                     QStringLiteral("新的年级"));
        }

        // A second office cannot be poured into a database that already holds data, nor can a file whose money
        // column holds a text the server cannot take: its settings stay as they were and the server gets nothing.
        QTemporaryDir otherFolder;
        const AppHome other(otherFolder.path());
        QVERIFY(
            !adminOutput(other.folder(), {QStringLiteral("demo"), QStringLiteral("--children"), QStringLiteral("5")})
                 .startsWith("failed"));
        const auto migrateOther = [&](const QString &database, QByteArray *err) {
            QStringList arguments = QStringList{QStringLiteral("migrate-to-postgresql")} + connection;
            // Index 6 is the value after --name in the list built above, so the same command
            // targets another database.
            arguments[6] = database;
            return TestHome::runAdmin(other.folder(), arguments, nullptr, err, server.password.toUtf8() + '\n');
        };
        QByteArray err;
        // name already holds the first office's data, so the second migration must stop with exit
        // status 1.
        QCOMPARE(migrateOther(name, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("目标数据库不是空的")), err.constData());
        {
            Database file(QStringLiteral("damaged-file"));
            file.open(other.databaseFile());
            // A text value put into jflsb.jfje in the SQLite file is one the server refuses when
            // the rows are written.
            file.execute(QStringLiteral("UPDATE jflsb SET jfje = 'x' WHERE id = (SELECT max(id) FROM jflsb)"));
        }
        const QString empty = TestServer::createDatabase();
        QCOMPARE(migrateOther(empty, &err), 1);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("数据表 jflsb 的数据无法写入服务器")), err.constData());
        {
            Database db(QStringLiteral("still-empty"));
            db.open(TestServer::target(empty));
            // No table in the target's current schema shows the failed move wrote nothing to the
            // server.
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                              "WHERE table_schema = current_schema()"))
                         .toInt(),
                     0);
        }
        TestServer::dropDatabase(empty);
        // The second office's settings still point at its file after both failures.
        QVERIFY(!DatabaseSettings::target(other).isPostgresql());
        TestServer::dropDatabase(name);
    }

    void twoDesksStoringPaymentsAtOnceKeepEveryReceipt()
    {
        TestHome t;
        Database &db = t.db();
        // Two children with sfgl '01' and one sfxm item '01' give each pay run one charge to
        // store.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, isly) VALUES "
                                  "('20240101', '甲', '小班', '小一班', '01', 0), "
                                  "('20240102', '乙', '小班', '小一班', '01', 0)"));
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, "
                                  "a9, a10, a11, a12) VALUES ('01', '书本费', 8000000, '月', '全部年级', '是', '是', "
                                  "'是', '是', '是', '是', '是', '是', '是', '是', '是', '是')"));
        const QStringList today{QStringLiteral("--today"), QStringLiteral("2024-06-20")};
        // The two desks pay for different children at once, the second with --card, 500 times
        // each.
        QVERIFY(runTogether(
            t.folder(),
            today + QStringList{QStringLiteral("pay"), QStringLiteral("20240101"), QStringLiteral("2024-06"),
                                QStringLiteral("--count"), QStringLiteral("500")},
            today + QStringList{QStringLiteral("pay"), QStringLiteral("20240102"), QStringLiteral("2024-06"),
                                QStringLiteral("--card"), QStringLiteral("--count"), QStringLiteral("500")}));

        // 1000 receipts with 1000 distinct lsh values show both desks' 500 payments were stored
        // and no number was given out twice.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), 1000);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT lsh) FROM jfjl")).toInt(), 1000);
        // Every line belongs to a receipt, every receipt has its lines, and each receipt's total is its lines' sum.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM jflsb l WHERE NOT EXISTS "
                                          "(SELECT 1 FROM jfjl j WHERE j.lsh = l.lsh)"))
                     .toInt(),
                 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM jfjl j WHERE jfje <> "
                                          "(SELECT COALESCE(sum(l.jfje), 0) FROM jflsb l WHERE l.lsh = j.lsh)"))
                     .toInt(),
                 0);
        // Both sums are cast to text so they compare exactly rather than as floating-point values.
        QCOMPARE(db.scalar(QStringLiteral("SELECT CAST(sum(jfje) AS TEXT) FROM jfjl")).toString(),
                 db.scalar(QStringLiteral("SELECT CAST(sum(jfje) AS TEXT) FROM jflsb")).toString());
        // Both children appear, so neither desk's payments were lost.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT xh) FROM jfjl")).toInt(), 2);
    }

    void twoDesksAddingChildrenAtOnceGetDistinctNumbers()
    {
        TestHome t;
        QList<XlsColumn> columns;
        // The workbook uses the import's own headings, one column each.
        for (const QString &heading : ChildImport::headings())
            columns.append({heading});
        QStringList workbooks;
        for (const QString &desk : {QStringLiteral("甲"), QStringLiteral("乙")}) {
            QList<QStringList> rows;
            // Each row fills only the name, a 2020-01-01 date and two class fields, with each
            // desk's label in front of the running number so the rows differ.
            for (int i = 1; i <= 100; ++i)
                rows.append({desk + QString::number(i), QString(), QStringLiteral("2020-01-01"), QString(), QString(),
                             QString(), QString(), QString(), QString(), QString(), QStringLiteral("中班"),
                             QStringLiteral("一班")});
            workbooks << t.folder() + u'/' + desk + QStringLiteral(".xls");
            QVERIFY(XlsWriter::exportGrid(workbooks.last(), columns, rows));
        }
        const QStringList today{QStringLiteral("--today"), QStringLiteral("2026-09-01")};
        // Both desks import 100 children at once with the same --today date.
        QVERIFY(runTogether(t.folder(), today + QStringList{QStringLiteral("import-children"), workbooks.at(0)},
                            today + QStringList{QStringLiteral("import-children"), workbooks.at(1)}));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 200);
        // 200 distinct xh values for 200 rows show the concurrent imports never handed out the
        // same number.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(DISTINCT xh) FROM yeda")).toInt(), 200);
        // The test expects 20260200 as the highest number after 200 children on this day.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT max(xh) FROM yeda")).toString(), QStringLiteral("20260200"));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestPostgresql)
#include "tst_postgresql.moc"
