/*
 * Tests the temporary-receipt store, its template files and its printer against a test home. Each
 * case builds an Office, whose fixed clock reads 2024-05-20 and whose register holds one child,
 * 20240007. Receipts come from receipt(), which names 李晓 in 小班/小一班 and sets the amount received
 * from amountDue and amountReceived. Stored rows are read back from lssjb, jfjl, jflsb and yeda; a
 * refused or failed store must leave them all untouched and use no receipt number. Templates are
 * saved and loaded directly, and printing is checked by the receipts it yields and by text read
 * back from a rendered PDF.
 */
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/ReceiptTemplateFile.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/report/ReportRenderer.h"
#include "core/shell/Pinyin.h"
#include "core/shell/SerialNumbers.h"
#include "core/shell/Settings.h"

#include "core/FailureInjection.h"
#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QSqlRecord>
#include <QtTest>

using Store = TemporaryReceiptStore;

namespace {

// Members are built in declaration order, so home exists before store takes its database. The
// constructor body adds the grade, the class and the one existing child only after all members are
// built.
struct Office
{
    Office()
    {
        db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班')"));
        db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bj, nj, isly) "
                                    "VALUES ('20240007', '王小明', '小一班', '小班', 0)"));
    }
    Database &db() { return home.db(); }
    // Pastes the table name into the SQL, so it is only called with the table names written in
    // these tests.
    int count(const char *table) { return db().scalar(u"SELECT COUNT(*) FROM " + QLatin1String(table)).toInt(); }

    TestHome home;
    // Fixes "now" at 2024-05-20 10:00, the month the expected receipt numbers are counted in.
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    Pinyin pinyin = Pinyin::fromHome(home.home());
    Store store{home.db(), clock, pinyin};
};

// discount is in tenths as the store takes it: 95 for 9.5, 0 for none. received is set to what the
// store itself computes, so a receipt built here passes the amount checks unless a test overwrites
// the field.
Store::Receipt receipt(QList<Store::Line> lines, int discount = 0)
{
    Store::Receipt r;
    r.name = QStringLiteral("李晓");
    r.date = QDate(2024, 5, 20);
    r.birth = QDate(2020, 3, 4);
    r.klass = {QStringLiteral("小班"), QStringLiteral("小一班")};
    r.lines = std::move(lines);
    r.discountTenths = discount;
    r.received = Store::amountReceived(Store::amountDue(r.lines), discount);
    return r;
}

// Whole yuan only; cases needing fen build the Line from Money::parse.
Store::Line line(const char *item, qint64 yuan)
{
    return {QString::fromUtf8(item), Money::fromYuan(yuan)};
}

} // namespace

// Each slot with a _data twin runs once per row added there, reading the row's columns with
// QFETCH.
class TemporaryReceiptsTest : public QObject
{
    Q_OBJECT

private slots:
    void amounts_data();
    void amounts();
    void storedThreeWays();
    void newcomerJoinsTheRegister_data();
    void newcomerJoinsTheRegister();
    void januaryReceipt();
    void discountedReceiptIsStoredAndPrintedInFen_data();
    void discountedReceiptIsStoredAndPrintedInFen();
    void failureBeforeTheLinesStoresNothing();
    void refusals_data();
    void refusals();
    void bookListsTheDateRange();
    void templateRoundTrip();
    void templateValues_data();
    void templateValues();
    void templateThatIsNoFileIsToldNotOpened();
    void templateNames_data();
    void templateNames();
    void printPasses_data();
    void printPasses();
    void printedSheetAndTicketReadBack();
};

