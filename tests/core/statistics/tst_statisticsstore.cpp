/*
 * Tests the fee table, year list and attendance figures of StatisticsStore against fixture
 * databases, as well as its percent helper. The fee table puts grades across and fee items down,
 * with a total row. The tests trace each cell back to the receipts the fixture writes, including
 * receipts that must be left out: another year, a marker, and a month whose number shares a
 * prefix. Attendance groups current children by class in the order of the class table, scaled by
 * the day count passed to attendance(). A TakingsStore over the same database checks that the two
 * stores agree.
 */
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include "StatisticsFixture.h"

#include <QtTest>

namespace {

// Turns a row of Money cells into their text form, so a whole row compares against a string list
// in one QCOMPARE.
QStringList texts(const QList<Money> &cells)
{
    QStringList out;
    for (const Money &cell : cells)
        out << cell.toString();
    return out;
}

// 王小明 (小班) pays childcare twice in May and meals once; 李红 (中班) pays in January, in October and by a
// temporary receipt in May; a receipt of December of the year before and one of a child who left the register.
struct PaidYear : Kindergarten
{
    // Totals used below: 小班 has care 800 + 400 = 1200 and meals 264.5. 中班 has care 700 + 650 =
    // 1350 in 2024, plus a temporary receipt of 120 + 80 = 200. The 999 of 2023 and the marker
    // must stay out of every 2024 figure.
    PaidYear()
    {
        child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
        child(QStringLiteral("20240002"), QStringLiteral("李红"), QStringLiteral("中班"), QStringLiteral("中一班"));
        receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), QDate(2024, 5, 3),
                {care(800), meals(*Money::parse(u"264.5"))});
        receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), QDate(2024, 5, 20), {care(400)},
                QStringLiteral("刷卡"));
        receipt(QStringLiteral("20240100001"), QStringLiteral("20240002"), QDate(2024, 1, 31), {care(700)});
        receipt(QStringLiteral("20241000001"), QStringLiteral("20240002"), QDate(2024, 10, 8), {care(650)});
        receipt(
            QStringLiteral("20240500003"), QStringLiteral("20240002"), QDate(2024, 5, 20),
            {extra(QStringLiteral("园服"), Money::fromYuan(120)), extra(QStringLiteral("被褥"), Money::fromYuan(80))},
            QStringLiteral("现金"), QStringLiteral("2"));
        receipt(QStringLiteral("20231200001"), QStringLiteral("20240002"), QDate(2023, 12, 31), {care(999)});
        marker(QStringLiteral("20240500004"), QStringLiteral("20240002"));
    }
};

} // namespace

class StatisticsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void yearTableSumsLinesPerGradeAndItem();
    void monthTableCountsThatMonthOnly_data();
    void monthTableCountsThatMonthOnly();
    void linesCountByTheirReceiptsDateWhateverItsNumber();
    void totalsAgreeWithTheTakings();
    void withoutGradesOrItemsOnlyHeadingsAreBuilt();
    void yearsWithReceiptsAndThisYearNewestFirst();
    void attendancePerClassOfCurrentChildren();
    void attendanceRate_data();
    void attendanceRate();
};

void StatisticsStoreTest::yearTableSumsLinesPerGradeAndItem()
{
    PaidYear k;
    // Month 0 asks for the whole year. Grade columns follow the grade table, including 新生年级 with
    // no receipts. The two temporary extras fall into one 临时收费 row rather than rows of their own
    // names.
    const FeeTable table = StatisticsStore(k.db()).feeTable({2024, 0});
    QVERIFY(table.complete);
    QCOMPARE(table.grades, QStringList({"新生年级", "小班", "中班"}));
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows.at(0).name, QStringLiteral("保育费"));
    QCOMPARE(texts(table.rows.at(0).cells), QStringList({"0", "1200", "1350"})); // two payments of one item add up
    QCOMPARE(table.rows.at(0).total.toString(), QStringLiteral("2550"));
    QCOMPARE(table.rows.at(1).name, QStringLiteral("伙食费"));
    QCOMPARE(texts(table.rows.at(1).cells), QStringList({"0", "264.5", "0"}));
    QCOMPARE(table.rows.at(2).name, QStringLiteral("临时收费"));
    QCOMPARE(texts(table.rows.at(2).cells), QStringList({"0", "0", "200"}));
    // The sum row adds each grade column: 1200 + 264.5 = 1464.5 and 1350 + 200 = 1550, together
    // 3014.5. Due and received match because no receipt here records a lower received amount.
    QCOMPARE(table.sum.name, QStringLiteral("合计"));
    QCOMPARE(texts(table.sum.cells), QStringList({"0", "1464.5", "1550"}));
    QCOMPARE(table.sum.total.toString(), QStringLiteral("3014.5"));
    QCOMPARE(table.due.toString(), QStringLiteral("3014.5"));
    QCOMPARE(table.received.toString(), QStringLiteral("3014.5"));
}

