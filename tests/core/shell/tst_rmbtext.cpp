/*
 * Checks amountInCapitals, which spells a Money amount in Chinese capital numerals, against a
 * table of amounts, and checks the exceptions it throws for negative and too large amounts.
 */
#include "core/shell/RmbText.h"

#include <QTest>

#include <stdexcept>

class TestRmbText : public QObject
{
    Q_OBJECT

private slots:
    void capitals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        // Each row pairs an amount text for Money::parse with its expected spelling. The rows show
        // that a run of zeros inside the number is written as one 零 (1005, 10010), that 12.345
        // comes out as 叁角伍分 and that 0.004 leaves nothing but 整.
        const char *table[][2] = {
            {"0", "整"},
            {"0.10", "壹角"},
            {"0.05", "伍分"},
            {"1.05", "壹元零伍分"},
            {"15", "壹拾伍元整"},
            {"100.5", "壹佰元伍角"},
            {"101", "壹佰零壹元整"},
            {"1005", "壹仟零伍元整"},
            {"1010.1", "壹仟零壹拾元壹角"},
            {"3050", "叁仟零伍拾元整"},
            {"10010", "壹万零壹拾元整"},
            {"100000", "壹拾万元整"},
            {"100001", "壹拾万零壹元整"},
            {"1234567.89", "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
            // Beyond the receipt table: hundreds of millions, rounding to fen, the largest amount.
            {"100000000", "壹亿元整"},
            {"100000001", "壹亿零壹元整"},
            {"200010000", "贰亿零壹万元整"},
            {"12.345", "壹拾贰元叁角伍分"},
            {"0.004", "整"},
            {"9999999999999.99", "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        };
        // The amount text doubles as the row name.
        for (const auto &row : table)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }
    void capitals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        QCOMPARE(amountInCapitals(*Money::parse(amount)), expected);
    }

    void refusesWhatHasNoCapitalForm()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, amountInCapitals(*Money::parse(u"-1")));
        // 10000000000000 yuan is one more than the whole-yuan part of the largest amount in the
        // table, so it is out of range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, amountInCapitals(Money::fromYuan(10000000000000LL)));
    }
};

QTEST_GUILESS_MAIN(TestRmbText)
#include "tst_rmbtext.moc"
