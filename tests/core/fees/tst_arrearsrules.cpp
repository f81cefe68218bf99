/*
 * Checks ArrearsRules against small hand-built fee tables: which months of the current year a
 * child owes, how one month's owed amount is itemised, summed and rounded for each of the three
 * Variant outputs, how a brought-forward balance joins that amount, and the HTML action links.
 * Local helpers turn compact strings into YearPayments and ChargeItem lists, while FeeFixture
 * supplies the settings and the child. Each data-driven test fetches its row, builds the inputs,
 * calls one ArrearsRules function and compares every output field it names with the row.
 */
#include "FeeFixture.h"

#include "core/fees/ArrearsRules.h"

#include <QTest>

using namespace FeeFixture;
using Variant = ArrearsRules::Variant;

namespace {

// payments() writes this text into firstRemark for an entry whose kind starts with m; the rows
// with such a month expect it not to be owed.
const QString marker = QStringLiteral("admin设置该幼儿本月不收费");

// "1:r:01,02;2:m;3:r+m:01": per month the first row (r receipt, m "本月不收费" marker) and the paid codes.
YearPayments payments(const QString &description)
{
    YearPayments year;
    for (const QString &entry : description.split(u';', Qt::SkipEmptyParts)) {
        // The number before the first ':' is the month, 1 for January, so "3:r:01" fills year[2].
        MonthPayments &month = year[std::size_t(entry.section(u':', 0, 0).toInt() - 1)];
        month.hasRecord = true;
        // Only the first letter of the kind counts: "r+m" leaves the remark empty while "m+r" sets
        // the marker, which is how the first-row rows pick which row came first.
        month.firstRemark = entry.section(u':', 1, 1).startsWith(u'm') ? marker : QString();
        for (const QString &code : entry.section(u':', 2, 2).split(u',', Qt::SkipEmptyParts))
            month.paidCodes.insert(code);
    }
    return year;
}

// "伙食费=12;保育费=800": items of all grades charged every month, coded 01, 02, …
QList<ChargeItem> items(const QString &description)
{
    QList<ChargeItem> list;
    for (const QString &entry : description.split(u';', Qt::SkipEmptyParts))
        list.append(item(QStringLiteral("%1").arg(list.size() + 1, 2, 10, QLatin1Char('0')), entry.section(u'=', 0, 0),
                         entry.section(u'=', 1)));
    return list;
}

} // namespace

