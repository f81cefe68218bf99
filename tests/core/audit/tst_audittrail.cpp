/*
 * Tests that each change to money or access adds exactly one hash-chained record naming the acting
 * user and desk. A failed change leaves neither the change nor its record. Edits made to the
 * stored rows with sqlite3 are found and the first broken record is named. The Office fixture
 * gives each test a fresh home with one class, one child, a fixed clock and a payment store.
 * detailAt reads a record's JSON details by path, and runSqlite edits the database file behind the
 * program's back. Other tests cover the admin command line (verify, list, delete-receipt), a
 * restore carrying the backup's chain, and two threads on separate connections appending to one
 * chain.
 */
#include "core/admin/BackupRestore.h"
#include "core/admin/DataClearing.h"
#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/fees/DepositStore.h"
#include "core/fees/PaymentStore.h"
#include "core/shell/UserStore.h"
#include "core/statistics/TakingsStore.h"

#include "core/FailureInjection.h"
#include "core/TestHome.h"
#include "core/TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <thread>

namespace {

// Fixture for one test: a fresh TestHome holding class 小一班 and child 20240001, with a clock fixed
// at 2024-05-20 10:00 so dates such as paidAt and the settled day are known in advance.
struct Office
{
    Office()
    {
        // Set before any store is used, so every record written through this connection carries
        // this name; records written by the admin command line carry the operating-system user
        // instead.
        db().setActingUser(QStringLiteral("王会计"));
        // Rows added with plain execute write no record, which is why the final count in
        // eachChangeLeavesOneRecord equals the number of steps.
        db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
        db().execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj, rysj, yjf, isly) "
                           "VALUES ('20240001', '王小明', 'WXM', '男', '小班', '小一班', '2023-09-01', '否', 0)"));
    }
    Database &db() { return home.db(); }
    // Counts rows of czrz in SQL rather than through AuditTrail::list, so it also sees rows after
    // sqlite3 has edited the file.
    int count() { return db().scalar(QStringLiteral("SELECT count(*) FROM czrz")).toInt(); }
    // The last entry of an unfiltered AuditTrail::list, or a default Entry when there is none, so
    // a caller can compare fields without checking first.
    AuditTrail::Entry last()
    {
        const QList<AuditTrail::Entry> entries = AuditTrail::list(db(), {});
        return entries.isEmpty() ? AuditTrail::Entry() : entries.constLast();
    }
    // A 25-line payment of May, received in cash unless `method` says otherwise.
    QString pay(const QString &method = QStringLiteral("现金"), int lines = 3)
    {
        PaymentStore::Payment payment;
        payment.childNumber = QStringLiteral("20240001");
        payment.method = method;
        payment.billingDate = QDate(2024, 5, 1);
        for (int i = 0; i < lines; ++i)
            payment.lines.append({QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("项目%1").arg(i + 1), Money::fromYuan(100)});
        // Due and received are equal, so the payment is settled in full: 25 lines give 2500, the
        // amount the payment step expects.
        payment.due = payment.received = Money::fromYuan(100 * lines);
        return payments.storePayment(payment);
    }

    // Members are built in declaration order, so home and clock exist before payments takes
    // home.db() and clock; reordering these three lines would hand the store an unbuilt database.
    TestHome home;
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    PaymentStore payments{home.db(), clock};
};

// The value of `path` ("lines/0/amount") in a record's details, as text.
QString detailAt(const AuditTrail::Entry &entry, const QString &path)
{
    // Walks a slash-separated path: a step that parses as an integer indexes an array, any other
    // step looks up an object key. For "lines/24/amount", lines gives the array, 24 gives its 25th
    // object and amount gives "100".
    QJsonValue value = entry.detailObject();
    for (const QString &step : path.split(u'/')) {
        bool index = false;
        const int at = step.toInt(&index);
        // A missing key or an index out of range gives an undefined value, which ends up as empty
        // text; a key made only of digits would be taken as an index.
        value = index ? value.toArray().at(at) : value.toObject().value(step);
    }
    // Arrays are reported by their size, so "lines" yields "25" and a two-element array yields
    // "2".
    if (value.isArray())
        return QString::number(value.toArray().size());
    return value.toVariant().toString();
}

