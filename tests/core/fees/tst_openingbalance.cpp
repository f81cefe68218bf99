// Arrears brought forward: recorded one at a time and from a spreadsheet (all or nothing), collected by a receipt
// like a month, and exact in the takings, the settlement and the statistics.
#include "TestHome.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentStore.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QSqlRecord>
#include <QTest>

namespace {

// Each test gets a fresh home, a clock fixed at 2024-12-05 09:30 and a balance store. Members are
// initialised in declaration order, so home must stay before db, and db before balances, since
// each binds to the one before it.
struct Office
{
    TestHome home;
    Database &db = home.db();
    FixedClock clock{QDateTime(QDate(2024, 12, 5), QTime(9, 30))};
    OpeningBalanceStore balances{db};

    Office()
    {
        // Replaces the grade rows so that exactly 小班 and 中班 exist.
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班'), ('中班')"));
        // Two classes named 一班 in two grades, two children named 王芳, one who left.
        db.execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly) VALUES ('20240001', '王芳', '小班', '一班', 0), "
                           "('20240002', '王芳', '中班', '一班', 0), ('20240003', '李雷', '小班', '二班', 0), "
                           "('20240004', '韩梅', '小班', '二班', 1)"));
    }

    // A sheet as the clerk fills it: headings, then 学号, 姓名, 班级, 金额, 说明.
    QString workbook(const QList<QStringList> &rows)
    {
        // Headings come from the importer itself, so the sheet always has the columns readSheet
        // expects.
        QList<XlsColumn> columns;
        for (const QString &heading : OpeningBalanceImport::headings())
            columns.append({heading});
        const QString file = home.folder() + QStringLiteral("/qcqf.xls");
        // QVERIFY returns from its enclosing function on failure, which needs a void function; the
        // lambda provides one inside this method, which returns a QString.
        [&] {
            QVERIFY(XlsWriter::exportGrid(file, columns, rows));
        }();
        return file;
    }

    int import(const QString &file)
    {
        // Reads the first sheet, parses it into rows, then stores them. Returns how many balances
        // were stored; refusals throw OpeningBalanceError.
        return OpeningBalanceImport(db).run(OpeningBalanceImport::readSheet(XlsReader::readFirstSheet(file)), clock);
    }

    // Counts every stored balance row, whoever it belongs to.
    int stored() { return db.scalar(QStringLiteral("SELECT count(*) FROM qcqf")).toInt(); }

    // The payment the fee window makes of the brought-forward sheet.
    QString collect(const QString &childNumber, Money received)
    {
        FeeCalculator fees(db, FeeSettings{});
        // Dereferenced without a check, so the child must have a brought-forward sheet.
        const FeeSheet sheet = *fees.broughtForwardSheet(childNumber);
        PaymentStore::Payment payment;
        payment.childNumber = childNumber;
        // Due is the sheet total, while received is what came in and may be less.
        payment.due = sheet.totals.due;
        payment.received = received;
        payment.method = QStringLiteral("现金");
        payment.broughtForward = true;
        for (const FeeLine &line : sheet.lines)
            payment.lines.append({line.code, line.name, *Money::parse(line.amount)});
        // Returns the receipt number, which the tests look up in jfjl and jflsb.
        return PaymentStore(db, clock).storePayment(payment);
    }
};

} // namespace

