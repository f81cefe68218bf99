// The three questions of the head of the kindergarten: who of a class has paid, how much the whole
// kindergarten is due, who still owes — against a small database each.
#include "TestHome.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentStatus.h"

#include <QTest>

namespace {

// One database per test. TestHome owns it and db refers into it, so home must stay declared before
// db for the reference to bind to an object that is already constructed.
struct Kindergarten
{
    TestHome home;
    Database &db = home.db();

    // Without the grade and class of new pupils the migration adds.
    Kindergarten()
    {
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
    }

    // Inserts the grade into nj and each listed class into bj under that grade. The same class
    // name may be added under several grades.
    void grade(const QString &name, const QStringList &classes = {})
    {
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {name});
        for (const QString &klass : classes)
            db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES (?, ?)"), {klass, name});
    }
    // Charged every month, all grades unless `grade` says.
    void item(const QString &code, const QString &name, const QString &amount,
              const QString &grade = QStringLiteral("全部年级"))
    {
        // sflx '月' with a1 to a12 all set to '是' charges the item in every month. The amount is
        // stored as Money units, so it must be text that Money::parse accepts.
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, "
                                  "a9, a10, a11, a12) VALUES (?, ?, ?, '月', ?, '是', '是', '是', '是', '是', '是', "
                                  "'是', '是', '是', '是', '是', '是')"),
                   {code, name, Money::parse(amount)->units(), grade});
    }
    // `previous` is the figure of the month before the one looked at (a5 for June, a12 for January).
    void child(const QString &childNumber, const QString &childName, const QString &grade, const QString &klass,
               int previous = 20, bool left = false, const QString &email = {},
               const QString &links = QStringLiteral("01,02,03"))
    {
        // The same figure goes into a5 and a12, so June and January lookups read it alike. rysj is
        // fixed at 2023-09-01, and isly is 1 only for a child who has left.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a5, a12, isly, email, rysj) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '2023-09-01')"),
                   {childNumber, childName, grade, klass, links, previous, previous, left ? 1 : 0, email});
    }
    // A receipt (djlb 1) with its lines "01=240,02=800", or a "本月不收费" marker (no lines).
    void receipt(const QString &childNumber, const QString &receiptNumber, int month, const QString &lines,
                 bool marker = false)
    {
        // Sums the amounts after '=' in each part: "01=240,02=800" gives 1040. An empty lines
        // string gives a total of zero.
        Money total;
        const QStringList parts = lines.split(u',', Qt::SkipEmptyParts);
        for (const QString &part : parts)
            total += *Money::parse(part.section(u'=', 1));
        // The receipt row: the year is always 2024, the month is plain digits, and djlb is '0'
        // with a note for a marker or '1' for a real receipt.
        db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, jfy, jfm, djlb, bz) VALUES (?, ?, ?, '2024', "
                                  "?, ?, ?)"),
                   {childNumber, receiptNumber, total.units(), QString::number(month), marker ? u"0"_qs : u"1"_qs,
                    marker ? u"admin设置该幼儿本月不收费"_qs : QString()});
        // One jflsb row per part, named by its code: 01 becomes 伙食费 and any other code 保育费. A
        // marker has no parts, so it gets no rows here.
        for (const QString &part : parts) {
            const QString code = part.section(u'=', 0, 0);
            db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES (?, ?, ?, ?, "
                                      "?, '2024', ?)"),
                       {receiptNumber, code == u"01" ? u"伙食费"_qs : u"保育费"_qs,
                        Money::parse(part.section(u'=', 1))->units(), code, childNumber, QString::number(month)});
        }
    }
};

// countsPresentDays decides whether the stored figure is read as days present or days absent;
// normalCharging false is used for the start-of-term rows.
FeeSettings settings(bool presentDays, bool normal = true)
{
    FeeSettings s;
    s.countsPresentDays = presentDays;
    s.normalCharging = normal;
    return s;
}