void StatisticsStoreTest::monthTableCountsThatMonthOnly_data()
{
    // Each row gives a month, the expected care row across the three grades, and the expected due,
    // which equals received here.
    QTest::addColumn<int>("month");
    QTest::addColumn<QStringList>("care");
    QTest::addColumn<QString>("due");
    // January must not pick up October to December, as a text match on 2024-1 would; only the 700
    // of January 31 counts.
    QTest::newRow("January, not October to December") << 1 << QStringList{"0", "0", "700"} << QStringLiteral("700");
    // May due is 1200 care + 264.5 meals + 200 temporary = 1664.5.
    QTest::newRow("May") << 5 << QStringList{"0", "1200", "0"} << QStringLiteral("1664.5");
    QTest::newRow("October") << 10 << QStringList{"0", "0", "650"} << QStringLiteral("650");
    // December 2024 is empty, because the receipt of December 31 belongs to 2023.
    QTest::newRow("nothing paid") << 12 << QStringList{"0", "0", "0"} << QStringLiteral("0");
}

void StatisticsStoreTest::monthTableCountsThatMonthOnly()
{
    QFETCH(int, month);
    QFETCH(QStringList, care);
    QFETCH(QString, due);
    PaidYear k;
    const FeeTable table = StatisticsStore(k.db()).feeTable({2024, month});
    QCOMPARE(texts(table.rows.at(0).cells), care);
    QCOMPARE(table.due.toString(), due);
    QCOMPARE(table.received.toString(), due);
}

void StatisticsStoreTest::linesCountByTheirReceiptsDateWhateverItsNumber()
{
    // A May receipt numbered below every other, and an April one numbered between two May receipts (in text order).
    PaidYear k;
    // Adds 50 to 小班 in May and 30 to 中班 in April. May care becomes 1200 + 50 = 1250, April holds
    // only the 30, and the 中班 year column becomes 1350 + 30 = 1380.
    k.receipt(QStringLiteral("20230100009"), QStringLiteral("20240001"), QDate(2024, 5, 10), {Kindergarten::care(50)});
    k.receipt(QStringLiteral("202405000025"), QStringLiteral("20240002"), QDate(2024, 4, 30), {Kindergarten::care(30)});
    StatisticsStore store(k.db());
    QCOMPARE(texts(store.feeTable({2024, 5}).rows.at(0).cells), QStringList({"0", "1250", "0"}));
    QCOMPARE(texts(store.feeTable({2024, 4}).rows.at(0).cells), QStringList({"0", "0", "30"}));
    QCOMPARE(texts(store.feeTable({2024, 0}).rows.at(0).cells), QStringList({"0", "1250", "1380"}));
}

void StatisticsStoreTest::totalsAgreeWithTheTakings()
{
    PaidYear k;
    const FeeTable table = StatisticsStore(k.db()).feeTable({2024, 5});
    // Three levels must agree: each row total with its cells, the sum row with the row totals, and
    // the sum with the May takings that TakingsStore lists over the same database.
    Money lines;
    for (const FeeTableRow &row : table.rows) {
        Money cells;
        for (const Money &cell : row.cells)
            cells += cell;
        QCOMPARE(row.total, cells);
        lines += row.total;
    }
    QCOMPARE(table.sum.total, lines);
    Money takings;
    for (const TakingsRow &row : TakingsStore(k.db(), k.clock).takings()) {
        // Takings rows carry their date as yyyy-MM-dd text, so this prefix selects May.
        if (row.date.startsWith(QStringLiteral("2024-05")))
            takings += row.amount;
    }
    QCOMPARE(table.sum.total.toString(), QStringLiteral("1664.5"));
    QCOMPARE(takings, table.sum.total);
}

void StatisticsStoreTest::withoutGradesOrItemsOnlyHeadingsAreBuilt()
{
    {
        PaidYear k;
        // Without fee items, the table keeps its grade headings but has no rows and is marked
        // incomplete.
        k.db().execute(QStringLiteral("DELETE FROM sfxm"));
        const FeeTable table = StatisticsStore(k.db()).feeTable({2024, 0});
        QVERIFY(!table.complete);
        QCOMPARE(table.grades.size(), 3);
        QVERIFY(table.rows.isEmpty());
    }
    {
        PaidYear k;
        // Without grades, the item rows remain but have no cells, and due is zero.
        k.db().execute(QStringLiteral("DELETE FROM nj"));
        const FeeTable table = StatisticsStore(k.db()).feeTable({2024, 0});
        QVERIFY(!table.complete);
        QCOMPARE(table.rows.size(), 3);
        QVERIFY(table.rows.at(0).cells.isEmpty());
        QVERIFY(table.due.isZero());
    }
}

void StatisticsStoreTest::yearsWithReceiptsAndThisYearNewestFirst()
{
    PaidYear k;
    // The list holds the years with receipts plus the year passed in, newest first. A year that is
    // both appears once.
    QCOMPARE(StatisticsStore(k.db()).years(2026), QList<int>({2026, 2024, 2023}));
    QCOMPARE(StatisticsStore(k.db()).years(2024), QList<int>({2024, 2023}));
}