// due is the sum of all lines; received is due × discount / 100 rounded to the fen, or due itself
// at discount 0. content lists only lines with text and a nonzero amount, each as item:amount元; in
// order.
void TemporaryReceiptsTest::amounts_data()
{
    QTest::addColumn<QList<Store::Line>>("lines");
    QTest::addColumn<int>("discount");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("content");
    QTest::newRow("two lines") << QList{line("A", 50), line("B", 80)} << 0 << "130"
                               << "130"
                               << "A:50元;B:80元;";
    // 200 × 95 / 100 = 190.
    QTest::newRow("discount 9.5") << QList{line("报名费", 200)} << 95 << "200"
                                  << "190"
                                  << "报名费:200元;";
    // 50 + 30 + 5 = 85 is due, but the blank and whitespace-only items are left out of the
    // content.
    QTest::newRow("line without text counts, not stored")
        << QList{line("A", 50), line("", 30), line("  ", 5)} << 0 << "85"
        << "85"
        << "A:50元;";
    QTest::newRow("line of 0 is not stored") << QList{line("A", 50), line("B", 0)} << 0 << "50"
                                             << "50"
                                             << "A:50元;";
    // Money received is whole fen: the discount rounds half up to the fen.
    QTest::newRow("discount rounds to the fen")
        << QList<Store::Line>{{QStringLiteral("园服"), *Money::parse(u"33.33")}} << 85 << "33.33"
        << "28.33"
        << "园服:33.33元;";
    // 133.33 × 0.95 = 126.6635, which rounds down to 126.66.
    QTest::newRow("133.33 at 9.5") << QList<Store::Line>{{QStringLiteral("书本"), *Money::parse(u"133.33")}} << 95
                                   << "133.33"
                                   << "126.66"
                                   << "书本:133.33元;";
    // 0.05 × 0.95 = 0.0475 yuan, which is 4.75 fen and rounds up to 5 fen.
    QTest::newRow("0.05 at 9.5: a half fen rounds up")
        << QList<Store::Line>{{QStringLiteral("书本"), *Money::parse(u"0.05")}} << 95 << "0.05"
        << "0.05"
        << "书本:0.05元;";
    // 0.01 × 0.05 = 0.0005 yuan, which is 0.05 fen and rounds to nothing.
    QTest::newRow("0.01 at 0.5 rounds to nothing")
        << QList<Store::Line>{{QStringLiteral("书本"), *Money::parse(u"0.01")}} << 5 << "0.01"
        << "0"
        << "书本:0.01元;";
}

void TemporaryReceiptsTest::amounts()
{
    QFETCH(QList<Store::Line>, lines);
    QFETCH(int, discount);
    QFETCH(QString, due);
    QFETCH(QString, received);
    QFETCH(QString, content);
    // The amount functions are called through the class, with no store or database.
    QCOMPARE(Store::amountDue(lines).toString(), due);
    QCOMPARE(Store::amountReceived(Store::amountDue(lines), discount).toString(), received);
    QCOMPARE(Store::contentText(lines), content);
}

// One store writes three places: the lssjb book row, the jfjl payment row under the same lsh, and
// one jflsb row per line with text.
void TemporaryReceiptsTest::storedThreeWays()
{
    Office office;
    Store::Receipt r = receipt({line("A", 50), line("", 20), line("B", 80)});
    r.type = Store::oldPupil();
    r.childNumber = QStringLiteral("20240007");
    r.name = QStringLiteral("王小明");
    r.method = QStringLiteral("支付宝");
    r.reference = QStringLiteral("2024052022001");
    r.note = QStringLiteral("开学");
    const Store::Stored stored = office.store.store(r);
    QCOMPARE(stored.receiptNumber, QStringLiteral("20240500001"));
    QCOMPARE(stored.childNumber, QStringLiteral("20240007"));

    const QSqlRecord book =
        *office.db().selectOne(QStringLiteral("SELECT * FROM lssjb WHERE lsh=?"), {stored.receiptNumber});
    // The 20 with no text is left out of the content but still counted: 50 + 20 + 80 = 150 in both
    // sfje and ssje, with no discount.
    QCOMPARE(book.value(QStringLiteral("sfnr")).toString(), QStringLiteral("A:50元;B:80元;"));
    QCOMPARE(book.value(QStringLiteral("sfje")).toLongLong(), Money::fromYuan(150).units());
    QCOMPARE(book.value(QStringLiteral("ssje")).toLongLong(), Money::fromYuan(150).units());
    QCOMPARE(book.value(QStringLiteral("xslb")).toString(), QStringLiteral("老生"));
    QCOMPARE(book.value(QStringLiteral("rq")).toString(), QStringLiteral("2024-05-20"));
    QCOMPARE(book.value(QStringLiteral("bz")).toString(), QStringLiteral("开学"));

    const QSqlRecord paid =
        *office.db().selectOne(QStringLiteral("SELECT * FROM jfjl WHERE lsh=?"), {stored.receiptNumber});
    QCOMPARE(paid.value(QStringLiteral("xh")).toString(), QStringLiteral("20240007"));
    // The payment row gets djlb 2, jsf 否, the method, the reference and the receipt date.
    QCOMPARE(paid.value(QStringLiteral("djlb")).toString(), QStringLiteral("2"));
    QCOMPARE(paid.value(QStringLiteral("jsf")).toString(), QStringLiteral("否"));
    QCOMPARE(paid.value(QStringLiteral("jffs")).toString(), QStringLiteral("支付宝"));
    QCOMPARE(paid.value(QStringLiteral("jydh")).toString(), QStringLiteral("2024052022001"));
    QCOMPARE(paid.value(QStringLiteral("jfsj")).toString(), QStringLiteral("2024-05-20"));
    // The note goes to lssjb only; jfjl's bz is an empty string, not NULL.
    QCOMPARE(paid.value(QStringLiteral("bz")).toString(), QString());
    QVERIFY(!paid.value(QStringLiteral("bz")).isNull());

    // Each jflsb row is joined with | into one string, so the whole list compares at once.
    QStringList lines;
    for (const QSqlRecord &l : office.db().select(
             QStringLiteral("SELECT jfxm, jfje, xh, jfy, jfm, jflb, sfbm FROM jflsb WHERE lsh=? ORDER BY ID"),
             {stored.receiptNumber}))
        lines.append(QStringList{l.value(0).toString(), Money::fromUnits(l.value(1).toLongLong()).toString(),
                                 l.value(2).toString(), l.value(3).toString(), l.value(4).toString(),
                                 l.value(5).toString(), l.value(6).toString()}
                         .join(u'|'));
    // Year and month come from the receipt date, with jflb 1 and sfbm lssj on each line; the 20
    // with no text has no row.
    QCOMPARE(lines, (QStringList{QStringLiteral("A|50|20240007|2024|5|1|lssj"),
                                 QStringLiteral("B|80|20240007|2024|5|1|lssj")}));
    QCOMPARE(office.count("yeda"), 1); // an existing child is not added again
    // The same series as ordinary receipts.
    QCOMPARE(nextReceiptNumber(office.db(), office.clock), QStringLiteral("20240500002"));
}