int runSqlite(const QString &file, const QString &sql)
{
    // Runs the sqlite3 shell with the file and the SQL as its two arguments and returns its exit
    // code; QProcess::execute gives -2 when the program cannot be started.
    return QProcess::execute(QStringLiteral("sqlite3"), {file, sql});
}

} // namespace

class AuditTrailTest : public QObject
{
    Q_OBJECT

private slots:
    void eachChangeLeavesOneRecord();
    void aFailedChangeLeavesNoRecord_data();
    void aFailedChangeLeavesNoRecord();
    void tamperingIsNamed_data();
    void tamperingIsNamed();
    void settledDateChangedAfterwards();
    void restoreCarriesTheBackupsChain();
    void settingsChangesKeepSecretsOut();
    void twoDesksKeepOneChain();
    void commandLine();
};

// Each change to money and access adds exactly one record by the acting user, with the details that tell it apart.
void AuditTrailTest::eachChangeLeavesOneRecord()
{
    Office office;
    DepositStore deposits(office.db(), office.clock);
    TakingsStore takings(office.db(), office.clock);
    UserStore users(office.db());
    QString receipt;
    QString marker;
    QString deposit;

    // Steps run in this order and depend on earlier ones: the refund needs the deposit, the delete
    // needs the receipt from the payment, the change, failed login and removal need the added
    // user, and the settlement counts the one receipt stored so far.
    const struct
    {
        const char *name;
        std::function<void()> change;
        QString action;
        QList<std::pair<QString, QString>> details;
    } steps[] = {
        {"payment",
         [&] { receipt = office.pay(QStringLiteral("刷卡"), 25); },
         AuditTrail::Action::payment,
         {{"amount", "2500"}, {"method", "刷卡"}, {"child", "20240001"}, {"lines", "25"}, {"month", "2024-05"}}},
        {"not charged",
         [&] { marker = office.payments.markNotCharged("20240001", 2024, 6, "王会计"); },
         AuditTrail::Action::notCharged,
         {{"child", "20240001"}, {"month", "2024-06"}}},
        {"deposit",
         [&] { deposit = deposits.registerDeposit("20240001", QDate(2024, 5, 20), Money::fromYuan(500), {}); },
         AuditTrail::Action::depositRegistered,
         {{"amount", "500"}, {"child", "20240001"}}},
        {"refund",
         [&] { deposits.refund(deposits.heldDeposit("20240001")->id, QStringLiteral("毕业"), {}, false); },
         AuditTrail::Action::depositRefunded,
         {{"amount", "500"}, {"reason", "毕业"}}},
        {"settlement",
         [&] { takings.settle(QStringLiteral("2024-05-20")); },
         AuditTrail::Action::settlement,
         {{"date", "2024-05-20"}, {"receipts", "1"}}},
        {"delete",
         [&] { QVERIFY(office.payments.deleteReceipt(receipt)); },
         AuditTrail::Action::receiptDeleted,
         {{"amount", "2500"},
          {"lines", "25"},
          {"lines/24/amount", "100"},
          {"paidAt", "2024-05-20"},
          {"method", "刷卡"}}},
        {"user added",
         [&] {
             // One flag per permission column, all off except the first; the expected detail
             // "permissions/0" shows that granted permissions are recorded by name, not by flag.
             UserRecord user{QStringLiteral("小李"),
                             QStringLiteral("收费员"),
                             QStringLiteral("普通用户"),
                             QStringLiteral("启用"),
                             {},
                             QList<bool>(UserStore::permissionColumns().size(), false)};
             user.flags[0] = true;
             QCOMPARE(users.add(user, QStringLiteral("pw-1"), office.clock), UserStore::SaveOutcome::Saved);
         },
         AuditTrail::Action::userAdded,
         {{"name", "小李"}, {"permissions/0", "收费管理"}}},
        {"user changed",
         [&] {
             UserRecord user = *users.find(QStringLiteral("小李"));
             // Turns on the second permission and sets a new password in the same update; detailAt
             // reduces an array to its size, so "2" is the size of element 1 of
             // changes/permissions.
             user.flags[1] = true;
             QCOMPARE(users.update(QStringLiteral("小李"), user, QStringLiteral("new secret")),
                      UserStore::SaveOutcome::Saved);
         },
         AuditTrail::Action::userChanged,
         {{"changes/permissions/1", "2"}, {"passwordChanged", "true"}}},
        {"login failed",
         [&] { users.login(QStringLiteral("小李"), QStringLiteral("Xy9-typed")); },
         AuditTrail::Action::loginFailed,
         {{"name", "小李"}, {"reason", "wrong-password"}}},
        {"user removed",
         [&] { users.remove(QStringLiteral("小李"), QStringLiteral("园长")); },
         AuditTrail::Action::userRemoved,
         {{"name", "小李"}}},
        {"clearing",
         [&] {
             // Clears only the deposits group, with a backup written under the home's bak folder;
             // the trail survives, as the final count shows.
             DataClearing::clear(office.db(), {DataClearing::Group::Deposits}, office.home.folder() + "/bak",
                                 office.clock.now());
         },
         AuditTrail::Action::dataCleared,
         {{"groups/0", "deposits"}}},
    };
    // Each step must add exactly one record, and that record must be the last in the list, with
    // the expected action, the fixture's acting user and this machine's desk name.
    for (const auto &step : steps) {
        const int before = office.count();
        step.change();
        QVERIFY2(office.count() == before + 1, step.name);
        const AuditTrail::Entry entry = office.last();
        QCOMPARE(entry.action, step.action);
        QCOMPARE(entry.user, QStringLiteral("王会计"));
        QCOMPARE(entry.desk, AuditTrail::deskName());
        for (const auto &[path, expected] : step.details)
            QVERIFY2(detailAt(entry, path) == expected,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(QLatin1String(step.name), path, entry.detail)));
    }
    // Nothing of a password reaches the record; clearing kept the trail.
    QString all;
    for (const AuditTrail::Entry &entry : AuditTrail::list(office.db(), {}))
        all += entry.detail;
    QVERIFY(!all.contains(QStringLiteral("new secret")) && !all.contains(QStringLiteral("pw-1")) &&
            !all.contains(QStringLiteral("Xy9-typed")));
    // The total equals the eleven steps, so clearing removed no record and the fixture's setup
    // wrote none.
    QCOMPARE(office.count(), int(std::size(steps)));
    // The chain must still verify after all eleven records, including the one written by the
    // clearing.
    QVERIFY(AuditTrail::verify(office.db()).ok());
}

