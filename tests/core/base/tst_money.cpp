/*
 * Table-driven tests of Money, which holds amounts as integer units of one ten-thousandth of a
 * yuan. parse is checked on accepted and refused text, including rounding of a fifth decimal and
 * overflow. format checks that each amount gives five text forms, each with its own rounding rule.
 * The arithmetic test checks that sums and products stay exact where binary floating point would
 * drift.
 */
#include "core/base/Money.h"

#include <QTest>

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("units");
        // Ten thousand units per yuan: 1028 gives 10,280,000 and 12.5 gives 125,000.
        QTest::newRow("whole") << "1028" << true << qint64(10280000);
        QTest::newRow("one decimal") << "12.5" << true << qint64(125000);
        QTest::newRow("blanks and sign") << "  -3.25 " << true << qint64(-32500);
        QTest::newRow("leading point") << ".5" << true << qint64(5000);
        QTest::newRow("thousands separator") << "1,028.50" << true << qint64(10285000);
        // Four decimals fit exactly. A fifth decimal is rounded half away from zero, so 0.00005
        // gives 1 unit and -0.00004 gives 0.
        QTest::newRow("four decimals") << "0.0001" << true << qint64(1);
        QTest::newRow("fifth decimal half rounds away") << "0.00005" << true << qint64(1);
        QTest::newRow("fifth decimal below half") << "-0.00004" << true << qint64(0);
        QTest::newRow("trailing point") << "7." << true << qint64(70000);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        // Only ASCII digits are accepted; full-width digits are refused.
        QTest::newRow("full-width digits") << "１２" << false << qint64(0);
        // About 10^20 yuan, which is already past the qint64 range before scaling by 10^4, so the
        // text is refused rather than wrapped.
        QTest::newRow("overflow") << "99999999999999999999" << false << qint64(0);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, units);
        const auto money = Money::parse(text);
        QCOMPARE(money.has_value(), valid);
        if (valid)
            QCOMPARE(money->units(), units);
    }

    void format_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("wholeAway");
        QTest::addColumn<QString>("wholeEven");
        QTest::addColumn<QString>("oneDecimal");
        QTest::addColumn<QString>("refund");
        // Columns per row: the shortest exact text; whole yuan rounded half away from zero; whole
        // yuan rounded half to even; one decimal; and the refund form, which is the magnitude
        // rounded half away from zero with a minus sign in front whatever the sign, so 0.25 gives
        // "-0".
        QTest::newRow("whole") << "1028"
                               << "1028"
                               << "1028"
                               << "1028"
                               << "1028.0"
                               << "-1028";
        // For 60.5, half away from zero gives 61 and half to even gives 60, since 60 is even.
        QTest::newRow("half even up") << "60.5"
                                      << "60.5"
                                      << "61"
                                      << "60"
                                      << "60.5"
                                      << "-61";
        QTest::newRow("half even down") << "268.5"
                                        << "268.5"
                                        << "269"
                                        << "268"
                                        << "268.5"
                                        << "-269";
        // 270 is even, so both rules round 269.5 up.
        QTest::newRow("269.5") << "269.5"
                               << "269.5"
                               << "270"
                               << "270"
                               << "269.5"
                               << "-270";
        // On a negative half, rounding away from zero gives -37 and rounding to even gives -36.
        QTest::newRow("negative half") << "-36.5"
                                       << "-36.5"
                                       << "-37"
                                       << "-36"
                                       << "-36.5"
                                       << "-37";
        // At one decimal, 0.25 rounds half away from zero to 0.3.
        QTest::newRow("small") << "0.25"
                               << "0.25"
                               << "0"
                               << "0"
                               << "0.3"
                               << "-0";
        QTest::newRow("four decimals") << "12.3456"
                                       << "12.3456"
                                       << "12"
                                       << "12"
                                       << "12.3"
                                       << "-12";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0"
                              << "0"
                              << "0.0"
                              << "-0";
        QTest::newRow("one decimal half") << "12345.45"
                                          << "12345.45"
                                          << "12345"
                                          << "12345"
                                          << "12345.5"
                                          << "-12345";
    }
    void format()
    {
        QFETCH(QString, amount);
        // Every amount in the table must parse, since the result is dereferenced without a check.
        const Money money = *Money::parse(amount);
        QTEST(money.toString(), "shortest");
        QTEST(money.toWholeYuanText(), "wholeAway");
        QTEST(money.toEvenYuanText(), "wholeEven");
        QTEST(money.toOneDecimalText(), "oneDecimal");
        QTEST(money.toRefundText(), "refund");
    }

    void arithmeticIsExact()
    {
        // 12.1 per day for 5 days is exactly 60.5, which the "0" pattern shows as 61.
        const Money perDay = *Money::parse(u"12.1");
        QCOMPARE((perDay * 5).toString(), QStringLiteral("60.5"));
        QCOMPARE((perDay * 5).toWholeYuanText(), QStringLiteral("61"));
        // Ten times 0.1 is exactly one yuan, unlike binary floating point.
        Money sum;
        for (int i = 0; i < 10; ++i)
            sum += *Money::parse(u"0.1");
        QCOMPARE(sum, Money::fromYuan(1));
        // The double 103.6 comes back as "103.6", not as the longer decimal expansion of its
        // binary value.
        QCOMPARE(Money::fromDouble(103.6).toString(), QStringLiteral("103.6"));
        QCOMPARE((Money::fromYuan(3) - *Money::parse(u"4.5")).toString(), QStringLiteral("-1.5"));
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
