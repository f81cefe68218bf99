/*
 * Exercises DepositStore's handling of the admission deposit on a throwaway database: registering
 * one, refusing bad registrations, refunding it once, listing and filtering deposits, finding
 * children who have not paid, and printing the receipt through DepositReceiptPrinter. Each test
 * slot builds a fresh Office, which seeds one class with three children and ties a DepositStore to
 * a FixedClock, so every run starts from the same rows and the same date. The concurrency test
 * holds a Transaction open on the office's connection while a second thread, with its own Database
 * and DepositStore, tries the same action; it then checks that one deposit survives.
 */
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DepositReceiptPrinter.h"
#include "core/fees/DepositStore.h"
#include "core/report/ReportRenderer.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"

#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QPdfWriter>
#include <QSqlRecord>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Seed state: class 小一班 of grade 小班 with children 20240001 (flag 否), 20240002 (flag empty) and
// 20240003 (flag 否 but marked as left), and a store whose clock stands at 2024-05-20 10:00.
struct Office
{
    Office()
    {
        db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
        addChild("20240001", "王小明", "WXM", "否");
        addChild("20240002", "李晓", "LX", "");
        // The trailing 1 goes to isly, so 20240003 counts as having left; the refusal and listing
        // tests rely on it being skipped.
        addChild("20240003", "张三", "ZS", "否", 1);
    }
    void addChild(const char *childNumber, const char *childName, const char *initials, const char *depositFlag,
                  int hasLeft = 0)
    {
        // Sex, grade, class and entry date are the same for every child; only number, name,
        // initials, the yjf flag and isly vary.
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj, rysj, yjf, isly) "
                                    "VALUES (?, ?, ?, '男', '小班', '小一班', '2023-09-01', ?, ?)"),
                     {QLatin1String(childNumber), QString::fromUtf8(childName), QLatin1String(initials),
                      QString::fromUtf8(depositFlag), hasLeft});
    }
    Database &db() { return home.db(); }
    // Reads a child's yjf flag, which registration sets to 是 and a refund sets back to 否.
    QString flag(const char *childNumber)
    {
        return db().scalar(QStringLiteral("SELECT yjf FROM yeda WHERE xh=?"), {QLatin1String(childNumber)}).toString();
    }
    // Dereferences the optional from selectOne without a check, so callers must pass a receipt
    // number that exists in yjgl.
    QSqlRecord row(const QString &receiptNumber)
    {
        return *db().selectOne(QStringLiteral("SELECT * FROM yjgl WHERE lsh=?"), {receiptNumber});
    }

    // Members are built in declaration order, so home and clock exist before store is constructed
    // from them; reordering these lines would hand store unbuilt objects.
    TestHome home;
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    DepositStore store{home.db(), clock};
};

// A second desk at work while the first desk's unit of work is still open: `work` runs on a connection of its own
// in another thread, the first desk commits a moment later. Returns "done" or the refusal the second desk saw.
QString secondDeskMeanwhile(Office &office, Transaction &firstDesk, const std::function<void(DepositStore &)> &work)
{
    QString outcome;
    // started is atomic because the worker writes it while this thread polls it; outcome needs no
    // guard because it is read only after join.
    std::atomic<bool> started = false;
    std::thread second([&] {
        Database db(QStringLiteral("second desk"));
        try {
            db.open(office.db().target());
            DepositStore store(db, office.clock);
            // Set only once the connection and store exist, so the 400 ms wait below starts when
            // the second desk is ready to act.
            started = true;
            work(store);
            outcome = QStringLiteral("done");
        } catch (const DepositRefused &refused) {
            outcome = refused.text();
        } catch (const std::exception &error) {
            // Setting started here too ends the polling loop when opening the connection throws
            // before started was set.
            started = true;
            outcome = QString::fromUtf8(error.what());
        }
    });
    while (!started)
        QThread::msleep(10);
    // Time for the second desk to reach the deposit and wait for the first desk's transaction.
    QThread::msleep(400);
    // Committing releases the second desk, which then sees the first desk's row and is refused;
    // join waits for that before outcome is read.
    firstDesk.commit();
    second.join();
    return outcome;
}

} // namespace