// The test adds a 小一班 under 中班 as well, so the third row checks that the grade given is kept with
// the class. 新生班级 under 新生年级 is taken though the test inserts no such class.
void TemporaryReceiptsTest::newcomerJoinsTheRegister_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("grade");
    QTest::newRow("real class") << "小一班" << true << "小班";
    QTest::newRow("newcomer class") << "新生班级" << true << "新生年级";
    QTest::newRow("a class of the same name in another grade") << "小一班" << true << "中班";
    QTest::newRow("not added") << "小一班" << false << "小班";
}

void TemporaryReceiptsTest::newcomerJoinsTheRegister()
{
    QFETCH(QString, className);
    QFETCH(bool, add);
    QFETCH(QString, grade);
    Office office;
    office.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '中班')"));
    Store::Receipt r = receipt({line("报名费", 200)}, 95);
    r.klass = {grade, className};
    r.addNewcomer = add;
    r.sex = QStringLiteral("女");
    r.identity = QStringLiteral("110101202003040026");
    r.phone = QStringLiteral("13900000000");
    const Store::Stored stored = office.store.store(r);
    // The next child number after 20240007 is given and recorded in jfjl even when the child is
    // not added to yeda.
    QCOMPARE(stored.childNumber, QStringLiteral("20240008"));
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT xh FROM jfjl WHERE lsh=?"), {stored.receiptNumber}).toString(),
             stored.childNumber);
    const std::optional<QSqlRecord> child =
        office.db().selectOne(QStringLiteral("SELECT * FROM yeda WHERE xh=?"), {stored.childNumber});
    QCOMPARE(child.has_value(), add);
    if (!add)
        return;
    // The register row takes name, grade, class, sex, birth date and contact fields from the
    // receipt, rysj from its date, and zkl 9.5 from the discount 95.
    QCOMPARE(child->value(QStringLiteral("xm")).toString(), QStringLiteral("李晓"));
    QCOMPARE(child->value(QStringLiteral("nj")).toString(), grade);
    QCOMPARE(child->value(QStringLiteral("bj")).toString(), className);
    QCOMPARE(child->value(QStringLiteral("xb")).toString(), QStringLiteral("女"));
    QCOMPARE(child->value(QStringLiteral("csny")).toString(), QStringLiteral("2020-03-04"));
    QCOMPARE(child->value(QStringLiteral("rysj")).toString(), QStringLiteral("2024-05-20"));
    // bm holds the initials the home's Pinyin gives for 李晓.
    QCOMPARE(child->value(QStringLiteral("bm")).toString(), QStringLiteral("LX"));
    QCOMPARE(child->value(QStringLiteral("yesfzh")).toString(), QStringLiteral("110101202003040026"));
    QCOMPARE(child->value(QStringLiteral("sj")).toString(), QStringLiteral("13900000000"));
    QCOMPARE(child->value(QStringLiteral("zkl")).toDouble(), 9.5);
    QCOMPARE(child->value(QStringLiteral("isly")).toInt(), 0);
}

