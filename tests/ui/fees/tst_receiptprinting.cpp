#include "ui/fees/ReceiptPrinting.h"

#include "core/fees/ReceiptPrinter.h"
#include "core/platform/Clock.h"
#include "core/shell/Settings.h"

#include "core/TestHome.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"

#include <QtTest>

class ReceiptPrintingTest : public QObject
{
    Q_OBJECT

private slots:
    void printsOnReceiptPrinterOrTellsWhyNot_data();
    void printsOnReceiptPrinterOrTellsWhyNot();
};

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("58 mm ticket") << 0 << 1 << QStringList();
    QTest::newRow("no such paper") << 2 << 0
                                   << QStringList{QStringLiteral("错误|打印模板文件丢失，打印任务已取消有。")};
}

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot()
{
    QFETCH(int, paper);
    QFETCH(int, jobs);
    QFETCH(QStringList, messages);

    TestHome t;
    t.db().executesql(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, printwz) VALUES ('S01', '保育费', '1')"));
    t.db().executesql(
        QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm) VALUES ('20260100001', '保育费', ?, 'S01')"),
        {Money::fromYuan(800).units()});
    t.db().executesql(
        QStringLiteral("INSERT INTO jfjl (lsh, jfje, ssje, jfy, jfm) VALUES ('20260100001', ?, ?, '2026', '1')"),
        {Money::fromYuan(800).units(), Money::fromYuan(800).units()});
    Settings settings(t.home());
    settings.ini().writeString(QStringLiteral("print"), QStringLiteral("print_xp"), QStringLiteral(" POS-58 "));
    settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), paper);
    settings.loadcs();
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter receipts(t.db(), settings, clock);
    RecordingReportPrinter printer;
    RecordingMessageService shown;

    QCOMPARE(ReceiptPrinting(receipts, printer, shown).printxb(nullptr, QStringLiteral("20260100001")), jobs > 0);
    QCOMPARE(printer.calls().size(), jobs);
    if (jobs > 0) {
        const RecordedPrint &job = printer.calls().first();
        QVERIFY(job.kind == RecordedPrint::Kind::Print);
        QCOMPARE(job.reports.size(), 1);
        QCOMPARE(job.printerName, QStringLiteral("POS-58"));
    }
    QStringList boxes;
    for (const RecordedMessage &box : shown.messages())
        boxes.append(box.caption + u'|' + box.text);
    QCOMPARE(boxes, messages);
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from jfjl")).toInt(), 1);
}

QTEST_MAIN(ReceiptPrintingTest)
#include "tst_receiptprinting.moc"
