/*
 * Exercises PaymentStore against a fresh test database: searching children, storing a payment as
 * one receipt row plus its lines, marking a month not charged, listing a year's receipts, deleting
 * receipts and reading a child's mail address. Each test builds its own Office, which ties a
 * TestHome database, a FixedClock and a store built on both, so receipt numbers and payment dates
 * follow the fixed clock. Rows are seeded through plain SQL and results are checked by reading the
 * tables back, so the tests pin both the store's calls and the stored columns. Failure cases
 * inject refusals or server-side triggers, then check that nothing was left half written.
 */
#include "core/fees/PaymentStore.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/SerialNumbers.h"

#include "core/FailureInjection.h"
#include "core/TestHome.h"

#include <QtTest>

namespace {

// Test fixture, built anew in each test so numbering and tables start empty.
struct Office
{
    TestHome home;
    // Fixed at 2024-05-20 10:00; receipt numbers and the stored payment date come from this clock,
    // and a test moves it with set().
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    // Declared after home and clock because members are built in declaration order and the store
    // is handed references to both.
    PaymentStore store{home.db(), clock};

    // Inserts a child whose grade, class, parent and phone fields are fixed; hasLeft goes into
    // isly, and a4 holds the stored attendance figure, where a null QVariant stores NULL.
    void addChild(const QString &childNumber, const QString &childName, const QString &initials,
                  const QString &cardNumber, int hasLeft = 0, QVariant a4 = 18)
    {
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, kqcode, nj, bj, mq, sj, isly, a4) "
                                         "VALUES (?, ?, ?, ?, '小班', '小一班', '王大', '139', ?, ?)"),
                          {childNumber, childName, initials, cardNumber, hasLeft, a4});
    }
    // Counts the rows of table carrying receiptNumber in lsh; table is pasted into the SQL text,
    // so callers pass only fixed table names.
    qint64 count(const QString &table, const QString &receiptNumber)
    {
        return home.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE lsh=?"), {receiptNumber})
            .toLongLong();
    }
    // A March 2024 payment whose three lines add up to the due amount: 264 − 36 + 800 = 1028 yuan,
    // the negative line being a refund.
    PaymentStore::Payment payment() const
    {
        PaymentStore::Payment p;
        p.childNumber = QStringLiteral("20240001");
        p.due = Money::fromYuan(1028);
        p.received = Money::fromYuan(1000);
        p.reduction = Money::fromYuan(36);
        p.method = QStringLiteral("现金");
        p.billingDate = QDate(2024, 3, 1);
        p.lines = {{QStringLiteral("01"), QStringLiteral("伙食费"), Money::fromYuan(264)},
                   {QStringLiteral("02"), QStringLiteral("伙食退费"), Money::fromYuan(-36)},
                   {QStringLiteral("03"), QStringLiteral("保育费"), Money::fromYuan(800)}};
        return p;
    }
};

} // namespace

class PaymentStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void searchFindsInitialsNameOrExactCard_data();
    void searchFindsInitialsNameOrExactCard();
    void searchShowsTheAttendanceFigureAsAsked();
    void paymentIsStoredWithAllItsLines();
    void paymentMethodAndReference_data();
    void paymentMethodAndReference();
    void failureBetweenReceiptAndLinesLeavesNeither();
    void collisionWithAnotherDeskStoresThePaymentAgain();
    void receiptsOfTheYearLeaveOutMarkersAndOtherYears();
    void deletionRemovesReceiptAndLinesTogether();
    void mailAddressNeedsExactlyOneChildWithAddress();
};

