/*
 * Tests the print preview: paging and printing a table through GridPrintPreview, closing without
 * printing, and QtReportPrinter's fallback when no printer exists. Each preview runs as a modal
 * dialog, so the checks are queued with whenPreviewOpens before the call that opens it. They then
 * run inside the dialog's own event loop, drive it through its named buttons and end by printing
 * or closing it. After the modal call returns, the test checks what the printer recorded and which
 * files and message boxes resulted.
 */
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/QtReportPrinter.h"

#include <QApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A report with one heading and one row, used wherever the content does not matter.
PreparedReport onePageReport()
{
    GridPrintData grid;
    grid.headings = {QStringLiteral("a")};
    grid.rows = {{QStringLiteral("1")}};
    return GridReport::prepare(grid);
}

// Runs `check` on the preview window once it is open (it is modal).
void whenPreviewOpens(const std::function<void(PrintPreviewDialog *)> &check)
{
    // A zero-delay timer fires only once the event loop runs. Queued before the modal call, it
    // runs inside the preview's modal loop, when the preview is the active modal widget. A failed
    // QVERIFY returns only from this lambda; the failure is still recorded for the test.
    QTimer::singleShot(0, [check] {
        auto *dialog = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        check(dialog);
    });
}

QPushButton *button(QWidget *dialog, const char *name)
{
    // Buttons are found by object name. A missing name gives null, and the calls on the result
    // would then crash.
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class PrintPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void gridPreviewPagesAndPrintsVisibleColumns();
    void closingPrintsNothing();
    void withoutPrinterEveryPrintOpensThePreview();
};

void PrintPreviewTest::gridPreviewPagesAndPrintsVisibleColumns()
{
    // 150 rows fill at least three pages, so both paging directions can be exercised and the last
    // row can be searched for in the printed text.
    QTableWidget table(150, 3);
    table.setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("内部"), QStringLiteral("姓名")});
    for (int r = 0; r < 150; ++r) {
        table.setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        table.setItem(r, 1, new QTableWidgetItem(QStringLiteral("隐藏值")));
        table.setItem(r, 2, new QTableWidgetItem(QStringLiteral("幼儿%1").arg(r + 1)));
    }
    table.setColumnHidden(1, true);

    RecordingReportPrinter printer;
    GridPrintPreview gridPrintPreview(printer);
    int pages = 0;
    // Captures by reference because the lambda runs while preview() below is still blocked in the
    // modal loop, so the locals are still alive.
    whenPreviewOpens([&](PrintPreviewDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("打印预览"));
        QCOMPARE(dialog->objectName(), QStringLiteral("gridPrintPreview"));
        QVERIFY(dialog->windowState() & Qt::WindowMaximized);
        pages = dialog->pageCount();
        QCOMPARE(button(dialog, "previousPage")->text(), QStringLiteral("上一页"));
        QCOMPARE(button(dialog, "nextPage")->text(), QStringLiteral("下一页"));
        QCOMPARE(button(dialog, "close")->text(), QStringLiteral("关闭"));
        QCOMPARE(button(dialog, "savePdf")->text(), QStringLiteral("保存为PDF…"));
        // The preview opens on page 0, so there is no previous page yet.
        QVERIFY(!button(dialog, "previousPage")->isEnabled());
        button(dialog, "nextPage")->click();
        // Page indices start at 0, while the label counts from 1, so index 1 shows as page 2 of
        // the total.
        QCOMPARE(dialog->currentPage(), 1);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pageNumber"))->text(),
                 QStringLiteral("第 2 页 / 共 %1 页").arg(pages));
        button(dialog, "previousPage")->click();
        QCOMPARE(dialog->currentPage(), 0);
        QCOMPARE(button(dialog, "print")->text(), QStringLiteral("打印"));
        // Printing from the preview opens the printer's dialog once, records one report and closes
        // the preview, which lets preview() return.
        button(dialog, "print")->click();
    });
    QVERIFY(gridPrintPreview.preview(nullptr, table, {QStringLiteral("阳光幼儿园 考勤表")}, 18));
    QVERIFY(pages >= 3);
    QCOMPARE(printer.dialogCount(), 1);
    const QList<PreparedReport> printed = printer.printedReports();
    QCOMPARE(printed.size(), 1);
    const QString text = printed.first().plainText();
    QVERIFY(text.contains(QStringLiteral("阳光幼儿园 考勤表")));
    // The last row's text and the title must be printed, and the hidden column's value must not
    // be.
    QVERIFY(text.contains(QStringLiteral("幼儿150")));
    QVERIFY(!text.contains(QStringLiteral("隐藏值")));
    // The printed report has exactly as many pages as the preview showed.
    QCOMPARE(printed.first().pages.size(), pages);
    QVERIFY(!QApplication::activeModalWidget()); // closed after printing
}

