/*
 * Tests ReceiptPrinter, which turns a stored payment into one prepared report per printed print
 * group, using a ticket or sheet template chosen by the settings. Each test seeds a child, the
 * charge items with their print groups and one payment with its lines through storePayment, writes
 * the print settings with configure, then calls printReceipt. Results are checked either by
 * reading named template objects with objectText or by rendering the reports to a PDF and reading
 * the text back per page with printedPages and lineWith. Further tests cover two desks sharing the
 * printxp work table, paper indexes without a template, unreadable templates and the admin tool's
 * PDF output.
 */
#include "core/base/Clock.h"
#include "core/base/Money.h"
#include "core/fees/ReceiptPrinter.h"
#include "core/report/ReportRenderer.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/GbkText.h"
#include "core/shell/Settings.h"

#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QFile>
#include <QPdfWriter>
#include <QSqlRecord>
#include <QtTest>

#include <thread>

namespace {

// Receipt number under which every seeded payment is stored.
const QString ReceiptNumber = QStringLiteral("20260100001");

// A charge item: its code, name, print group and amount.
struct Item
{
    const char *code;
    const char *name;
    const char *group;
    // Multiplying by 1000 gives Money units, so 2285 becomes 2,285,000 units and prints as 228.5
    // yuan.
    qint64 yuanTimesTen; // amount of the line, in tenths of a yuan
};

// Charge items with their print groups.
const Item items[] = {
    {"S01", "保育费", "1", 8000},
    {"S02", "伙食费", "1", 2285},
    {"S03", "校车费", "2", 1500},
    {"S04", "兴趣班", "3", 600},
};

// Looks a code up in items; qFatal ends the run on any code that is not one of the four above.
const Item &item(const QString &code)
{
    for (const Item &i : items)
        if (code == QLatin1String(i.code))
            return i;
    qFatal("unknown item");
}

// A child, its charge items and one stored payment of `codes`, received 1100 yuan.
void storePayment(Database &db, const QStringList &codes, const QString &billingMonth = QStringLiteral("1"))
{
    // a1, a2, a11 and a12 get distinct values so the attendance test can tell which one was
    // printed.
    db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bj, a1, a2, a11, a12) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("20250001"), QStringLiteral("张小明"), QStringLiteral("大一班"), 18, 19, 17, 20});
    // Every item is registered whether paid or not, so each line's code has an sfxm row carrying
    // its print group.
    for (const Item &i : items)
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, printwz) VALUES (?, ?, ?, ?)"),
                   {QLatin1String(i.code), QString::fromUtf8(i.name), i.yuanTimesTen * 1000, QLatin1String(i.group)});
    // due sums the paid lines only, for example 800 + 228.5 = 1028.5 for S01 and S02, while ssje
    // is 1100 yuan in every case.
    Money due;
    for (const QString &code : codes) {
        const Item &i = item(code);
        // The same units go into the line and into due, so stored totals match the lines to the
        // unit.
        const Money amount = Money::fromUnits(i.yuanTimesTen * 1000);
        due += amount;
        db.execute(
            QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {ReceiptNumber, QString::fromUtf8(i.name), amount.units(), code, QStringLiteral("20250001"),
             QStringLiteral("2026"), billingMonth});
    }
    db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jfsj, jfy, jfm) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("20250001"), ReceiptNumber, due.units(), Money::fromYuan(1100).units(),
                QStringLiteral("2026-01-05 09:30:00"), QStringLiteral("2026"), billingMonth});
}

// Writes the ticket flag, paper index, number of print groups, office name and phone and the
// attendance mode, then saves and reloads, so a printer already holding settings sees the new
// values.
void configure(Settings &settings, bool ticket, int paper, int groups, bool countsPresentDays = true)
{
    IniFile &ini = settings.ini();
    ini.writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), ticket);
    ini.writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), paper);
    ini.writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), groups);
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("tel"), QStringLiteral("0571-88886666"));
    ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), countsPresentDays);
    QVERIFY(settings.save());
    settings.loadSettings();
}