class TestArrearsRules : public QObject
{
    Q_OBJECT

private slots:
    void findOwedMonths_data()
    {
        // clang-format off
        QTest::addColumn<bool>("countsPresentDays");
        QTest::addColumn<QString>("enrolmentDate");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QString>("goLive"); // [golive] month, "" for none
        QTest::addColumn<QString>("owed");

        // As these rows show, the months examined run from January, or the enrolment month or
        // go-live month if later, up to the month before today: enrolled in May with today in
        // August gives 5, 6 and 7, and a January today examines nothing.
        QTest::newRow("enrolled in May, nothing paid") << true << "2024-05-10" << "2024-08-15" << "" << "" << "5,6,7";
        QTest::newRow("enrolled earlier, January: nothing examined") << true << "2022-09-01" << "2024-01-20" << ""
                                                                     << "" << "";
        QTest::newRow("enrolment unknown: from January") << true << "" << "2024-03-02" << "" << "" << "1,2";
        QTest::newRow("enrolled after today: nothing") << true << "2024-09-01" << "2024-08-15" << "" << "" << "";
        // With the catalogue below and today in April, months 1 to 3 are examined; a paid-up
        // January and March plus a marked February owe nothing.
        QTest::newRow("marker month is not owed") << true << "2023-09-01" << "2024-04-10"
                                                  << "1:r:01,02,03;2:m;3:r:01,02,03,04" << "" << "";
        // Leaving only 01 unpaid in each month still owes nothing.
        QTest::newRow("everything but the daily meal fee paid") << true << "2023-09-01" << "2024-04-10"
                                                                << "1:r:02,03;2:r:02,03;3:r:02,03,04" << "" << "";
        // 04 is charged in March only, so its absence from March's codes alone makes March owed.
        QTest::newRow("a term item left unpaid in March") << true << "2023-09-01" << "2024-04-10"
                                                          << "1:r:01,02,03;2:r:01,02,03;3:r:01,02,03" << "" << "3";
        // Today in February examines January alone, where only 02, the refund, is unpaid;
        // countsPresentDays decides whether that counts.
        QTest::newRow("days present: unpaid refund alone is not owed") << true << "2023-09-01" << "2024-02-10"
                                                                       << "1:r:01,03" << "" << "";
        QTest::newRow("days absent: unpaid refund is owed") << false << "2023-09-01" << "2024-02-10" << "1:r:01,03"
                                                            << "" << "1";
        QTest::newRow("first row decides: receipt, then marker") << true << "2023-09-01" << "2024-02-10"
                                                                 << "1:r+m:01" << "" << "1";
        QTest::newRow("first row decides: marker, then receipt") << true << "2023-09-01" << "2024-02-10"
                                                                 << "1:m+r:01" << "" << "";
        QTest::newRow("go-live: nothing before it, though enrolled years ago") << true << "2019-09-01"
                                                                              << "2024-08-15" << "" << "2024-06"
                                                                              << "6,7";
        QTest::newRow("go-live later this year: nothing owed") << true << "2019-09-01" << "2024-08-15" << "" << "2024-09"
                                                               << "";
        QTest::newRow("go-live next year: nothing owed") << true << "2019-09-01" << "2024-08-15" << "" << "2025-01"
                                                         << "";
        QTest::newRow("go-live before this year: every month") << true << "2019-09-01" << "2024-03-02" << ""
                                                               << "2023-12" << "1,2";
        QTest::newRow("go-live before enrolment: from enrolment") << true << "2024-05-10" << "2024-08-15" << ""
                                                                  << "2024-02" << "5,6,7";
        // clang-format on
    }
    void findOwedMonths()
    {
        QFETCH(bool, countsPresentDays);
        QFETCH(QString, enrolmentDate);
        QFETCH(QString, today);
        QFETCH(QString, payments);
        QFETCH(QString, goLive);
        QFETCH(QString, owed);

        // 兴趣班 is not linked and 大班保育费 is of another grade: neither makes a month owed.
        const QList<ChargeItem> catalogue{
            item(QStringLiteral("01"), QStringLiteral("伙食费"), QStringLiteral("12")),
            item(QStringLiteral("02"), QStringLiteral("伙食退费"), QStringLiteral("9")),
            item(QStringLiteral("03"), QStringLiteral("小班保育费"), QStringLiteral("800"), QStringLiteral("小班")),
            item(QStringLiteral("04"), QStringLiteral("书本费"), QStringLiteral("120"), QStringLiteral("全部年级"),
                 QStringLiteral("3,9")),
            item(QStringLiteral("05"), QStringLiteral("大班保育费"), QStringLiteral("760"), QStringLiteral("大班")),
            item(QStringLiteral("06"), QStringLiteral("兴趣班"), QStringLiteral("100")),
        };
        // Links 01 to 05 leave 06 out, and 05 is for another grade, as the comment above says.
        ChildFeeProfile c = child(QStringLiteral("小班"), QStringLiteral("01,02,03,04,05"), 0);
        c.enrolmentDate = QDate::fromString(enrolmentDate, Qt::ISODate);
        FeeSettings s = defaults();
        s.countsPresentDays = countsPresentDays;
        s.goLiveMonth = Settings::parseMonth(goLive);
        const OwedMonths result =
            ArrearsRules::findOwedMonths(catalogue, c, s, ::payments(payments), QDate::fromString(today, Qt::ISODate));
        QStringList months;
        for (int month : result.months)
            months << QString::number(month);
        QCOMPARE(months.join(u','), owed);
        // The year reported follows today's date.
        QCOMPARE(result.year, QDate::fromString(today, Qt::ISODate).year());
    }

    void findOwedMonthsWithoutItems()
    {
        const OwedMonths result =
            ArrearsRules::findOwedMonths({}, child(QStringLiteral("小班"), {}, 0), defaults(), {}, QDate(2024, 8, 1));
        QVERIFY(result.months.isEmpty());
    }

    void actionLinks()
    {
        // The year and month become an unpadded date, "2024-5-1"; the first link is prefixed 0 and
        // the second 1, each followed by the child number.
        QCOMPARE(OwedMonths::actionLinks(QStringLiteral("20240001"), 2024, 5),
                 QStringLiteral("<p align=\"center\" fontsize=12><a href=\"0,20240001,2024-5-1\">补收欠费</a>    "
                                "<a href=\"1,20240001,2024-5-1\">本月不收费</a></p>"));
    }

