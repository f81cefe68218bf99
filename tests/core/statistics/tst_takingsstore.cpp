/*
 * Tests TakingsStore, which turns receipts into per-date takings rows, monthly sums, settlement
 * stamps and settlement detail. Each test writes receipts through the Kindergarten fixture and
 * reads them back through the store. The store uses the fixture's clock, whose default time gives
 * stamps of 2024-05-20 17:30:00 and which the settle tests move. takings() splits rows by payment
 * date and by stamp, and settle() stamps a whole date. settlement() then selects receipts by that
 * stamp, so it must follow settle. itemText is checked on its own.
 */
#include "core/statistics/TakingsStore.h"

#include "StatisticsFixture.h"

#include <QtTest>

namespace {

// Two consecutive days, so date grouping and newest-first order can both be checked.
const QDate may19(2024, 5, 19);
const QDate may20(2024, 5, 20);

// Every call passes a literal that parses, so the optional result is dereferenced without a check.
Money yuan(const char *text)
{
    return *Money::parse(QString::fromUtf8(text));
}

} // namespace

class TakingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyBookHasNoRows();
    void takingsArePerDateNewestFirstOverReceiptsAndTemporaryReceipts();
    void monthsAddUpTheTakingsListByTheMethodsStored();
    void settlingStampsTheWholeDateAndALateReceiptFormsItsOwnRow();
    void settlingRefusesSettledAndUnknownDates();
    void twoDatesSettledInOneSecondKeepTheirOwnDetail();
    void detailListsEveryReceiptWithCashAndCardSummedOverAmountsDue();
    void itemText_data();
    void itemText();
};

void TakingsStoreTest::emptyBookHasNoRows()
{
    // A child and a marker but no receipts. The takings list is empty, and a settlement still
    // yields a summary listing all five methods with zeros.
    Kindergarten k;
    k.child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
    k.marker(QStringLiteral("20240500001"), QStringLiteral("20240001"));
    TakingsStore store(k.db(), k.clock);
    QVERIFY(store.takings().isEmpty());
    QCOMPARE(store.settlement(QStringLiteral("2024-05-20 17:30:00")).summary.text(),
             QStringLiteral("现金0人,合计:0元;刷卡0人,合计:0元;微信0人,合计:0元;支付宝0人,合计:0元;银行转账0人,合计:"
                            "0元。共计:0人,0元;应收金额:0元,实收金额:0元。"));
}

void TakingsStoreTest::takingsArePerDateNewestFirstOverReceiptsAndTemporaryReceipts()
{
    Kindergarten k;
    k.child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may19, {Kindergarten::care(800)});
    k.receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), may20,
              {Kindergarten::care(800), Kindergarten::meals(yuan("434.5"))}, QStringLiteral("刷卡"));
    // The child number is not on the register, and this temporary receipt of 120 has 108 received.
    // Takings count the 108.
    k.receipt(QStringLiteral("20240500003"), QStringLiteral("20240009"), may20,
              {Kindergarten::extra(QStringLiteral("园服"), Money::fromYuan(120))}, QStringLiteral("现金"),
              QStringLiteral("2"), Money::fromYuan(108));
    k.marker(QStringLiteral("20240500004"), QStringLiteral("20240001"));
    // A receipt written without its settled flag is an unsettled one.
    k.db().execute(QStringLiteral("UPDATE jfjl SET jsf=NULL WHERE lsh='20240500001'"));

    // May 20 holds two receipts; the marker adds nothing. May 19 holds the receipt whose jsf was
    // set to NULL, still listed as unsettled with an empty stamp.
    const QList<TakingsRow> rows = TakingsStore(k.db(), k.clock).takings();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).date, QStringLiteral("2024-05-20"));
    QCOMPARE(rows.at(0).amount.toString(), QStringLiteral("1342.5")); // 1234.5 + 108 received
    QCOMPARE(rows.at(0).count, 2);
    QCOMPARE(rows.at(0).settled, QStringLiteral("否"));
    QCOMPARE(rows.at(1).date, QStringLiteral("2024-05-19"));
    QCOMPARE(rows.at(1).amount.toString(), QStringLiteral("800"));
    QCOMPARE(rows.at(1).settled, QStringLiteral("否"));
    QCOMPARE(rows.at(1).settledAt, QString());
}

