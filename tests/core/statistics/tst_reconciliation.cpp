/*
 * Tests matching a day's receipts against the lines of a payment statement, and reading those
 * statements. reconcile pairs each ReceiptToMatch with at most one StatementLine, first by
 * reference, whole or by its last digits, then by amount and time. Whatever is left over becomes
 * receipts without payment or payments without receipt. StatementReader turns CSV bytes in UTF-8
 * or GBK, or an xlsx or xls workbook, into the lines of one day, finding the header below any
 * notes or using columns the clerk gives, and throws StatementError on damaged input.
 * ReconciliationStore loads the receipts of a day and payment method and saves the counts of a
 * result.
 */
#include "core/shell/GbkText.h"
#include "core/spreadsheet/XlsWriter.h"
#include "core/spreadsheet/XlsxWriter.h"
#include "core/statistics/Reconciliation.h"
#include "core/statistics/ReconciliationStore.h"
#include "core/statistics/Statement.h"

#include "StatisticsFixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The day every statement here is read for; lines of other days are counted in otherDays and not
// returned.
const QDate may20(2024, 5, 20);

// Dereferences the parse result, so it takes only text that is a valid amount.
Money yuan(const char *text)
{
    return *Money::parse(QString::fromUtf8(text));
}

// A statement line with row 0, the time read in yyyy-MM-dd HH:mm:ss form and its last field left
// empty; the reference is empty unless given.
StatementLine line(const char *time, const char *amount, const char *reference = "")
{
    return {0,
            QDateTime::fromString(QString::fromUtf8(time), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            yuan(amount),
            QString::fromUtf8(reference),
            {}};
}

// A receipt to match with its number, amount and optional reference; the last field is left empty.
ReceiptToMatch receipt(const char *number, const char *amount, const char *reference = "")
{
    return {QString::fromUtf8(number), yuan(amount), QString::fromUtf8(reference), {}};
}

// "lsh=ref" per match, "lsh" per receipt without money, "ref@time" per line without a receipt.
QString outcome(const ReconciliationResult &result)
{
    // Matches come first, then receipts without payment, then lines without receipt, each list in
    // the order the result keeps it; the expected strings show matches listed in the order the
    // receipts were given.
    QStringList parts;
    for (const MatchedPayment &match : result.matched)
        parts << match.receipt.receiptNumber + u'=' + match.line.reference + u'/' + match.byText();
    for (const ReceiptToMatch &receipt : result.receiptsWithoutPayment)
        parts << QStringLiteral("未到账:") + receipt.receiptNumber;
    for (const StatementLine &line : result.paymentsWithoutReceipt)
        parts << QStringLiteral("未开收据:") + line.reference + u'@' + line.time.toString(QStringLiteral("HH:mm"));
    return parts.join(u' ');
}

// A WeChat bill as downloaded: notes above the table, trailing tabs, "¥", refunds and failures among the lines.
QByteArray wechatBill()
{
    // Five lines under five lines of notes. Two are successful incomes of 20 May: 1280 at 08:05
    // with a quoted payer holding a comma, and 800 at 11:00. The rest are a refunded income, an
    // expense and an income of 19 May.
    return QStringLiteral(
               "微信支付账单明细\n"
               "微信昵称：[阳光幼儿园]\n"
               "起始时间：[2024-05-20 00:00:00] 终止时间：[2024-05-20 23:59:59]\n"
               "共4笔记录\n"
               "----------------------微信支付账单明细列表--------------------\n"
               "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
               "2024-05-20 08:05:11,二维码收款,\"张妈妈, 小一班\",收款,收入,\"¥1,280.00\",/,已收钱,"
               "4200001111202405200001\t,/\t,/\n"
               "2024-05-20 09:15:00,二维码收款,李爸爸,收款,收入,¥300.00,/,已全额退款,4200002222202405200002\t,/,/\n"
               "2024-05-20 10:20:00,商户消费,文具店,文具,支出,¥45.00,零钱,支付成功,4200003333202405200003\t,/,/\n"
               "2024-05-20 11:00:00,二维码收款,王奶奶,收款,收入,¥800.00,/,已收钱,4200004444202405200004\t,/,/\n"
               "2024-05-19 16:00:00,二维码收款,赵妈妈,收款,收入,¥800.00,/,已收钱,4200005555202405190005\t,/,/\n")
        .toUtf8();
}

} // namespace