void AuditTrailTest::aFailedChangeLeavesNoRecord_data()
{
    QTest::addColumn<QString>("table");
    // The failure is injected either into a payment line's insert or into the record's own insert;
    // both must roll back the whole payment.
    QTest::newRow("a line of the payment fails") << "jflsb";
    QTest::newRow("its record fails") << "czrz";
}

// A payment and its record are stored together or not at all.
void AuditTrailTest::aFailedChangeLeavesNoRecord()
{
    QFETCH(QString, table);
    Office office;
    // A first payment that succeeds gives the baseline: one record, one jfjl row and three jflsb
    // lines.
    office.pay();
    // Refuses INSERT on the chosen table under the rule name refuse_audit, which allow removes
    // again before the counts are read.
    FailureInjection::refuse(office.db(), QStringLiteral("refuse_audit"), table, QStringLiteral("INSERT"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, office.pay());
    FailureInjection::allow(office.db(), QStringLiteral("refuse_audit"));
    // The counts are unchanged from the baseline, so the second payment's row, its lines and its
    // record were all undone together.
    QCOMPARE(office.count(), 1);
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), 1);
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jflsb")).toInt(), 3);
}

void AuditTrailTest::tamperingIsNamed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("firstBroken");
    QTest::newRow("untouched") << "" << qint64(-1);
    // Five payments give records 1 to 5. Shortening the amount text in record 3 makes record 3 the
    // first one that fails.
    QTest::newRow("amount changed") << "UPDATE czrz SET czxq=replace(czxq,'300','30') WHERE ID=3" << qint64(3);
    QTest::newRow("user changed") << "UPDATE czrz SET czy='别人' WHERE ID=4" << qint64(4);
    // Once record 3 is gone, record 4 no longer links to the record before it, so 4 is named. With
    // record 1 gone, 2 is named.
    QTest::newRow("record deleted") << "DELETE FROM czrz WHERE ID=3" << qint64(4);
    QTest::newRow("first record deleted") << "DELETE FROM czrz WHERE ID=1" << qint64(2);
    // Room made in the middle (the numbers are no part of the chain) and a record slipped in.
    QTest::newRow("record inserted")
        << "UPDATE czrz SET ID=ID*10; INSERT INTO czrz (ID,czsj,czy,jqm,czlx,czxq,qhash,hash) SELECT 25,czsj,czy,jqm,"
           "czlx,czxq,hash,'forged' FROM czrz WHERE ID=20"
        << qint64(25);
    // Only the last record's own hash is changed, so record 5 is named.
    QTest::newRow("hash overwritten") << "UPDATE czrz SET hash='0000' WHERE ID=5" << qint64(5);
}

