/*
 * Checks DataClearing, which empties named groups of tables after writing a backup file. fill
 * gives every listed table a known row count, counts snapshots all of them, and each test compares
 * the snapshot after a clear with the one it expects. The data-driven test runs each group name
 * alone. The others check that groups run in DataClearing's own order whatever order they are
 * passed in, that a failure partway leaves every table as it was while the backup still restores
 * the data, and that the admin command refuses unknown groups and a locked home. Every test builds
 * its own TestHome, so no state passes between tests.
 */
#include "core/FailureInjection.h"
#include "core/TestHome.h"

#include "core/admin/DataClearing.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/Schema.h"

#include "core/base/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// These are every table the checks compare, 17 in all; counts reads each one, so a table a group
// touches but that is not listed here would go unchecked.
const QStringList tables{QStringLiteral("yeda"),       QStringLiteral("jfjl"),     QStringLiteral("jflsb"),
                         QStringLiteral("lssjb"),      QStringLiteral("nj"),       QStringLiteral("bj"),
                         QStringLiteral("sflx"),       QStringLiteral("sfxm"),     QStringLiteral("wplqlsb"),
                         QStringLiteral("templqwpxd"), QStringLiteral("addwplog"), QStringLiteral("kcb"),
                         QStringLiteral("yjgl"),       QStringLiteral("clxx"),     QStringLiteral("jyjl"),
                         QStringLiteral("qcqf"),       QStringLiteral("dzjl")};

// Two children (one has left) with attendance figures and a receipt each, and one row in every other table.
void fill(Database &db)
{
    // The two yeda rows carry a3 values 20 and 18, so attendanceSum reads 38 until a group clears
    // them; the row with isly 1 is the one the leavers group must remove.
    db.execute(QStringLiteral("INSERT INTO yeda (xh,xm,isly,a3) VALUES ('20240001','在园',0,20),"
                              "('20240002','离园',1,18)"));
    // Each child gets one jfjl row whose lsh matches a jflsb row; the leavers row expects these
    // receipts to survive.
    db.execute(QStringLiteral("INSERT INTO jfjl (xh,lsh) VALUES ('20240001','2024030001'),"
                              "('20240002','2024030002')"));
    db.execute(QStringLiteral("INSERT INTO jflsb (lsh,jfxm) VALUES ('2024030001','保育费'),('2024030002','保育费')"));
    db.execute(QStringLiteral("INSERT INTO lssjb (lsh,xm) VALUES ('L1','临时')"));
    db.execute(QStringLiteral("INSERT INTO qcqf (xh,je) VALUES ('20240001',8000000)"));
    db.execute(QStringLiteral("INSERT INTO dzjl (dzrq,jffs,ppbs,ppje,wdzbs,wdzje,wkjbs,wkjje,dzsj) "
                              "VALUES ('2024-03-01','微信',1,8000000,0,0,0,0,'2024-03-01 18:00:00')"));
    // nj and bj are emptied first so that each ends with exactly one row; the restore test shows
    // the schema otherwise supplies a grade and a class of its own.
    db.execute(QStringLiteral("DELETE FROM nj"));
    db.execute(QStringLiteral("DELETE FROM bj"));
    db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班')"));
    db.execute(QStringLiteral("INSERT INTO bj (bjmc,njmc) VALUES ('小一班','小班')"));
    db.execute(QStringLiteral("INSERT INTO sflx (sflx) VALUES ('月')"));
    db.execute(QStringLiteral("INSERT INTO sfxm (sfbm,sfxm) VALUES ('01','保育费')"));
    db.execute(QStringLiteral("INSERT INTO wplqlsb (bm,mc) VALUES ('0101','纸')"));
    db.execute(QStringLiteral("INSERT INTO templqwpxd (lqr) VALUES ('王')"));
    db.execute(QStringLiteral("INSERT INTO addwplog (wpdm) VALUES ('0101')"));
    db.execute(QStringLiteral("INSERT INTO kcb (hwbm) VALUES ('0101')"));
    db.execute(QStringLiteral("INSERT INTO yjgl (lsh,xm) VALUES ('Y1','押金')"));
    db.execute(QStringLiteral("INSERT INTO clxx (cphm) VALUES ('京A1')"));
    db.execute(QStringLiteral("INSERT INTO jyjl (cphm) VALUES ('京A1')"));
}

// Returns the row count of every table in tables, keyed by name; two snapshots compare equal only
// when every table's count matches.
QMap<QString, int> counts(Database &db)
{
    QMap<QString, int> result;
    for (const QString &table : tables)
        result.insert(table, db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt());
    return result;
}

