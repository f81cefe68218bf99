/*
 * Checks FeeCalculator against a real database inside a TestHome, with rows written straight into
 * the item, child and receipt tables. Receipts either pay item codes, one line per code, or carry
 * a remark and act as month markers. The owed-month tests check how the first row of a month, the
 * exact month text and exact code matching decide whether a month counts as paid. The database's
 * statement observer counts the statements each call issues, holding the batch loads to a fixed
 * count whatever the number of children. PerItemFeeLoader serves as a second reference when batch
 * results are compared on generated demo data.
 */
#include "FeeFixture.h"
#include "TestHome.h"

#include "core/fees/DemoData.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/PerItemFeeLoader.h"
#include "core/shell/Pinyin.h"

#include <QTest>

namespace {

void insertItem(Database &db, const ChargeItem &item)
{
    // The statement has 17 placeholders: five item fields, then a1 to a12. item.months must
    // therefore hold exactly twelve flags for the bound values to match. The amount is stored as
    // Money units, not as text.
    QVariantList values{item.itemCode, item.itemName, item.itemAmount.units(), item.chargeCycle, item.applicableGrade};
    for (const QString &flag : item.months)
        values << flag;
    // Month flags follow the five item fields in the order a1 to a12.
    db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, a9, "
                              "a10, a11, a12) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values);
}

void insertChild(Database &db, const QString &childNumber, const QString &linkedItemCodes, const QString &enrolmentDate,
                 int a2)
{
    // Every child made here is 王小明 in 小班/小一班 with discount 0; a test can change the grade
    // afterwards with an UPDATE.
    db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, zkl, rysj, a2) VALUES (?, ?, '小班', "
                              "'小一班', ?, 0, ?, ?)"),
               {childNumber, QStringLiteral("王小明"), linkedItemCodes, enrolmentDate, a2});
}

void insertReceipt(Database &db, const QString &childNumber, const QString &receiptNumber, const QString &month,
                   const QStringList &codes, const QString &remark = {})
{
    // The year is fixed to '2024'. A receipt with no remark is stored with type "1"; a remark
    // gives type "0", which the tests use, with no codes, as a month marker.
    db.execute(
        QStringLiteral("INSERT INTO jfjl (xh, lsh, jfy, jfm, djlb, bz) VALUES (?, ?, '2024', ?, ?, ?)"),
        {childNumber, receiptNumber, month, remark.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"), remark});
    // Each code gets its own line with an empty name and amount 0, so only the code, child and
    // month carry meaning.
    for (const QString &code : codes)
        db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES (?, '', 0, ?, ?, "
                                  "'2024', ?)"),
                   {receiptNumber, code, childNumber, month});
}

// Renders a sheet as "code=amount", with ✓ when ticked, so sheets from different loaders compare
// as plain text.
QStringList shown(const FeeSheet &sheet)
{
    QStringList lines;
    for (const FeeLine &line : sheet.lines)
        lines << line.code + u'=' + line.amount + (line.ticked ? u"✓" : u"");
    return lines;
}

} // namespace

class TestFeeStore : public QObject
{
    Q_OBJECT