// The receipts as a PDF, read back one string per page.
QStringList printedPages(const ReceiptPrint &print, const QString &pdf)
{
    {
        // The writer lives in its own block so it is destroyed, finishing the file, before pdfText
        // reads it.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        // A failed render yields no pages, which the callers' page counts then report.
        if (!ReportRenderer::render(print.receipts, writer))
            return {};
    }
    // Pages come back separated by form feeds; SkipEmptyParts keeps empty pieces out of the count.
    return pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
}

// The printed line holding `label`, blanks squeezed.
QString lineWith(const QString &page, const QString &label)
{
    // Returns only the first matching line, or an empty string when no line has the label.
    for (const QString &line : page.split(u'\n'))
        if (line.contains(label))
            return line.simplified();
    return {};
}

// Returns the text of the first prepared item of this name on any page, matched case-insensitively
// since template objects may be capitalized, as Memo17 is; empty when absent.
QString objectText(const PreparedReport &report, const QString &name)
{
    for (const PreparedPage &page : report.pages)
        for (const PreparedItem &item : page.items)
            if (item.name.compare(name, Qt::CaseInsensitive) == 0)
                return item.text;
    return {};
}

} // namespace

class ReceiptPrinterTest : public QObject
{
    Q_OBJECT

private slots:
    void printGroups_data();
    void printGroups();
    void anotherDeskPrintingMeanwhileKeepsItsOwnLines();
    void attendanceOfPreviousMonth_data();
    void attendanceOfPreviousMonth();
    void paperOutsideTableCancelsPrint_data();
    void paperOutsideTableCancelsPrint();
    void eightLinesSplitThreeThreeTwo();
    void unusableTemplateNamesFile_data();
    void unusableTemplateNamesFile();
    void broughtForwardPrintsInTheFirstGroup();
    void unknownReceiptIsReported();
    void adminToolWritesReceiptPdf();
    void demoReceiptPrintsEveryLine();
    void officeDetailsNoticeAndLogo();
    void shippedTemplatesCarryEveryObject();
};

void ReceiptPrinterTest::printGroups_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QStringList>("codes");
    // Per printed receipt: lines that must be on it (squeezed), then texts that must not.
    QTest::addColumn<QList<QStringList>>("present");
    QTest::addColumn<QList<QStringList>>("absent");

    // S01 and S02 are in group 1 at 800 and 228.5 yuan, S03 in group 2 at 150 and S04 in group 3
    // at 60; each row lists, per printed receipt, texts that must and must not appear.
    QTest::newRow("one group, stored totals")
        << true << 1 << QStringList{"S01", "S02"}
        << QList<QStringList>{{"保育费 800", "伙食费 228.5", "总金额： 1028.5元", "实收： 1100元", "应收： 1028.5元",
                               "小票号： 20260100001", "阳光幼儿园", "电话：0571-88886666"}}
        << QList<QStringList>{{}};
    // With one group printed the group-2 line is left off, yet 应收 keeps the whole 1178.5 due and
    // the capitals spell the 1100 received.
    QTest::newRow("sheet, one group, stored totals and capitals")
        << false << 1 << QStringList{"S01", "S02", "S03"}
        << QList<QStringList>{{"保育费:800元", "伙食费:228.5元", "应收 1178.5元", "实收 1100元", "大写:壹仟壹佰元整"}}
        << QList<QStringList>{{"校车费"}};
    // With two groups each sheet totals its own lines, 800 + 228.5 = 1028.5 in capitals on the
    // first and 150 on the second, and neither shows the 1100 received.
    QTest::newRow("two groups, group totals and capitals")
        << false << 2 << QStringList{"S01", "S02", "S03"}
        << QList<QStringList>{{"保育费:800元", "伙食费:228.5元", "大写:壹仟零贰拾捌元伍角", "单号:20260100001",
                               "单位盖章:阳光幼儿园"},
                              {"校车费:150元", "大写:壹佰伍拾元整"}}
        << QList<QStringList>{{"校车费", "1100元"}, {"保育费", "伙食费", "1100元"}};
    // Tickets show their group's sum as both 总金额 and 实收, while 应收 stays the whole 1178.5.
    QTest::newRow("two groups on tickets")
        << true << 2 << QStringList{"S01", "S02", "S03"}
        << QList<QStringList>{{"总金额： 1028.5元", "实收： 1028.5元", "应收： 1178.5元"},
                              {"校车费 150", "总金额： 150元", "实收： 150元", "应收： 1178.5元"}}
        << QList<QStringList>{{"校车费"}, {"保育费"}};
    // Here 总金额 is the whole 800 + 150 = 950 although only group 1's line is listed.
    QTest::newRow("one group leaves group 2 out, whole totals")
        << true << 1 << QStringList{"S01", "S03"}
        << QList<QStringList>{{"保育费 800", "总金额： 950元", "实收： 1100元"}} << QList<QStringList>{{"校车费"}};
    // print_zs 0 prints no receipt at all, so both lists are empty.
    QTest::newRow("print_zs 0: a desk that keeps no paper")
        << false << 0 << QStringList{"S01", "S02"} << QList<QStringList>{} << QList<QStringList>{};
    // Three groups but no group-2 line give two receipts, one for group 1 and one for group 3.
    QTest::newRow("empty group 2 prints nothing")
        << true << 3 << QStringList{"S01", "S04"}
        << QList<QStringList>{{"保育费 800", "总金额： 800元"}, {"兴趣班 60", "总金额： 60元"}}
        << QList<QStringList>{{"兴趣班"}, {"保育费"}};
}