class ReconciliationTest : public QObject
{
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
    void wechatBillKeepsOnlyTheDaysIncomingSuccessfulLines();
    void gbkStatementWithTextAboveTheHeader();
    void cellsAsStatementsWriteThem_data();
    void cellsAsStatementsWriteThem();
    void damagedStatementsAreRefusedWithAMessage_data();
    void damagedStatementsAreRefusedWithAMessage();
    void aStatementWithoutHeaderIsReadWithTheClerksColumns();
    void aMillionLinesAreReadWithoutHoldingThem();
    void workbooksAreReadLikeCsv();
    void storeLoadsTheDaysReceiptsOfTheMethodAndSavesOnlyTheCounts();
};

void ReconciliationTest::matching_data()
{
    // Each row gives the receipts, the statement lines and the outcome string expected from
    // reconcile.
    QTest::addColumn<QList<ReceiptToMatch>>("receipts");
    QTest::addColumn<QList<StatementLine>>("lines");
    QTest::addColumn<QString>("expected");

    // A whole reference matches whatever the case of its letters.
    QTest::newRow("whole reference, letters in any case")
        << QList<ReceiptToMatch>{receipt("20240500001", "800", "2024abc999")}
        << QList<StatementLine>{line("2024-05-20 09:00:00", "800", "2024ABC999")}
        << QStringLiteral("20240500001=2024ABC999/交易单号");
    // The typed 0004 is matched by the line whose reference ends in those digits; the 09:00 line,
    // ending in 0003, is left without a receipt.
    QTest::newRow("last digits")
        << QList<ReceiptToMatch>{receipt("20240500001", "800", "0004")}
        << QList<StatementLine>{line("2024-05-20 09:00:00", "800", "4200001111202405200003"),
                                line("2024-05-20 09:30:00", "800", "4200004444202405200004")}
        << QStringLiteral("20240500001=4200004444202405200004/单号尾号 未开收据:4200001111202405200003@09:00");
    // A reference of a different amount is no proof; the amount finds its own line.
    QTest::newRow("reference of another amount")
        << QList<ReceiptToMatch>{receipt("20240500001", "500", "4200001111")}
        << QList<StatementLine>{line("2024-05-20 09:00:00", "800", "4200001111"),
                                line("2024-05-20 09:30:00", "500", "4200002222")}
        << QStringLiteral("20240500001=4200002222/金额与时间 未开收据:4200001111@09:00");
    // Two lines end in the digits typed: a guess is not a match, the amount and time decide.
    QTest::newRow("ambiguous last digits")
        << QList<ReceiptToMatch>{receipt("20240500001", "800", "1234")}
        << QList<StatementLine>{line("2024-05-20 11:00:00", "800", "9990001234"),
                                line("2024-05-20 09:00:00", "800", "8880001234")}
        << QStringLiteral("20240500001=8880001234/金额与时间 未开收据:9990001234@11:00");
    // Two digits are too few to count as a reference, so the 800 receipt is matched by amount and
    // time, and the 300 receipt, with no line, is reported as not received.
    QTest::newRow("too few digits are not a reference")
        << QList<ReceiptToMatch>{receipt("20240500001", "800", "34"), receipt("20240500002", "300", "")}
        << QList<StatementLine>{line("2024-05-20 09:00:00", "800", "4200001234")}
        << QStringLiteral("20240500001=4200001234/金额与时间 未到账:20240500002");
    // Two equal amounts the same day: the earlier receipt with the earlier payment, one to one.
    QTest::newRow("equal amounts by time")
        << QList<ReceiptToMatch>{receipt("20240500007", "800"), receipt("20240500003", "800"),
                                 receipt("20240500009", "800")}
        << QList<StatementLine>{line("2024-05-20 15:00:00", "800", "B"), line("2024-05-20 08:00:00", "800", "A")}
        << QStringLiteral("20240500007=B/金额与时间 20240500003=A/金额与时间 未到账:20240500009");
    // Reference matching runs before amount matching: 20240500002 takes B222 by reference although
    // it is the earlier line, and the receipt without a reference then gets the remaining 800
    // line, C333.
    QTest::newRow("reference before amount")
        << QList<ReceiptToMatch>{receipt("20240500001", "800"), receipt("20240500002", "800", "B222")}
        << QList<StatementLine>{line("2024-05-20 08:00:00", "800", "B222"), line("2024-05-20 09:00:00", "800", "C333")}
        << QStringLiteral("20240500001=C333/金额与时间 20240500002=B222/交易单号");
    // With nothing on either side the outcome is the empty string.
    QTest::newRow("nothing on either side") << QList<ReceiptToMatch>{} << QList<StatementLine>{} << QString();
}