// The test seeds 王小明 (wxm, card 0001), 李晓 (lx, card 0042) and 张三 (zs, card 0003, hasLeft set);
// each row gives a search text and the names it must find, in order.
void PaymentStoreTest::searchFindsInitialsNameOrExactCard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("initials") << QStringLiteral("wxm") << QStringList{QStringLiteral("王小明")};
    // Initials match as a case-insensitive substring: X occurs in both wxm and lx.
    QTest::newRow("part of the initials, any case")
        << QStringLiteral("X") << QStringList{QStringLiteral("王小明"), QStringLiteral("李晓")};
    QTest::newRow("name") << QStringLiteral("小明") << QStringList{QStringLiteral("王小明")};
    // Card numbers must match whole, so 0042 finds 李晓 while 004 finds no one.
    QTest::newRow("exact card number") << QStringLiteral("0042") << QStringList{QStringLiteral("李晓")};
    QTest::newRow("part of a card number finds nothing") << QStringLiteral("004") << QStringList();
    QTest::newRow("a quote is only a character") << QStringLiteral("'") << QStringList();
    QTest::newRow("children who left are not listed") << QStringLiteral("zs") << QStringList();
    // LIKE metacharacters and a backslash are taken literally, so none of these texts matches any
    // name, initials or card.
    QTest::newRow("percent sign is no wildcard") << QStringLiteral("%") << QStringList();
    QTest::newRow("underscore is no wildcard") << QStringLiteral("_") << QStringList();
    QTest::newRow("backslash is no escape") << QStringLiteral("\\%") << QStringList();
    // A text made only of NUL finds nobody, unlike the null text in the next test, which lists
    // every child.
    QTest::newRow("lone NUL") << QString(QChar(0)) << QStringList();
    // Control characters are dropped before matching: 小, NUL, 明, newline searches as 小明.
    QTest::newRow("control characters inside are ignored")
        << QString(QStringLiteral("小") + QChar(0) + QStringLiteral("明\n")) << QStringList{QStringLiteral("王小明")};
}

void PaymentStoreTest::searchFindsInitialsNameOrExactCard()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    Office office;
    office.addChild(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("wxm"),
                    QStringLiteral("0001"));
    office.addChild(QStringLiteral("20240002"), QStringLiteral("李晓"), QStringLiteral("lx"), QStringLiteral("0042"));
    office.addChild(QStringLiteral("20240003"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("0003"),
                    1);
    QStringList names;
    // {4, std::nullopt} asks for the month-4 figure with no full-day count, so attendance comes
    // back as stored.
    for (const PaymentStore::FoundChild &child : office.store.search(text, {4, std::nullopt}))
        names.append(child.childName);
    QCOMPARE(names, found);
}

void PaymentStoreTest::searchShowsTheAttendanceFigureAsAsked()
{
    Office office;
    office.addChild(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("wxm"), QString());
    office.addChild(QStringLiteral("20240002"), QStringLiteral("李晓"), QStringLiteral("lx"), QString(), 0, QVariant());
    // A null text lists both children; the first has 18 stored and the second NULL.
    const auto asStored = office.store.search(QString(), {4, std::nullopt});
    QCOMPARE(asStored.at(0).attendance, QVariant(18));
    QVERIFY(asStored.at(1).attendance.isNull());
    // Absences stored: the days present are the month's full days less them.
    const auto present = office.store.search(QString(), {4, 22});
    // With 22 full days the first child shows 22 − 18 = 4 days present, while a NULL figure stays
    // null instead of counting as 22.
    QCOMPARE(present.at(0).attendance, QVariant(4));
    QVERIFY(present.at(1).attendance.isNull());
    // The heading names the month in Chinese numerals whether or not a full-day count is given.
    QCOMPARE((PaymentStore::AttendanceColumn{4, 22}.heading()), QStringLiteral("四月出勤天数"));
    QCOMPARE((PaymentStore::AttendanceColumn{12, {}}.heading()), QStringLiteral("十二月出勤天数"));
}