void ReceiptPrinterTest::printGroups()
{
    QFETCH(bool, ticket);
    QFETCH(int, groups);
    QFETCH(QStringList, codes);
    QFETCH(QList<QStringList>, present);
    QFETCH(QList<QStringList>, absent);

    TestHome t;
    // Lines of an earlier print must not survive in the work table.
    t.db().execute(QStringLiteral("INSERT INTO printxp (jfxm, sfje, wz) VALUES ('旧项目', 10000, '1')"));
    storePayment(t.db(), codes);
    Settings settings(t.home());
    // Tickets use paper 0 and sheets paper 4.
    configure(settings, ticket, ticket ? 0 : 4, groups);
    const FixedClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3)));

    ReceiptPrinter printer(t.db(), settings, clock);
    const ReceiptPrint print = printer.printReceipt(ReceiptNumber);
    QVERIFY2(print.ok(), qPrintable(print.error));
    QCOMPARE(print.receipts.size(), present.size());
    // After printing, the work table holds exactly this receipt's lines, so the stale row was
    // removed.
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from printxp")).toInt(), codes.size());

    const QStringList pages = printedPages(print, t.home().file(QStringLiteral("receipt.pdf")));
    QCOMPARE(pages.size(), present.size());
    for (qsizetype r = 0; r < pages.size(); ++r) {
        const QString page = pages.at(r).simplified();
        for (const QString &text : present.at(r))
            QVERIFY2(page.contains(text),
                     qPrintable(QStringLiteral("receipt %1 lacks \"%2\":\n%3").arg(r + 1).arg(text, pages.at(r))));
        // absent.value yields an empty list for receipts that have no absent texts.
        for (const QString &text : absent.value(r))
            QVERIFY2(!page.contains(text), qPrintable(QStringLiteral("receipt %1 shows \"%2\"").arg(r + 1).arg(text)));
        QVERIFY(!page.contains(QStringLiteral("旧项目")));
    }
    // The ticket's date line follows the fixed clock, 2026-01-05 09:07:03, in the format shown.
    if (ticket)
        QCOMPARE(lineWith(pages.first(), QStringLiteral("打印日期")), QStringLiteral("打印日期： 2026-1-5 09:7:03"));
}