// The clock still reads May 2024. The payment's year and month follow the receipt date of
// 2025-01-31 instead, and the month is stored as 1 with no leading zero in both jfjl and jflsb.
void TemporaryReceiptsTest::januaryReceipt()
{
    Office office;
    Store::Receipt r = receipt({line("A", 10)});
    r.date = QDate(2025, 1, 31);
    const QString receiptNumber = office.store.store(r).receiptNumber;
    const QSqlRecord paid =
        *office.db().selectOne(QStringLiteral("SELECT jfy, jfm FROM jfjl WHERE lsh=?"), {receiptNumber});
    QCOMPARE(paid.value(0).toString(), QStringLiteral("2025"));
    QCOMPARE(paid.value(1).toString(), QStringLiteral("1"));
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT jfm FROM jflsb WHERE lsh=?"), {receiptNumber}).toString(),
             QStringLiteral("1"));
}

// Each row stores one 书本 line at discount 95: 133.33 gives 126.66, 0.05 gives 0.05 and 200 gives
// 190. The capitals are the received amount as the sheet prints it.
void TemporaryReceiptsTest::discountedReceiptIsStoredAndPrintedInFen_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("capitals");
    QTest::newRow("133.33") << "133.33"
                            << "126.66"
                            << "壹佰贰拾陆元陆角陆分";
    QTest::newRow("0.05") << "0.05"
                          << "0.05"
                          << "伍分";
    QTest::newRow("200") << "200"
                         << "190"
                         << "壹佰玖拾元整";
}

void TemporaryReceiptsTest::discountedReceiptIsStoredAndPrintedInFen()
{
    QFETCH(QString, amount);
    QFETCH(QString, received);
    QFETCH(QString, capitals);
    Office office;
    const QString receiptNumber =
        office.store.store(receipt({{QStringLiteral("书本"), *Money::parse(amount)}}, 95)).receiptNumber;
    const Money stored = *Money::parse(received);
    // ssje holds the received amount in Money units, the same in the book row and the payment row.
    for (const char *table : {"lssjb", "jfjl"})
        QCOMPARE(office.db()
                     .scalar(u"SELECT ssje FROM " + QLatin1String(table) + u" WHERE lsh=?", {receiptNumber})
                     .toLongLong(),
                 stored.units());

    Settings settings(office.home.home());
    // print_fx false selects the sheet layout, which prints the amount in capitals.
    settings.ini().writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), false);
    const ReceiptPrint print =
        TemporaryReceiptPrinter(office.db(), settings, office.clock).printTemporaryReceipt(receiptNumber);
    QVERIFY2(print.ok(), qPrintable(print.error));
    const QString pdf = office.home.home().file(QStringLiteral("sheet.pdf"));
    {
        // The writer lives in its own block, so it is destroyed and the PDF complete before
        // pdfText reads it.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        QVERIFY(ReportRenderer::render(print.receipts, writer));
    }
    // simplified() turns the text into one line with single spaces, so the expected strings use
    // single spaces.
    const QString text = pdfText(pdf).simplified();
    for (const QString &want :
         QStringList{QStringLiteral("实收 %1元").arg(received), QStringLiteral("大写:") + capitals})
        QVERIFY2(text.contains(want), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(want, text)));
}