// Qt Test runs each private slot as a test; each _data slot feeds rows to the slot of the same
// name through QFETCH.
class DepositsTest : public QObject
{
    Q_OBJECT

private slots:
    void registrationWritesTheNoteAndTheFlag();
    void depositPaidByPhoneKeepsItsMethodAndReference();
    void registrationRefusals_data();
    void registrationRefusals();
    void refundReturnsTheWholeAmountOnce();
    void leavingKeepsTheReceipts();
    void twoDesksAtOnceKeepOneDeposit_data();
    void twoDesksAtOnceKeepOneDeposit();
    void filters_data();
    void filters();
    void childrenWithoutDeposit();
    void receiptCountsItsPrints();
};

void DepositsTest::registrationWritesTheNoteAndTheFlag()
{
    Office office;
    const QString receiptNumber =
        office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 18), Money::fromYuan(500), QString());
    // With no method text the note starts straight with the line break, as the byte comparison
    // below shows.
    QCOMPARE(receiptNumber, QStringLiteral("20240001"));
    const QSqlRecord row = office.row(receiptNumber);
    // A line feed before the carriage return, byte for byte.
    QCOMPARE(row.value(QStringLiteral("bz")).toString().toUtf8(), QByteArray("\n\r2024-05-18入园押金:500元"));
    QCOMPARE(row.value(QStringLiteral("xm")).toString(), QStringLiteral("王小明"));
    QCOMPARE(row.value(QStringLiteral("bj")).toString(), QStringLiteral("小一班"));
    // yjsj takes the given date 2024-05-18, not the clock's 2024-05-20.
    QCOMPARE(row.value(QStringLiteral("yjsj")).toString(), QStringLiteral("2024-05-18"));
    QCOMPARE(row.value(QStringLiteral("yjlb")).toString(), QStringLiteral("入园押金"));
    QCOMPARE(row.value(QStringLiteral("yjyy")).toString(), QStringLiteral("入园押金"));
    QCOMPARE(row.value(QStringLiteral("je")).toLongLong(), Money::fromYuan(500).units());
    QCOMPARE(row.value(QStringLiteral("printcount")).toInt(), 0);
    QCOMPARE(office.flag("20240001"), QStringLiteral("是"));
    QCOMPARE(office.store.heldDeposit(QStringLiteral("20240001"))->receiptNumber, receiptNumber);
    // noteText puts the method text before the line break; 800.5 prints as 800.5元, while a whole
    // amount such as 500 prints as 500元 without decimals.
    QCOMPARE(DepositStore::noteText(QStringLiteral("现金"), QStringLiteral("2024-05-18"), DepositStore::held(),
                                    *Money::parse(u"800.5")),
             QStringLiteral("现金\n\r2024-05-18入园押金:800.5元"));
}

// Each row tries one bad registration after 20240002 already holds a deposit; message is the text
// the refusal carries.
void DepositsTest::registrationRefusals_data()
{
    QTest::addColumn<QString>("childNumber");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("no child chosen") << "" << qint64(500) << "请先选择幼儿。";
    QTest::newRow("amount 0") << "20240001" << qint64(0) << "押金金额必须大于0。";
    QTest::newRow("negative amount") << "20240001" << qint64(-1) << "押金金额必须大于0。";
    // A child who left gets the same message as an unknown number: only children still present can
    // register.
    QTest::newRow("child who left") << "20240003" << qint64(500) << "没有找到学号为20240003的在园幼儿。";
    QTest::newRow("unknown child") << "20249999" << qint64(500) << "没有找到学号为20249999的在园幼儿。";
    QTest::newRow("deposit still held") << "20240002" << qint64(500) << "该幼儿的入园押金尚未退还，不能重复登记。";
}