// Two desks print at the same moment and share the work table: each receipt shows its own lines only.
void ReceiptPrinterTest::anotherDeskPrintingMeanwhileKeepsItsOwnLines()
{
    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01"), QStringLiteral("S02")});
    // A second receipt for the same child carrying only the S03 line, printed by the other desk.
    const QString other = QStringLiteral("20260100002");
    t.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) "
                                  "VALUES (?, '校车费', 1500000, 'S03', '20250001', '2026', '1')"),
                   {other});
    t.db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jfsj, jfy, jfm) "
                                  "VALUES ('20250001', ?, 1500000, 1500000, '2026-01-05', '2026', '1')"),
                   {other});
    Settings settings(t.home());
    // Both desks print tickets on paper 0 with three groups.
    configure(settings, true, 0, 3);
    const FixedClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3)));

    // When this desk reads the work table back, the other desk prints its receipt on a connection of its own.
    std::thread otherDesk;
    // Filled by the other desk's thread and read only after join.
    ReceiptPrint otherPrint;
    // The observer sees each statement on this connection and starts the other desk only once,
    // just as this desk reads printxp back, so the other desk's lines enter the shared table in
    // between.
    t.db().setStatementObserver([&](const QString &sql) {
        if (otherDesk.joinable() || !sql.startsWith(QLatin1String("select * from printxp")))
            return;
        otherDesk = std::thread([&] {
            Database db(QStringLiteral("other desk"));
            // Its own Database on the same target, as a second desk would have; a Qt SQL
            // connection is used only from the thread that made it.
            db.open(t.db().target());
            otherPrint = ReceiptPrinter(db, settings, clock).printReceipt(other);
        });
        // Holding this desk for 400 ms gives the other desk time to fill printxp before this
        // desk's select runs.
        QThread::msleep(400);
    });
    const ReceiptPrint print = ReceiptPrinter(t.db(), settings, clock).printReceipt(ReceiptNumber);
    // The observer is cleared before joining so no later statement can start another thread.
    t.db().setStatementObserver({});
    // joinable shows that the select was seen and the other desk really ran.
    QVERIFY(otherDesk.joinable());
    otherDesk.join();

    QVERIFY2(print.ok(), qPrintable(print.error));
    QVERIFY2(otherPrint.ok(), qPrintable(otherPrint.error));
    const QString pages = printedPages(print, t.home().file(QStringLiteral("mine.pdf"))).join(u'\f');
    QVERIFY2(pages.contains(QStringLiteral("保育费")) && pages.contains(QStringLiteral("伙食费")), qPrintable(pages));
    // Neither receipt may show the other's lines, although both passed through printxp at the same
    // time.
    QVERIFY2(!pages.contains(QStringLiteral("校车费")), qPrintable(pages));
    const QString otherPages = printedPages(otherPrint, t.home().file(QStringLiteral("other.pdf"))).join(u'\f');
    QVERIFY2(otherPages.contains(QStringLiteral("校车费")), qPrintable(otherPages));
    QVERIFY2(!otherPages.contains(QStringLiteral("保育费")), qPrintable(otherPages));
}

void ReceiptPrinterTest::attendanceOfPreviousMonth_data()
{
    QTest::addColumn<QString>("billingMonth");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("sheet");
    // storePayment stored a1, a2, a11 and a12 as 18, 19, 17 and 20: billing month 1 prints a12's
    // 20, month 3 prints a2's 19, and month 12 in absence mode prints a11's 17 under 缺勤.
    QTest::newRow("January reads December") << "1" << true << "姓名:张小明 考勤:20天"
                                            << "20天";
    QTest::newRow("March reads February") << "3" << true << "姓名:张小明 考勤:19天"
                                          << "19天";
    QTest::newRow("absence mode") << "12" << false << "姓名:张小明 缺勤:17天"
                                  << "缺勤";
}

void ReceiptPrinterTest::attendanceOfPreviousMonth()
{
    QFETCH(QString, billingMonth);
    QFETCH(bool, present);
    QFETCH(QString, ticket);
    QFETCH(QString, sheet);

    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01")}, billingMonth);
    Settings settings(t.home());
    // One printer serves both prints; configure reloads the shared settings, so the second print
    // picks up the sheet mode.
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter printer(t.db(), settings, clock);

    // Ticket on paper 1 with one group.
    configure(settings, true, 1, 1, present);
    ReceiptPrint print = printer.printReceipt(ReceiptNumber);
    QCOMPARE(print.receipts.size(), 1);
    const QStringList pages = printedPages(print, t.home().file(QStringLiteral("ticket.pdf")));
    QCOMPARE(lineWith(pages.value(0), QStringLiteral("姓名")), ticket);
    QCOMPARE(lineWith(pages.value(0), QStringLiteral("班级")), QStringLiteral("班级:大一班"));

    configure(settings, false, 0, 1, present);
    print = printer.printReceipt(ReceiptNumber);
    QCOMPARE(print.receipts.size(), 1);
    QVERIFY(printedPages(print, t.home().file(QStringLiteral("sheet.pdf"))).value(0).contains(sheet));
    // jfyf shows the billing year and month, for example 2026年1月.
    QCOMPARE(objectText(print.receipts.first(), QStringLiteral("jfyf")),
             QStringLiteral("2026年") + billingMonth + u'月');
}