void TemporaryReceiptsTest::failureBeforeTheLinesStoresNothing()
{
    Office office;
    // Every INSERT into jflsb is refused, so the store fails at its lines. The counts below show
    // the book and payment rows were undone as well.
    FailureInjection::refuse(office.db(), QStringLiteral("refuse_line"), QStringLiteral("jflsb"),
                             QStringLiteral("INSERT"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, office.store.store(receipt({line("A", 50), line("B", 80)})));
    QCOMPARE(office.count("lssjb"), 0);
    QCOMPARE(office.count("jfjl"), 0);
    QCOMPARE(office.count("jflsb"), 0);
    QCOMPARE(office.count("yeda"), 1); // the newcomer was not added either
    FailureInjection::allow(office.db(), QStringLiteral("refuse_line"));
    // Once allowed, the store gets the first receipt number and the child number 20240008, so the
    // failed attempt used up neither.
    const Store::Stored stored = office.store.store(receipt({line("A", 50)}));
    QCOMPARE(stored.receiptNumber, QStringLiteral("20240500001"));
    QCOMPARE(stored.childNumber, QStringLiteral("20240008"));
}

// Each row changes one field of an otherwise valid receipt. received is given directly, so the
// checks see it as written, not as computed from the lines.
void TemporaryReceiptsTest::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("childNumber");
    QTest::addColumn<QString>("klass"); // 年级/班级
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("paidBy"); // method, or method|reference
    QTest::newRow("blank name") << "  "
                                << "新生"
                                << ""
                                << "小班/小一班"
                                << "100"
                                << "幼儿姓名不能为空"
                                << "现金";
    QTest::newRow("nothing received") << "李晓"
                                      << "新生"
                                      << ""
                                      << "小班/小一班"
                                      << "0"
                                      << "收费金额不能为0"
                                      << "现金";
    QTest::newRow("negative received") << "李晓"
                                       << "新生"
                                       << ""
                                       << "小班/小一班"
                                       << "-5"
                                       << "收费金额不能为0"
                                       << "现金";
    // 126.6635 has more decimals than a fen and is refused, not rounded as amountReceived would
    // round it.
    QTest::newRow("a fraction of a fen") << "李晓"
                                         << "新生"
                                         << ""
                                         << "小班/小一班"
                                         << "126.6635"
                                         << "收费金额最多精确到分"
                                         << "现金";
    // 老生 with no child number is refused until a child is chosen.
    QTest::newRow("existing child not chosen") << "李晓"
                                               << "老生"
                                               << ""
                                               << "小班/小一班"
                                               << "100"
                                               << "请选择幼儿"
                                               << "现金";
    QTest::newRow("newcomer in a class that does not exist") << "李晓"
                                                             << "新生"
                                                             << ""
                                                             << "小班/不存在的班"
                                                             << "100"
                                                             << "班级“不存在的班”不存在"
                                                             << "现金";
    // 散班 exists with an empty grade, yet an empty grade before the slash is still refused with the
    // class named.
    QTest::newRow("newcomer in a class of no grade") << "李晓"
                                                     << "新生"
                                                     << ""
                                                     << "/散班"
                                                     << "100"
                                                     << "班级“散班”不存在"
                                                     << "现金";
    // The message quotes only the start of a very long class name, ending with an ellipsis.
    QTest::newRow("a class name of 100 000 characters")
        << "李晓"
        << "新生"
        << "" << QStringLiteral("小班/") + QString(100000, u'班') << "100"
        << "班级“班班班班班班班班班班班班班班班班班班班班…”不存在"
        << "现金";
    QTest::newRow("unknown method") << "李晓"
                                    << "新生"
                                    << ""
                                    << "小班/小一班"
                                    << "100"
                                    << "未知的缴费方式"
                                    << "比特币";
    // paidBy splits at |, with the method before it and the reference after. Cash with a reference
    // is refused, and so is a 微信 reference containing a dash.
    QTest::newRow("reference with cash") << "李晓"
                                         << "新生"
                                         << ""
                                         << "小班/小一班"
                                         << "100"
                                         << "现金缴费没有交易单号"
                                         << "现金|1234";
    QTest::newRow("reference not digits and letters") << "李晓"
                                                      << "新生"
                                                      << ""
                                                      << "小班/小一班"
                                                      << "100"
                                                      << "交易单号只能由数字和字母组成"
                                                      << "微信|12-34";
}

void TemporaryReceiptsTest::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, childNumber);
    QFETCH(QString, klass);
    QFETCH(QString, received);
    QFETCH(QString, message);
    QFETCH(QString, paidBy);
    Office office;
    // The class with an empty grade that the /散班 row names.
    office.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('散班', '')"));
    Store::Receipt r = receipt({line("A", 100)});
    r.name = name;
    r.type = type;
    r.childNumber = childNumber;
    // section(0, 0) takes the text before the first slash and section(1) everything after it,
    // which is empty when there is no slash.
    r.klass = {klass.section(u'/', 0, 0), klass.section(u'/', 1)};
    r.received = *Money::parse(received);
    r.method = paidBy.section(u'|', 0, 0);
    r.reference = paidBy.section(u'|', 1);
    // A refusal is thrown as TemporaryReceiptRefused; getting past store() fails the case.
    try {
        office.store.store(r);
        QFAIL("stored");
    } catch (const TemporaryReceiptRefused &refused) {
        QVERIFY2(refused.text().contains(message), qPrintable(refused.text()));
    }
    // All three tables stay empty and the register still holds only the fixture's child.
    QCOMPARE(office.count("lssjb") + office.count("jfjl") + office.count("jflsb"), 0);
    QCOMPARE(office.count("yeda"), 1);
    // No receipt number was used.
    QCOMPARE(nextReceiptNumber(office.db(), office.clock), QStringLiteral("20240500001"));
}