    void amountOwed_data()
    {
        // clang-format off
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("links"); // empty: every item
        QTest::addColumn<QString>("paid");
        // a2 is the child's attendance figure for February, the month before the 2024-03-01 date
        // amountOwed is given.
        QTest::addColumn<int>("a2");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("owed");
        QTest::addColumn<int>("days");

        // The variants are stored as int in the rows and turned back with Variant(variant).
        const int status = int(Variant::PaymentStatus);
        const int overview = int(Variant::Overview);
        const int notice = int(Variant::Notice);
        // absent counts days away with February at 20 and March at 22 full days; present counts
        // days present with the 21-day defaults.
        const QString absent = QStringLiteral("K0 N1 U1 v1=5 q2=20 q3=22");
        const QString present = QStringLiteral("K1 N1 U1 v1=5");

        // 伙食费 is 12 × 22 = 264, March's full days; days is 20 − 4 = 16, and 16 days keep the full
        // 800 保育费.
        QTest::newRow("meal and full childcare") << status << absent << "伙食费=12;保育费=800" << "" << "" << 4
                                                 << " 伙食费:264元 保育费:800元" << "1064" << "1064" << true << 16;
        // 12.25 × 22 = 269.5: the piece shows 270, the sum stays 269.5 and the total rounds half
        // to even, to 270.
        QTest::newRow("piece away from zero, total to even") << status << absent << "伙食费=12.25" << "" << "" << 4
                                                             << " 伙食费:270元" << "269.5" << "270" << true << 16;
        // The book fee is shown exact while the total of 268.5 rounds to even, 268.
        QTest::newRow("268.5 totals 268") << status << present << "书本费=268.5" << "" << "" << 18
                                          << " 书本费:268.5元" << "268.5" << "268" << true << 18;
        // With present days the meal fee is 12 × 18 = 216, and the unlinked 02 is left out.
        QTest::newRow("an item not linked is not counted") << status << present << "伙食费=12;书本费=10" << "01" << ""
                                                           << 18 << " 伙食费:216元" << "216" << "216" << true << 18;
        QTest::newRow("nothing linked: nothing owed") << status << present << "书本费=10" << "99" << "" << 18 << ""
                                                      << "0" << "0" << false << 18;
        QTest::newRow("monthly meal fee counts nothing") << status << present << "伙食月费=300;书本费=10" << "" << ""
                                                         << 18 << " 书本费:10元" << "10" << "10" << true << 18;
        QTest::newRow("refund in start-of-term mode is 0") << status << "K0 N0 q3=22" << "伙食退费=9" << "" << "" << 4
                                                           << " 伙食退费:0元" << "0" << "0" << true << 21;
        QTest::newRow("no day present: childcare 0") << status << present << "保育费=800" << "" << "" << 0
                                                     << " 保育费:0元" << "0" << "0" << true << 0;
        QTest::newRow("start of term: whole yuan shown, exact added") << status << "K1 N0 U1 v1=5" << "保育费=800.5"
                                                                      << "" << "" << 0 << " 保育费:801元" << "800.5"
                                                                      << "800" << true << 0;
        // Three days give 800 ÷ 22 × 3 ≈ 109.09, added as 109, so the sum is 109 + 0.45 = 109.45.
        QTest::newRow("childcare rule amounts are added in whole yuan")
            << status << absent << "保育费=800;书本费=0.45" << "" << "" << 17 << " 保育费:109元 书本费:0.45元"
            << "109.45" << "109" << true << 3;
        QTest::newRow("childcare word without 保育费 counts in full") << status << present << "保育服务=50" << "" << ""
                                                                      << 18 << " 保育服务:50元" << "50" << "50" << true
                                                                      << 18;

        // The overview: the exact sum, no pieces.
        QTest::newRow("overview: exact total") << overview << absent << "伙食费=12.25" << "" << "" << 4 << ""
                                               << "269.5" << "269.5" << true << 16;
        // 264 for meals less the refund of 9 × 4 = 36 gives 228.
        QTest::newRow("overview: refund subtracted") << overview << absent << "伙食费=12;伙食退费=9" << "" << "" << 4
                                                     << "" << "228" << "228" << true << 16;
        QTest::newRow("overview: childcare word without 保育费 counts nothing")
            << overview << present << "保育服务=50;书本费=10" << "" << "" << 18 << "" << "10" << "10" << true << 18;

        // The arrears notice: unpaid items only, some day-rule amounts unrounded, total in 元.
        QTest::newRow("notice: pro rata added exactly") << notice << absent << "保育费=800;书本费=0.45" << "" << "" << 17
                                                        << " 保育费:109元 书本费:0.45元" << "109.54" << "110元" << true
                                                        << 3;
        QTest::newRow("notice: start of term shows the fee as stored")
            << notice << "K1 N0 U1 v1=5" << "保育费=800.5" << "" << "" << 0 << " 保育费:800.5元" << "800.5" << "800元"
            << true << 0;
        // paid lists codes; 01 is paid, so only 02, the book fee, is listed.
        QTest::newRow("notice: paid items skipped") << notice << present << "伙食费=12;书本费=10" << "" << "01" << 18
                                                    << " 书本费:10元" << "10" << "10元" << true << 18;
        // 01, the refund, is unpaid and listed at 0, which still makes the month owed.
        QTest::newRow("notice: an unpaid refund of 0 is owed") << notice << absent << "伙食退费=9;书本费=10" << "" << "02"
                                                               << 0 << " 伙食退费:0元" << "0" << "0元" << true << 20;
        QTest::newRow("notice: everything paid") << notice << absent << "伙食费=12;书本费=10" << "" << "01,02" << 0
                                                 << "" << "0" << "0元" << false << 20;
        QTest::newRow("notice: childcare word without 保育费 counts nothing")
            << notice << present << "保育服务=50" << "" << "" << 18 << "" << "0" << "0元" << true << 18;
        // clang-format on
    }
    void amountOwed()
    {
        QFETCH(int, variant);
        QFETCH(QString, settings);
        QFETCH(QString, items);
        QFETCH(QString, links);
        QFETCH(QString, paid);
        QFETCH(int, a2);
        QFETCH(QString, detail);
        QFETCH(QString, sum);
        QFETCH(QString, total);
        QFETCH(bool, owed);
        QFETCH(int, days);

        const QList<ChargeItem> list = ::items(items);
        QStringList codes;
        for (const ChargeItem &i : list)
            codes << i.itemCode;
        // An empty links column links the child to every item code.
        const ChildFeeProfile c = child(QStringLiteral("小班"), links.isEmpty() ? codes.join(u',') : links, a2);
        const QStringList paidList = paid.split(u',', Qt::SkipEmptyParts);
        // The date 2024-03-01 makes February, where child() put the a2 figure, the previous month.
        const AmountOwed result =
            ArrearsRules::amountOwed(list, c, FeeFixture::settings(settings), QDate(2024, 3, 1), Variant(variant),
                                     QSet<QString>(paidList.begin(), paidList.end()));
        QCOMPARE(result.detail(), detail);
        QCOMPARE(result.sum.toText(), sum);
        // sum is the exact amount, while total is the figure rounded as each variant does, with 元
        // appended in the notice.
        QCOMPARE(result.total, total);
        QCOMPARE(result.owed, owed);
        QCOMPARE(result.days, days);
    }