void ReceiptPrinterTest::paperOutsideTableCancelsPrint_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<int>("paper");
    // Paper indexes with no template: 2 for tickets, 5 for sheets, and a negative one.
    QTest::newRow("ticket 2") << true << 2;
    QTest::newRow("sheet 5") << false << 5;
    QTest::newRow("negative") << true << -1;
}

void ReceiptPrinterTest::paperOutsideTableCancelsPrint()
{
    QFETCH(bool, ticket);
    QFETCH(int, paper);
    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01"), QStringLiteral("S03")});
    Settings settings(t.home());
    configure(settings, ticket, paper, 2);
    const FixedClock clock(QDate(2026, 1, 5));
    const ReceiptPrint print = ReceiptPrinter(t.db(), settings, clock).printReceipt(ReceiptNumber);
    // The print is cancelled with this message and caption and prepares no receipt.
    QCOMPARE(print.error, QStringLiteral("打印模板文件丢失，打印任务已取消有。"));
    QCOMPARE(print.errorCaption, QStringLiteral("错误"));
    QVERIFY(print.receipts.isEmpty());
    // The payment itself stays stored.
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from jflsb where lsh=?"), {ReceiptNumber}).toInt(), 2);
}

void ReceiptPrinterTest::eightLinesSplitThreeThreeTwo()
{
    TestHome t;
    // With no codes only the child, the items and a receipt row with zero due are stored; the
    // eight lines are added below.
    storePayment(t.db(), {});
    for (int i = 1; i <= 8; ++i) {
        const QString code = QStringLiteral("X%1").arg(i);
        // Every line's item is in group 1 so all eight land on one sheet; the stored names carry
        // blanks that the printed text trims.
        t.db().execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, printwz) VALUES (?, ?, '1')"),
                       {code, QStringLiteral("项目%1").arg(i)});
        t.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm) VALUES (?, ?, ?, ?)"),
                       {ReceiptNumber, QStringLiteral(" 项目%1 ").arg(i), Money::fromYuan(i * 10).units(), code});
    }
    Settings settings(t.home());
    configure(settings, false, 0, 1);
    const FixedClock clock(QDate(2026, 1, 5));
    const ReceiptPrint print = ReceiptPrinter(t.db(), settings, clock).printReceipt(ReceiptNumber);
    QCOMPARE(print.receipts.size(), 1);
    const PreparedReport &receipt = print.receipts.first();
    // Lines fill three columns three at a time, each as name:amount元 followed by CRLF: 3 in memo1,
    // 3 in memo15 and the last 2 in memo16.
    QCOMPARE(objectText(receipt, QStringLiteral("memo1")),
             QStringLiteral("项目1:10元\r\n项目2:20元\r\n项目3:30元\r\n"));
    QCOMPARE(objectText(receipt, QStringLiteral("memo15")),
             QStringLiteral("项目4:40元\r\n项目5:50元\r\n项目6:60元\r\n"));
    QCOMPARE(objectText(receipt, QStringLiteral("memo16")), QStringLiteral("项目7:70元\r\n项目8:80元\r\n"));

    const QString page = printedPages(print, t.home().file(QStringLiteral("sheet.pdf"))).value(0);
    for (int i = 1; i <= 8; ++i)
        QVERIFY2(page.contains(QStringLiteral("项目%1:%2元").arg(i).arg(i * 10)), qPrintable(page));

    // Twenty lines overfill the last column of every sheet; the label and the other columns stay as tall, so the
    // framed table has no gap.
    for (int i = 9; i <= 20; ++i)
        t.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm) VALUES (?, ?, ?, 'X1')"),
                       {ReceiptNumber, QStringLiteral("项目%1").arg(i), Money::fromYuan(i).units()});
    // templateFile returns an empty name past the last sheet paper, which ends the loop, so every
    // shipped sheet template is checked.
    for (int paper = 0; !ReceiptPrinter::templateFile(false, paper).isEmpty(); ++paper) {
        configure(settings, false, paper, 1);
        const ReceiptPrint full = ReceiptPrinter(t.db(), settings, clock).printReceipt(ReceiptNumber);
        QCOMPARE(full.receipts.size(), 1);
        QHash<QString, QRectF> rects;
        for (const PreparedItem &item : full.receipts.first().pages.value(0).items)
            rects.insert(item.name.toLower(), item.rect);
        // The label and all three columns must end where memo16 ends, and memo14 must begin at or
        // below that, within 0.01.
        const QRectF last = rects.value(QStringLiteral("memo16"));
        for (const char *name : {"lab_lines", "memo1", "memo15"})
            QCOMPARE(rects.value(QLatin1String(name)).bottom(), last.bottom());
        QVERIFY(rects.value(QStringLiteral("memo14")).top() >= last.bottom() - 0.01);
    }
}