void ReconciliationTest::matching()
{
    QFETCH(QList<ReceiptToMatch>, receipts);
    QFETCH(QList<StatementLine>, lines);
    QFETCH(QString, expected);
    const ReconciliationResult result = reconcile(receipts, lines);
    QCOMPARE(outcome(result), expected);
    // One to one: every receipt and every line appears exactly once.
    QCOMPARE(result.matched.size() + result.receiptsWithoutPayment.size(), receipts.size());
    QCOMPARE(result.matched.size() + result.paymentsWithoutReceipt.size(), lines.size());
}

void ReconciliationTest::wechatBillKeepsOnlyTheDaysIncomingSuccessfulLines()
{
    const Statement statement = StatementReader::readCsv(wechatBill(), may20);
    // Rows are counted from 1: five lines of notes put the header on row 6 and the first payment
    // on row 7.
    QCOMPARE(statement.headerRow, 6);
    QCOMPARE(statement.lines.size(), 2);
    const StatementLine &first = statement.lines.at(0);
    QCOMPARE(first.row, 7);
    QCOMPARE(first.time, QDateTime(may20, QTime(8, 5, 11)));
    // ¥1,280.00 reads as 1280: the yen sign and the thousands separator are dropped.
    QCOMPARE(first.amount, yuan("1280"));
    QCOMPARE(first.reference, QStringLiteral("4200001111202405200001"));
    // The quotes keep the payer's comma inside the cell, and the reference above has lost its
    // trailing tab.
    QCOMPARE(first.payer, QStringLiteral("张妈妈, 小一班"));
    QCOMPARE(statement.lines.at(1).reference, QStringLiteral("4200004444202405200004"));
    QCOMPARE(statement.leftOut, 2);   // the refund and the purchase
    QCOMPARE(statement.otherDays, 1); // 19 May

    // Reference 200001 is the tail of the 08:05 line, so it matches by 单号尾号. The 300 receipt finds
    // nothing because the refunded 300 was left out, and the 11:00 payment of 800 has no receipt.
    const ReconciliationResult result =
        reconcile({receipt("20240500001", "1280", "200001"), receipt("20240500002", "300")}, statement.lines);
    QCOMPARE(outcome(result), QStringLiteral("20240500001=4200001111202405200001/单号尾号 未到账:20240500002 "
                                             "未开收据:4200004444202405200004@11:00"));
    // summaryText gives the count and the sum of each of the three lists.
    QCOMPARE(result.summaryText(), QStringLiteral("已匹配 1 笔 1280元；未到账 1 笔 300元；未开收据 1 笔 800元"));
}

void ReconciliationTest::gbkStatementWithTextAboveTheHeader()
{
    // An Alipay-style list saved by a bank program in GBK, with a mark of its own and quoted cells.
    const QString text = QStringLiteral(
        "支付宝交易记录明细查询\r\n账号:[20880000000000000156]\r\n\r\n"
        "交易号,商户订单号,交易创建时间,付款时间,交易对方,金额（元）,收/支,交易状态\r\n"
        "\"2024052022001100001\",\"T1\",2024-05-20 07:59:00,2024-05-20 "
        "08:00:00,\"刘妈妈\",\"2,450.50\",收入,交易成功\r\n"
        "\"2024052022001100002\",\"T2\",2024-05-20 08:59:00,2024-05-20 09:00:00,\"陈爸爸\",100.00,收入,交易关闭\r\n"
        "\"2024052022001100003\",\"T3\",2024-05-20 09:59:00,2024-05-20 10:00:00,\"何妈妈\",100.00,收入,失败\r\n"
        "------------------------------------\r\n共3笔记录\r\n");
    // The text is encoded to GBK first, so the reader must recognise the encoding from the bytes
    // alone.
    const Statement statement = StatementReader::readCsv(*GbkText::encode(text), may20);
    // A title, an account line and a blank line sit above the header, which is row 4.
    QCOMPARE(statement.headerRow, 4);
    // Only the successful line is kept; the closed and the failed lines make leftOut 2 and
    // notPayments 2, and the footer after the dashes yields neither a line nor an error.
    QCOMPARE(statement.lines.size(), 1);
    // The quotes keep the comma of 2,450.50 inside the cell, which reads as 2450.5.
    QCOMPARE(statement.lines.at(0).amount, yuan("2450.5"));
    QCOMPARE(statement.lines.at(0).reference, QStringLiteral("2024052022001100001"));
    // 交易时间 is absent; the better of the two time columns present is 付款时间.
    QCOMPARE(statement.lines.at(0).time, QDateTime(may20, QTime(8, 0)));
    QCOMPARE(statement.leftOut, 2);
    QCOMPARE(statement.notPayments, 2);
}