void TakingsStoreTest::monthsAddUpTheTakingsListByTheMethodsStored()
{
    Kindergarten k;
    k.fillOffice();
    // A method the office has not used before appears as stored; a padded one joins its fellows; another
    // year and a marker count nowhere.
    k.receipt(QStringLiteral("20240500005"), QStringLiteral("20240001"), QDate(2024, 5, 31), {Kindergarten::care(50)},
              QStringLiteral("微信"));
    // The trailing blank is trimmed, so this 10 joins the cash of its month.
    k.receipt(QStringLiteral("20240500006"), QStringLiteral("20240001"), QDate(2024, 5, 2), {Kindergarten::care(10)},
              QStringLiteral("现金 "));
    k.receipt(QStringLiteral("20231200001"), QStringLiteral("20240001"), QDate(2023, 12, 31), {Kindergarten::care(9)});
    k.marker(QStringLiteral("20240500007"), QStringLiteral("20240002"));
    TakingsStore store(k.db(), k.clock);

    // takingsByMonth returns all twelve months even when they are empty, and index 4 is May.
    const QList<MonthTakings> months = store.takingsByMonth(2024);
    QCOMPARE(months.size(), 12);
    Money mayFromList;
    for (const TakingsRow &row : store.takings())
        if (row.date.startsWith(u"2024-05"))
            mayFromList += row.amount;
    const MonthTakings &may = months.at(4);
    QCOMPARE(may.month, 5);
    QCOMPARE(may.amount, mayFromList);
    QCOMPARE(may.amount.toString(), QStringLiteral("1414.5"));
    // Only methods with takings that month appear. Cash 930 = 120 + 10 + 800 from the fixture's
    // other May receipts.
    const QList<std::pair<QString, Money>> byMethod{{QStringLiteral("刷卡"), yuan("434.5")},
                                                    {QStringLiteral("微信"), Money::fromYuan(50)},
                                                    {QStringLiteral("现金"), Money::fromYuan(930)}};
    QCOMPARE(may.byMethod, byMethod);
    QCOMPARE(months.at(0).amount, Money::fromYuan(700));

    // Each row of the list by method, in the order 现金, 刷卡, 微信, 支付宝, 银行转账: the parts add up to the row.
    const QList<TakingsRow> rows = store.takings();
    for (const TakingsRow &row : rows) {
        Money parts;
        for (const Money &part : row.byMethod)
            parts += part;
        QCOMPARE(parts, row.amount);
    }
    // May 31 is the newest row, and its 50 sits in the 微信 slot, index 2.
    QCOMPARE(rows.at(0).date, QStringLiteral("2024-05-31"));
    QCOMPARE(rows.at(0).byMethod, (std::array<Money, 5>{Money(), Money(), Money::fromYuan(50), Money(), Money()}));
    QCOMPARE(rows.at(1).date, QStringLiteral("2024-05-20"));
    QCOMPARE(rows.at(1).byMethod,
             (std::array<Money, 5>{Money::fromYuan(120), yuan("434.5"), Money(), Money(), Money()}));
    // December has no takings, and a year with no receipts gives empty months.
    QVERIFY(months.at(11).byMethod.isEmpty());
    QVERIFY(store.takingsByMonth(2025).at(0).byMethod.isEmpty());
}