void ReceiptPrinterTest::unusableTemplateNamesFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is removed
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("报表模板文件不存在：");
    // An unterminated section header makes the template unreadable.
    QTest::newRow("syntax error") << QByteArray("[page]\nwidth = 58\n[text dwmc\n")
                                  << QStringLiteral("报表模板文件格式错误：");
}

void ReceiptPrinterTest::unusableTemplateNamesFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01")});
    // This is the file a ticket on paper 1 uses, as the error naming it shows.
    const QString file = t.home().file(QStringLiteral("prt/xp76.fr3"));
    QVERIFY(QFile::remove(file));
    if (!content.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    Settings settings(t.home());
    configure(settings, true, 1, 1);
    const FixedClock clock(QDate(2026, 1, 5));
    const ReceiptPrint print = ReceiptPrinter(t.db(), settings, clock).printReceipt(ReceiptNumber);
    QVERIFY(print.receipts.isEmpty());
    // The error begins with the message followed by the full template path.
    QVERIFY2(print.error.startsWith(message + file), qPrintable(print.error));
    QCOMPARE(print.errorCaption, QStringLiteral("错误"));
}

// Arrears brought forward have no charge item: their line prints in the first group, and the receipt names them
// instead of a month.
void ReceiptPrinterTest::broughtForwardPrintsInTheFirstGroup()
{
    TestHome t;
    // An empty billing month, with the S03 line in group 2.
    storePayment(t.db(), {QStringLiteral("S03")}, QStringLiteral(""));
    // The qcqf code has no sfxm row, so this line has no print group of its own; it is stored as
    // 300.5 yuan.
    t.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES (?, '期初欠费', ?, "
                                  "'qcqf', '20250001', '2026', '')"),
                   {ReceiptNumber, Money::parse(u"300.5")->units()});
    Settings settings(t.home());
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter printer(t.db(), settings, clock);
    configure(settings, false, 0, 2);
    const ReceiptPrint print = printer.printReceipt(ReceiptNumber);
    QCOMPARE(print.receipts.size(), 2);
    // jfyf names the brought-forward item instead of a month.
    QCOMPARE(objectText(print.receipts.first(), QStringLiteral("jfyf")), QStringLiteral("期初欠费"));
    const QStringList pages = printedPages(print, t.home().file(QStringLiteral("sheet.pdf")));
    QVERIFY2(pages.value(0).contains(QStringLiteral("期初欠费:300.5元")), qPrintable(pages.value(0)));
    QVERIFY2(pages.value(1).contains(QStringLiteral("校车费:150元")), qPrintable(pages.value(1)));
}