void ReconciliationTest::cellsAsStatementsWriteThem_data()
{
    QTest::addColumn<QString>("amountCell");
    QTest::addColumn<QString>("expected"); // empty: not an amount
    // Money::toString drops trailing zeros, so 1280.50 comes back as 1280.5 and 300.00 as 300.
    QTest::newRow("yen and separators") << QStringLiteral("¥1,280.50") << QStringLiteral("1280.5");
    QTest::newRow("full-width yen, trailing tab") << QStringLiteral("￥12.5\t") << QStringLiteral("12.5");
    QTest::newRow("plus and 元") << QStringLiteral("+300.00元") << QStringLiteral("300");
    QTest::newRow("spreadsheet quoting") << QStringLiteral("=\"88.80\"") << QStringLiteral("88.8");
    QTest::newRow("negative") << QStringLiteral("-45.00") << QStringLiteral("-45");
    // Amounts with more than two decimals, written in words, with an exponent or too large each
    // give no value.
    QTest::newRow("three decimals") << QStringLiteral("1.005") << QString();
    QTest::newRow("words") << QStringLiteral("壹佰元") << QString();
    QTest::newRow("exponent") << QStringLiteral("1e309") << QString();
    QTest::newRow("huge") << QStringLiteral("99999999999") << QString();
}

void ReconciliationTest::cellsAsStatementsWriteThem()
{
    QFETCH(QString, amountCell);
    QFETCH(QString, expected);
    const std::optional<Money> amount = StatementReader::parseAmount(amountCell);
    QCOMPARE(amount ? amount->toString() : QString(), expected);
}

void ReconciliationTest::damagedStatementsAreRefusedWithAMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // True only for the two cases where no header row could be found, the case
    // aStatementWithoutHeaderIsReadWithTheClerksColumns covers by giving the columns.
    QTest::addColumn<bool>("headerMissing");
    const QByteArray header = QStringLiteral("交易时间,金额,交易单号\n").toUtf8();
    QTest::newRow("neither UTF-8 nor GBK")
        << QByteArray("\xff\xfe\xff\x80,\x81\n") << QStringLiteral("编码无法识别") << false;
    // The length is passed explicitly because the bytes contain NULs, which would otherwise end
    // the array after PNG.
    QTest::newRow("binary") << QByteArray("PNG\0\0\0data", 11) << QStringLiteral("不是文本文件") << false;
    QTest::newRow("no header") << QByteArray("2024-05-20 08:00:00,800,A1\n") << QStringLiteral("没有找到表头") << true;
    // The message names the row, counted from 1 with the header as row 1, and quotes the cell.
    QTest::newRow("amount that is not one")
        << header + QByteArray("2024-05-20 08:00:00,八百,A1\n") << QStringLiteral("第2行的金额“八百”不是金额") << false;
    QTest::newRow("quote left open") << header + QByteArray("2024-05-20 08:00:00,\"800,A1\n")
                                     << QStringLiteral("引号没有结束") << false;
    // 300 commas make one row of 301 cells, more than the reader accepts.
    QTest::newRow("row of too many cells") << header + QByteArray(300, ',') + '\n'
                                           << QStringLiteral("列数超过") << false;
    // An empty file is reported as having no header.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("没有找到表头") << true;
}

void ReconciliationTest::damagedStatementsAreRefusedWithAMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(bool, headerMissing);
    // Reading must throw StatementError; returning at all fails the test, and the message need
    // only contain the expected fragment.
    try {
        StatementReader::readCsv(bytes, may20);
        QFAIL("read a damaged statement");
    } catch (const StatementError &error) {
        QVERIFY2(error.text().contains(message), qPrintable(error.text()));
        QCOMPARE(error.headerMissing(), headerMissing);
    }
}