class TestOpeningBalance : public QObject
{
    Q_OBJECT

private slots:
    void addChangeAndRefuse()
    {
        Office o;
        // The recording day is taken from the clock, 2024-12-05.
        o.balances.add(u"20240003"_qs, *Money::parse(u"800.5"), u"2024年秋季保育费"_qs, o.clock);
        const auto balance = o.balances.balanceOf(u"20240003"_qs);
        QVERIFY(balance);
        QCOMPARE(balance->amount, *Money::parse(u"800.5"));
        QCOMPARE(balance->note, QStringLiteral("2024年秋季保育费"));
        QCOMPARE(balance->recordedOn, QDate(2024, 12, 5));
        // Before any receipt, the unpaid amount is the whole amount.
        QCOMPARE(balance->unpaid(), *Money::parse(u"800.5"));

        // A second amount, a child who left, an unknown child, an amount that is no amount: refused, nothing stored.
        const auto refused = [&](const QString &childNumber, Money amount) {
            // Returns the error text, or an empty string when add does not throw, so each QCOMPARE
            // shows what happened.
            try {
                o.balances.add(childNumber, amount, {}, o.clock);
            } catch (const OpeningBalanceError &error) {
                return error.text();
            }
            return QString();
        };
        // A second amount for a child who already has one is refused.
        QCOMPARE(refused(u"20240003"_qs, Money::fromYuan(1)),
                 QStringLiteral("李雷（20240003）已登记期初欠费，请在幼儿档案中修改。"));
        // 20240004 has left, so it is refused in the same words as an unknown number.
        QCOMPARE(refused(u"20240004"_qs, Money::fromYuan(1)), QStringLiteral("没有学号为20240004的在园幼儿。"));
        QCOMPARE(refused(u"29999999"_qs, Money::fromYuan(1)), QStringLiteral("没有学号为29999999的在园幼儿。"));
        QCOMPARE(refused(u"20240001"_qs, Money()), QStringLiteral("金额必须大于0。"));
        // 0.125 has three decimals and is refused; 1000001 is over the limit of 1000000.
        QCOMPARE(refused(u"20240001"_qs, *Money::parse(u"0.125")), QStringLiteral("金额“0.125”最多两位小数。"));
        QCOMPARE(refused(u"20240001"_qs, Money::fromYuan(1000001)), QStringLiteral("金额“1000001”超过1000000元。"));
        // Only the first add was stored; every refused add left nothing behind.
        QCOMPARE(o.stored(), 1);

        // Corrected while nothing is collected; the day recorded stays.
        o.clock.set(QDateTime(QDate(2025, 1, 3), QTime(8, 0)));
        // A change made in January 2025 updates the amount but keeps the original recording day.
        o.balances.change(u"20240003"_qs, Money::fromYuan(600), u"改正"_qs, o.clock);
        QCOMPARE(o.balances.balanceOf(u"20240003"_qs)->amount, Money::fromYuan(600));
        QCOMPARE(o.balances.balanceOf(u"20240003"_qs)->recordedOn, QDate(2024, 12, 5));
        // 0 removes it.
        o.balances.change(u"20240003"_qs, Money(), {}, o.clock);
        // Changing to 0 removed the balance entirely.
        QVERIFY(!o.balances.balanceOf(u"20240003"_qs));
    }

    void collectedByAReceiptThatPaysForNoMonth()
    {
        Office o;
        o.balances.add(u"20240003"_qs, *Money::parse(u"800.5"), u"旧账"_qs, o.clock);
        FeeCalculator fees(o.db, FeeSettings{});
        // findOwedMonths reports the brought-forward amount apart from the owed months.
        QCOMPARE(fees.findOwedMonths(u"20240003"_qs, o.clock.today())->broughtForward, *Money::parse(u"800.5"));
        const FeeSheet sheet = *fees.broughtForwardSheet(u"20240003"_qs);
        QCOMPARE(sheet.caption, QStringLiteral("李雷期初欠费"));
        QCOMPARE(sheet.lines.size(), 1);
        // The sheet's single line uses code qcqf and the name 期初欠费.
        QCOMPARE(sheet.lines.at(0).itemText(), QStringLiteral("qcqf|期初欠费"));
        QCOMPARE(sheet.totals.due, *Money::parse(u"800.5"));

        // Taken with a discount of 0.5: the line settles the whole amount, the receipt says what came in.
        const QString receipt = o.collect(u"20240003"_qs, Money::fromYuan(800));
        const QSqlRecord row = *o.db.selectOne(QStringLiteral("SELECT * FROM jfjl WHERE lsh=?"), {receipt});
        QCOMPARE(row.value(u"djlb"_qs).toString(), QStringLiteral("1"));
        QCOMPARE(row.value(u"jfy"_qs).toString(), QStringLiteral("2024"));
        // The receipt has a year but an empty month: it pays for no month.
        QCOMPARE(row.value(u"jfm"_qs).toString(), QString());
        // The stored received amount is 800 in Money units, not the 800.5 due.
        QCOMPARE(row.value(u"ssje"_qs).toLongLong(), Money::fromYuan(800).units());
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT jfxm FROM jflsb WHERE lsh=?"), {receipt}).toString(),
                 QStringLiteral("期初欠费"));
        const auto paid = o.balances.balanceOf(u"20240003"_qs);
        // Nothing remains unpaid even though 800 came in, because the line settles the whole
        // 800.5.
        QCOMPARE(paid->unpaid(), Money());
        QCOMPARE(paid->receipts, QStringList{receipt});
        QVERIFY(o.balances.unpaidOfAll().isEmpty());
        QCOMPARE(fees.findOwedMonths(u"20240003"_qs, o.clock.today())->broughtForward, Money());

