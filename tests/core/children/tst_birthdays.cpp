/*
 * Checks that Birthdays::list picks children by the month and day of their birth date for each
 * Span, counted from a given day. The register is filled once in initTestCase and shared by every
 * data row, since list only reads it. Each data row gives a day, a span and the child numbers
 * expected, in that order. The rows cover month and year ends, 29 February in common and leap
 * years, and a leaver.
 */
#include "TestHome.h"
#include "core/children/Birthdays.h"

#include <QTest>

using Span = Birthdays::Span;

class TestBirthdays : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase()
    {
        // A single home serves the whole test case, because no row writes to the register.
        m_home = std::make_unique<TestHome>();
        // 20260006 shares 20260001's birthday but has isly set to 1. 20260007 stores a time after
        // its date, and 20260009 has an empty date, which must never match any span.
        m_home->db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, csny, isly) VALUES "
                                            "('20260001', '一日', '2020-10-01', 0), "
                                            "('20260002', '月末', '2019-09-30', 0), "
                                            "('20260003', '闰日', '2020-02-29', 0), "
                                            "('20260004', '元旦', '2021-01-01', 0), "
                                            "('20260005', '除夕', '2020-12-31', 0), "
                                            "('20260006', '离园', '2020-10-01', 1), "
                                            "('20260007', '八日', '2020-10-08 00:00:00', 0), "
                                            "('20260008', '三月', '2020-03-01', 0), "
                                            "('20260009', '无日', '', 0)"));
    }
    void cleanupTestCase() { m_home.reset(); }

    void listsFollowTheCalendar_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<Span>("span");
        QTest::addColumn<QStringList>("numbers");
        // Only month and day count: on 2026-09-30 the child born 2019-09-30 is listed, whatever
        // the birth year.
        QTest::newRow("today") << QDate(2026, 9, 30) << Span::Today << QStringList{"20260002"};
        // On 2026-09-30, tomorrow is 1 October, which is the birthday of both 20260001 and
        // 20260006. Only 20260001 is expected, because the row with isly 1 is left out.
        QTest::newRow("tomorrow across a month end, leaver left out")
            << QDate(2026, 9, 30) << Span::Tomorrow << QStringList{"20260001"};
        QTest::newRow("after tomorrow across a month end")
            << QDate(2026, 9, 29) << Span::AfterTomorrow << QStringList{"20260001"};
        // Seven days from 2026-09-24 is 2026-10-01, so the week reaches across the month end to
        // 20260001.
        QTest::newRow("seven days ahead across a month end")
            << QDate(2026, 9, 24) << Span::Week << QStringList{"20260001"};
        // Week is the seventh day ahead only, not a range. From 2026-10-01 it lists 20260007 (8
        // October, stored with a time part) and not 20260001, whose birthday is that very day.
        QTest::newRow("seven days ahead is one day") << QDate(2026, 10, 1) << Span::Week << QStringList{"20260007"};
        QTest::newRow("tomorrow across a year end") << QDate(2026, 12, 31) << Span::Tomorrow << QStringList{"20260004"};
        // In a year without 29 February, that birthday is listed on 28 February. Row 48 shows that
        // the 1 March birthday is not pulled forward with it.
        QTest::newRow("29 February on 28 February of a common year")
            << QDate(2027, 2, 28) << Span::Today << QStringList{"20260003"};
        QTest::newRow("1 March after a common February")
            << QDate(2027, 2, 28) << Span::Tomorrow << QStringList{"20260008"};
        QTest::newRow("29 February is tomorrow on 27 February of a common year")
            << QDate(2027, 2, 27) << Span::Tomorrow << QStringList{"20260003"};
        // In a leap year 29 February exists, so the birthday stays on its own day and 28 February
        // lists nobody.
        QTest::newRow("not on 28 February of a leap year") << QDate(2028, 2, 28) << Span::Today << QStringList{};
        QTest::newRow("on 29 February of a leap year") << QDate(2028, 2, 29) << Span::Today << QStringList{"20260003"};
        // Month is the whole calendar month of the given day, ordered by day. On 20 October it
        // still lists 1 October (20260001) before 8 October (20260007), and it leaves out the
        // leaver.
        QTest::newRow("month, by day") << QDate(2026, 10, 20) << Span::Month << QStringList{"20260001", "20260007"};
        QTest::newRow("month of February") << QDate(2027, 2, 1) << Span::Month << QStringList{"20260003"};
    }
    void listsFollowTheCalendar()
    {
        QFETCH(QDate, today);
        QFETCH(Span, span);
        QFETCH(QStringList, numbers);
        QStringList listed;
        // The list is compared in order, so the order list returns is part of what is checked.
        for (const Birthdays::Child &child : Birthdays(m_home->db()).list(span, today))
            listed << child.childNumber;
        QCOMPARE(listed, numbers);
    }
};

QTEST_GUILESS_MAIN(TestBirthdays)
#include "tst_birthdays.moc"