    void fillSmall(Database &db)
    {
        using FeeFixture::item;
        // The child below links 01, 02 and 03 only, enrolled 2024-01-10 with a2 of 18; item 04 is
        // for 大班 and never reaches this child's sheet.
        insertItem(db, item(QStringLiteral("01"), QStringLiteral("伙食费"), QStringLiteral("12")));
        insertItem(
            db, item(QStringLiteral("02"), QStringLiteral("保育费"), QStringLiteral("800.5"), QStringLiteral("小班")));
        insertItem(db, item(QStringLiteral("03"), QStringLiteral("书本费"), QStringLiteral("120")));
        insertItem(db, item(QStringLiteral("04"), QStringLiteral("大班保育费"), QStringLiteral("760"),
                            QStringLiteral("大班")));
        insertChild(db, QStringLiteral("20240001"), QStringLiteral("01,02,03"), QStringLiteral("2024-01-10"), 18);
    }

private slots:
    // One statement for the items, one for the child, one for all paid lines of the month.
    void oneChildTakesThreeStatements()
    {
        TestHome t;
        fillSmall(t.db());
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240300001"), QStringLiteral("3"),
                      {QStringLiteral("03")});
        // The observer is installed after the fixture's inserts, so the count covers only the
        // calculator, including anything its constructor issues.
        int statements = 0;
        t.db().setStatementObserver([&statements](const QString &) { ++statements; });
        FeeCalculator fees(t.db(), FeeFixture::defaults());
        const auto sheet = fees.calculateFees(QStringLiteral("20240001"), QDate(2024, 3, 1));
        // One statement each for the items, the child and the month's paid lines, as the test's
        // heading comment states.
        QCOMPARE(statements, 3);
        QVERIFY(sheet);
        // 01 is 12 × 18 = 216 under the default settings. 03 was paid in March, so it is unticked.
        // Due is 216 + 800.5 = 1016.5.
        QCOMPARE(shown(*sheet), (QStringList{u"01=216✓"_qs, u"02=800.5✓"_qs, u"03=120"_qs}));
        QCOMPARE(sheet->totals.due.toString(), QStringLiteral("1016.5"));
        // An unknown child number gives an empty result instead of a sheet.
        QVERIFY(!fees.calculateFees(QStringLiteral("20249999"), QDate(2024, 3, 1)));
    }

    // Months are stored without a leading zero; a line written as "03" is not a payment for March,
    // whichever way it is looked up.
    void monthTextIsExact()
    {
        TestHome t;
        fillSmall(t.db());
        // The month is written as "03", which must not match March's stored text "3".
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240300001"), QStringLiteral("03"),
                      {QStringLiteral("03")});
        FeeCalculator fees(t.db(), FeeFixture::defaults());
        // The last line is item 03. It stays ticked, meaning still owed, because the "03" receipt
        // does not count for March.
        QVERIFY(fees.calculateFees(QStringLiteral("20240001"), QDate(2024, 3, 1))->lines.last().ticked);
        // The batch path must reach the same answer as the single-child path.
        QVERIFY(fees.duesOfCurrentChildren(QDate(2024, 3, 1)).first().sheet.lines.last().ticked);
    }

    // The first row of a month decides: a receipt before a marker leaves unpaid items owed.
    void firstRowOfTheMonthDecides()
    {
        TestHome t;
        fillSmall(t.db());
        // January: a receipt paying 01, then a marker. February: a marker, then a receipt. March:
        // nothing.
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240100001"), QStringLiteral("1"),
                      {QStringLiteral("01")});
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240100002"), QStringLiteral("1"), {},
                      QStringLiteral("admin设置该幼儿本月不收费"));
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240200001"), QStringLiteral("2"), {},
                      QStringLiteral("admin设置该幼儿本月不收费"));
        insertReceipt(t.db(), QStringLiteral("20240001"), QStringLiteral("20240200002"), QStringLiteral("2"),
                      {QStringLiteral("01")});
        FeeCalculator fees(t.db(), FeeFixture::defaults());
        // January is owed because its first row is the receipt, which leaves 02 and 03 unpaid.
        // February's first row is the marker, and March has nothing paid. April, the month of the
        // given date, is not in the list.
        QCOMPARE(fees.findOwedMonths(QStringLiteral("20240001"), QDate(2024, 4, 2))->months, (QList<int>{1, 3}));
        QCOMPARE(fees.owedMonthsOfCurrentChildren(QDate(2024, 4, 2)).first().owed.months, (QList<int>{1, 3}));
    }

    void owedMonthsOfAllMatchOneChild_data()
    {
        QTest::addColumn<int>("extraItems");
        // The second row adds 64 more items, so the batch handles far more distinct codes than in
        // the first row.
        QTest::newRow("codes as bits") << 0;
        QTest::newRow("more codes than bits") << 64;
    }

    // The owed months of every child at once equal the child-by-child answer: a paid code that is no item, an item
    // code listed twice, codes linked with blanks or in another case, another grade, a marker first or second.
    void owedMonthsOfAllMatchOneChild()
    {
        QFETCH(int, extraItems);
        using FeeFixture::item;
        TestHome t;
        Database &db = t.db();
        fillSmall(db);
        // A second item with code 03, charged only in March, so code 03 appears twice in the item
        // table.
        insertItem(db, item(QStringLiteral("03"), QStringLiteral("书本费（补）"), QStringLiteral("20"),
                            QStringLiteral("全部年级"), QStringLiteral("3")));
        // Item a5 is charged only in February.
        insertItem(db, item(QStringLiteral("a5"), QStringLiteral("校服费"), QStringLiteral("90"),
                            QStringLiteral("全部年级"), QStringLiteral("2")));
        // These extra items are linked to no child; they only raise the number of codes.
        for (int i = 0; i < extraItems; ++i)
            insertItem(db, item(QStringLiteral("x%1").arg(i), QStringLiteral("杂费"), QStringLiteral("1"),
                                QStringLiteral("大班"), QStringLiteral("9")));
        // Child b's linked codes have blanks and an upper-case A5. Enrolment in 2023 means all of
        // 2024 counts.
        insertChild(db, QStringLiteral("20240002"), QStringLiteral(" 02 ,A5"), QStringLiteral("2023-09-01"), 20);
        // Child c starts mid-February and is then moved to 大班, so the 小班 item 02 does not apply to
        // it.
        insertChild(db, QStringLiteral("20240003"), QStringLiteral("02,03,a5"), QStringLiteral("2024-02-15"), 20);
        db.execute(QStringLiteral("UPDATE yeda SET nj='大班' WHERE xh='20240003'"));
        const auto codes = [](const QString &text) {
            return text.split(u' ');
        };
        const QString a = QStringLiteral("20240001"), b = QStringLiteral("20240002"), c = QStringLiteral("20240003");
        // Code 99 is paid but belongs to no item.
        insertReceipt(db, a, QStringLiteral("20240100001"), QStringLiteral("1"), codes(u"02 03 99"_qs));
        insertReceipt(db, a, QStringLiteral("20240200001"), QStringLiteral("2"), codes(u"99"_qs));
        insertReceipt(db, a, QStringLiteral("20240300001"), QStringLiteral("3"), codes(u"02"_qs));
        insertReceipt(db, b, QStringLiteral("20240100002"), QStringLiteral("1"), {}, u"admin设置该幼儿本月不收费"_qs);
        insertReceipt(db, b, QStringLiteral("20240200002"), QStringLiteral("2"), codes(u"02"_qs));
        insertReceipt(db, b, QStringLiteral("20240300002"), QStringLiteral("3"), codes(u"02 a5"_qs));
        // In March, b's receipt comes first and the marker second.
        insertReceipt(db, b, QStringLiteral("20240300003"), QStringLiteral("3"), {}, u"admin设置该幼儿本月不收费"_qs);
        // Child c pays 04, which it is not linked to.
        insertReceipt(db, c, QStringLiteral("20240200003"), QStringLiteral("2"), codes(u"03 a5 04"_qs));
        insertReceipt(db, c, QStringLiteral("20240300004"), QStringLiteral("3"), codes(u"03 a5 04"_qs));

        FeeCalculator fees(db, FeeFixture::defaults());
        const QDate today(2024, 5, 2);
        const auto all = fees.owedMonthsOfCurrentChildren(today);
        QCOMPARE(all.size(), 3);
        QStringList seen;
        for (const auto &one : all) {
            // For each child, the batch result must equal the one-child answer.
            QCOMPARE(one.owed.months, fees.findOwedMonths(one.child.childNumber, today)->months);
            QStringList months;
            for (int month : one.owed.months)
                months << QString::number(month);
            seen << one.child.childNumber + u':' + months.join(u',');
        }
        // a owes February (only 99 paid), March (03 unpaid) and April. b owes February (a5 unpaid)
        // and April. c owes only April, having paid 03 and a5 in both of its months.
        QCOMPARE(seen, (QStringList{u"20240001:2,3,4"_qs, u"20240002:2,4"_qs, u"20240003:4"_qs}));
    }

    // Item codes may hold any character (a colon between digits, Chinese): a paid line counts for its whole code,
    // never for a piece of one or for codes run together that look like another.
    void owedMonthsOfAllReadAnyCode()
    {
        using FeeFixture::item;
        TestHome t;
        Database &db = t.db();
        // Codes contain a colon and Chinese characters, and "1" and "2:1" overlap in text with
        // "书:1" and with each other.
        insertItem(db, item(u"书:1"_qs, u"书本费"_qs, u"20"_qs));
        insertItem(db, item(u"1"_qs, u"伙食费"_qs, u"12"_qs));
        insertItem(db, item(u"2:1"_qs, u"校服费"_qs, u"90"_qs));
        const QString child = u"20240001"_qs;
        insertChild(db, child, u"书:1,1,2:1"_qs, u"2024-01-10"_qs, 18);
        insertReceipt(db, child, u"20240100001"_qs, u"1"_qs, {u"书:1"_qs, u"1"_qs, u"2:1"_qs});
        // None of these equals a linked code: "2:1:1" extends one, "书" is a piece of one and "1:2"
        // runs two together.
        insertReceipt(db, child, u"20240200001"_qs, u"2"_qs, {u"2:1:1"_qs, u"书"_qs, u"1:2"_qs});
        // March pays 1 and 2:1 but not 书:1, so March stays owed.
        insertReceipt(db, child, u"20240300001"_qs, u"3"_qs, {u"1"_qs, u"2:1"_qs});
        // A paid code holding the unit separator between two item codes pays neither of them.
        insertReceipt(db, child, u"20240400001"_qs, u"4"_qs, {u"书:1"_qs, u"1\x1f" u"2:1"_qs});
        FeeCalculator fees(db, FeeFixture::defaults());
        const QDate today(2024, 5, 2);
        const auto all = fees.owedMonthsOfCurrentChildren(today);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().owed.months, fees.findOwedMonths(child, today)->months);
        // Only January is fully paid. In April 书:1 is paid but the code joined by the separator
        // pays neither 1 nor 2:1. The separator is written as its own literal because "\x1f2"
        // would be read as a single longer hex escape.
        QCOMPARE(all.first().owed.months, (QList<int>{2, 3, 4}));
    }

    // On a whole demo kindergarten the batch loads give what one child at a time gives, and what one
    // statement per item and month gives; each batch costs a fixed number of statements.
    void batchMatchesOneChildAtATime()
    {
        TestHome t;
        IniFile ini(t.home().configFile());
        QVERIFY(ini.load()); // keeps the home's other settings, the database among them
        // Demo fee settings are written into the home's config file.
        DemoData::writeSettings(ini);
        QVERIFY(ini.save());
        // Settings are read back through Settings, so the calculator uses exactly what the home
        // holds.
        const FeeSettings settings = Settings(t.home()).feeSettings();
        const QDate today(2024, 6, 12);
        // Fills 120 demo children, with records up to the given date.
        DemoData::fill(t.db(), settings, Pinyin(), 120, today);

        FeeCalculator fees(t.db(), settings);
        // PerItemFeeLoader issues one statement per item and month and serves as an independent
        // reference.
        PerItemFeeLoader reference(t.db(), settings);
        int statements = 0;
        t.db().setStatementObserver([&statements](const QString &) { ++statements; });
        for (const QDate &month : {QDate(2024, 3, 1), QDate(2024, 6, 1)}) {
            // The counter is reset for each month and checked right after the batch call, before
            // the per-child calls below add their own statements.
            statements = 0;
            const auto all = fees.duesOfCurrentChildren(month);
            QCOMPARE(statements, 3);
            // More than 100 of the 120 children must be current, so the comparison covers a large
            // set.
            QVERIFY(all.size() > 100);
            int ticked = 0, unticked = 0;
            for (const auto &dues : all) {
                const QStringList batch = shown(dues.sheet);
                QCOMPARE(batch, shown(*fees.calculateFees(dues.child.childNumber, month)));
                QCOMPARE(batch, shown(*reference.calculateFees(dues.child.childNumber, month)));
                for (const FeeLine &line : dues.sheet.lines)
                    (line.ticked ? ticked : unticked)++;
            }
            // Both kinds of line must occur, so the comparison covers ticked and unticked lines
            // alike.
            QVERIFY(ticked > 0 && unticked > 0);
        }
        statements = 0;
        const auto owed = fees.owedMonthsOfCurrentChildren(today);
        QCOMPARE(statements, 4); // the children, the items, the receipts of the year and their lines
        int owedMonths = 0;
        for (const auto &child : owed) {
            QCOMPARE(child.owed.months, fees.findOwedMonths(child.child.childNumber, today)->months);
            QCOMPARE(child.owed.months, reference.findOwedMonths(child.child.childNumber, today)->months);
            owedMonths += int(child.owed.months.size());
        }
        QVERIFY(owedMonths > 0);
        // Arrears notices for all current children at once must match the per-child amountOwed in
        // total and in detail text.
        const auto notices = fees.amountsOwedOf(fees.store().currentChildren(), today, ArrearsRules::Variant::Notice);
        for (const auto &child : notices) {
            const auto one = fees.amountOwed(child.child.childNumber, today, ArrearsRules::Variant::Notice);
            QCOMPARE(child.owed.total, one->total);
            QCOMPARE(child.owed.detail(), one->detail());
        }
    }
};

QTEST_GUILESS_MAIN(TestFeeStore)
#include "tst_feestore.moc"