void DepositsTest::registrationRefusals()
{
    QFETCH(QString, childNumber);
    QFETCH(qint64, amount);
    QFETCH(QString, message);
    Office office;
    // Gives 20240002 a held deposit for the last row to collide with; it is also the single yjgl
    // row counted at the end.
    office.store.registerDeposit(QStringLiteral("20240002"), QDate(2024, 5, 1), Money::fromYuan(300), QString());
    try {
        office.store.registerDeposit(childNumber, QDate(2024, 5, 20), Money::fromYuan(amount), QString());
        QFAIL("registered");
    } catch (const DepositRefused &refused) {
        QCOMPARE(refused.text(), message);
    }
    // One row and an unchanged 否 flag on 20240001 show each refusal came before anything was
    // written.
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT COUNT(*) FROM yjgl")).toInt(), 1);
    QCOMPARE(office.flag("20240001"), QStringLiteral("否"));
}

void DepositsTest::refundReturnsTheWholeAmountOnce()
{
    Office office;
    const QString receiptNumber =
        office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 3, 1), Money::fromYuan(500), QString());
    const DepositStore::Deposit held = *office.store.heldDeposit(QStringLiteral("20240001"));
    // The last argument false keeps the child present, so isly stays 0; leavingKeepsTheReceipts
    // passes true.
    const DepositStore::Deposit done = office.store.refund(held.id, QStringLiteral("中途离园"), held.note, false);
    QCOMPARE(done.refundedAmount, Money::fromYuan(500));
    const QSqlRecord row = office.row(receiptNumber);
    // A refund moves the amount: je drops to 0 and ytje takes the 500 yuan, while yjsj keeps the
    // registration date.
    QCOMPARE(row.value(QStringLiteral("je")).toLongLong(), 0);
    QCOMPARE(row.value(QStringLiteral("ytje")).toLongLong(), Money::fromYuan(500).units());
    QCOMPARE(row.value(QStringLiteral("yjlb")).toString(), QStringLiteral("退押金"));
    QCOMPARE(row.value(QStringLiteral("yjyy")).toString(), QStringLiteral("中途离园"));
    QCOMPARE(row.value(QStringLiteral("yjsj")).toString(), QStringLiteral("2024-03-01"));
    // The refund appends a second line to the existing note, dated like the registration line
    // rather than with the clock's 2024-05-20.
    QCOMPARE(row.value(QStringLiteral("bz")).toString(),
             QStringLiteral("\n\r2024-03-01入园押金:500元\n\r2024-03-01退押金:500元"));
    QCOMPARE(office.flag("20240001"), QStringLiteral("否"));
    QVERIFY(!office.store.heldDeposit(QStringLiteral("20240001")));
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT isly FROM yeda WHERE xh='20240001'")).toInt(), 0);

    // A second click, or a second clerk with the old form, refunds nothing.
    QVERIFY_THROWS_EXCEPTION(DepositRefused, office.store.refund(held.id, QStringLiteral("毕业"), held.note, false));
    // The refused repeat leaves ytje and the recorded reason as the first refund set them.
    QCOMPARE(office.row(receiptNumber).value(QStringLiteral("ytje")).toLongLong(), Money::fromYuan(500).units());
    QCOMPARE(office.row(receiptNumber).value(QStringLiteral("yjyy")).toString(), QStringLiteral("中途离园"));
    // Id 0 matches no deposit and is refused as well.
    QVERIFY_THROWS_EXCEPTION(DepositRefused, office.store.refund(0, QStringLiteral("毕业"), QString(), false));

    // After the refund the child may pay a new deposit.
    const QString second =
        office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 9, 1), Money::fromYuan(600), QString());
    // Receipt numbers follow a sequence, not the child number: this child's second deposit gets
    // 20240002.
    QCOMPARE(second, QStringLiteral("20240002"));
    // The new deposit is dated 2024-09-01, after the fixed clock's 2024-05-20, and refunding it is
    // refused.
    QVERIFY_THROWS_EXCEPTION(DepositRefused,
                             office.store.refund(office.store.heldDeposit(QStringLiteral("20240001"))->id,
                                                 QStringLiteral("转学"), {}, false));
}