void PrintPreviewTest::closingPrintsNothing()
{
    RecordingReportPrinter printer;
    // The recording printer's dialog reports a cancel, so print has nothing to send and the
    // preview stays open until Close is pressed.
    printer.cancelDialog = true;
    whenPreviewOpens([](PrintPreviewDialog *dialog) {
        button(dialog, "print")->click(); // the print dialog is cancelled: the preview stays
        QVERIFY(dialog->isVisible());
        button(dialog, "close")->click();
    });
    PrintPreviewDialog dialog({onePageReport()}, printer, QString());
    // Closing the preview makes execMaximized return Rejected.
    QCOMPARE(dialog.execMaximized(), int(QDialog::Rejected));
    QCOMPARE(printer.dialogCount(), 1);
    QVERIFY(printer.printedReports().isEmpty());
}

void PrintPreviewTest::withoutPrinterEveryPrintOpensThePreview()
{
    // Straight printing and printing through the dialog fall back alike: the preview opens, "打印" is not
    // offered, and a PDF saved from it counts as printed; closing it prints nothing.
    QTemporaryDir folder;
    RecordingMessageService messages;
    RecordingFileDialogService files;
    // The last argument supplies the printer names, and an empty list leaves the printer with
    // none.
    QtReportPrinter printer(messages, &files, [] { return QStringList(); });
    QVERIFY(!printer.hasPrinter());
    // Runs all four combinations of printing directly or through the dialog, and of saving a PDF
    // from the fallback preview or just closing it.
    for (const bool withDialog : {false, true}) {
        for (const bool save : {false, true}) {
            const QString pdf = folder.filePath(QStringLiteral("slip%1%2.pdf").arg(withDialog).arg(save));
            // The file service answers the next save dialog with this path, so the savePdf button
            // writes there without user input.
            if (save)
                files.scriptPath(pdf);
            bool opened = false;
            whenPreviewOpens([&](PrintPreviewDialog *dialog) {
                opened = true;
                QVERIFY(!button(dialog, "print")->isEnabled());
                QCOMPARE(button(dialog, "print")->toolTip(), QStringLiteral("未找到打印机，可保存为PDF"));
                if (save)
                    button(dialog, "savePdf")->click();
                button(dialog, "close")->click();
            });
            const bool printed = withDialog ? printer.printWithDialog(nullptr, {onePageReport()}, QString())
                                            : printer.print(nullptr, {onePageReport()}, QStringLiteral("POS-58"));
            QVERIFY(opened);
            // Only a saved PDF counts as printed, and the file exists exactly when it was saved.
            QCOMPARE(printed, save);
            QCOMPARE(QFileInfo::exists(pdf), save);
        }
    }
    QStringList shown;
    for (const RecordedMessage &box : messages.messages())
        shown.append(box.caption + u'|' + box.text);
    // The fallback shows no box about the missing printer; only the Print button's tooltip says
    // so.
    QCOMPARE(shown.filter(QStringLiteral("未找到打印机")), QStringList());
    QCOMPARE(shown.size(), 2); // "PDF文件已保存：…" twice
}

QTEST_MAIN(PrintPreviewTest)
#include "tst_printpreview.moc"