void PaymentStoreTest::paymentIsStoredWithAllItsLines()
{
    Office office;
    const QString receiptNumber = office.store.storePayment(office.payment());
    // The receipt number takes the clock's year and month, 202405, then a five-digit serial
    // starting at 00001, whatever the March billing date.
    QCOMPARE(receiptNumber, QStringLiteral("20240500001"));
    const QSqlRecord row =
        *office.home.db().selectOne(QStringLiteral("SELECT * FROM jfjl WHERE lsh=?"), {receiptNumber});
    QCOMPARE(row.value(QStringLiteral("xh")).toString(), QStringLiteral("20240001"));
    QCOMPARE(row.value(QStringLiteral("jfje")).toLongLong(), Money::fromYuan(1028).units());
    QCOMPARE(row.value(QStringLiteral("ssje")).toLongLong(), Money::fromYuan(1000).units());
    QCOMPARE(row.value(QStringLiteral("jmje")).toLongLong(), Money::fromYuan(36).units());
    // jfsj is the clock's date, while jfy and jfm come from billingDate.
    QCOMPARE(row.value(QStringLiteral("jfsj")).toString(), QStringLiteral("2024-05-20"));
    QCOMPARE(row.value(QStringLiteral("jffs")).toString(), QStringLiteral("现金"));
    QCOMPARE(row.value(QStringLiteral("jfy")).toString(), QStringLiteral("2024"));
    QCOMPARE(row.value(QStringLiteral("jfm")).toString(), QStringLiteral("3"));
    // jsf is stored as 否; djlb 1 marks a real payment, whereas markNotCharged rows carry 0, as a
    // later test checks.
    QCOMPARE(row.value(QStringLiteral("jsf")).toString(), QStringLiteral("否"));
    QCOMPARE(row.value(QStringLiteral("djlb")).toString(), QStringLiteral("1"));
    QStringList lines;
    // Lines are read in insert order by ID and flattened to text, so one comparison checks code,
    // name, amount, child and billing month of each.
    for (const QSqlRecord &line : office.home.db().select(
             QStringLiteral("SELECT sfbm, jfxm, jfje, xh, jfy, jfm FROM jflsb WHERE lsh=? ORDER BY ID"),
             {receiptNumber}))
        lines.append(QStringList{line.value(0).toString(), line.value(1).toString(),
                                 Money::fromUnits(line.value(2).toLongLong()).toString(), line.value(3).toString(),
                                 line.value(4).toString(), line.value(5).toString()}
                         .join(u'|'));
    // Every line repeats the child number and the billing year and month of its receipt.
    QCOMPARE(lines, (QStringList{QStringLiteral("01|伙食费|264|20240001|2024|3"),
                                 QStringLiteral("02|伙食退费|-36|20240001|2024|3"),
                                 QStringLiteral("03|保育费|800|20240001|2024|3")}));
    QCOMPARE(office.store.receiptLines(receiptNumber).size(), 3);
    // A second payment takes the next serial.
    QCOMPARE(office.store.storePayment(office.payment()), QStringLiteral("20240500002"));
}