// Refunding with the last argument true marks the child as left, yet the child's fee receipt, its
// line and the child's record all remain.
void DepositsTest::leavingKeepsTheReceipts()
{
    Office office;
    Database &db = office.db();
    // A paid receipt and its line for the same child, so the checks below can show that leaving
    // removes neither.
    db.execute(
        QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jfsj, jfy, jfm, jsf) "
                       "VALUES ('20240001', '20240300001', 10000000, 10000000, '2024-03-02', '2024', '3', '是')"));
    db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) "
                              "VALUES ('20240300001', '保育费', 10000000, '01', '20240001', '2024', '3')"));
    office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 3, 1), Money::fromYuan(500), QString());
    const int id = office.store.heldDeposit(QStringLiteral("20240001"))->id;
    office.store.refund(id, QStringLiteral("毕业"), QStringLiteral("毕业离园"), true);
    QCOMPARE(db.scalar(QStringLiteral("SELECT isly FROM yeda WHERE xh='20240001'")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM jfjl WHERE xh='20240001'")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT SUM(jfje) FROM jflsb WHERE xh='20240001'")).toLongLong(), 10000000);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM yeda WHERE xh='20240001'")).toInt(), 1);
}

void DepositsTest::twoDesksAtOnceKeepOneDeposit_data()
{
    QTest::addColumn<bool>("refund");
    QTest::newRow("both refund the same deposit") << true;
    QTest::newRow("both register a deposit for the same child") << false;
}

// Two clerks act on the same child at the same moment: the second waits for the first and is then refused, so a
// deposit is refunded once and a child holds one deposit.
void DepositsTest::twoDesksAtOnceKeepOneDeposit()
{
    QFETCH(bool, refund);
    Office office;
    const QString childNumber = QStringLiteral("20240001");
    int id = 0;
    if (refund) {
        office.store.registerDeposit(childNumber, QDate(2024, 3, 1), Money::fromYuan(500), QString());
        id = office.store.heldDeposit(childNumber)->id;
    }
    // The transaction stays open across the first desk's action, so its change is uncommitted
    // while the second desk runs.
    Transaction firstDesk(office.db());
    if (refund)
        office.store.refund(id, QStringLiteral("中途离园"), QString(), false);
    else
        office.store.registerDeposit(childNumber, QDate(2024, 3, 1), Money::fromYuan(500), QString());
    const QString second = secondDeskMeanwhile(office, firstDesk, [&](DepositStore &store) {
        if (refund)
            store.refund(id, QStringLiteral("毕业"), QString(), false);
        else
            store.registerDeposit(childNumber, QDate(2024, 3, 2), Money::fromYuan(600), QString());
    });
    // The refusal text shows the second desk waited and then saw the committed state: already
    // refunded, or a deposit still held.
    QCOMPARE(second, refund ? QStringLiteral("该押金已经退还，不能重复退押金。")
                            : QStringLiteral("该幼儿的入园押金尚未退还，不能重复登记。"));
    const QList<QSqlRecord> rows =
        office.db().select(QStringLiteral("SELECT je, ytje, yjyy FROM yjgl WHERE xh=?"), {childNumber});
    // Exactly one yjgl row for the child: the second registration added none.
    QCOMPARE(rows.size(), 1);
    const QSqlRecord &row = rows.constFirst();
    QCOMPARE(row.value(0).toLongLong(), refund ? 0 : Money::fromYuan(500).units());
    QCOMPARE(row.value(1).toLongLong(), refund ? Money::fromYuan(500).units() : 0);
    // The reason is the first desk's 中途离园, not the second desk's 毕业, so the second refund changed
    // nothing.
    QCOMPARE(row.value(2).toString(), refund ? QStringLiteral("中途离园") : QStringLiteral("入园押金"));
    QCOMPARE(office.flag("20240001"), refund ? QStringLiteral("否") : QStringLiteral("是"));
}

