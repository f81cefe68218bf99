/*
 * Tests AttendanceStore against a test database that holds a small register of children in table
 * yeda. The tests cover filtered register listings, storing hand-typed monthly figures, replacing
 * the stored punch counts of a machine import, and carrying those counts into one month's column.
 * Each test builds a fresh Kindergarten fixture, whose TestHome supplies the database the store is
 * built on, so tests share no state. The carrying tests follow the store's order of calls:
 * storeCounts, then carryPlan for a month, then carry with that plan. Some tests change the
 * database between plan and carry to check what carry writes when it is confirmed.
 */
#include "TestHome.h"
#include "core/attendance/AttendanceStore.h"
#include "core/attendance/PunchFile.h"

#include <QTest>

using Filter = ChildStore::Filter;

namespace {

// Five children whose differences the tests rely on: 20240004 has left (isly 1), 20240002 has an
// empty card, 20240001 has no figure for month 6, and 20240005 is the only child in 小班.
struct Kindergarten
{
    TestHome home;
    // Declared after home so that home, whose database the store uses, is constructed first and
    // destroyed last.
    AttendanceStore store{home.db()};

    Kindergarten()
    {
        // number, name, initials, grade, class, card, left, a5, a6
        const QList<QStringList> children{
            {u"20240003"_qs, u"王芳"_qs, u"WF"_qs, u"大班"_qs, u"大二班"_qs, u"10000003"_qs, u"0"_qs, u"20"_qs,
             u"19"_qs},
            {u"20240001"_qs, u"张小明"_qs, u"ZXM"_qs, u"大班"_qs, u"大一班"_qs, u"10000001"_qs, u"0"_qs, u"18"_qs,
             u""_qs},
            {u"20240002"_qs, u"李丽"_qs, u"LL"_qs, u"大班"_qs, u"大一班"_qs, u""_qs, u"0"_qs, u"21"_qs, u"21"_qs},
            {u"20240004"_qs, u"赵小刚"_qs, u"ZXG"_qs, u"大班"_qs, u"大一班"_qs, u"10000004"_qs, u"1"_qs, u"7"_qs,
             u"7"_qs},
            {u"20240005"_qs, u"张晓"_qs, u"ZX"_qs, u"小班"_qs, u"小一班"_qs, u"10000005"_qs, u"0"_qs, u"3"_qs, u"3"_qs},
        };
        for (const QStringList &c : children) {
            // An empty figure becomes a null QVariant, so the column holds NULL rather than 0; an
            // empty card stays an empty string.
            home.db().execute(
                QStringLiteral("INSERT INTO yeda (xh, xm, bm, nj, bj, kqcode, isly, a5, a6) VALUES (?, ?, ?, ?, ?, ?, "
                               "?, ?, ?)"),
                {c[0], c[1], c[2], c[3], c[4], c[5], c[6].toInt(), c[7].isEmpty() ? QVariant() : c[7].toInt(),
                 c[8].isEmpty() ? QVariant() : c[8].toInt()});
        }
    }

    // Returns the child numbers of the register rows in the order the store gives them, which is
    // what the listing tests compare.
    QStringList listed(Filter filter, const QString &text, const QString &grade = {})
    {
        QStringList numbers;
        for (const AttendanceStore::RegisterRow &row : store.registerRows({filter, text, grade}))
            numbers << row.childNumber;
        return numbers;
    }
    QVariant figure(const char *childNumber, int month)
    {
        // The month is pasted into the column name, so month 6 reads column a6; callers pass only
        // constants.
        return home.db().scalar(QStringLiteral("SELECT a%1 FROM yeda WHERE xh=?").arg(month),
                                {QString::fromLatin1(childNumber)});
    }
};

// A punch file of May as the machine exports it: card 10000001 on 18 dates, 10000003 on 2, 10000004 (a child
// who left) on 5, an unknown card on 1, and an empty line (no punch). 10000005 has no punch.
PunchFile::Counts machineCounts()
{
    QStringList lines;
    // Each day yields two lines on the same date, a morning and an evening punch, so a card's day
    // count equals days, not twice it.
    auto punch = [&lines](const QString &card, int days) {
        for (int d = 1; d <= days; ++d) {
            // Days are padded to two digits, so day 3 gives 2024-05-03.
            const QString date = QStringLiteral("2024-05-%1").arg(d, 2, 10, QLatin1Char('0'));
            lines << date + QStringLiteral(" 07:50 ") + card << date + QStringLiteral(" 17:10 ") + card;
        }
    };
    punch(u"10000001"_qs, 18);
    punch(u"10000003"_qs, 2);
    punch(u"10000004"_qs, 5);
    punch(u"99990000"_qs, 1);
    lines << QString();
    return PunchFile::count(lines);
}

} // namespace