void PaymentStoreTest::failureBetweenReceiptAndLinesLeavesNeither()
{
    Office office;
    // The second line cannot be written.
    FailureInjection::refuseWhen(office.home.db(), QStringLiteral("refuse_line"), QStringLiteral("jflsb"),
                                 QStringLiteral("INSERT"), QStringLiteral("NEW.sfbm = '02'"));
    // The throw comes after the first line was written; the counts below show that line and the
    // receipt row were rolled back with it.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, office.store.storePayment(office.payment()));
    QCOMPARE(office.home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jfjl")).toInt(), 0);
    QCOMPARE(office.home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jflsb")).toInt(), 0);
    // Nothing was used up: the next payment takes the first number.
    FailureInjection::allow(office.home.db(), QStringLiteral("refuse_line"));
    QCOMPARE(office.store.storePayment(office.payment()), QStringLiteral("20240500001"));
}

void PaymentStoreTest::collisionWithAnotherDeskStoresThePaymentAgain()
{
    Office office;
    Database &db = office.home.db();
    // The trigger below is PL/pgSQL, so the test runs only against a PostgreSQL target.
    if (!db.isPostgresql())
        QSKIP("only a database server reports a collision between two desks' transactions");
    // The first line written fails as a serialization failure would; the sequence counts the attempts and is not
    // rolled back with them.
    db.execute(QStringLiteral("CREATE SEQUENCE attempts"));
    // Raises a serialization failure on the first jflsb insert only; nextval is not undone by a
    // rollback, so the sequence keeps counting across attempts.
    db.execute(QStringLiteral("CREATE FUNCTION collide_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "IF nextval('attempts') = 1 THEN RAISE EXCEPTION 'could not serialize access' "
                              "USING ERRCODE = 'serialization_failure'; END IF; RETURN NEW; END $$"));
    db.execute(QStringLiteral("CREATE TRIGGER collide_once BEFORE INSERT ON jflsb FOR EACH ROW "
                              "EXECUTE FUNCTION collide_once()"));
    const QString receiptNumber = office.store.storePayment(office.payment());
    // Stored whole on the second attempt, under the number the failed attempt gave back.
    QCOMPARE(receiptNumber, QStringLiteral("20240500001"));
    // One failed insert plus three lines written on the retry gives last_value 4, so the payment
    // was retried exactly once.
    QCOMPARE(db.scalar(QStringLiteral("SELECT last_value FROM attempts")).toInt(), 4);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM jfjl")).toInt(), 1);
    QCOMPARE(office.count(QStringLiteral("jflsb"), receiptNumber), 3);
    // The lines still sum to the 1028 yuan due, so no line was written twice.
    QCOMPARE(db.scalar(QStringLiteral("SELECT SUM(jfje) FROM jflsb WHERE lsh=?"), {receiptNumber}).toLongLong(),
             Money::fromYuan(1028).units());
}

void PaymentStoreTest::receiptsOfTheYearLeaveOutMarkersAndOtherYears()
{
    Office office;
    auto march = office.payment();
    const QString first = office.store.storePayment(march);
    // Moving the clock on a day gives the second receipt a later payment date, which decides the
    // order checked below.
    office.clock.set(QDateTime(QDate(2024, 5, 21), QTime(8, 0)));
    const QString second = office.store.storePayment(march);
    // The April marker gets a receipt number of its own and a jfjl row, checked below.
    const QString marker = office.store.markNotCharged(QStringLiteral("20240001"), 2024, 4, QStringLiteral("admin"));
    // A 2023 receipt inserted directly must not appear among 2024's receipts.
    office.home.db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfy, jfm, jffs, jfsj) "
                                            "VALUES ('20240001', '20231200001', '2023', '12', '现金', '2023-12-01')"));
    const QSqlRecord markerRow =
        *office.home.db().selectOne(QStringLiteral("SELECT * FROM jfjl WHERE lsh=?"), {marker});
    QCOMPARE(markerRow.value(QStringLiteral("djlb")).toString(), QStringLiteral("0"));
    // bz is the operator name followed by the fixed text.
    QCOMPARE(markerRow.value(QStringLiteral("bz")).toString(), QStringLiteral("admin设置该幼儿本月不收费"));
    QCOMPARE(markerRow.value(QStringLiteral("jfm")).toString(), QStringLiteral("4"));
    QVERIFY(markerRow.value(QStringLiteral("jffs")).isNull());

    const auto receipts = office.store.receiptsOfYear(QStringLiteral("20240001"), 2024);
    // Only the two payments count; the marker and the 2023 row are left out.
    QCOMPARE(receipts.size(), 2);
    QCOMPARE(receipts.at(0).receiptNumber, second); // newest payment date first
    QCOMPARE(receipts.at(1).receiptNumber, first);
    // amountReceived is the 1000 received, not the 1028 due.
    QCOMPARE(receipts.at(0).amountReceived, Money::fromYuan(1000));
}