void TemporaryReceiptsTest::bookListsTheDateRange()
{
    Office office;
    // Four receipts straddle the range; book keeps both end dates and leaves out 04-30 and 05-21.
    for (const QDate day : {QDate(2024, 4, 30), QDate(2024, 5, 1), QDate(2024, 5, 20), QDate(2024, 5, 21)}) {
        Store::Receipt r = receipt({line("A", 10), line("B", 5)}, 90);
        r.date = day;
        office.store.store(r);
    }
    const auto rows = office.store.book(QDate(2024, 5, 1), QDate(2024, 5, 20));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).date, QStringLiteral("2024-05-01"));
    QCOMPARE(rows.at(1).date, QStringLiteral("2024-05-20"));
    QCOMPARE(rows.at(0).discountTenths, 90);
    // 10 + 5 = 15 at discount 90 gives 13.5.
    QCOMPARE(rows.at(0).received.toString(), QStringLiteral("13.5"));
    // lines returns one receipt's stored lines in the order they were given.
    const auto lines = office.store.lines(rows.at(1).receiptNumber);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).item, QStringLiteral("B"));
    QCOMPARE(lines.at(1).amount, Money::fromYuan(5));
}

void TemporaryReceiptsTest::templateRoundTrip()
{
    TestHome home;
    // The file name comes from fileName, placed in the home's config folder.
    const QString file =
        home.home().file(QStringLiteral("config/") + ReceiptTemplateFile::fileName(QStringLiteral("开学")));
    ReceiptTemplateFile t;
    // Four lines: a blank item, which load drops, and 报名费 twice.
    t.lines = {{QStringLiteral("报名费"), QStringLiteral("200")},
               {QStringLiteral("  "), QStringLiteral("7")},
               {QStringLiteral("园服"), QStringLiteral("80")},
               {QStringLiteral("报名费"), QStringLiteral("250")}};
    t.due = QStringLiteral("537");
    t.discount = QStringLiteral("9.5");
    t.received = QStringLiteral("510.15");
    t.cash = false;
    t.note = QStringLiteral("秋季");
    QVERIFY(t.save(file));
    // An older, longer template under the same name is replaced as a whole.
    const std::optional<ReceiptTemplateFile> read = ReceiptTemplateFile::load(file);
    QVERIFY(read);
    // Two lines come back: the blank one is gone, and the repeated 报名费 is one line in its first
    // place.
    QCOMPARE(read->lines.size(), 2);
    QCOMPARE(read->lines.at(0).item, QStringLiteral("报名费"));
    QCOMPARE(read->lines.at(0).amount, QStringLiteral("250")); // a repeated item keeps its last amount
    QCOMPARE(read->lines.at(1).item, QStringLiteral("园服"));
    QCOMPARE(read->discount, QStringLiteral("9.5"));
    QVERIFY(!read->cash);
    QCOMPARE(read->note, QStringLiteral("秋季"));
    // The saved file exists and opens for reading.
    QVERIFY(QFile(file).open(QIODevice::ReadOnly));
    t.lines = {{QStringLiteral("书本费"), QStringLiteral("30")}};
    QVERIFY(t.save(file));
    QCOMPARE(ReceiptTemplateFile::load(file)->lines.size(), 1);
    // A missing file loads as nothing.
    QVERIFY(!ReceiptTemplateFile::load(home.home().file(QStringLiteral("config/none.ls"))));
}

// A template has an [sfxm] section of item=amount lines and an optional [zkl] section whose value
// is the discount. problem stays empty for files that load.
void TemporaryReceiptsTest::templateValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("amount");   // of the first line, when the template is taken
    QTest::addColumn<QString>("discount"); // when the template is taken
    QTest::addColumn<QString>("problem");  // part of the message, when it is refused
    QTest::newRow("plain") << QByteArray("[sfxm]\n书本费=133.33\n[zkl]\nvalue=9.5\n") << "133.33"
                           << "9.5"
                           << "";
    // Full-width digits and point are read as ASCII ones, in the amount and in the discount.
    QTest::newRow("full-width digits are digits")
        << QStringLiteral("[sfxm]\n书本费=１３３．３３\n[zkl]\nvalue=９．５\n").toUtf8() << "133.33"
        << "9.5"
        << "";
    // A blank amount loads as blank, and with no [zkl] section the discount is 0.
    QTest::newRow("blank amount and no discount") << QByteArray("[sfxm]\n书本费=\n") << ""
                                                  << "0"
                                                  << "";
    // nan, a value beyond the range of double, and 200 are each refused as a discount.
    QTest::newRow("discount nan") << QByteArray("[sfxm]\nA=100\n[zkl]\nvalue=nan\n") << ""
                                  << ""
                                  << "折扣“nan”无效";
    QTest::newRow("discount 1e309") << QByteArray("[sfxm]\nA=100\n[zkl]\nvalue=1e309\n") << ""
                                    << ""
                                    << "折扣“1e309”无效";
    QTest::newRow("discount 200") << QByteArray("[sfxm]\nA=100\n[zkl]\nvalue=200\n") << ""
                                  << ""
                                  << "折扣“200”无效";
    // Amount errors name the line's place in [sfxm], its item and the text as written; the
    // 20-digit amount is on the second line.
    QTest::newRow("20-digit amount") << QByteArray("[sfxm]\nA=1\n书本费=12345678901234567890\n") << ""
                                     << ""
                                     << "第2行“书本费”的金额“12345678901234567890”无效";
    QTest::newRow("negative amount") << QByteArray("[sfxm]\n退款=-5\n") << ""
                                     << ""
                                     << "第1行“退款”的金额“-5”无效";
    QTest::newRow("a fraction of a fen") << QByteArray("[sfxm]\nA=1.005\n") << ""
                                         << ""
                                         << "第1行“A”的金额“1.005”无效";
    // Bytes that are not valid UTF-8 make the file unreadable.
    QTest::newRow("not text") << QByteArray("[sfxm]\nA=\x80\x80\x80\xff\n") << ""
                              << ""
                              << "无法读取";
}