// Changes made behind the program's back with sqlite3 are found, and the first record that does not fit is named.
void AuditTrailTest::tamperingIsNamed()
{
    // Skipped when a test server is active, because the sqlite3 shell can only edit the home's
    // local file.
    if (TestServer::active())
        QSKIP("the sqlite3 shell works on the home's file");
    QFETCH(QString, sql);
    QFETCH(qint64, firstBroken);
    Office office;
    for (int i = 0; i < 5; ++i)
        office.pay();
    if (!sql.isEmpty())
        QCOMPARE(runSqlite(office.db().fileName(), sql), 0);
    QByteArray out;
    QByteArray err;
    const int status =
        office.home.admin({QStringLiteral("audit"), QStringLiteral("verify"), QStringLiteral("--json")}, &out, &err);
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    // The verify command exits 1 when the chain is broken and 0 when it is whole; a JSON null
    // firstBroken is mapped to -1 to match the untouched row.
    QCOMPARE(status, firstBroken < 0 ? 0 : 1);
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(), firstBroken < 0);
    QCOMPARE(result.value(QStringLiteral("firstBroken")).isNull()
                 ? qint64(-1)
                 : qint64(result.value(QStringLiteral("firstBroken")).toInteger()),
             firstBroken);
    // entries counts the rows present after the edit: 4 after a deletion, 6 after the insertion.
    QCOMPARE(result.value(QStringLiteral("entries")).toInt(), office.count());
}