void PaymentStoreTest::deletionRemovesReceiptAndLinesTogether()
{
    Office office;
    const QString receiptNumber = office.store.storePayment(office.payment());
    // A copy without lines still stores a receipt row.
    auto empty = office.payment();
    empty.lines.clear();
    const QString withoutLines = office.store.storePayment(empty);
    QVERIFY(office.store.deleteReceipt(receiptNumber));
    QCOMPARE(office.count(QStringLiteral("jfjl"), receiptNumber), 0);
    QCOMPARE(office.count(QStringLiteral("jflsb"), receiptNumber), 0);
    // A receipt that has no lines can be deleted as well.
    QVERIFY(office.store.deleteReceipt(withoutLines));
    // Deleting a receipt that is already gone returns false instead of throwing.
    QVERIFY(!office.store.deleteReceipt(receiptNumber));
}

void PaymentStoreTest::mailAddressNeedsExactlyOneChildWithAddress()
{
    Office office;
    office.addChild(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("wxm"), QString());
    // A child without an email is not found.
    QVERIFY(!office.store.mailAddress(QStringLiteral("20240001")).found);
    office.home.db().execute(QStringLiteral("UPDATE yeda SET email='a@b.cn' WHERE xh='20240001'"));
    const auto address = office.store.mailAddress(QStringLiteral("20240001"));
    QVERIFY(address.found);
    QCOMPARE(address.childName, QStringLiteral("王小明"));
    QCOMPARE(address.email, QStringLiteral("a@b.cn"));
    // An unknown child number is not found either.
    QVERIFY(!office.store.mailAddress(QStringLiteral("20249999")).found);
}

void PaymentStoreTest::paymentMethodAndReference_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("received");  // yuan, against 1028 due
    QTest::addColumn<QString>("stored"); // jydh as stored; empty with refused set
    QTest::addColumn<bool>("refused");
    // A reference is kept as digits only: surrounding blanks are trimmed and full-width digits
    // become ASCII, so " ２００1 " is stored as 2001, and a bank transfer may have none.
    QTest::newRow("wechat, whole reference") << "微信" << "4200001234202405200001" << 1028
                                             << "4200001234202405200001" << false;
    QTest::newRow("alipay, last digits, blanks and full-width") << "支付宝" << " ２００1 " << 1028 << "2001" << false;
    QTest::newRow("bank transfer without reference") << "银行转账" << "" << 1028 << "" << false;
    // Cash may be received below the amount due, whereas 微信 with 1000 received against 1028 due is
    // refused.
    QTest::newRow("cash with a discount") << "现金" << "" << 1000 << "" << false;
    QTest::newRow("wechat less than due") << "微信" << "" << 1000 << "" << true;
    // A reference is refused with 刷卡, with a non-digit such as a dash, and at 65 characters.
    QTest::newRow("reference with card") << "刷卡" << "1234" << 1028 << "" << true;
    QTest::newRow("reference with a dash") << "微信" << "1234-5" << 1028 << "" << true;
    QTest::newRow("reference of 65 characters") << "微信" << QString(65, u'9') << 1028 << "" << true;
    // An unknown method and an empty one are both refused.
    QTest::newRow("unknown method") << "比特币" << "" << 1028 << "" << true;
    QTest::newRow("no method") << "" << "" << 1028 << "" << true;
}

void PaymentStoreTest::paymentMethodAndReference()
{
    QFETCH(QString, method);
    QFETCH(QString, reference);
    QFETCH(int, received);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    Office office;
    PaymentStore::Payment payment = office.payment();
    payment.method = method;
    payment.reference = reference;
    payment.received = Money::fromYuan(received);
    // Every refusal throws DatabaseError and leaves no receipt row.
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, office.store.storePayment(payment));
        QCOMPARE(office.home.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), 0);
        return;
    }
    const QString receiptNumber = office.store.storePayment(payment);
    const QSqlRecord row =
        *office.home.db().selectOne(QStringLiteral("SELECT jffs, jydh FROM jfjl WHERE lsh=?"), {receiptNumber});
    QCOMPARE(row.value(0).toString(), method);
    // jydh holds the normalized reference, or stays empty when none was given.
    QCOMPARE(row.value(1).toString(), stored);
}

QTEST_GUILESS_MAIN(PaymentStoreTest)
#include "tst_paymentstore.moc"