QString number(int i)
{
    // Pads to four digits, so number(7) is 20240007 and string order matches numeric order.
    return QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A class of 30: 25 with a receipt for June, 2 marked as not charged, 3 with nothing.
void classOfThirty(Kindergarten &k)
{
    k.grade(QStringLiteral("小班"), {QStringLiteral("小一班")});
    k.item(QStringLiteral("01"), QStringLiteral("伙食费"), QStringLiteral("12"));
    k.item(QStringLiteral("02"), QStringLiteral("保育费"), QStringLiteral("800"));
    // Every child gets a stored figure of 3, which the June lookups read as May's days.
    for (int i = 30; i >= 1; --i) // stored out of number order: rows still come by child number
        k.child(number(i), QStringLiteral("幼儿%1").arg(i), QStringLiteral("小班"), QStringLiteral("小一班"), 3);
    for (int i = 1; i <= 25; ++i)
        k.receipt(number(i), QStringLiteral("202406%1").arg(i, 5, 10, QLatin1Char('0')), 6,
                  QStringLiteral("01=240,02=800"));
    // Children 26 and 27 are markers; 28 to 30 have no jfjl row at all.
    k.receipt(number(26), QStringLiteral("M1"), 6, {}, true);
    k.receipt(number(27), QStringLiteral("M2"), 6, {}, true);
}

} // namespace

