/*
 * Checks that BirthdayNotice::tomorrowCount counts the children in yeda whose csny falls on the
 * day after the given date, across month, year and leap-day edges, and that BirthdayNotice::text
 * puts a count into the notice sentence.
 */
#include "core/TestHome.h"
#include "core/shell/BirthdayNotice.h"

#include <QTest>

class TestBirthdayNotice : public QObject
{
    Q_OBJECT

private slots:
    void countsBirthdaysOfTomorrow_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("count");
        QTest::newRow("mid month") << QDate(2024, 5, 9) << 3;
        QTest::newRow("nobody tomorrow") << QDate(2024, 5, 11) << 0;
        QTest::newRow("last day of a month") << QDate(2024, 5, 31) << 1;
        QTest::newRow("new year's eve") << QDate(2024, 12, 31) << 1;
        // 2025 has no 29 February, so tomorrow is 1 March and the 2020-02-29 birthday is counted
        // together with the 2019-03-01 one, giving 2.
        QTest::newRow("28 Feb, common year: 29 Feb and 1 Mar") << QDate(2025, 2, 28) << 2;
        // In 2024 tomorrow is 29 February, so only the 2020-02-29 child counts.
        QTest::newRow("28 Feb, leap year") << QDate(2024, 2, 28) << 1;
    }
    void countsBirthdaysOfTomorrow()
    {
        QFETCH(QDate, today);
        QFETCH(int, count);
        TestHome home;
        // Three on 10 May (one has left: the notice counts every child), one each on 1 June, 1 January,
        // 29 February and 1 March; a child without a birth date.
        const char *births[] = {"2019-05-10", "2020-05-10 00:00:00", "2018-05-10", "2020-06-01",
                                "2021-01-01", "2020-02-29",          "2019-03-01", nullptr};
        // Each row's xh is its own index. The final nullptr stores a null csny, which matches no
        // day. The "2020-05-10 00:00:00" value still counts on 10 May, so only the date part is
        // compared.
        for (int i = 0; i < int(std::size(births)); ++i)
            home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, csny, isly) VALUES (?, ?, ?, ?)"),
                              {QString::number(i), QStringLiteral("幼儿"),
                               births[i] ? QVariant(QString::fromLatin1(births[i])) : QVariant(), int(i == 2)});
        QCOMPARE(BirthdayNotice::tomorrowCount(home.db(), today), count);
    }

    void noticeText() { QCOMPARE(BirthdayNotice::text(3), QStringLiteral("注意：明天有3个月幼儿过生日。")); }
};

QTEST_GUILESS_MAIN(TestBirthdayNotice)
#include "tst_birthdaynotice.moc"