void TakingsStoreTest::settlingStampsTheWholeDateAndALateReceiptFormsItsOwnRow()
{
    Kindergarten k;
    k.child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may19, {Kindergarten::care(800)});
    k.receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), may20, {Kindergarten::care(800)});
    k.receipt(QStringLiteral("20240500003"), QStringLiteral("20240001"), may20,
              {Kindergarten::extra(QStringLiteral("园服"), Money::fromYuan(120))}, QStringLiteral("现金"),
              QStringLiteral("2"));
    TakingsStore store(k.db(), k.clock);

    // Settling May 20 stamps both its receipts, the temporary one included, with the clock's
    // 17:30:00 and leaves May 19 unsettled.
    const auto first = store.settle(QStringLiteral("2024-05-20"));
    QCOMPARE(first.outcome, TakingsStore::SettleOutcome::Settled);
    QCOMPARE(first.settledAt, QStringLiteral("2024-05-20 17:30:00"));
    QCOMPARE(first.receipts, 2);
    QList<TakingsRow> rows = store.takings();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).settled, QStringLiteral("是"));
    QCOMPARE(rows.at(0).settledAt, first.settledAt);
    QCOMPARE(rows.at(0).count, 2);
    QCOMPARE(rows.at(1).settled, QStringLiteral("否")); // the other date is untouched

    // A receipt taken after the cash-up stands beside the settled row until the date is settled again.
    k.receipt(QStringLiteral("20240500004"), QStringLiteral("20240001"), may20, {Kindergarten::care(50)});
    // The late 50 forms an unsettled May 20 row ahead of the settled one, because rows split on
    // the stamp as well as the date.
    rows = store.takings();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).settled, QStringLiteral("否"));
    QCOMPARE(rows.at(0).amount.toString(), QStringLiteral("50"));
    QCOMPARE(rows.at(1).settled, QStringLiteral("是"));

    // Settling again at 18:05:09 restamps all three May 20 receipts, even the two already settled.
    // The date merges into one row of 800 + 120 + 50 = 970, and the first stamp no longer selects
    // anything.
    k.clock.set(QDateTime(may20, QTime(18, 5, 9)));
    const auto second = store.settle(QStringLiteral("2024-05-20"));
    QCOMPARE(second.outcome, TakingsStore::SettleOutcome::Settled);
    QCOMPARE(second.receipts, 3);
    rows = store.takings();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).settledAt, QStringLiteral("2024-05-20 18:05:09"));
    QCOMPARE(rows.at(0).amount.toString(), QStringLiteral("970"));
    QCOMPARE(rows.at(0).count, 3);
    QCOMPARE(store.settlement(first.settledAt).receipts.size(), 0);
    QCOMPARE(store.settlement(second.settledAt).receipts.size(), 3);
}

void TakingsStoreTest::settlingRefusesSettledAndUnknownDates()
{
    Kindergarten k;
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may20, {Kindergarten::care(800)});
    TakingsStore store(k.db(), k.clock);
    // A later attempt on the settled date reports AlreadySettled, and a date without receipts
    // reports NoReceipts. Neither changes the stored stamp.
    QCOMPARE(store.settle(QStringLiteral("2024-05-20")).outcome, TakingsStore::SettleOutcome::Settled);
    k.clock.set(QDateTime(may20, QTime(18, 0)));
    QCOMPARE(store.settle(QStringLiteral("2024-05-20")).outcome, TakingsStore::SettleOutcome::AlreadySettled);
    QCOMPARE(store.settle(QStringLiteral("2024-05-21")).outcome, TakingsStore::SettleOutcome::NoReceipts);
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT jssj FROM jfjl")).toString(), QStringLiteral("2024-05-20 17:30:00"));
}

void TakingsStoreTest::twoDatesSettledInOneSecondKeepTheirOwnDetail()
{
    Kindergarten k;
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may19, {Kindergarten::care(800)});
    k.receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), may20, {Kindergarten::care(300)});
    TakingsStore store(k.db(), k.clock);
    // Both settles read the same clock time, so the second stamp moves on one second to 17:30:01.
    // Each settlement then selects only its own date, 800 and 300.
    const auto a = store.settle(QStringLiteral("2024-05-19"));
    const auto b = store.settle(QStringLiteral("2024-05-20"));
    QVERIFY(a.settledAt != b.settledAt);
    QCOMPARE(b.settledAt, QStringLiteral("2024-05-20 17:30:01"));
    QCOMPARE(store.settlement(a.settledAt).summary.due.toString(), QStringLiteral("800"));
    QCOMPARE(store.settlement(b.settledAt).summary.due.toString(), QStringLiteral("300"));
}