// Each slot builds a fresh Kindergarten, so no slot sees another slot's rows.
class TestPaymentStatus : public QObject
{
    Q_OBJECT

private slots:
    void classOfThirtyPaidFirstThenUnpaid()
    {
        Kindergarten k;
        classOfThirty(k);
        // Days-present mode with normal charging; today is 20 June.
        PaymentStatus status(k.db, settings(true));
        const ClassPaymentStatus result =
            status.lookUpClass({u"小班"_qs, u"小一班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        // Rows are ordered by child number with paid children first; children 1 to 25 paid, so
        // here both orders agree.
        QCOMPARE(result.rows.size(), 30);
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(result.rows.at(i).childNumber, number(i + 1));
            QCOMPARE(result.rows.at(i).paid, i < 25);
        }
        const PaymentStatusRow &paid = result.rows.first();
        // A paid row shows its receipt: a total of 240 + 800 and one "name:amount元" entry per
        // line, joined by semicolons.
        QCOMPARE(paid.total, QStringLiteral("1040"));
        QCOMPARE(paid.detail, QStringLiteral("伙食费:240元;保育费:800元"));
        QCOMPARE(paid.days, QStringLiteral("3"));
        // Days present in May: 12 × 3 for meals, the full childcare fee.
        const PaymentStatusRow &marked = result.rows.at(25);
        QCOMPARE(marked.total, QStringLiteral("836"));
        QCOMPARE(marked.detail, QStringLiteral(" 伙食费:36元 保育费:800元"));
        // Paid: 25 × 1040 = 26000. The unpaid count includes the two markers, so it is 5 × 836 =
        // 4180, and the two markers are then reported again as not needing to pay.
        QCOMPARE(result.summary(), QStringLiteral("小一班共计30人，已缴费25人,缴费合计:26000元;未缴费：5人,未缴费合计:"
                                                  "4180元，无需缴费：2人。"));
    }

    void attendanceColumn_data()
    {
        QTest::addColumn<bool>("presentDays");
        QTest::addColumn<bool>("normal");
        QTest::addColumn<QString>("paidDays");
        QTest::addColumn<QString>("unpaidDays");
        QTest::newRow("days present: the stored figure") << true << true << "3"
                                                         << "3";
        // Days-absent mode with normal charging: the month's 21 full days less the stored 3
        // absences give 18 for an unpaid child. The paid row shows 3 in every mode.
        QTest::newRow("days absent: full days less the absences") << false << true << "3"
                                                                  << "18";
        // At the start of term the unpaid row shows 0 days instead.
        QTest::newRow("days absent, start of term") << false << false << "3"
                                                    << "0";
    }
    void attendanceColumn()
    {
        QFETCH(bool, presentDays);
        QFETCH(bool, normal);
        Kindergarten k;
        classOfThirty(k);
        PaymentStatus status(k.db, settings(presentDays, normal));
        const auto result = status.lookUpClass({u"小班"_qs, u"小一班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        // The first row is a paid child (number 1) and the last an unpaid one (number 30).
        QTEST(result.rows.first().days, "paidDays");
        QTEST(result.rows.last().days, "unpaidDays");
    }

    // Children who have left count as payers only while the month before the chosen one lies before today's
    // month (January chosen in January: the month before is 12).
    void leaversAmongPayers_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("paid");
        // June: the month before is 5, which lies before 6, so the leaver 20240002 is listed;
        // 20240001 appears once per receipt.
        QTest::newRow("June seen in June")
            << QDate(2024, 6, 1) << QDate(2024, 6, 20) << QStringList{u"20240001"_qs, u"20240001"_qs, u"20240002"_qs};
        // January: the month before is 12, which does not lie before 1, so the leaver drops out.
        QTest::newRow("January seen in January")
            << QDate(2024, 1, 1) << QDate(2024, 1, 20) << QStringList{u"20240001"_qs, u"20240001"_qs};
    }
    void leaversAmongPayers()
    {
        QFETCH(QDate, month);
        QFETCH(QDate, today);
        Kindergarten k;
        k.item(QStringLiteral("02"), QStringLiteral("保育费"), QStringLiteral("800"));
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小二班"_qs);
        k.child(number(2), u"乙"_qs, u"小班"_qs, u"小二班"_qs, 20, true);
        // Two receipts of one child: listed twice.
        k.receipt(number(1), u"A"_qs, month.month(), u"02=400"_qs);
        k.receipt(number(1), u"B"_qs, month.month(), u"02=400"_qs);
        k.receipt(number(2), u"C"_qs, month.month(), u"02=800"_qs);
        PaymentStatus status(k.db, settings(true));
        const auto result = status.lookUpClass({u"小班"_qs, u"小二班"_qs}, month, today);
        QStringList paid;
        for (const PaymentStatusRow &row : result.rows)
            if (row.paid)
                paid << row.childNumber;
        QTEST(paid, "paid");
        // childCount counts only children who have not left, 1 in both rows; receiptCount follows
        // the listed payer rows, receipts not children.
        QCOMPARE(result.childCount, 1);
        QCOMPARE(result.receiptCount, paid.size());
        QVERIFY(result.summary().endsWith(u"元。"_qs));
    }

    // Two grades with a class of the same name, as two enrolment sheets bring them: each is a class of its own.
    void classesOfTheSameNameInTwoGradesStayApart()
    {
        Kindergarten k;
        k.grade(u"托班"_qs, {u"托一班"_qs});
        // 托一班 now exists under two grades; a class is looked up by its grade and class name
        // together.
        k.grade(u"学前班"_qs, {u"托一班"_qs});
        k.item(QStringLiteral("02"), QStringLiteral("保育费"), QStringLiteral("800"));
        k.child(number(1), u"托甲"_qs, u"托班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.child(number(2), u"托乙"_qs, u"托班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.child(number(3), u"学甲"_qs, u"学前班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.receipt(number(1), u"A"_qs, 6, u"02=800"_qs);
        k.receipt(number(3), u"C"_qs, 6, u"02=800"_qs);

        PaymentStatus status(k.db, settings(true));
        const auto nursery = status.lookUpClass({u"托班"_qs, u"托一班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        QCOMPARE(nursery.childCount, 2);
        // Only 托甲 paid in this class; 学甲's receipt belongs to the other grade's 托一班.
        QCOMPARE(nursery.receiptCount, 1);
        QCOMPARE(nursery.unpaidCount, 1);
        QCOMPARE(nursery.rows.size(), 2);
        // The unpaid 托乙 comes after the paid 托甲.
        QCOMPARE(nursery.rows.at(1).childName, u"托乙"_qs);
        const auto preschool = status.lookUpClass({u"学前班"_qs, u"托一班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        QCOMPARE(preschool.childCount, 1);
        // The preschool class has only 学甲, who paid 800.
        QCOMPARE(preschool.paidTotal.toString(), u"800"_qs);
        QCOMPARE(preschool.unpaidCount, 0);

        ArrearsList list(k.db, settings(true));
        const QList<ArrearsRow> owing =
            list.owingChildren(ChildGroup::of({u"托班"_qs, u"托一班"_qs}), QDate(2024, 6, 20));
        // The arrears list keeps the classes apart too: only 托乙 owes, and the preschool class owes
        // nothing.
        QCOMPARE(owing.size(), 1);
        QCOMPARE(owing.at(0).childName, u"托乙"_qs);
        QVERIFY(list.owingChildren(ChildGroup::of({u"学前班"_qs, u"托一班"_qs}), QDate(2024, 6, 20)).isEmpty());
    }

    // The whole-kindergarten form (the month at a glance) gives every class what it gives class by class: classes
    // of one name in two grades, a class without current children, a leaver who paid, a class listed twice.
    void everyClassAtOnceEqualsClassByClass_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("today");
        QTest::newRow("June seen in June") << QDate(2024, 6, 1) << QDate(2024, 6, 20);
        QTest::newRow("June seen in August") << QDate(2024, 6, 1) << QDate(2024, 8, 20);
        QTest::newRow("a month without receipts") << QDate(2024, 3, 1) << QDate(2024, 6, 20);
    }
    void everyClassAtOnceEqualsClassByClass()
    {
        QFETCH(QDate, month);
        QFETCH(QDate, today);
        Kindergarten k;
        k.grade(u"托班"_qs, {u"托一班"_qs, u"托二班"_qs});
        k.grade(u"学前班"_qs, {u"托一班"_qs});
        k.item(QStringLiteral("02"), QStringLiteral("保育费"), QStringLiteral("800"));
        k.child(number(1), u"托甲"_qs, u"托班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.child(number(2), u"托乙"_qs, u"托班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.child(number(3), u"学甲"_qs, u"学前班"_qs, u"托一班"_qs, 20, false, {}, u"02"_qs);
        k.child(number(4), u"学乙"_qs, u"学前班"_qs, u"托一班"_qs, 20, true, {}, u"02"_qs);
        k.child(number(5), u"托丙"_qs, u"托班"_qs, u"托二班"_qs, 20, true, {}, u"02"_qs);
        k.receipt(number(1), u"A"_qs, 6, u"02=400"_qs);
        k.receipt(number(1), u"B"_qs, 6, u"02=400"_qs);
        k.receipt(number(3), u"C"_qs, 6, u"02=800"_qs);
        k.receipt(number(4), u"D"_qs, 6, u"02=800"_qs);
        k.receipt(number(2), u"E"_qs, 6, {}, true);
        // The list repeats 托班/托一班 and includes 大班/大一班, which has no children or receipts at all.
        const QList<SchoolClass> classes{{u"托班"_qs, u"托一班"_qs},
                                         {u"托班"_qs, u"托二班"_qs},
                                         {u"学前班"_qs, u"托一班"_qs},
                                         {u"大班"_qs, u"大一班"_qs},
                                         {u"托班"_qs, u"托一班"_qs}};
        PaymentStatus status(k.db, settings(true));
        // One result per entry in input order, duplicates included, so the duplicate is compared
        // against its own single lookup.
        const QList<ClassPaymentStatus> all = status.lookUpClasses(classes, month, today);
        QCOMPARE(all.size(), classes.size());
        for (qsizetype i = 0; i < classes.size(); ++i) {
            const ClassPaymentStatus one = status.lookUpClass(classes.at(i), month, today);
            QCOMPARE(all.at(i).summary(), one.summary());
            QCOMPARE(all.at(i).rows.size(), one.rows.size());
            for (qsizetype r = 0; r < one.rows.size(); ++r) {
                const PaymentStatusRow &a = all.at(i).rows.at(r);
                const PaymentStatusRow &b = one.rows.at(r);
                // Every visible column of every row must match, not just the summary.
                QCOMPARE(QStringList({a.childNumber, a.childName, a.days, a.total, a.detail}),
                         QStringList({b.childNumber, b.childName, b.days, b.total, b.detail}));
                QCOMPARE(a.paid, b.paid);
            }
        }
    }

    void classWithoutChildren()
    {
        Kindergarten k;
        // The only child has left and has no receipt, so the class has no children and no rows.
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小二班"_qs, 20, true);
        PaymentStatus status(k.db, settings(true));
        const auto result = status.lookUpClass({u"小班"_qs, u"小二班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        QCOMPARE(result.childCount, 0);
        QVERIFY(result.rows.isEmpty());
    }

    void overview_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("due");
        QTest::newRow("half a yuan") << "12345.5"
                                     << "12345.5";
        QTest::newRow("whole yuan keep one decimal") << "12345"
                                                     << "12345.0";
    }
    void overview()
    {
        QFETCH(QString, fee);
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs});
        k.grade(u"中班"_qs);
        k.item(u"03"_qs, u"学费"_qs, fee);
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小一班"_qs);
        k.child(number(2), u"乙"_qs, u"小班"_qs, u"小一班"_qs, 20, true);
        KindergartenOverview overview(k.db, settings(true));
        const auto result = overview.compute(QDate(2024, 6, 1));
        // The leaver 乙 is excluded, so the count is 1 and the due is the one fee.
        QCOMPARE(result.children, 1);
        QTEST(result.due, "due");
        // Both grades from nj appear, 小班 first here, even 中班, which has no classes.
        QCOMPARE(result.grades.size(), 2);
        QCOMPARE(result.grades.at(0).children, 1);
        QTEST(result.grades.at(0).due, "due");
        // A grade without children: count 0, nothing in the work table.
        QCOMPARE(result.grades.at(1).children, 0);
        // An empty grade shows "0" with no decimal, unlike "12345.0" for a whole-yuan sum.
        QCOMPARE(result.grades.at(1).due, QStringLiteral("0"));
        // compute leaves one sftemp row for the one current child; clear removes it.
        QCOMPARE(k.db.scalar(QStringLiteral("SELECT count(*) FROM sftemp")).toInt(), 1);
        overview.clear();
        QCOMPARE(k.db.scalar(QStringLiteral("SELECT count(*) FROM sftemp")).toInt(), 0);
    }

    // The work table is shared by every desk: another desk clearing or filling it leaves this desk's sums alone.
    void overviewKeepsItsOwnSumsWhileAnotherDeskUsesTheTable()
    {
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs});
        k.item(u"03"_qs, u"学费"_qs, u"100"_qs);
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小一班"_qs);
        KindergartenOverview mine(k.db, settings(true));
        // Two overviews on one database share the sftemp table.
        KindergartenOverview other(k.db, settings(true));
        mine.fillAmountsDue(QDate(2024, 6, 1));
        // The other desk clears the table after mine filled it.
        other.clear();
        // Mine still reports the 100 it computed for its one child.
        QCOMPARE(mine.totalDue(), QStringLiteral("100.0"));
        QCOMPARE(mine.totalDue(u"小班"_qs), QStringLiteral("100.0"));
        // A grade without dues reports "0".
        QCOMPARE(mine.totalDue(u"中班"_qs), QStringLiteral("0"));
        k.child(number(2), u"乙"_qs, u"小班"_qs, u"小一班"_qs);
        other.fillAmountsDue(QDate(2024, 6, 1));
        // After a second child is added, the other desk's refill gives 2 × 100 = 200.0, while mine
        // keeps 100.0.
        QCOMPARE(other.totalDue(), QStringLiteral("200.0"));
        QCOMPARE(mine.totalDue(), QStringLiteral("100.0"));
    }

    void overviewWithoutGrades()
    {
        Kindergarten k;
        k.item(u"03"_qs, u"学费"_qs, u"100"_qs);
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小一班"_qs);
        k.child(number(2), u"乙"_qs, u"小班"_qs, u"小一班"_qs);
        KindergartenOverview overview(k.db, settings(true));
        // No rows in nj: the total still counts both children (2 × 100 = 200.0), but there are no
        // grade subtotals.
        const auto result = overview.compute(QDate(2024, 6, 1));
        QCOMPARE(result.children, 2);
        QCOMPARE(result.due, QStringLiteral("200.0"));
        QVERIFY(result.grades.isEmpty());
    }

    void arrearsList()
    {
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs, u"小二班"_qs});
        k.item(u"01"_qs, u"伙食费"_qs, u"12"_qs);
        k.item(u"02"_qs, u"保育费"_qs, u"800"_qs);
        // A refund item 04 of 9 per day, linked only to 只剩退费.
        k.item(u"04"_qs, u"伙食退费"_qs, u"9"_qs);
        // Days absent: meals for the month's 21 days in advance, May's absences refunded.
        k.child(number(1), u"全缴"_qs, u"小班"_qs, u"小一班"_qs, 2, false, u"a@example.cn"_qs, u"01,02"_qs);
        k.child(number(2), u"欠两项"_qs, u"小班"_qs, u"小一班"_qs, 2, false, u"  b@example.cn "_qs, u"01,02"_qs);
        k.child(number(3), u"只剩退费"_qs, u"小班"_qs, u"小二班"_qs, 0, false, u"   "_qs, u"01,04"_qs);
        k.child(number(4), u"离园"_qs, u"小班"_qs, u"小二班"_qs, 2, true, {}, u"01,02"_qs);
        // 全缴 pays meals and care in full: 252 + 800.
        k.receipt(number(1), u"A"_qs, 6, u"01=252,02=800"_qs);
        // 只剩退费 pays the meals and leaves only the refund item unpaid.
        k.receipt(number(3), u"B"_qs, 6, u"01=252"_qs);
        // Days-absent mode, so the stored figures are absences.
        ArrearsList list(k.db, settings(false));
        const QDate today(2024, 6, 20);

        // wholeGrade takes both classes of 小班.
        const QList<ArrearsRow> grade = list.owingChildren(ChildGroup::wholeGrade(u"小班"_qs), today);
        // The only unpaid item of 只剩退费 is a refund that comes to nothing: a total of 0元 is no debt.
        QCOMPARE(grade.size(), 1);
        QCOMPARE(grade.at(0).childName, QStringLiteral("欠两项"));
        // 252 + 800 = 1052; the fully paid child and the leaver 离园 are not listed.
        QCOMPARE(grade.at(0).total, QStringLiteral("1052元"));
        QCOMPARE(grade.at(0).detail, QStringLiteral(" 伙食费:252元 保育费:800元"));
        // 21 full days less 2 absences.
        QCOMPARE(grade.at(0).days, QStringLiteral("19"));
        // The stored email loses its surrounding spaces.
        QCOMPARE(grade.at(0).email, QStringLiteral("b@example.cn"));

        // Arrears brought forward make a child a debtor of its own, and join the detail of one who is already.
        OpeningBalanceStore balances(k.db);
        const FixedClock clock(today);
        // The fixed clock dates both records to today.
        balances.add(number(3), *Money::parse(u"300.5"), u"2024年春季保育费"_qs, clock);
        balances.add(number(2), Money::fromYuan(100), {}, clock);
        const QList<ArrearsRow> withBalances = list.owingChildren(ChildGroup::wholeGrade(u"小班"_qs), today);
        // Rows come by child number: 欠两项 (20240002) before 只剩退费 (20240003).
        QCOMPARE(withBalances.size(), 2);
        // 1052 + 100 brought forward.
        QCOMPARE(withBalances.at(0).total, QStringLiteral("1152元"));
        QCOMPARE(withBalances.at(0).detail, QStringLiteral(" 伙食费:252元 保育费:800元 期初欠费:100元"));
        QCOMPARE(withBalances.at(1).childName, QStringLiteral("只剩退费"));
        QCOMPARE(withBalances.at(1).total, QStringLiteral("300元")); // 300.5 halves to even
        // The refund line still appears at 0元. The detail keeps the half yuan of the
        // brought-forward amount while the total is rounded.
        QCOMPARE(withBalances.at(1).detail, QStringLiteral(" 伙食退费:0元 期初欠费:300.5元"));

        const QList<ArrearsRow> klass = list.owingChildren(ChildGroup::of({u"小班"_qs, u"小一班"_qs}), today);
        // Limiting to 小一班 leaves only 欠两项.
        QCOMPARE(klass.size(), 1);
        QCOMPARE(klass.at(0).childNumber, number(2));
    }

    // An office that went live in June 2024 with a child enrolled years ago: no month before June is owed by
    // any of the rules; June and later are.
    void goLiveMonthBoundsEveryRule()
    {
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs});
        k.item(u"01"_qs, u"伙食费"_qs, u"12"_qs);
        k.item(u"02"_qs, u"保育费"_qs, u"800"_qs);
        // Inserted directly to give an enrolment in 2019 and figures of 20 for April to July.
        k.db.execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, rysj, a4, a5, a6, a7, isly) VALUES "
                           "('20190001', '老生', '小班', '小一班', '01,02', '2019-09-01', 20, 20, 20, 20, 0)"));
        FeeSettings s = settings(true);
        s.goLiveMonth = QDate(2024, 6, 1);
        const QDate today(2024, 8, 20);

        FeeCalculator fees(k.db, s);
        // Although the child enrolled in 2019, the owed months start at the go-live month: June
        // and July, with today in August.
        QCOMPARE(fees.findOwedMonths(u"20190001"_qs, today)->months, (QList<int>{6, 7}));

        KindergartenOverview overview(k.db, s);
        // May lies before go-live, so nothing is due.
        QCOMPARE(overview.compute(QDate(2024, 5, 1)).due, QStringLiteral("0.0"));
        // 12 × 20 meals from May's figure, plus 800.
        QCOMPARE(overview.compute(QDate(2024, 6, 1)).due, QStringLiteral("1040.0"));

        PaymentStatus status(k.db, s);
        const ClassPaymentStatus may = status.lookUpClass({u"小班"_qs, u"小一班"_qs}, QDate(2024, 5, 1), today);
        QCOMPARE(may.rows.size(), 1);
        // The May row is listed, but with a total of "0" and nothing owed.
        QCOMPARE(may.rows.at(0).total, QStringLiteral("0"));
        QCOMPARE(may.owedTotal, qint64(0));
        // The summary of a month before go-live names the go-live month.
        QVERIFY(may.summary().endsWith(QStringLiteral("2024年6月启用，此前月份不计欠费。")));
        const ClassPaymentStatus june = status.lookUpClass({u"小班"_qs, u"小一班"_qs}, QDate(2024, 6, 1), today);
        QCOMPARE(june.rows.at(0).total, QStringLiteral("1040"));
        // goLiveMonth is set only for months before go-live.
        QVERIFY(!june.goLiveMonth.isValid());

        // The arrears list of a month before the go-live month (the office set it ahead): nobody.
        ArrearsList list(k.db, s);
        // With today in May, before go-live, nobody owes; with today in August, the child does.
        QCOMPARE(list.owingChildren(ChildGroup::of({u"小班"_qs, u"小一班"_qs}), QDate(2024, 5, 20)).size(), 0);
        QCOMPARE(list.owingChildren(ChildGroup::of({u"小班"_qs, u"小一班"_qs}), today).size(), 1);
    }

    // Arrears brought forward count in the dues of the month they were recorded in, or of the go-live month
    // when that is later; paid or not, like a month's fees.
    void overviewCountsBroughtForwardInItsMonth()
    {
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs});
        k.item(u"03"_qs, u"学费"_qs, u"100"_qs);
        k.child(number(1), u"甲"_qs, u"小班"_qs, u"小一班"_qs);
        k.child(number(2), u"乙"_qs, u"小班"_qs, u"小一班"_qs);
        OpeningBalanceStore balances(k.db);
        // Recorded on 28 May, before go-live, so it counts in June.
        balances.add(number(1), *Money::parse(u"250.5"), {}, FixedClock(QDate(2024, 5, 28)));
        // Recorded on 2 July, so it counts in July.
        balances.add(number(2), Money::fromYuan(50), {}, FixedClock(QDate(2024, 7, 2)));
        FeeSettings s = settings(true);
        s.goLiveMonth = QDate(2024, 6, 1);
        KindergartenOverview overview(k.db, s);
        const auto june = overview.compute(QDate(2024, 6, 1));
        // June: 2 × 100 + 250.5 = 450.5, and broughtForward shows only the 250.5.
        QCOMPARE(june.due, QStringLiteral("450.5"));
        QCOMPARE(june.broughtForward, QStringLiteral("250.5"));
        QCOMPARE(june.grades.at(0).due, QStringLiteral("450.5"));
        const auto july = overview.compute(QDate(2024, 7, 1));
        // July: 200 + 50 = 250.0; June's amount is not counted again.
        QCOMPARE(july.due, QStringLiteral("250.0"));
        QCOMPARE(KindergartenOverview::noteLines(june.broughtForward, june.attendanceMissing),
                 QStringList{QStringLiteral("本月应收含期初欠费250.5元")});
        // No figure is stored for June (only May's and December's).
        QCOMPARE(KindergartenOverview::noteLines(july.broughtForward, july.attendanceMissing),
                 (QStringList{QStringLiteral("本月应收含期初欠费50.0元"), QStringLiteral("出勤未录入 2 人")}));
    }

    // No figure for last month: the rules read 0, the payment status and the overview say how many.
    void missingAttendanceIsCounted_data()
    {
        QTest::addColumn<bool>("normal");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("days");
        QTest::newRow("normal charging") << true << 1 << "未录入";
        QTest::newRow("start of term reads no figure") << false << 0 << "";
    }
    void missingAttendanceIsCounted()
    {
        QFETCH(bool, normal);
        QFETCH(int, missing);
        QFETCH(QString, days);
        Kindergarten k;
        k.grade(u"小班"_qs, {u"小一班"_qs});
        k.item(u"01"_qs, u"伙食费"_qs, u"12"_qs);
        // 有考勤 has a figure of 18 stored.
        k.child(number(1), u"有考勤"_qs, u"小班"_qs, u"小一班"_qs, 18);
        // 无考勤 is inserted without a5 or a12, so it has no figure for May.
        k.db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, isly) VALUES (?, '无考勤', '小班', "
                                    "'小一班', '01', 0)"),
                     {number(2)});
        PaymentStatus status(k.db, settings(true, normal));
        const ClassPaymentStatus june = status.lookUpClass({u"小班"_qs, u"小一班"_qs}, QDate(2024, 6, 1), QDate(2024, 6, 20));
        QCOMPARE(june.attendanceMissing, missing);
        // The second row is 无考勤 (20240002); normal charging marks its days as not entered, and
        // start of term leaves them empty.
        QCOMPARE(june.rows.at(1).days, days);
        // The summary mentions the missing count only when there is one.
        QCOMPARE(june.summary().contains(QStringLiteral("出勤未录入 1 人。")), missing == 1);
        KindergartenOverview overview(k.db, settings(true, normal));
        // The overview counts missing figures in the same way.
        QCOMPARE(overview.compute(QDate(2024, 6, 1)).attendanceMissing, missing);
    }

    void reminderMessage()
    {
        const ArrearsRow row{number(2),
                             u"王小明"_qs,
                             u"19"_qs,
                             u"1052元"_qs,
                             u" 伙食费:252元 保育费:800元"_qs,
                             u"a@example.cn, b@example.cn"_qs};
        const MailMessage message =
            ArrearsList::reminder(row, u" office@example.cn "_qs, QDateTime(QDate(2024, 6, 20), QTime(9, 5, 7)));
        // The sender is trimmed.
        QCOMPARE(message.from, QStringLiteral("office@example.cn"));
        // The address field is split at commas and each address trimmed.
        QCOMPARE(message.to, (QStringList{u"a@example.cn"_qs, u"b@example.cn"_qs}));
        // The subject takes the month of the timestamp, with no padding.
        QCOMPARE(message.subject, QStringLiteral("6月份欠费通知"));
        // The month, day and hour are unpadded, but minutes and seconds have two digits.
        QCOMPARE(message.body,
                 QStringLiteral("王小明小朋友，你6月份欠费1052元。\n欠费明细： 伙食费:252元 保育费:800元\n"
                                "请尽快缴费 2024/6/20 9:05:07"));
    }

    void missingAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        // A user of only spaces counts as missing.
        QTest::newRow("no user") << " "
                                 << "pw"
                                 << "smtp"
                                 << "没有设置发送邮件帐户。";
        QTest::newRow("no password") << "office"
                                     << ""
                                     << "smtp"
                                     << "没有设置发送邮件帐户密码。";
        QTest::newRow("no server") << "office"
                                   << "pw"
                                   << ""
                                   << "没有设置发送邮件帐户服务器。";
        // A complete account gives an empty message.
        QTest::newRow("complete") << "office"
                                  << "pw"
                                  << "smtp"
                                  << "";
    }
    void missingAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        // QTEST compares the result with the row's message column.
        QTEST(ArrearsList::missingAccount(user, password, server), "message");
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestPaymentStatus)
#include "tst_paymentstatus.moc"