void ReceiptPrinterTest::unknownReceiptIsReported()
{
    TestHome t;
    Settings settings(t.home());
    const FixedClock clock(QDate(2026, 1, 5));
    const ReceiptPrint print = ReceiptPrinter(t.db(), settings, clock).printReceipt(QStringLiteral("20260199999"));
    QVERIFY(print.receipts.isEmpty());
    // The error names the unknown receipt number, and no receipts are prepared.
    QVERIFY(print.error.contains(QStringLiteral("20260199999")));
}

void ReceiptPrinterTest::adminToolWritesReceiptPdf()
{
    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01"), QStringLiteral("S03")});
    Settings settings(t.home());
    configure(settings, true, 0, 2);
    const QString pdf = t.home().file(QStringLiteral("reprint.pdf"));
    QByteArray out;
    QByteArray err;
    // t.admin runs the admin tool with these arguments and returns its exit code; here the two
    // groups give two PDF pages.
    QCOMPARE(t.admin({QStringLiteral("receipt"), ReceiptNumber, QStringLiteral("--pdf"), pdf}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), err.constData());
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages.at(0).contains(QStringLiteral("保育费")));
    QVERIFY(pages.at(1).contains(QStringLiteral("校车费")));

    // Ticket paper 2 has no template, so the tool exits non-zero and writes the cancel message to
    // stderr.
    configure(settings, true, 2, 1);
    QVERIFY(t.admin({QStringLiteral("receipt"), ReceiptNumber, QStringLiteral("--pdf"), pdf}, &out, &err) != 0);
    QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("打印模板文件丢失，打印任务已取消有。")));
}

void ReceiptPrinterTest::demoReceiptPrintsEveryLine()
{
    // The demo kindergarten with the settings it writes: no charge item may sit in a print group that is not
    // printed, or its receipts would leave lines out while showing the whole amount.
    TestHome t;
    QByteArray out;
    QByteArray err;
    // The demo command must succeed before its data is used.
    QCOMPARE(t.admin({QStringLiteral("--today"), QStringLiteral("2024-09-20"), QStringLiteral("demo"),
                      QStringLiteral("--children"), QStringLiteral("12")},
                     &out, &err),
             0);
    // Takes the receipt with the most distinct items, the lowest lsh among ties, so the check
    // covers as many lines as the demo data offers.
    const QString fullest = t.db()
                                .scalar(QStringLiteral("SELECT lsh FROM jflsb GROUP BY lsh "
                                                       "ORDER BY count(DISTINCT jfxm) DESC, lsh LIMIT 1"))
                                .toString();
    const QString pdf = t.home().file(QStringLiteral("demo-receipt.pdf"));
    QCOMPARE(t.admin({QStringLiteral("receipt"), fullest, QStringLiteral("--pdf"), pdf}, &out, &err), 0);
    const QString printed = pdfText(pdf);
    // Stored names are trimmed before the search because printed names carry no surrounding
    // blanks.
    for (const QSqlRecord &line : t.db().select(QStringLiteral("SELECT jfxm FROM jflsb WHERE lsh=?"), {fullest})) {
        const QString item = line.value(0).toString().trimmed();
        QVERIFY2(printed.contains(item), qPrintable(fullest + QStringLiteral(" leaves out ") + item));
    }
}