void ReconciliationTest::aStatementWithoutHeaderIsReadWithTheClerksColumns()
{
    // A bank list with a title line and no header: each row is number, time written as digits,
    // direction, amount and reference.
    const QByteArray bytes = QStringLiteral("银行流水\n"
                                            "001,20240520083000,转入,1 000.00,ABC0001\n"
                                            "002,20240520093000,转出,-50.00,ABC0002\n"
                                            "003,20240519093000,转入,70.00,ABC0003\n")
                                 .toUtf8();
    // Columns are counted from 1 and given as time, amount and reference; a full-width comma
    // separates them as well as a plain one.
    const std::optional<StatementColumns> mapping = StatementReader::parseMapping(QStringLiteral("2，4,5"));
    QVERIFY(mapping);
    const Statement statement = StatementReader::readCsv(bytes, may20, mapping);
    QCOMPARE(statement.lines.size(), 1);
    // 1 000.00 with a space as separator reads as 1000; the outgoing -50 line is left out and the
    // 19 May line is counted in otherDays.
    QCOMPARE(statement.lines.at(0).amount, yuan("1000"));
    QCOMPARE(statement.lines.at(0).reference, QStringLiteral("ABC0001"));
    QCOMPARE(statement.leftOut, 1);
    QCOMPARE(statement.otherDays, 1);
    // One column, a column 0 and letters are all refused.
    QVERIFY(!StatementReader::parseMapping(QStringLiteral("1")));
    QVERIFY(!StatementReader::parseMapping(QStringLiteral("0,2")));
    QVERIFY(!StatementReader::parseMapping(QStringLiteral("a,b,c")));
}

void ReconciliationTest::aMillionLinesAreReadWithoutHoldingThem()
{
    QByteArray bytes = QStringLiteral("交易时间,金额,交易单号\n").toUtf8();
    const QByteArray otherDay("2024-05-19 08:00:00,1.00,X\n");
    // Each filler line is 27 bytes, so about 27 MB is reserved once before the loop appends to it.
    bytes.reserve(bytes.size() + otherDay.size() * 1'000'000 + 64);
    for (int i = 0; i < 1'000'000; ++i)
        bytes += otherDay;
    bytes += "2024-05-20 08:00:00,800,LAST\n";
    const Statement statement = StatementReader::readCsv(bytes, may20);
    // All million lines of 19 May are counted but none kept; only the last line, of 20 May, is
    // returned.
    QCOMPARE(statement.otherDays, 1'000'000);
    QCOMPARE(statement.lines.size(), 1);
    QCOMPARE(statement.lines.at(0).reference, QStringLiteral("LAST"));
}