// COALESCE turns the NULL that SUM gives over no rows, or over only NULL a3 values, into 0, so an
// emptied yeda and cleared figures both read 0.
int attendanceSum(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(SUM(a3),0) FROM yeda")).toInt();
}

using Counts = QMap<QString, int>;

// A fixed moment is handed to every clear call, so the run does not depend on the clock.
const QDateTime moment(QDate(2024, 6, 5), QTime(9, 3, 7));

} // namespace

class TestDataClearing : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one group name: emptied lists the tables expected to be empty afterwards, left
    // sets exact counts for tables that keep some rows, and attendance is the expected a3 sum. For
    // leavers the sum is 20, the a3 of the only row left; every group that leaves the figures
    // alone keeps 20 + 18 = 38.
    void eachGroupClearsExactlyItsTables_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<Counts>("left"); // tables that keep some rows
        QTest::addColumn<int>("attendance");
        using M = Counts;
        QTest::newRow("children") << "children" << QStringList{"yeda"} << M{} << 0;
        QTest::newRow("payments") << "payments" << QStringList{"jfjl", "jflsb", "lssjb", "qcqf", "dzjl"} << M{} << 38;
        QTest::newRow("basic") << "basic" << QStringList{"nj", "bj", "sflx", "sfxm"} << M{} << 38;
        QTest::newRow("attendance") << "attendance" << QStringList{} << M{} << 0;
        QTest::newRow("goods-log") << "goods-log" << QStringList{"wplqlsb", "templqwpxd", "addwplog"} << M{} << 38;
        QTest::newRow("stock") << "stock" << QStringList{"kcb"} << M{} << 38;
        QTest::newRow("leavers keep receipts") << "leavers" << QStringList{} << M{{"yeda", 1}} << 20;
        QTest::newRow("temporary") << "temporary" << QStringList{"lssjb"} << M{} << 38;
        QTest::newRow("deposits") << "deposits" << QStringList{"yjgl"} << M{} << 38;
        QTest::newRow("vehicles") << "vehicles" << QStringList{"clxx", "jyjl"} << M{} << 38;
    }
    void eachGroupClearsExactlyItsTables()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, emptied);
        QFETCH(Counts, left);
        QFETCH(int, attendance);
        TestHome t;
        fill(t.db());
        // The expected map starts from the counts after fill, so every table the row does not name
        // must keep its count exactly.
        QMap<QString, int> expected = counts(t.db());
        for (const QString &table : emptied)
            expected[table] = 0;
        for (auto it = left.cbegin(); it != left.cend(); ++it)
            expected[it.key()] = it.value();

        // An unknown name gives an empty result here, as groupsRunInTheirOwnOrder checks with
        // "everything".
        const auto chosen = DataClearing::fromName(group);
        QVERIFY(chosen);
        // outcome names the groups cleared and the backup file; the test only checks that the file
        // exists.
        const DataClearing::Outcome outcome =
            DataClearing::clear(t.db(), {*chosen}, t.folder() + QStringLiteral("/bak"), moment);
        QCOMPARE(outcome.cleared, QStringList{group});
        QVERIFY(QFileInfo::exists(outcome.backupFile));
        QCOMPARE(counts(t.db()), expected);
        QCOMPARE(attendanceSum(t.db()), attendance);
        // The leavers group must keep the row with isly 0, not just any one row.
        if (group == u"leavers")
            QCOMPARE(t.db().scalar(QStringLiteral("SELECT xm FROM yeda")).toString(), QStringLiteral("在园"));
        // Cleared figures read as never entered, not as 0 days.
        if (group == u"attendance")
            QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE a3 IS NOT NULL")).toInt(), 0);
    }

    // The groups are passed as Vehicles, Children, Stock, yet cleared reports children, stock,
    // vehicles, so the order comes from DataClearing rather than from the caller; the ten groups
    // match the ten data rows above.
    void groupsRunInTheirOwnOrder()
    {
        TestHome t;
        fill(t.db());
        const auto outcome = DataClearing::clear(
            t.db(), {DataClearing::Group::Vehicles, DataClearing::Group::Children, DataClearing::Group::Stock},
            t.folder() + QStringLiteral("/bak"), moment);
        QCOMPARE(outcome.cleared, (QStringList{"children", "stock", "vehicles"}));
        QCOMPARE(DataClearing::groups().size(), 10);
        QVERIFY(!DataClearing::fromName(QStringLiteral("everything")));
    }

    void failureMidwayChangesNothingAndTheBackupRestoresTheData()
    {
        TestHome t;
        fill(t.db());
        const QMap<QString, int> before = counts(t.db());
        // The stock table refuses to be emptied, after children and payments were already cleared.
        FailureInjection::refuse(t.db(), QStringLiteral("keep_stock"), QStringLiteral("kcb"), QStringLiteral("DELETE"));
        const QString folder = t.folder() + QStringLiteral("/bak");
        // Children and Payments succeed before Stock is refused, yet the counts still match
        // before, so the whole clear is undone when any group fails.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 DataClearing::clear(t.db(),
                                                     {DataClearing::Group::Children, DataClearing::Group::Payments,
                                                      DataClearing::Group::Stock},
                                                     folder, moment));
        QCOMPARE(counts(t.db()), before);

        // Lifting the refusal by the same name lets the next clear run through.
        FailureInjection::allow(t.db(), QStringLiteral("keep_stock"));
        const auto outcome = DataClearing::clear(t.db(), {DataClearing::Group::Children, DataClearing::Group::Payments},
                                                 folder, moment.addSecs(1));
        QCOMPARE(counts(t.db()).value(QStringLiteral("yeda")), 0);
        // The restore is compared with before, not with the state just after clearing, so the
        // backup must hold the data as it was before children and payments were emptied.
        DatabaseFiles::restoreBackup(t.db(), outcome.backupFile, moment.addSecs(2), Schema::restoreRules());
        // A restored file is brought up to date like any database the program opens, so the new-pupil grade
        // and class that this fixture removed come back with it.
        QMap<QString, int> restored = before;
        // Worked example: fill left one row each in nj and bj, and the restored file gains the
        // schema's own grade and class, so both tables read 2.
        restored[QStringLiteral("nj")] += 1;
        restored[QStringLiteral("bj")] += 1;
        QCOMPARE(counts(t.db()), restored);
    }

    // Runs the admin command as a user would: it returns status 2 for an unknown group and 0 for a
    // successful clear.
    void commandLineClearsAndRefusesUnknownGroups()
    {
        TestHome t;
        fill(t.db());
        const QMap<QString, int> before = counts(t.db());
        QByteArray out;
        QByteArray err;
        QCOMPARE(t.admin({QStringLiteral("clear"), QStringLiteral("stock"), QStringLiteral("everything"),
                          QStringLiteral("--json")},
                         &out, &err),
                 2);
        // The error names the unknown group, and stock is not cleared either, even though it is
        // valid: nothing is cleared when any name is unknown.
        QVERIFY(err.contains("everything"));
        QCOMPARE(counts(t.db()), before);
        // No backup is written for a refused command, so the default folder is either absent or
        // empty.
        QVERIFY(!QDir(t.home().defaultBackupFolder()).exists() || QDir(t.home().defaultBackupFolder()).isEmpty());

        QCOMPARE(t.admin({QStringLiteral("clear"), QStringLiteral("vehicles"), QStringLiteral("stock"),
                          QStringLiteral("--json")},
                         &out, &err),
                 0);
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        // The JSON lists the groups in DataClearing's order, stock before vehicles, not in
        // argument order.
        QCOMPARE(json.value(QStringLiteral("cleared")).toArray(),
                 (QJsonArray{QStringLiteral("stock"), QStringLiteral("vehicles")}));
        QVERIFY(QFileInfo::exists(json.value(QStringLiteral("backup")).toString()));
        QCOMPARE(counts(t.db()).value(QStringLiteral("kcb")), 0);
        // yeda keeps both rows, since neither vehicles nor stock touches it.
        QCOMPARE(counts(t.db()).value(QStringLiteral("yeda")), 2);

        // While the program holds the home's lock, nothing is cleared.
        SingleInstance running(t.home().lockFile());
        // running holds the home's lock for the rest of the test, the way a running program does.
        QVERIFY(running.tryAcquire());
        QVERIFY(t.admin({QStringLiteral("clear"), QStringLiteral("children")}, &out, &err) != 0);
        QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("软件正在使用该数据，请先退出软件。")));
        QCOMPARE(counts(t.db()).value(QStringLiteral("yeda")), 2);
    }
};

// Runs without a GUI; the moc include is needed because the test class declared in this .cpp uses
// Q_OBJECT.
QTEST_GUILESS_MAIN(TestDataClearing)
#include "tst_dataclearing.moc"