        // In the receipts of the year, named for what it paid; a second collection is refused; so is a change.
        PaymentStore store(o.db, o.clock);
        QCOMPARE(store.receiptsOfYear(u"20240003"_qs, 2024).at(0).billingText(), QStringLiteral("期初欠费"));
        // Once collected, the brought-forward sheet has no lines.
        QVERIFY(fees.broughtForwardSheet(u"20240003"_qs)->lines.isEmpty());
        PaymentStore::Payment again;
        again.childNumber = u"20240003"_qs;
        again.due = Money::fromYuan(1);
        again.method = QStringLiteral("现金");
        again.broughtForward = true;
        again.lines = {{u"qcqf"_qs, u"期初欠费"_qs, Money::fromYuan(1)}};
        // A second collection for the same balance is rejected by the database.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, store.storePayment(again));
        // A collected balance can no longer be changed.
        QVERIFY_THROWS_EXCEPTION(OpeningBalanceError,
                                 o.balances.change(u"20240003"_qs, Money::fromYuan(5), {}, o.clock));

        // Takings, settlement and statistics count it exactly.
        TakingsStore takings(o.db, o.clock);
        // Takings count what was received, 800.
        QCOMPARE(takings.takings().at(0).amount, Money::fromYuan(800));
        const QString settledAt = takings.settle(u"2024-12-05"_qs).settledAt;
        // The settlement lists the line at its full 800.5.
        QCOMPARE(takings.settlement(settledAt).receipts.at(0).items, QStringLiteral("期初欠费:800.5元(期初欠费)"));
        StatisticsStore statistics(o.db);
        // Adds an ordinary item, so the check on last() shows the brought-forward row comes after
        // the items.
        o.db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje) VALUES ('01', '保育费', 0)"));
        const FeeTable table = statistics.feeTable({2024, 12});
        QCOMPARE(table.rows.last().name, QStringLiteral("期初欠费"));
        // The table's total must equal its due, with the brought-forward amount included.
        QCOMPARE(table.sum.total, table.due);

        // Deleting the receipt makes the amount owed again.
        QVERIFY(store.deleteReceipt(receipt));
        // After the receipt is deleted, the child appears again with the full 800.5 unpaid.
        QCOMPARE(o.balances.unpaidOfAll().value(u"20240003"_qs), *Money::parse(u"800.5"));
    }

    void importByNumberOrByNameAndClass()
    {
        Office o;
        // Row 1 is matched by number, with a thousands separator. The empty row is skipped. 王芳
        // needs grade and class because two classes are named 一班. 李雷 is the only one of that name
        // in 二班.
        const QString file = o.workbook({{u"20240001"_qs, u"王芳"_qs, QString(), u"1,028.50"_qs, u"托费"_qs},
                                         {},
                                         {QString(), u"王芳"_qs, u"中班/一班"_qs, u"300"_qs, QString()},
                                         {QString(), u"李雷"_qs, u"二班"_qs, u"12.5"_qs, u"书本费"_qs}});
        // Three balances come from four sheet rows.
        QCOMPARE(o.import(file), 3);
        QCOMPARE(o.balances.balanceOf(u"20240001"_qs)->amount, *Money::parse(u"1028.5"));
        QCOMPARE(o.balances.balanceOf(u"20240001"_qs)->note, QStringLiteral("托费"));
        QCOMPARE(o.balances.balanceOf(u"20240002"_qs)->amount, Money::fromYuan(300));
        QCOMPARE(o.balances.balanceOf(u"20240003"_qs)->amount, *Money::parse(u"12.5"));
    }

    void importIsAllOrNothing_data()
    {
        // The bad row is the sheet's third row: the heading row comes first and a good row for
        // 20240003 second.
        QTest::addColumn<QStringList>("badRow");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown number") << QStringList{"29990001", "", "", "10"}
                                        << "第3行：没有学号为29990001的在园幼儿。";
        QTest::newRow("left the kindergarten")
            << QStringList{"20240004", "", "", "10"} << "第3行：没有学号为20240004的在园幼儿。";
        // When both are given, the name must agree with the number.
        QTest::newRow("number and name disagree")
            << QStringList{"20240003", "韩梅", "", "10"} << "第3行：学号20240003的幼儿是李雷，与表中姓名“韩梅”不符。";
        QTest::newRow("name in two grades' 一班")
            << QStringList{"", "王芳", "一班", "10"} << "第3行：一班中有2个名叫王芳的幼儿，请填写学号。";
        QTest::newRow("nobody of that name")
            << QStringList{"", "张三", "二班", "10"} << "第3行：二班中没有名叫张三的在园幼儿。";
        QTest::newRow("neither number nor class")
            << QStringList{"", "李雷", "", "10"} << "第3行：请填写学号，或者姓名和班级。";
        QTest::newRow("not an amount") << QStringList{"20240001", "", "", "八百"}
                                       << "第3行：金额“八百”不是有效的金额。";
        QTest::newRow("negative") << QStringList{"20240001", "", "", "-5"} << "第3行：金额必须大于0。";
        // 20240003 is already on row 2 of the same sheet.
        QTest::newRow("the same child twice")
            << QStringList{"20240003", "", "", "5"} << "第3行：李雷（20240003）与第2行是同一个幼儿。";
        // 20240002 is recorded in the test before the import runs.
        QTest::newRow("already recorded")
            << QStringList{"20240002", "", "", "5"} << "第3行：王芳（20240002）已登记期初欠费，请在幼儿档案中修改。";
    }
    void importIsAllOrNothing()
    {
        QFETCH(QStringList, badRow);
        QFETCH(QString, message);
        Office o;
        // Pre-records 20240002, so there is a balance the refused import must leave untouched.
        o.balances.add(u"20240002"_qs, Money::fromYuan(1), {}, o.clock);
        const QString file = o.workbook({{u"20240003"_qs, QString(), QString(), u"100"_qs, QString()}, badRow});
        try {
            o.import(file);
            // Reached only if the import did not throw.
            QFAIL("the sheet was not refused");
        } catch (const OpeningBalanceError &error) {
            QCOMPARE(error.text(), message);
        }
        // Still only the pre-recorded row: nothing from the sheet was kept.
        QCOMPARE(o.stored(), 1);
        // Even the valid row 2 was not stored, because the import is all or nothing.
        QVERIFY(!o.balances.balanceOf(u"20240003"_qs));
    }

    void emptySheetIsRefused()
    {
        // A heading row with no data rows is refused.
        QVERIFY_THROWS_EXCEPTION(OpeningBalanceError, OpeningBalanceImport::readSheet({{u"学号"_qs}, {}}));
    }
};

QTEST_GUILESS_MAIN(TestOpeningBalance)
#include "tst_openingbalance.moc"