void TemporaryReceiptsTest::templateValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, amount);
    QFETCH(QString, discount);
    QFETCH(QString, problem);
    TestHome home;
    // The content is written raw, byte for byte, so the encoding cases reach load unchanged.
    const QString file = home.home().file(QStringLiteral("config/模板.ls"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    QString why;
    const std::optional<ReceiptTemplateFile> read = ReceiptTemplateFile::load(file, &why);
    QCOMPARE(read.has_value(), problem.isEmpty());
    if (read) {
        QCOMPARE(read->lines.constFirst().amount, amount);
        QCOMPARE(read->discount, discount);
        QCOMPARE(why, QString());
        return;
    }
    // A refusal message also names the file it came from.
    QVERIFY2(why.contains(problem) && why.contains(QStringLiteral("模板.ls")), qPrintable(why));
}

void TemporaryReceiptsTest::templateThatIsNoFileIsToldNotOpened()
{
    TestHome home;
    QString why;
    QVERIFY(!ReceiptTemplateFile::load(home.home().file(QStringLiteral("config/none.ls")), &why));
    QCOMPARE(why, QString()); // a missing file is no problem: nothing opens
    // A folder whose name ends in .ls is refused with a message, unlike a missing file.
    const QString folder = home.home().file(QStringLiteral("config/目录.ls"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!ReceiptTemplateFile::load(folder, &why));
    QVERIFY2(why.contains(QStringLiteral("不是普通文件")), qPrintable(why));
}

// nameRefusal is empty for an accepted name. fileName adds .ls unless the name already ends in it
// in any case, as the .LS row shows.
void TemporaryReceiptsTest::templateNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "开学收费" << true << "开学收费.ls";
    QTest::newRow("with extension") << "开学收费.LS" << true << "开学收费.LS";
    QTest::newRow("blank") << "  " << false << "";
    QTest::newRow("only the extension") << ".ls" << false << "";
    QTest::newRow("parent folder") << "../x" << false << "";
    QTest::newRow("separator") << "a/b" << false << "";
    QTest::newRow("backslash") << "a\\b" << false << "";
    // Characters a file name can't hold, path separators, dots alone and control characters are
    // all refused.
    QTest::newRow("refused characters") << "a:b?" << false << "";
    QTest::newRow("dots only") << ".." << false << "";
    QTest::newRow("control character") << QStringLiteral("a\tb") << false << "";
}

void TemporaryReceiptsTest::templateNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, file);
    QCOMPARE(ReceiptTemplateFile::nameRefusal(name).isEmpty(), accepted);
    if (accepted)
        QCOMPARE(ReceiptTemplateFile::fileName(name), file);
}

// ticket is print_fx, paper is print_w and passes is print_zs; printed is how many receipts the
// print returns.
void TemporaryReceiptsTest::printPasses_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<int>("printed");
    QTest::addColumn<bool>("templateMessage");
    QTest::newRow("one pass") << true << 0 << 1 << true << 1 << false;
    QTest::newRow("print_zs 2 prints twice") << false << 1 << 2 << true << 2 << false;
    // A desk that keeps no paper: 0 or less prints no copy; above 10 is a slip and falls back to one pass.
    QTest::newRow("print_zs 0 prints nothing") << true << 0 << 0 << true << 0 << false;
    QTest::newRow("print_zs -1 prints nothing") << false << 0 << -1 << true << 0 << false;
    QTest::newRow("print_zs 11 prints once") << true << 0 << 11 << true << 1 << false;
    // Paper 2 for the ticket and 5 for the sheet have no template, so nothing prints and the
    // missing-template message comes back.
    QTest::newRow("ticket paper 2 is no template") << true << 2 << 1 << true << 0 << true;
    QTest::newRow("sheet paper 5 is no template") << false << 5 << 2 << true << 0 << true;
    // A receipt whose only line has no text yields nothing, even on paper 2, without the
    // missing-template message.
    QTest::newRow("no lines: nothing, no message") << true << 2 << 1 << false << 0 << false;
}