// A receipt deleted after its date was settled: the record says so and the takings list marks the date.
void AuditTrailTest::settledDateChangedAfterwards()
{
    Office office;
    TakingsStore takings(office.db(), office.clock);
    const QString first = office.pay();
    office.pay();
    QVERIFY(takings.changedAfterSettlement().isEmpty());
    // Deleted before any settlement, so the takings list still flags nothing.
    office.payments.deleteReceipt(first); // before the settlement: an ordinary correction
    QVERIFY(takings.changedAfterSettlement().isEmpty());
    const QString third = office.pay();
    takings.settle(QStringLiteral("2024-05-20"));
    QByteArray out;
    // The third receipt is deleted through the admin command after its day was settled, and the
    // command echoes the receipt number as lsh.
    QCOMPARE(office.home.admin({QStringLiteral("delete-receipt"), third, QStringLiteral("--json")}, &out), 0);
    QCOMPARE(QJsonDocument::fromJson(out).object().value(QStringLiteral("lsh")).toString(), third);
    QCOMPARE(takings.changedAfterSettlement(), QSet<QString>{QStringLiteral("2024-05-20")});
    const AuditTrail::Entry entry = office.last();
    QCOMPARE(entry.action, AuditTrail::Action::receiptDeleted);
    // Only a deletion after settlement carries settledAt, which is the record's mark of the late
    // change.
    QVERIFY(!detailAt(entry, QStringLiteral("settledAt")).isEmpty());
    // The command line records the operating-system user.
    QCOMPARE(entry.user, AuditTrail::operatingSystemUser());
    // An unknown number is refused and changes nothing.
    const int records = office.count();
    // An unknown receipt number gives a nonzero exit and writes no record.
    QVERIFY(office.home.admin({QStringLiteral("delete-receipt"), QStringLiteral("999999")}) != 0);
    QCOMPARE(office.count(), records);
}

// A restore brings the backup's chain and adds a record naming the file and the replaced data's last hash: the chain
// stays whole, and the gap shows.
void AuditTrailTest::restoreCarriesTheBackupsChain()
{
    Office office;
    office.pay();
    // The backup is taken after one payment, so it holds one record; two more payments then make
    // three.
    const QString backup = DatabaseFiles::writeBackup(office.db(), office.home.folder() + "/bak", office.clock.now());
    office.pay();
    office.pay();
    // Hash of the third record, the last one the restore discards.
    const QString replacedLast = AuditTrail::lastHash(office.db());
    BackupRestore restore(office.db(), backup, office.clock.now());
    restore.commit();
    const QList<AuditTrail::Entry> entries = AuditTrail::list(office.db(), {});
    // The backup's single record plus the restore's own record; the restore record links to the
    // backup's chain, which is why verify passes, while replacedLastHash shows the gap.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).action, AuditTrail::Action::restore);
    QCOMPARE(detailAt(entries.at(1), QStringLiteral("file")), backup);
    QCOMPARE(detailAt(entries.at(1), QStringLiteral("replacedLastHash")), replacedLast);
    QCOMPARE(entries.at(1).user, QStringLiteral("王会计"));
    QVERIFY(AuditTrail::verify(office.db()).ok());
}

void AuditTrailTest::settingsChangesKeepSecretsOut()
{
    // print_zs and username stay the same, and database/password changes; none of these may appear
    // among the changes.
    const QByteArray before = "[Registration]\nBindDomain=阳光幼儿园\n[email]\nuserpaw=AAAA\nusername=BBBB\n"
                              "[database]\npassword=x\n[print]\nprint_zs=1\n";
    const QByteArray after = "[Registration]\nBindDomain=月亮幼儿园\n[email]\nuserpaw=CCCC\nusername=BBBB\n"
                             "[database]\npassword=y\n[print]\nprint_zs=1\nprint_xp=POS-58\n";
    const QJsonArray changes = AuditRecords::settingsChange(before, after).value(QStringLiteral("changes")).toArray();
    const QString text = QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact));
    // Three changes in file order: BindDomain with old and new values, email/userpaw marked secret
    // with its values left out, and the added print_xp, which has only a new value.
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes.at(0).toObject().value(QStringLiteral("old")).toString(), QStringLiteral("阳光幼儿园"));
    QCOMPARE(changes.at(0).toObject().value(QStringLiteral("new")).toString(), QStringLiteral("月亮幼儿园"));
    QCOMPARE(changes.at(1).toObject().value(QStringLiteral("key")).toString(), QStringLiteral("email/userpaw"));
    QVERIFY(changes.at(1).toObject().value(QStringLiteral("secret")).toBool());
    QCOMPARE(changes.at(2).toObject().value(QStringLiteral("new")).toString(), QStringLiteral("POS-58"));
    QVERIFY(!text.contains(QStringLiteral("AAAA")) && !text.contains(QStringLiteral("CCCC")) &&
            !text.contains(QStringLiteral("database")));
}