void TakingsStoreTest::detailListsEveryReceiptWithCashAndCardSummedOverAmountsDue()
{
    Kindergarten k;
    k.child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
    k.child(QStringLiteral("20240002"), QStringLiteral("李红"), QStringLiteral("中班"), QStringLiteral("中一班"));
    // Entered out of order: the detail goes by payment date, then receipt number.
    k.receipt(QStringLiteral("20240500005"), QStringLiteral("20240002"), may20, {Kindergarten::care(500)},
              QStringLiteral(""));
    k.receipt(QStringLiteral("20240500003"), QStringLiteral("20240001"), may20,
              {Kindergarten::care(800), Kindergarten::meals(yuan("434.5"))}, QStringLiteral(" 现金　"));
    // Due 100 with 90 received, so the summary's received total falls 10 below due.
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may19, {Kindergarten::care(100)},
              QStringLiteral("微信"), QStringLiteral("1"), Money::fromYuan(90));
    // A receipt without lines, and one of a child who has since been removed from the register.
    k.receipt(QStringLiteral("20240500004"), QStringLiteral("20240002"), may20, {}, QStringLiteral("刷卡"));
    // Number 20230007 is not on the register, so the detail shows the number as the name and an
    // empty class.
    k.receipt(QStringLiteral("20240500002"), QStringLiteral("20230007"), may20, {Kindergarten::care(200)},
              QStringLiteral("现金"));
    TakingsStore store(k.db(), k.clock);
    // settle stamps only the May 19 receipt. The update then gives every receipt one jssj, so one
    // settlement covers both dates.
    store.settle(QStringLiteral("2024-05-19"));
    k.db().execute(QStringLiteral("UPDATE jfjl SET jssj='2024-05-20 17:30:00'")); // one settlement for all

    // Due is 100 + 200 + 1234.5 + 0 + 500 = 2034.5 over five people. Received is 2024.5, because
    // the 微信 receipt took 90 of 100.
    const Settlement s = store.settlement(QStringLiteral("2024-05-20 17:30:00"));
    QStringList receiptNumbers, names, classes, items;
    for (const SettlementReceipt &r : s.receipts) {
        receiptNumbers << r.receiptNumber;
        names << r.childName;
        classes << r.className;
        items << r.items;
    }
    // Receipt 001 comes first as the only May 19 receipt, and the May 20 ones follow in number
    // order. The lineless receipt 004 has only the month suffix as its items.
    QCOMPARE(receiptNumbers, QStringList({"20240500001", "20240500002", "20240500003", "20240500004", "20240500005"}));
    QCOMPARE(names, QStringList({"王小明", "20230007", "王小明", "李红", "李红"}));
    QCOMPARE(classes, QStringList({"小一班", "", "小一班", "中一班", "中一班"}));
    QCOMPARE(items, QStringList({"保育费:100元(2024年5月)", "保育费:200元(2024年5月)",
                                 "保育费:800元;伙食费:434.5元(2024年5月)", "(2024年5月)", "保育费:500元(2024年5月)"}));
    // Cash: 1234.5 (blanks around 现金) + 200; card: 0 + 500 (an empty method counts as card); 微信 100, of which
    // 90 received.
    QCOMPARE(s.summary.text(), QStringLiteral("现金2人,合计:1434.5元;刷卡2人,合计:500元;微信1人,合计:100元;"
                                              "支付宝0人,合计:0元;银行转账0人,合计:0元。共计:5人,2034.5元;"
                                              "应收金额:2034.5元,实收金额:2024.5元。"));
}

void TakingsStoreTest::itemText_data()
{
    // itemText writes each line as name:amount元 and joins the lines with semicolons.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("expected");
    // No lines give an empty string.
    QTest::newRow("none") << QStringList() << QStringList() << QString();
    QTest::newRow("one") << QStringList{"保育费"} << QStringList{"800"} << QStringLiteral("保育费:800元");
    // A negative refund keeps its sign, and each amount keeps only the decimals it has: 264.25,
    // -36, 800.5.
    QTest::newRow("refund and decimals") << QStringList{"伙食费", "伙食退费", "保育费"}
                                         << QStringList{"264.25", "-36", "800.5"}
                                         << QStringLiteral("伙食费:264.25元;伙食退费:-36元;保育费:800.5元");
}

void TakingsStoreTest::itemText()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, amounts);
    QFETCH(QString, expected);
    QList<std::pair<QString, Money>> lines;
    // Amounts are parsed into Money, so the test goes through the same formatting as stored lines.
    for (qsizetype i = 0; i < names.size(); ++i)
        lines.append({names.at(i), *Money::parse(amounts.at(i))});
    QCOMPARE(TakingsStore::itemText(lines), expected);
}

QTEST_GUILESS_MAIN(TakingsStoreTest)
#include "tst_takingsstore.moc"