// Rows run against three deposits: 20240001 refunded on 03-01, 20240002 held since 05-01, and a
// hand-made row dated 05-20 with an empty child number and no name; dates span 05-01 to 05-20.
void DepositsTest::filters_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("useDates");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("numbers");
    using F = DepositStore::Filter::Field;
    // The hand-made row's NULL name keeps it out even with empty text.
    QTest::newRow("name, empty text, all: every deposit with a name")
        << int(F::Name) << "" << false << "" << QStringList{"20240001", "20240002"};
    QTest::newRow("number contains") << int(F::Number) << "0002" << false << "" << QStringList{"20240002"};
    QTest::newRow("class") << int(F::Class) << "小一" << false << "" << QStringList{"20240001", "20240002", ""};
    // Both ends count: 20240002 on 05-01 and the hand-made row on 05-20 are in, 20240001 on 03-01
    // is out.
    QTest::newRow("dates are inclusive") << int(F::Number) << "" << true << "" << QStringList{"20240002", ""};
    QTest::newRow("refunded only") << int(F::Number) << "" << false << "退押金" << QStringList{"20240001"};
    QTest::newRow("held within dates") << int(F::Class) << "" << true << "入园押金" << QStringList{"20240002", ""};
    // A lone apostrophe matches nothing, and list must return an empty result rather than fail.
    QTest::newRow("a quote is only a character") << int(F::Name) << "'" << false << "" << QStringList{};
}

void DepositsTest::filters()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, useDates);
    QFETCH(QString, kind);
    QFETCH(QStringList, numbers);
    Office office;
    // Builds the three rows the data table expects: 20240001 registered then refunded, 20240002
    // held, and the hand-made row below.
    office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 3, 1), Money::fromYuan(500), QString());
    office.store.refund(office.store.heldDeposit(QStringLiteral("20240001"))->id, QStringLiteral("毕业"), {}, false);
    office.store.registerDeposit(QStringLiteral("20240002"), QDate(2024, 5, 1), Money::fromYuan(300), QString());
    // An old row without a name and without a child number.
    office.db().execute(QStringLiteral("INSERT INTO yjgl (lsh, xh, xm, bj, yjsj, yjlb, je) "
                                       "VALUES ('20230009', '', NULL, '小一班', '2024-05-20', '入园押金', 1000000)"));
    DepositStore::Filter filter;
    // The field travels through the data table as an int and is cast back to the enum here.
    filter.field = DepositStore::Filter::Field(field);
    filter.text = text;
    filter.useDates = useDates;
    filter.from = QDate(2024, 5, 1);
    filter.to = QDate(2024, 5, 20);
    filter.kind = kind;
    QStringList found;
    // Column 0 of each listed row is the child number, which is why the hand-made row shows up as
    // an empty string.
    for (const QStringList &row : office.store.list(filter))
        found.append(row.at(0));
    QCOMPARE(found, numbers);
}

void DepositsTest::childrenWithoutDeposit()
{
    // unpaidList keeps present children whose flag is not 是: 20240001 (否) and 20240002 (set to
    // NULL here), but not 20240003, who left, nor 20240004, added with 是.
    Office office;
    office.addChild("20240004", "赵六", "ZL", "是");
    office.db().execute(QStringLiteral("UPDATE yeda SET yjf=NULL WHERE xh='20240002'"));
    QStringList numbers;
    for (const QStringList &row : office.store.unpaidList())
        numbers.append(row.at(0));
    QCOMPARE(numbers, (QStringList{QStringLiteral("20240001"), QStringLiteral("20240002")}));
    QCOMPARE(office.store.unpaidList().at(0),
             (QStringList{QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("男"),
                          QStringLiteral("小一班"), QStringLiteral("2023-09-01")}));
    // The registration list: current children of the class, searched by name or initials.
    QCOMPARE(office.store.classChildren({QStringLiteral("小班"), QStringLiteral("小一班")}).size(), 3);
    // The three are 20240001, 20240002 and 20240004; lowercase lx still finds 李晓 through the
    // initials LX.
    const auto found =
        office.store.classChildren({QStringLiteral("小班"), QStringLiteral("小一班")}, QStringLiteral("lx"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).childName, QStringLiteral("李晓"));
    // 20240004, found by the name 赵, comes back paid because its flag is 是.
    QVERIFY(office.store.classChildren({QStringLiteral("小班"), QStringLiteral("小一班")}, QStringLiteral("赵"))
                .at(0)
                .paid);
}