void ReceiptPrinterTest::officeDetailsNoticeAndLogo()
{
    TestHome t;
    storePayment(t.db(), {QStringLiteral("S01")});
    Settings settings(t.home());
    // Address and payee are written before configure, whose save stores them with the rest.
    IniFile &ini = settings.ini();
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("address"), QStringLiteral("文三路88号"));
    ini.writeString(QStringLiteral("Registration"), QStringLiteral("skr"), QStringLiteral("李会计"));
    configure(settings, false, 0, 1);
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter printer(t.db(), settings, clock);
    const auto picture = [](const PreparedReport &report) {
        for (const PreparedItem &item : report.pages.value(0).items)
            if (item.kind == PreparedItem::Kind::Picture)
                return true;
        return false;
    };

    // A notice left by an older installation is GBK; it is printed trimmed.
    QFile notice(t.home().file(QStringLiteral("msg.dat")));
    // A fresh file; the GBK text keeps its leading blanks and CRLF, which must not reach the
    // printed tz.
    QVERIFY(notice.open(QIODevice::WriteOnly));
    notice.write(*GbkText::encode(QStringLiteral("  请妥善保管收据。\r\n")));
    notice.close();
    ReceiptPrint print = printer.printReceipt(ReceiptNumber);
    QCOMPARE(print.receipts.size(), 1);
    const PreparedReport &sheet = print.receipts.first();
    // Each sheet object joins a label and a value: the address, the phone set by configure, the
    // payee and the receipt number.
    QCOMPARE(objectText(sheet, QStringLiteral("memo3")), QStringLiteral("地址:文三路88号"));
    QCOMPARE(objectText(sheet, QStringLiteral("memo4")), QStringLiteral("电话:0571-88886666"));
    QCOMPARE(objectText(sheet, QStringLiteral("memo13")), QStringLiteral("收款人:李会计"));
    QCOMPARE(objectText(sheet, QStringLiteral("memo6")), QStringLiteral("单号:") + ReceiptNumber);
    QCOMPARE(objectText(sheet, QStringLiteral("tz")), QStringLiteral("请妥善保管收据。"));

    // The ticket: the logo when the home has one, the notice as written by this program.
    configure(settings, true, 0, 1);
    // Reopening WriteOnly truncates the earlier GBK content.
    QVERIFY(notice.open(QIODevice::WriteOnly));
    notice.write(QStringLiteral("下月起伙食费按出勤计算。\n").toUtf8());
    notice.close();
    print = printer.printReceipt(ReceiptNumber);
    QCOMPARE(objectText(print.receipts.value(0), QStringLiteral("tz")), QStringLiteral("下月起伙食费按出勤计算。"));
    // gg prints four blanks on the ticket.
    QCOMPARE(objectText(print.receipts.value(0), QStringLiteral("gg")), QStringLiteral("    "));
    // The picture shows because the home holds image/logo.jpg, which is removed below.
    QVERIFY(picture(print.receipts.value(0)));

    // Without a logo or a notice the template's own content stays.
    QVERIFY(QFile::remove(t.home().file(QStringLiteral("image/logo.jpg"))));
    // With the logo and notice both gone, the ticket falls back to its template.
    QVERIFY(notice.remove());
    print = printer.printReceipt(ReceiptNumber);
    QVERIFY(!picture(print.receipts.value(0)));
    QCOMPARE(objectText(print.receipts.value(0), QStringLiteral("tz")), QString());
}

void ReceiptPrinterTest::shippedTemplatesCarryEveryObject()
{
    // Objects each ticket template must carry, among them those the tests above read back such as
    // jfyf and tz.
    const QStringList ticketObjects = {"picture1", "dwmc", "tel", "yemc", "ssje", "zje",
                                       "dysj",     "jfyf", "zl",  "xph",  "gg",   "tz"};
    // Objects each sheet template must carry, including the three line columns memo1, memo15 and
    // memo16 and the totals read elsewhere.
    const QStringList sheetObjects = {"memo2",  "memo5",  "kq",     "memo8",  "jfyf",  "memo11",
                                      "memo12", "memo14", "memo9",  "Memo17", "memo1", "memo15",
                                      "memo16", "tz",     "memo13", "memo3",  "memo4", "memo6"};
    TestHome t;
    for (const bool ticket : {true, false}) {
        // Walks each paper index until templateFile returns an empty name, so every shipped
        // template of both kinds is loaded.
        for (int paper = 0; !ReceiptPrinter::templateFile(ticket, paper).isEmpty(); ++paper) {
            const QString file = t.home().file(ReceiptPrinter::templateFile(ticket, paper));
            const ReportTemplate report = ReportTemplate::load(file);
            for (const QString &name : ticket ? ticketObjects : sheetObjects)
                QVERIFY2(report.hasObject(name), qPrintable(file + QStringLiteral(" lacks ") + name));
        }
    }
}

// QTEST_MAIN, unlike the GUI-less payment test, creates a GUI application, which rendering text to
// PDF requires.
QTEST_MAIN(ReceiptPrinterTest)
#include "tst_receiptprinter.moc"
