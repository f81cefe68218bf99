/*
 * Tests that printing a stored fee receipt either sends one silent job to the configured receipt
 * printer or explains why it did not, and that a machine with no printer falls back to a print
 * preview. `storeReceipt` seeds one paid receipt. Each test builds `Settings`, a fixed clock and a
 * `ReceiptPrinter` over a fresh `TestHome`, then drives `ReceiptPrinting::printReceipt`. One test
 * records print calls and message boxes; the other uses the real `QtReportPrinter`, clicks through
 * the modal preview from a timer and reads the saved PDF back with `pdftotext` and `pdfText`.
 */
#include "ui/fees/ReceiptPrinting.h"

#include "core/base/Clock.h"
#include "core/fees/ReceiptPrinter.h"
#include "core/shell/Settings.h"

#include "core/PdfText.h"
#include "core/TestHome.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/QtReportPrinter.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

// One stored receipt of 800 for 保育费, January 2026.
void storeReceipt(Database &db)
{
    // The fee item code S01 is what the `jflsb` line's `sfbm` refers to.
    db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, printwz) VALUES ('S01', '保育费', '1')"));
    db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bj) VALUES ('20250001', '王小明', '小一班')"));
    // Amounts are bound as `Money` units, not as yuan.
    db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm) VALUES ('20260100001', '保育费', ?, 'S01')"),
               {Money::fromYuan(800).units()});
    // The payment record ties receipt number 20260100001 to child 20250001, with 800 both due and
    // received.
    db.execute(
        QStringLiteral(
            "INSERT INTO jfjl (lsh, xh, jfje, ssje, jfy, jfm) VALUES ('20260100001', '20250001', ?, ?, '2026', '1')"),
        {Money::fromYuan(800).units(), Money::fromYuan(800).units()});
}

} // namespace

class ReceiptPrintingTest : public QObject
{
    Q_OBJECT

private slots:
    void printsOnReceiptPrinterOrTellsWhyNot_data();
    void printsOnReceiptPrinterOrTellsWhyNot();
    void withoutPrinterThePreviewOffersPdf();
};

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot_data()
{
    // `paper` goes into the `print_w` setting, `jobs` is the number of print calls expected, and
    // each entry of `messages` is a shown box written as "caption|text".
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("58 mm ticket") << 0 << 1 << QStringList();
    // Paper 2 gives no template, so nothing is printed and one error box is shown instead.
    QTest::newRow("no such paper") << 2 << 0
                                   << QStringList{QStringLiteral("错误|打印模板文件丢失，打印任务已取消有。")};
}

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot()
{
    QFETCH(int, paper);
    QFETCH(int, jobs);
    QFETCH(QStringList, messages);

    TestHome t;
    storeReceipt(t.db());
    Settings settings(t.home());
    // The surrounding spaces check that the printer name is trimmed: the job below expects plain
    // "POS-58".
    settings.ini().writeString(QStringLiteral("print"), QStringLiteral("print_xp"), QStringLiteral(" POS-58 "));
    settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), paper);
    // Called after both ini writes, so the values just written are the ones loaded.
    settings.loadSettings();
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter receipts(t.db(), settings, clock);
    RecordingReportPrinter printer;
    RecordingMessageService shown;

    // `printReceipt` is expected to return true exactly when a print job was sent.
    QCOMPARE(ReceiptPrinting(receipts, printer, shown).printReceipt(nullptr, QStringLiteral("20260100001")), jobs > 0);
    QCOMPARE(printer.calls().size(), jobs);
    if (jobs > 0) {
        const RecordedPrint &job = printer.calls().first();
        QVERIFY(job.kind == RecordedPrint::Kind::Print); // with a printer: printed silently, no preview
        QCOMPARE(job.reports.size(), 1);
        QCOMPARE(job.printerName, QStringLiteral("POS-58"));
    }
    QStringList boxes;
    for (const RecordedMessage &box : shown.messages())
        boxes.append(box.caption + u'|' + box.text);
    QCOMPARE(boxes, messages);
    // Printing, and failing to print, leaves the single payment record untouched.
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from jfjl")).toInt(), 1);
}

// A machine without a printer shows the receipt in the preview, from which it is saved as a PDF that reads back.
void ReceiptPrintingTest::withoutPrinterThePreviewOffersPdf()
{
    TestHome t;
    storeReceipt(t.db());
    Settings settings(t.home());
    settings.loadSettings();
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter receipts(t.db(), settings, clock);
    RecordingMessageService shown;
    RecordingFileDialogService files;
    const QString pdf = t.folder() + QStringLiteral("/receipt"); // the suffix is added
    files.scriptPath(pdf);
    // The callable lists the machine's printers; returning none is what sends `printReceipt` to
    // the preview.
    QtReportPrinter printer(shown, &files, [] { return QStringList(); });

    int pages = 0;
    // A zero timer only fires once an event loop runs, which here is the modal preview's own loop
    // inside `printReceipt`. It must therefore be queued before the call. Clicking "close" ends
    // the modal, so `printReceipt` can return.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("打印预览"));
        pages = preview->pageCount();
        auto *save = preview->findChild<QPushButton *>(QStringLiteral("savePdf"));
        QCOMPARE(save->text(), QStringLiteral("保存为PDF…"));
        save->click();
        preview->findChild<QPushButton *>(QStringLiteral("close"))->click();
    });
    // The PDF is what the clerk hands over: saved, the receipt counts as printed.
    QVERIFY(ReceiptPrinting(receipts, printer, shown).printReceipt(nullptr, QStringLiteral("20260100001")));
    QCOMPARE(pages, 1);
    QCOMPARE(files.dialogs().size(), 1);
    // The filter string uses the file dialog service's "description|pattern" form.
    QCOMPARE(files.dialogs().first().filter, QStringLiteral("*.pdf|(*.pdf)"));
    QCOMPARE(shown.texts(), QStringList{QStringLiteral("PDF文件已保存：") + pdf + QStringLiteral(".pdf")});
    // What a PDF reader copies out: the printed characters, no CJK radical standing in for 小 or 大.
    QProcess raw;
    raw.start(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
    // The test fails here if `pdftotext` cannot be started or runs longer than 60 seconds.
    QVERIFY(raw.waitForFinished(60000));
    const QString copied = QString::fromUtf8(raw.readAllStandardOutput());
    // 0x2E80 to 0x2FDF spans the CJK Radicals Supplement and Kangxi Radicals blocks, whose
    // look-alike glyphs would be copied instead of the real characters.
    QVERIFY2(std::ranges::none_of(copied, [](QChar c) { return c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF; }),
             qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("王小明")) && copied.contains(QStringLiteral("小一班")));
    // The same file is read a second time through the test helper, so both extraction routes must
    // find the receipt fields.
    const QString text = pdfText(pdf + QStringLiteral(".pdf"));
    QVERIFY2(text.contains(QStringLiteral("保育费")) && text.contains(QStringLiteral("20260100001")) &&
                 text.contains(QStringLiteral("王小明")),
             qPrintable(text));
}

QTEST_MAIN(ReceiptPrintingTest)
#include "tst_receiptprinting.moc"