void TemporaryReceiptsTest::printPasses()
{
    QFETCH(bool, ticket);
    QFETCH(int, paper);
    QFETCH(int, passes);
    QFETCH(bool, withLines);
    QFETCH(int, printed);
    QFETCH(bool, templateMessage);
    Office office;
    Settings settings(office.home.home());
    settings.ini().writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), ticket);
    settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), paper);
    settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), passes);
    // The receipt's only line is either A or an item with no text, both of 10.
    const QString receiptNumber =
        office.store.store(receipt(withLines ? QList{line("A", 10)} : QList{line("", 10)})).receiptNumber;
    const ReceiptPrint print =
        TemporaryReceiptPrinter(office.db(), settings, office.clock).printTemporaryReceipt(receiptNumber);
    QCOMPARE(print.receipts.size(), printed);
    // The message is compared in full, as it stands.
    QCOMPARE(print.error, templateMessage ? QStringLiteral("打印模板文件丢失，打印任务已取消有。") : QString());
    if (templateMessage)
        QCOMPARE(print.errorCaption, QStringLiteral("错误"));
}

void TemporaryReceiptsTest::printedSheetAndTicketReadBack()
{
    Office office;
    Settings settings(office.home.home());
    IniFile &ini = settings.ini();
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("skr"), QStringLiteral("陈会计"));
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("tel"), QStringLiteral("0571-1234"));
    // Settings are saved and loaded again before printing. msg.dat supplies the notice that both
    // layouts print.
    QVERIFY(settings.save());
    settings.loadSettings();
    QFile notice(office.home.home().file(QStringLiteral("msg.dat")));
    QVERIFY(notice.open(QIODevice::WriteOnly));
    notice.write("  请妥善保管收据  \n");
    notice.close();

    // 200 + 80 + 30 + 120 = 430 due; at 95, 408.5 is received.
    Store::Receipt r = receipt({line("报名费", 200), line("园服", 80), line("书本费", 30), line("被褥", 120)}, 95);
    r.note = QStringLiteral("秋季入园");
    const QString receiptNumber = office.store.store(r).receiptNumber;

    // The same receipt is printed as a sheet, then as a ticket, each rendered to the same PDF path
    // and read back.
    for (const bool ticket : {false, true}) {
        ini.writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), ticket);
        ini.writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), 0);
        const ReceiptPrint print =
            TemporaryReceiptPrinter(office.db(), settings, office.clock).printTemporaryReceipt(receiptNumber);
        QVERIFY2(print.ok(), qPrintable(print.error));
        const QString pdf = office.home.home().file(QStringLiteral("temporary.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            QVERIFY(ReportRenderer::render(print.receipts, writer));
        }
        const QString text = pdfText(pdf).simplified();
        // The ticket shows items as name and amount, without a colon. The sheet shows
        // name:amount元, the received amount in capitals, and the month of the receipt date.
        const QStringList expected = ticket ? QStringList{"阳光幼儿园",         "姓名:李晓",     "班级:小一班",
                                                          "报名费 200",         "被褥 120",      "总金额： 430元",
                                                          "实收： 408.5元",     "应收： 430元",  "小票号： 20240500001",
                                                          "收费月份： 2024-05", "备注:秋季入园", "请妥善保管收据"}
                                            : QStringList{"阳光幼儿园",          "李晓",          "小一班",
                                                          "报名费:200元",        "书本费:30元",   "被褥:120元",
                                                          "缴费月份:2024-05",    "应收 430元",    "实收 408.5元",
                                                          "大写:肆佰零捌元伍角", "收款人:陈会计", "电话:0571-1234",
                                                          "单号:20240500001",    "备注:秋季入园", "请妥善保管收据"};
        for (const QString &want : expected)
            QVERIFY2(text.contains(want), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(want, text)));
        // Neither layout contains 出勤.
        QVERIFY(!text.contains(QStringLiteral("出勤")));
    }
}

QTEST_MAIN(TemporaryReceiptsTest)
#include "tst_temporaryreceipts.moc"