class TestAttendanceStore : public QObject
{
    Q_OBJECT

private slots:
    void registerLists_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QStringList>("numbers");
        // The 大班 listing leaves out the child who left and the 小班 child whose class is also named
        // 大一班; the 大一班 rows come before the 大二班 row.
        QTest::newRow("grade: by class, then number") << int(Filter::Grade) << u"大班"_qs << QString()
                                                      << QStringList{u"20240001"_qs, u"20240002"_qs, u"20240003"_qs};
        QTest::newRow("class: by number")
            << int(Filter::Class) << u"大一班"_qs << u"大班"_qs << QStringList{u"20240001"_qs, u"20240002"_qs};
        // 20240006 is inserted by registerLists itself, so only this data table can find it.
        QTest::newRow("a class of the same name in another grade")
            << int(Filter::Class) << u"大一班"_qs << u"小班"_qs << QStringList{u"20240006"_qs};
        QTest::newRow("name") << int(Filter::Name) << u"王芳"_qs << QString() << QStringList{u"20240003"_qs};
        // ZX matches both ZXM and ZX, while ZXG, which also begins with ZX, belongs to the child
        // who left.
        QTest::newRow("initials, whatever the name")
            << int(Filter::Search) << u"ZX"_qs << QString() << QStringList{u"20240001"_qs, u"20240005"_qs};
        QTest::newRow("initials in any case")
            << int(Filter::Search) << u"zx"_qs << QString() << QStringList{u"20240001"_qs, u"20240005"_qs};
        // Search compares initials, so a Chinese character of a name finds nobody.
        QTest::newRow("a name is no initials") << int(Filter::Search) << u"张"_qs << QString() << QStringList{};
        // % must find nobody, so it is not taken as matching any text.
        QTest::newRow("wildcards are plain text") << int(Filter::Search) << u"%"_qs << QString() << QStringList{};
        QTest::newRow("a child who left is never listed")
            << int(Filter::Name) << u"赵小刚"_qs << QString() << QStringList{};
    }
    void registerLists()
    {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(QString, grade);
        QFETCH(QStringList, numbers);
        Kindergarten k;
        // 小班 has a class of the same name as one of 大班.
        k.home.db().execute(QStringLiteral(
            "INSERT INTO yeda (xh, xm, bm, nj, bj, isly) VALUES ('20240006', '孙悦', 'SY', '小班', '大一班', 0)"));
        // The filter travels through the data table as an int and is cast back to Filter here.
        QCOMPARE(k.listed(Filter(filter), text, grade), numbers);
    }

    void aChildWithoutClassComesFirstInItsGrade()
    {
        Kindergarten k;
        k.home.db().execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly) VALUES ('20240009', '无班', '小班', NULL, 0)"));
        // The child's class is NULL, and its row sorts before the 小一班 row.
        QCOMPARE(k.listed(Filter::Grade, u"小班"_qs), (QStringList{u"20240009"_qs, u"20240005"_qs}));
    }

    void registerRowsCarryTheTwelveFigures()
    {
        Kindergarten k;
        const auto rows = k.store.registerRows({Filter::Name, u"张小明"_qs});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().className, u"大一班"_qs);
        // figures is indexed from zero, so index 4 is month 5 (a5 = 18) and index 5 is month 6,
        // stored as NULL.
        QCOMPARE(rows.first().figures[4], std::optional<int>(18));
        QCOMPARE(rows.first().figures[5], std::optional<int>()); // never entered
    }

    void storingFigures()
    {
        Kindergarten k;
        // Each pair is {month, figure}; month 5 is not among them and keeps 18.
        QVERIFY(k.store.storeFigures(u"20240001"_qs, {{6, 20}, {7, 0}}));
        QCOMPARE(k.figure("20240001", 6).toInt(), 20);
        QCOMPARE(k.figure("20240001", 7).toInt(), 0);
        QCOMPARE(k.figure("20240001", 5).toInt(), 18);
        // A child who left keeps the figures.
        QVERIFY(!k.store.storeFigures(u"20240004"_qs, {{5, 1}}));
        QCOMPARE(k.figure("20240004", 5).toInt(), 7);
        // Month 13 and figure 32 are out of range and throw rather than return false; the month-5
        // check after them shows the rejected 32 was not written.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, k.store.storeFigures(u"20240001"_qs, {{13, 1}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, k.store.storeFigures(u"20240001"_qs, {{5, 32}}));
        QCOMPARE(k.figure("20240001", 5).toInt(), 18);
    }

    void countsReplaceTheLastImport()
    {
        Kindergarten k;
        // An April row and a total for card 'old' stand for the previous import; storeCounts must
        // remove both.
        k.home.db().execute(QStringLiteral("INSERT INTO tempkq (kqsj, kqid) VALUES ('2024-04-01', 'old')"));
        k.home.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('old', 9)"));
        k.store.storeCounts(machineCounts());
        // 26 rows, one per distinct (date, card) pair: the two punches of a day collapse into one
        // row, and the blank line adds none.
        QCOMPARE(k.home.db().scalar(QStringLiteral("SELECT count(*) FROM tempkq")).toInt(), 18 + 2 + 5 + 1);
        QCOMPARE(k.home.db().scalar(QStringLiteral("SELECT min(kqsj) || ' ' || max(kqsj) FROM tempkq")).toString(),
                 u"2024-05-01 2024-05-18"_qs);
        // Four cards, counting the unknown one and the one of the child who left; the stale card
        // 'old' is gone.
        const QList<PunchFile::CardDays> stored = k.store.storedCounts();
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.first().card, u"10000001"_qs);
        QCOMPARE(stored.first().days, 18);
    }

    // 598 card-days from 26 cards over 23 dates, each on its own line.
    void manyCardsAreStoredWhole()
    {
        // More card-days than one insert statement takes, and not a whole number of statements.
        Kindergarten k;
        QStringList lines;
        for (int card = 0; card < 26; ++card) {
            for (int day = 1; day <= 23; ++day)
                lines << QStringLiteral("2024-05-%1 08:00 %2").arg(day, 2, 10, QLatin1Char('0')).arg(20000000 + card);
        }
        k.store.storeCounts(PunchFile::count(lines));
        QCOMPARE(k.home.db().scalar(QStringLiteral("SELECT count(*) FROM tempkq")).toInt(), 26 * 23);
        const QList<PunchFile::CardDays> stored = k.store.storedCounts();
        QCOMPARE(stored.size(), 26);
        QVERIFY(std::all_of(stored.cbegin(), stored.cend(), [](const PunchFile::CardDays &c) { return c.days == 23; }));
    }

    void carrying_data()
    {
        QTest::addColumn<bool>("countsPresentDays");
        QTest::addColumn<int>("figure1");      // 10000001, 18 days
        QTest::addColumn<int>("figure3");      // 10000003, 2 days
        QTest::addColumn<int>("absentFigure"); // no punch all month
        QTest::newRow("days present") << true << 18 << 2 << 0;
        // Absent days are full days minus present ones: 22 − 18 = 4, 22 − 2 = 20, and 22 − 0 = 22
        // for a child with no punch.
        QTest::newRow("days absent, 22 full days") << false << 4 << 20 << 22;
    }
    void carrying()
    {
        QFETCH(bool, countsPresentDays);
        QFETCH(int, figure1);
        QFETCH(int, figure3);
        QFETCH(int, absentFigure);
        Kindergarten k;
        // Clearing a5 of 20240001 checks that the plan reports a NULL figure as no stored value.
        k.home.db().execute(QStringLiteral("UPDATE yeda SET a5=NULL WHERE xh='20240001'"));
        k.store.storeCounts(machineCounts());
        // Plans month 5 with 22 full days; the figures change only later, in carry.
        const AttendanceStore::CarryPlan plan = k.store.carryPlan(5, countsPresentDays, 22);
        QCOMPARE(plan.refusal(), QString());
        QCOMPARE(plan.months, QList<QDate>{QDate(2024, 5, 1)});
        // Two children are matched: 20240001 by card 10000001 and 20240003 by card 10000003.
        QCOMPARE(plan.childCount(), 2);
        // The child who left and the unknown card are no children of the register.
        QCOMPARE(plan.unknownCards(), (QStringList{u"10000004"_qs, u"99990000"_qs}));
        const AttendanceStore::CarryLine &first = plan.lines.at(0);
        QCOMPARE(first.card, u"10000001"_qs);
        QCOMPARE(first.childName, u"张小明"_qs);
        QCOMPARE(first.stored, std::optional<int>());
        QCOMPARE(first.figure, std::optional<int>(figure1));
        // The second line is 20240003, whose a5 was 20.
        QCOMPARE(plan.lines.at(1).stored, std::optional<int>(20));
        // A current child holding a card without a punch; not the child without a card, nor the one who left.
        QCOMPARE(plan.noPunch.size(), 1);
        QCOMPARE(plan.noPunch.first().childNumber, u"20240005"_qs);
        QCOMPARE(plan.noPunch.first().card, u"10000005"_qs);
        QCOMPARE(plan.noPunch.first().stored, std::optional<int>(3));
        QCOMPARE(plan.noPunch.first().figure, std::optional<int>(absentFigure));

        // Without the second argument, carry writes only plan.lines and returns the number of
        // children written.
        QCOMPARE(k.store.carry(plan), 2);
        QCOMPARE(k.figure("20240001", 5).toInt(), figure1);
        QCOMPARE(k.figure("20240003", 5).toInt(), figure3);
        // Only the chosen month; children with a card but no punch, without a card, or who left keep theirs.
        QVERIFY(k.figure("20240001", 6).isNull());
        QCOMPARE(k.figure("20240005", 5).toInt(), 3);
        QCOMPARE(k.figure("20240002", 5).toInt(), 21);
        QCOMPARE(k.figure("20240004", 5).toInt(), 7);

        // Asked for: the child without a punch is absent all month.
        QCOMPARE(k.store.carry(plan, true), 3);
        // Carrying again with true adds the noPunch child to the two plan lines, hence 3; 20240005
        // now holds 0 or 22, while 20240002, who has no card, keeps 21.
        QCOMPARE(k.figure("20240005", 5).toInt(), absentFigure);
        QCOMPARE(k.figure("20240002", 5).toInt(), 21);
    }

    void carryingWritesOnlyChildrenStillHoldingTheCard()
    {
        Kindergarten k;
        k.store.storeCounts(machineCounts());
        const AttendanceStore::CarryPlan plan = k.store.carryPlan(5, true, 22);
        // Between preview and confirmation the card went to another child and a child left.
        k.home.db().execute(QStringLiteral("UPDATE yeda SET kqcode='10000009' WHERE xh='20240001'"));
        k.home.db().execute(QStringLiteral("UPDATE yeda SET isly=1 WHERE xh='20240003'"));
        QCOMPARE(k.store.carry(plan), 0);
        QCOMPARE(k.figure("20240001", 5).toInt(), 18);
        QCOMPARE(k.figure("20240003", 5).toInt(), 20);
        // Month 0 lies outside 1 to 12 and is rejected with an exception.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, k.store.carryPlan(0, true, 22));
    }

    void punchesOfAnotherMonthOrOfSeveralAreNotCarried_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("refusal"); // a part of it; empty: carried
        QStringList november;
        for (int day = 1; day <= 30; ++day)
            november << QStringLiteral("2025-11-%1 08:00 10000001").arg(day, 2, 10, QLatin1Char('0'));
        QTest::newRow("November against January") << november << 1 << u"2025年11月的，不是所选的1月"_qs;
        QTest::newRow("November against November") << november << 11 << QString();
        QTest::newRow("two months") << november + QStringList{u"2025-12-01 08:00 10000001"_qs} << 11
                                    << u"含有2025年11月、2025年12月的打卡记录"_qs;
        QTest::newRow("two years of one month")
            << november + QStringList{u"2024-11-05 08:00 10000003"_qs} << 11 << u"2024年11月、2025年11月"_qs;
        QTest::newRow("no real day at all")
            << QStringList{u"2026-02-30 08:00 10000001"_qs, u"abcdefghij 10000001"_qs} << 2 << u"没有有效的打卡记录"_qs;
    }
    void punchesOfAnotherMonthOrOfSeveralAreNotCarried()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, month);
        QFETCH(QString, refusal);
        Kindergarten k;
        // Every child gets 9 in months 1, 2 and 11, so an unchanged 9 shows that a refused carry
        // wrote nothing.
        k.home.db().execute(QStringLiteral("UPDATE yeda SET a1=9, a2=9, a11=9"));
        k.store.storeCounts(PunchFile::count(lines));
        const AttendanceStore::CarryPlan plan = k.store.carryPlan(month, true, 22);
        if (refusal.isEmpty()) {
            QCOMPARE(plan.refusal(), QString());
            // Only 20240001 has punches, on 30 November dates, so one child is written and a11
            // becomes 30.
            QCOMPARE(k.store.carry(plan), 1);
            QCOMPARE(k.figure("20240001", month).toInt(), 30);
            return;
        }
        QVERIFY2(plan.refusal().contains(refusal), qPrintable(plan.refusal()));
        // Carrying a refused plan throws even when the noPunch children are asked for, and leaves
        // both the matched child and the noPunch child 20240005 at 9.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, k.store.carry(plan, true));
        QCOMPARE(k.figure("20240001", month).toInt(), 9);
        QCOMPARE(k.figure("20240005", month).toInt(), 9);
    }
};

QTEST_GUILESS_MAIN(TestAttendanceStore)
#include "tst_attendancestore.moc"