void DepositsTest::receiptCountsItsPrints()
{
    Office office;
    Settings settings(office.home.home());
    // These Registration values give the receipt its title, address and stamp; save followed by
    // loadSettings makes them visible to the printer.
    settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                               QStringLiteral("阳光幼儿园"));
    settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("address"), QStringLiteral("湖滨路1号"));
    QVERIFY(settings.save());
    settings.loadSettings();
    const QString receiptNumber = office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 18),
                                                               Money::fromYuan(1500), QStringLiteral("现金"));
    DepositReceiptPrinter printer(office.store, settings);
    // prepare shows the print about to be made: with printcount 0 the first slip reads 第 1 次打印,
    // and after countPrint the reprint reads 第 2 次打印.
    const PreparedReport first = printer.prepare(receiptNumber);
    office.store.countPrint(receiptNumber); // the registration counts its print
    const PreparedReport reprint = printer.prepare(receiptNumber);
    QVERIFY2(first.plainText().contains(QStringLiteral("第 1 次打印")), qPrintable(first.plainText()));
    QVERIFY2(first.plainText().contains(QStringLiteral("缴费方式:现金")), qPrintable(first.plainText()));

    const QString pdf = office.home.home().file(QStringLiteral("deposit.pdf"));
    {
        // The writer lives in its own scope so it is destroyed, and the file finished, before
        // pdfText reads it.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        QVERIFY(ReportRenderer::render(reprint, writer));
    }
    const QString text = pdfText(pdf).simplified();
    // 1500 appears as 金额：1500 and in capital numerals as 壹仟伍佰元整; the last string is the note line
    // carried onto the receipt.
    for (const char *want : {"阳光幼儿园入园押金收据单", "地址：湖滨路1号", "单号：YJ", "姓名：王小明", "班级：小一班",
                             "学号：20240001", "收款日期：2024-05-18", "金额：1500", "大写：壹仟伍佰元整",
                             "单位盖章：阳光幼儿园", "第 2 次打印", "2024-05-18入园押金:1500元"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + u'\n' + text));
    // pdftotext drops the number after "YJ" (it takes it for a copy of the child number's digits); the
    // prepared receipt carries it.
    QVERIFY(reprint.plainText().contains(QStringLiteral("单号：YJ20240001")));
    // An unknown receipt number makes prepare throw ReportError.
    QVERIFY_THROWS_EXCEPTION(ReportError, printer.prepare(QStringLiteral("20249999")));
}

void DepositsTest::depositPaidByPhoneKeepsItsMethodAndReference()
{
    Office office;
    // A reference with cash, one that is not digits and letters, an unknown method: nothing is stored.
    for (const DepositStore::PaidBy &refused : {DepositStore::PaidBy{QStringLiteral("现金"), QStringLiteral("1234")},
                                                DepositStore::PaidBy{QStringLiteral("支付宝"), QStringLiteral("12-34")},
                                                DepositStore::PaidBy{QStringLiteral("比特币"), QString()}})
        QVERIFY_THROWS_EXCEPTION(DepositRefused,
                                 office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 18),
                                                              Money::fromYuan(1500), QString(), refused));
    // Zero rows after the three refusals: each was rejected before anything was written.
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM yjgl")).toInt(), 0);

    const QString receiptNumber =
        office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 18), Money::fromYuan(1500), QString(),
                                     {QStringLiteral("支付宝"), QStringLiteral("2024051822001")});
    // deposit() looks up by receipt number and returns the method and reference given in PaidBy.
    const std::optional<DepositStore::Deposit> stored = office.store.deposit(receiptNumber);
    QCOMPARE(stored->method, QStringLiteral("支付宝"));
    QCOMPARE(stored->reference, QStringLiteral("2024051822001"));
    // Column 7 of an allList row carries the method.
    QCOMPARE(office.store.allList().at(0).at(7), QStringLiteral("支付宝"));
    Settings settings(office.home.home());
    // This Settings is neither filled nor loaded; the slip still prepares and shows method and
    // reference together on one line.
    const PreparedReport slip = DepositReceiptPrinter(office.store, settings).prepare(receiptNumber);
    QVERIFY2(slip.plainText().contains(QStringLiteral("缴费方式:支付宝 交易单号:2024051822001")),
             qPrintable(slip.plainText()));
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(DepositsTest)
#include "tst_deposits.moc"