    void nothingIsOwedBeforeTheGoLiveMonth_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("before"); // total of February, before the go-live month
        QTest::addColumn<QString>("from");   // total of March, the go-live month
        QTest::newRow("payment status") << int(Variant::PaymentStatus) << "0"
                                        << "1064";
        QTest::newRow("overview") << int(Variant::Overview) << "0"
                                  << "1064";
        QTest::newRow("notice") << int(Variant::Notice) << "0元"
                                << "1064元";
    }
    void nothingIsOwedBeforeTheGoLiveMonth()
    {
        QFETCH(int, variant);
        QFETCH(QString, before);
        QFETCH(QString, from);
        const QList<ChargeItem> list = items(QStringLiteral("伙食费=12;保育费=800"));
        // January gets 4 here and February gets 4 below, so both months have a previous-month
        // figure.
        ChildFeeProfile c = child(QStringLiteral("小班"), QStringLiteral("01,02"), 4, 0, 1);
        c.attendance[1] = 4;
        FeeSettings s = settings(QStringLiteral("K0 N1 U1 v1=5 q1=20 q2=20 q3=22"));
        s.goLiveMonth = QDate(2024, 3, 1);
        // February falls before the March go-live, so it owes nothing, carries no pieces and is
        // flagged beforeGoLive.
        const AmountOwed february = ArrearsRules::amountOwed(list, c, s, QDate(2024, 2, 1), Variant(variant));
        QCOMPARE(february.total, before);
        QVERIFY(!february.owed);
        QVERIFY(february.beforeGoLive);
        QVERIFY(february.pieces.isEmpty());
        // March gives the same 264 + 800 = 1064 as the first amountOwed row.
        const AmountOwed march = ArrearsRules::amountOwed(list, c, s, QDate(2024, 3, 20), Variant(variant));
        QCOMPARE(march.total, from);
        QVERIFY(march.owed);
    }

    void broughtForwardIsAPieceOfItsOwn_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("unpaid");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("owed");
        // 264 + 800 + 800.5 = 1864.5: halves to even in the notice, exact in the overview.
        QTest::newRow("notice") << int(Variant::Notice) << "800.5"
                                << " 伙食费:264元 保育费:800元 期初欠费:800.5元"
                                << "1864元" << true;
        QTest::newRow("overview") << int(Variant::Overview) << "800.5"
                                  << ""
                                  << "1864.5" << true;
        QTest::newRow("nothing unpaid changes nothing") << int(Variant::Notice) << "0"
                                                        << " 伙食费:264元 保育费:800元"
                                                        << "1064元" << true;
    }
    void broughtForwardIsAPieceOfItsOwn()
    {
        QFETCH(int, variant);
        QFETCH(QString, unpaid);
        QFETCH(QString, detail);
        QFETCH(QString, total);
        QFETCH(bool, owed);
        AmountOwed result = ArrearsRules::amountOwed(
            items(QStringLiteral("伙食费=12;保育费=800")), child(QStringLiteral("小班"), QStringLiteral("01,02"), 4),
            settings(QStringLiteral("K0 N1 U1 v1=5 q2=20 q3=22")), QDate(2024, 3, 1), Variant(variant));
        // Every row's unpaid text parses, so the dereference holds here.
        ArrearsRules::addBroughtForward(result, *Money::parse(unpaid), Variant(variant));
        QCOMPARE(result.detail(), detail);
        QCOMPARE(result.total, total);
        QCOMPARE(result.owed, owed);

        // A child who owes nothing for the month but still owes from before.
        AmountOwed only = ArrearsRules::amountOwed({}, child(QStringLiteral("小班"), {}, 0), defaults(),
                                                   QDate(2024, 3, 1), Variant::Notice);
        QVERIFY(!only.owed);
        ArrearsRules::addBroughtForward(only, Money::fromYuan(300), Variant::Notice);
        QVERIFY(only.owed);
        QCOMPARE(only.total, QStringLiteral("300元"));
    }

    void overviewDueIsTheExactTotal()
    {
        const QList<ChargeItem> list = items(QStringLiteral("伙食费=12.25"));
        // 12.25 × 22 = 269.5 comes back exact, and no items give "0".
        QCOMPARE(ArrearsRules::overviewDue(list, child(QStringLiteral("小班"), QStringLiteral("01"), 4),
                                           settings(QStringLiteral("K0 q3=22")), QDate(2024, 3, 1)),
                 QStringLiteral("269.5"));
        QCOMPARE(ArrearsRules::overviewDue({}, child(QStringLiteral("小班"), {}, 0), defaults(), QDate(2024, 3, 1)),
                 QStringLiteral("0"));
    }

    void piecesExplainThemselves()
    {
        const AmountOwed result = ArrearsRules::amountOwed(
            items(QStringLiteral("保育费=800")), child(QStringLiteral("小班"), QStringLiteral("01"), 17, 9.5),
            settings(QStringLiteral("K0 U1 v1=5 q2=20 q3=22")), QDate(2024, 3, 1), Variant::PaymentStatus);
        QCOMPARE(result.pieces.size(), 1);
        // why spells out the pro rata working: 800 ÷ 22 × 3 × 0.95 ≈ 103.64, rounded to 104, with
        // the child's 9.5 discount applied.
        QCOMPARE(result.pieces.first().why, QStringLiteral("800 ÷ 22天 × 3天 × 9.5折 ≈ 103.64 → 104"));
    }
};

// The test runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestArrearsRules)
#include "tst_arrearsrules.moc"