void ReconciliationTest::workbooksAreReadLikeCsv()
{
    QTemporaryDir dir;
    // Both workbooks are written with the same columns and rows: two successful incomes and one
    // refunded.
    const QList<XlsColumn> columns{{QStringLiteral("交易时间"), false, 0, true},
                                   {QStringLiteral("金额（元）"), true},
                                   {QStringLiteral("交易单号"), false},
                                   {QStringLiteral("收/支"), false},
                                   {QStringLiteral("交易状态"), false}};
    const QList<QStringList> rows{{"2024-05-20 08:00:00", "800", "A0001", "收入", "交易成功"},
                                  {"2024-05-20 09:00:00", "300", "A0002", "收入", "已全额退款"},
                                  {"2024-05-20 10:00:00", "1280.5", "A0003", "收入", "交易成功"}};
    // readFile goes by the content: each workbook is renamed to .csv and still read correctly.
    for (const QString &name : {QStringLiteral("bill.xlsx"), QStringLiteral("bill.xls")}) {
        const QString path = dir.filePath(name);
        QString error;
        QVERIFY2(name.endsWith(u"x") ? XlsxWriter::exportGrid(path, columns, rows, &error)
                                     : XlsWriter::exportGrid(path, columns, rows, &error),
                 qPrintable(error));
        // Named as CSV or not, the content decides.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".csv")));
        const Statement statement = StatementReader::readFile(path + QStringLiteral(".csv"), may20);
        // The refund is left out, so the second line is A0003 at 10:00.
        QCOMPARE(statement.lines.size(), 2);
        QCOMPARE(statement.lines.at(1).time, QDateTime(may20, QTime(10, 0)));
        QCOMPARE(statement.lines.at(1).amount, yuan("1280.5"));
        QCOMPARE(statement.lines.at(1).reference, QStringLiteral("A0003"));
    }
    // A damaged workbook is refused whole.
    QFile damaged(dir.filePath(QStringLiteral("damaged.xlsx")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Begins with the four signature bytes of a zip archive, as an xlsx file does, followed by
    // 2000 bytes of filler.
    damaged.write(QByteArray("PK\x03\x04") + QByteArray(2000, 'x'));
    damaged.close();
    QVERIFY_THROWS_EXCEPTION(StatementError, StatementReader::readFile(damaged.fileName(), may20));
}

void ReconciliationTest::storeLoadsTheDaysReceiptsOfTheMethodAndSavesOnlyTheCounts()
{
    // Three receipts of 20 May, one of the day before and a deposit; store.receipts must pick out
    // only those of 20 May paid by 微信.
    Kindergarten k;
    k.child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
    k.receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), may20, {Kindergarten::care(800)},
              QStringLiteral("微信"), QStringLiteral("1"), std::nullopt, QStringLiteral("200004"));
    // The method is stored with spaces around it and is still loaded as 微信.
    k.receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may20,
              {Kindergarten::extra(QStringLiteral("园服"), Money::fromYuan(300))}, QStringLiteral(" 微信 "),
              QStringLiteral("2"));
    // A cash receipt and a 微信 receipt of 19 May, both to be left out.
    k.receipt(QStringLiteral("20240500003"), QStringLiteral("20240001"), may20, {Kindergarten::care(800)},
              QStringLiteral("现金"));
    k.receipt(QStringLiteral("20240500004"), QStringLiteral("20240001"), may20.addDays(-1), {Kindergarten::care(800)},
              QStringLiteral("微信"));
    // A deposit of the day paid by 微信; its je of 5000000 comes back as amount 500, and its number
    // gets the YJ prefix.
    k.db().execute(
        QStringLiteral("INSERT INTO yjgl (lsh, xh, xm, bj, yjsj, yjlb, je, jffs, jydh) "
                       "VALUES ('20240501', '20240001', '王小明', '小一班', '2024-05-20', '入园押金', 5000000, "
                       "'微信', '')"));

    ReconciliationStore store(k.db(), k.clock);
    const QList<ReceiptToMatch> receipts = store.receipts(may20, QStringLiteral("微信"));
    QStringList shown;
    for (const ReceiptToMatch &r : receipts)
        shown << r.receiptNumber + u':' + r.amount.toString() + u':' + r.reference + u':' + r.childName;
    // Only the three 微信 receipts of the day come back, each with its reference, empty when none,
    // and the child's name.
    QCOMPARE(shown,
             QStringList({"20240500001:300::王小明", "20240500002:800:200004:王小明", "YJ20240501:500::王小明"}));

    // Against the WeChat bill, reference 200004 is the tail of the 11:00 line of 800. The 300
    // receipt and the 500 deposit find no line, and the 08:05 payment of 1280 has no receipt.
    const ReconciliationResult result = reconcile(receipts, StatementReader::readCsv(wechatBill(), may20).lines);
    // reconcile writes nothing: dzjl stays empty until save.
    QCOMPARE(k.db().scalar(QStringLiteral("SELECT count(*) FROM dzjl")).toInt(), 0);
    const ReconciliationStore::Saved saved = store.save(may20, QStringLiteral("微信"), result, QStringLiteral("admin"));
    const QList<ReconciliationStore::Saved> rows = store.saved();
    // Only counts and sums are kept: 1 match of 800, 2 receipts without payment adding up to 300 +
    // 500 = 800, and 1 payment of 1280 without a receipt.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).day, may20);
    QCOMPARE(rows.at(0).method, QStringLiteral("微信"));
    QCOMPARE(rows.at(0).matchedCount, 1); // 800 by its last digits
    QCOMPARE(rows.at(0).matchedAmount, yuan("800"));
    QCOMPARE(rows.at(0).receiptsWithoutPaymentCount, 2);
    QCOMPARE(rows.at(0).receiptsWithoutPaymentAmount, yuan("800"));
    QCOMPARE(rows.at(0).paymentsWithoutReceiptCount, 1);
    QCOMPARE(rows.at(0).paymentsWithoutReceiptAmount, yuan("1280"));
    QCOMPARE(rows.at(0).user, QStringLiteral("admin"));
    // The saved time comes from k.clock given to the store, and the user is the name passed to
    // save.
    QCOMPARE(rows.at(0).savedAt, QStringLiteral("2024-05-20 17:30:00"));
}

QTEST_GUILESS_MAIN(ReconciliationTest)
#include "tst_reconciliation.moc"