void StatisticsStoreTest::attendancePerClassOfCurrentChildren()
{
    Kindergarten k;
    // 中一班 was created after 小一班, so it comes second although its name sorts first.
    for (int i = 0; i < 10; ++i)
        k.child(QStringLiteral("2024%1").arg(i + 1, 4, 10, QLatin1Char('0')), QStringLiteral("甲"),
                QStringLiteral("小班"), QStringLiteral("小一班"), false, 19);
    // This child is passed true and counts in neither figure, so 小一班 stays at 10 × 20 = 200
    // expected and 10 × 19 = 190 actual.
    k.child(QStringLiteral("20240011"), QStringLiteral("乙"), QStringLiteral("小班"), QStringLiteral("小一班"), true,
            20);
    k.child(QStringLiteral("20240012"), QStringLiteral("丙"), QStringLiteral("中班"), QStringLiteral("中一班"), false,
            7);
    // This child has no figure, so 中一班 has 2 × 20 = 40 expected and 7 actual, giving 7 / 40 =
    // 17.5%.
    k.child(QStringLiteral("20240013"), QStringLiteral("丁"), QStringLiteral("中班"), QStringLiteral("中一班"), false,
            {});
    // 大一班 has no row in the class table, so it is placed after all listed classes.
    k.child(QStringLiteral("20240014"), QStringLiteral("戊"), QStringLiteral("中班"), QStringLiteral("大一班"), false,
            3);
    // A class of 中班 that bears the name of a class of 小班 is a class of its own.
    k.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '中班')"));
    // Joins the 中班 class named 小一班 as its only child, with 20 of 20 days, giving 100%.
    k.child(QStringLiteral("20240015"), QStringLiteral("己"), QStringLiteral("中班"), QStringLiteral("小一班"), false,
            20);

    // Each class is expected days × its counted children. Rows follow the class table, then
    // classes missing from it.
    const QList<AttendanceRow> rows = StatisticsStore(k.db()).attendance(5, 20);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).klass, (SchoolClass{QStringLiteral("小班"), QStringLiteral("小一班")}));
    QCOMPARE(rows.at(0).expected, 200);
    QCOMPARE(rows.at(0).actual, 190);
    QCOMPARE(rows.at(0).rate, QStringLiteral("95"));
    QCOMPARE(rows.at(1).klass.name, QStringLiteral("中一班"));
    QCOMPARE(rows.at(1).expected, 40);
    QCOMPARE(rows.at(1).actual, 7); // a child without a figure counts as expected, not present
    QCOMPARE(rows.at(1).rate, QStringLiteral("17.5"));
    QCOMPARE(rows.at(2).klass, (SchoolClass{QStringLiteral("中班"), QStringLiteral("小一班")}));
    QCOMPARE(rows.at(2).expected, 20);
    QCOMPARE(rows.at(2).rate, QStringLiteral("100"));
    QCOMPARE(rows.at(3).klass.name, QStringLiteral("大一班")); // not in the class table: last

    // With zero days nothing is expected, and the rate is 0 rather than a division by zero. Month
    // 13 yields no rows at all.
    const QList<AttendanceRow> none = StatisticsStore(k.db()).attendance(5, 0);
    QCOMPARE(none.at(0).expected, 0);
    QCOMPARE(none.at(0).rate, QStringLiteral("0"));
    QVERIFY(StatisticsStore(k.db()).attendance(13, 20).isEmpty());
}

void StatisticsStoreTest::attendanceRate_data()
{
    // percent(actual, expected) gives text with at most one decimal, rounded half up, with no
    // trailing .0 on whole numbers.
    QTest::addColumn<qint64>("actual");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("rate");
    QTest::newRow("whole") << qint64(200) << qint64(200) << QStringLiteral("100");
    QTest::newRow("one decimal") << qint64(191) << qint64(200) << QStringLiteral("95.5");
    QTest::newRow("third") << qint64(1) << qint64(3) << QStringLiteral("33.3");
    // 2 / 3 = 66.666…%, which rounds up to 66.7.
    QTest::newRow("two thirds") << qint64(2) << qint64(3) << QStringLiteral("66.7");
    // 1 / 16 = 6.25%, whose final 5 rounds up to 6.3.
    QTest::newRow("half up") << qint64(1) << qint64(16) << QStringLiteral("6.3");
    QTest::newRow("nobody present") << qint64(0) << qint64(210) << QStringLiteral("0");
    // Zero expected gives 0 even with 12 present.
    QTest::newRow("nothing expected") << qint64(12) << qint64(0) << QStringLiteral("0");
}

void StatisticsStoreTest::attendanceRate()
{
    QFETCH(qint64, actual);
    QFETCH(qint64, expected);
    QFETCH(QString, rate);
    QCOMPARE(StatisticsStore::percent(actual, expected), rate);
}

QTEST_GUILESS_MAIN(StatisticsStoreTest)
#include "tst_statisticsstore.moc"