// Two desks adding records at the same moment, each record in a transaction of its own, extend one chain.
void AuditTrailTest::twoDesksKeepOneChain()
{
    Office office;
    const int perDesk = 500;
    // Each desk opens its own named connection to the home's target and appends perDesk records,
    // one transaction each. Exceptions are caught and turned into text, because an exception
    // leaving a std::thread function ends the process.
    const auto desk = [&office](const QString &name, QString *failure) {
        try {
            Database db(name);
            db.open(office.db().target());
            db.setActingUser(name);
            for (int i = 0; i < perDesk; ++i) {
                Transaction transaction(db);
                AuditTrail::append(db, AuditTrail::Action::settlement, {{QStringLiteral("n"), i}});
                transaction.commit();
            }
        } catch (const std::exception &error) {
            *failure = QString::fromUtf8(error.what());
        }
    };
    QString firstFailure;
    QString secondFailure;
    std::thread first(desk, QStringLiteral("desk-1"), &firstFailure);
    std::thread second(desk, QStringLiteral("desk-2"), &secondFailure);
    first.join();
    second.join();
    QCOMPARE(firstFailure, QString());
    QCOMPARE(secondFailure, QString());
    const AuditTrail::Verification result = AuditTrail::verify(office.db());
    // 1000 entries that verify show that the interleaved appends from both connections formed a
    // single unbroken chain.
    QCOMPARE(result.entries, qint64(2 * perDesk));
    QVERIFY(result.ok());
    // Only the two desk names appear, because the fixture's own user recorded nothing here.
    QCOMPARE(AuditTrail::users(office.db()), QStringList({QStringLiteral("desk-1"), QStringLiteral("desk-2")}));
}

// audit list gives the records in the agreed JSON form, filtered by dates and action.
void AuditTrailTest::commandLine()
{
    Office office;
    office.pay();
    // A second record with another action, so the --action filter has something to exclude.
    office.payments.markNotCharged(QStringLiteral("20240001"), 2024, 6, QStringLiteral("王会计"));
    QByteArray out;
    QCOMPARE(office.home.admin({QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--action"),
                                QStringLiteral("payment"), QStringLiteral("--json")},
                               &out),
             0);
    const QJsonArray list = QJsonDocument::fromJson(out).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject record = list.at(0).toObject();
    // The keys must be exactly these five; QJsonObject::keys returns them sorted.
    QCOMPARE(QStringList(record.keys()),
             QStringList({QStringLiteral("action"), QStringLiteral("at"), QStringLiteral("desk"),
                          QStringLiteral("detail"), QStringLiteral("user")}));
    QCOMPARE(record.value(QStringLiteral("user")).toString(), QStringLiteral("王会计"));
    // The amount is a string, 300: three lines of 100 from pay()'s defaults.
    QCOMPARE(record.value(QStringLiteral("detail")).toObject().value(QStringLiteral("amount")).toString(),
             QStringLiteral("300"));
    // The date filters use the real current date, not the fixture's clock: both records fall
    // within today, and none from tomorrow on.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QCOMPARE(office.home.admin({QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--from"), today,
                                QStringLiteral("--to"), today, QStringLiteral("--json")},
                               &out),
             0);
    QCOMPARE(QJsonDocument::fromJson(out).array().size(), 2);
    QCOMPARE(office.home.admin({QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--from"), tomorrow,
                                QStringLiteral("--json")},
                               &out),
             0);
    QCOMPARE(QJsonDocument::fromJson(out).array().size(), 0);
    // Month 13 is not a date, so the command must fail.
    QVERIFY(office.home.admin({QStringLiteral("audit"), QStringLiteral("list"), QStringLiteral("--from"),
                               QStringLiteral("2024-13-01")}) != 0);
}

QTEST_MAIN(AuditTrailTest)
#include "tst_audittrail.moc"
