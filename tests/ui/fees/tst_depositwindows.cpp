/*
 * Drives the deposit windows offscreen, clicking as a clerk would: the editor that registers,
 * prints and refunds a deposit, the list that filters, prints, reprints and exports, the path
 * through the print preview when no printer is found, and the main window docking the fee side
 * windows by name. Each test builds its own Office, whose DepositStore shares the test database
 * and fixed clock with the windows. Deposits written through that store directly stand for another
 * clerk's work, which the windows must notice. Printing goes to a recording printer except in the
 * PDF test. A control missing by name ends the whole run.
 */
#include "ui/fees/DepositEditor.h"
#include "ui/fees/DepositListWindow.h"
#include "ui/fees/FeeSideWindows.h"
#include "ui/fees/TemporaryReceiptBookWindow.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/DepositStore.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/children/DateBox.h"
#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/QtReportPrinter.h"

#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Seeds three children in two classes, with only 王小明 given a bm, and fixes today at 20 May 2024,
// so the list's date range ends there.
struct Office
{
    Office()
    {
        // Adds only bj rows; the grade of each child is written into yeda directly below.
        db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班'), ('大一班', '大班')"));
        const char *children[][3] = {
            {"20240001", "王小明", "小一班"}, {"20240002", "李晓", "小一班"}, {"20240003", "赵六", "大一班"}};
        // The grade stored for a child is the class name's first character plus 班: 小一班 gives 小班,
        // 大一班 gives 大班.
        for (const auto &c : children)
            db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, nj, bj, xb, rysj) VALUES (?, ?, '', ?, ?, '男', "
                                        "'2023-09-01')"),
                         {QLatin1String(c[0]), QString::fromUtf8(c[1]),
                          QString(QString::fromUtf8(c[2]).left(1) + u'班'), QString::fromUtf8(c[2])});
        // WXM is what the editor's search "wx" finds, leaving 王小明 as the only row of 小一班.
        db().execute(QStringLiteral("UPDATE yeda SET bm='WXM' WHERE xh='20240001'"));
        // The kindergarten name heads the list's printed titles; saving and reloading makes the
        // windows read it.
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("阳光幼儿园"));
        settings.save();
        settings.loadSettings();
    }
    // Every query goes to the database owned by home, the same one the store writes to.
    Database &db() { return home.db(); }
    // Bundles the store, settings, clock and the three recording services in the order
    // DepositServices takes them; the PDF test builds the same bundle by hand with another
    // printer.
    DepositServices services() { return {store, settings, clock, messages, files, printer}; }
    // Runs a one-value query, so tests read stored columns back after each click.
    QVariant value(const char *sql) { return db().scalar(QLatin1String(sql)); }

    // Declared before settings and store, which use it in their initializers; members are built in
    // declaration order, and the constructor body runs only after all of them exist.
    TestHome home;
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    Settings settings{home.home()};
    // Shares the database and clock with every window built from services().
    DepositStore store{home.db(), clock};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
};

// Finds a control by object name under window; a missing one aborts the run with qFatal, since
// each later step would use the pointer.
template <typename T> T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Emits cellClicked at column 1 by hand, the signal the windows pick a child from; row counts the
// rows shown after any filter.
void clickRow(QWidget &window, const char *grid, int row)
{
    emit control<QTableWidget>(window, grid)->cellClicked(row, 1);
}

} // namespace

class DepositWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void registerPrintAndRefund();
    void refusalsStoreNothing();
    void listFiltersPrintsAndReprints();
    void withoutPrinterTheSlipIsSavedAsPdf();
    void sideWindowsDockByTheirNames();
};

void DepositWindowsTest::registerPrintAndRefund()
{
    Office office;
    DepositEditor editor(office.services());
    auto *grid = control<QTableWidget>(editor, "childGrid");
    control<QComboBox>(editor, "classCombo")->setCurrentText(QStringLiteral("小一班"));
    // Both children of 小一班 are listed until the search narrows them.
    QCOMPARE(grid->rowCount(), 2);
    control<QLineEdit>(editor, "searchEdit")->setText(QStringLiteral("wx"));
    QCOMPARE(grid->rowCount(), 1);
    clickRow(editor, "childGrid", 0);
    QCOMPARE(control<QLineEdit>(editor, "childNumberEdit")->text(), QStringLiteral("20240001"));
    // A child without a deposit opens on the deposit choice, and refund cannot be chosen.
    QVERIFY(control<QRadioButton>(editor, "depositRadio")->isChecked());
    QVERIFY(!control<QRadioButton>(editor, "refundRadio")->isEnabled());
    control<QSpinBox>(editor, "amountSpin")->setValue(500);
    // Paid by WeChat: the method's button shows the box for the reference.
    control<QRadioButton>(editor, "wechatRadio")->click();
    QTest::keyClicks(control<QLineEdit>(editor, "referenceEdit"), QStringLiteral("200001"));
    if (const QString shots = qEnvironmentVariable("TEVANU_SCREENSHOTS"); !shots.isEmpty()) {
        editor.show();
        QVERIFY(editor.grab().save(shots + QStringLiteral("/deposit-editor.png")));
    }
    // Stores the deposit and then prints its receipt, both from one click.
    control<QPushButton>(editor, "okPrintButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("登记押金成功！"));
    QCOMPARE(office.value("SELECT yjf FROM yeda WHERE xh='20240001'").toString(), QStringLiteral("是"));
    QCOMPARE(office.value("SELECT jffs FROM yjgl").toString(), QStringLiteral("微信"));
    QCOMPARE(office.value("SELECT jydh FROM yjgl").toString(), QStringLiteral("200001"));
    // Printed through the dialog; the print counts even before the dialog answers.
    QCOMPARE(office.printer.dialogCount(), 1);
    QVERIFY(
        office.printer.calls().constLast().reports.constFirst().plainText().contains(QStringLiteral("第 1 次打印")));
    // The stored print count is raised as soon as the receipt goes to the dialog.
    QCOMPARE(office.value("SELECT printcount FROM yjgl").toInt(), 1);

    // The child now shows its deposit, ready for the refund.
    QVERIFY(control<QRadioButton>(editor, "refundRadio")->isChecked());
    QVERIFY(!control<QSpinBox>(editor, "amountSpin")->isEnabled());
    QCOMPARE(control<QSpinBox>(editor, "amountSpin")->value(), 500);
    QVERIFY(editor.depositId() > 0);
    control<QRadioButton>(editor, "otherReasonRadio")->click();
    QCOMPARE(editor.refundReason(), QStringLiteral("其他原因"));
    // With autoDelete set, the refund also marks the child's yeda row isly 1, which drops the
    // child from the class list.
    control<QCheckBox>(editor, "autoDelete")->setChecked(true);
    control<QPushButton>(editor, "okButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("退押金成功！"));
    // Amounts are stored in Money units, so the refund is compared as
    // Money::fromYuan(500).units(), not as 500.
    QCOMPARE(office.value("SELECT ytje FROM yjgl").toLongLong(), Money::fromYuan(500).units());
    QCOMPARE(office.value("SELECT yjyy FROM yjgl").toString(), QStringLiteral("其他原因"));
    QCOMPARE(office.value("SELECT isly FROM yeda WHERE xh='20240001'").toInt(), 1);
    QCOMPARE(office.printer.dialogCount(), 1); // no receipt for a refund
    QCOMPARE(grid->rowCount(), 0);             // the child left the class list
}

void DepositWindowsTest::refusalsStoreNothing()
{
    Office office;
    DepositEditor editor(office.services());
    // Nothing is chosen yet, so the click is refused before any store call.
    control<QPushButton>(editor, "okButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("请先选择幼儿。"));
    control<QComboBox>(editor, "classCombo")->setCurrentText(QStringLiteral("小一班"));
    clickRow(editor, "childGrid", 1);
    // The amount spin still holds 0, which the editor refuses; no yjgl row is written and nothing
    // is printed.
    control<QPushButton>(editor, "okPrintButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("押金金额必须大于0。"));
    QCOMPARE(office.value("SELECT COUNT(*) FROM yjgl").toInt(), 0);
    QCOMPARE(office.printer.calls().size(), 0);

    // A second clerk refunded the deposit meanwhile: this form refunds nothing more.
    office.store.registerDeposit(QStringLiteral("20240002"), QDate(2024, 5, 2), Money::fromYuan(300), QString());
    control<QLineEdit>(editor, "searchEdit")->setText(QStringLiteral("李"));
    clickRow(editor, "childGrid", 0);
    QVERIFY(control<QRadioButton>(editor, "refundRadio")->isChecked());
    // Refunded behind the form's back with reason 毕业; the editor still shows the deposit as held.
    office.store.refund(editor.depositId(), QStringLiteral("毕业"), QString(), false);
    control<QPushButton>(editor, "okButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("该押金已经退还，不能重复退押金。"));
    // The refusal leaves the first refund's reason untouched.
    QCOMPARE(office.value("SELECT yjyy FROM yjgl").toString(), QStringLiteral("毕业"));
}

void DepositWindowsTest::listFiltersPrintsAndReprints()
{
    Office office;
    // The first deposit, dated May, is printed once; the second, dated April, is refunded at once.
    const QString first =
        office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 2), Money::fromYuan(500), QString());
    office.store.countPrint(first);
    office.store.registerDeposit(QStringLiteral("20240003"), QDate(2024, 4, 2), Money::fromYuan(800), QString());
    office.store.refund(office.store.heldDeposit(QStringLiteral("20240003"))->id, QStringLiteral("毕业"), {}, false);

    DepositListWindow list(office.services());
    auto *grid = control<QTableWidget>(list, "depositGrid");
    // Both deposits show in the list before any filter.
    QCOMPARE(grid->rowCount(), 2);
    QVERIFY(grid->isColumnHidden(9));

    // With the date range checked, the filter keeps only rows from the first of the clock's month
    // to today, 2024-05-01 to 2024-05-20.
    control<QComboBox>(list, "searchFieldCombo")->setCurrentIndex(1);
    control<QCheckBox>(list, "dateRangeCheck")->setChecked(true);
    control<QToolButton>(list, "filterButton")->click();
    QCOMPARE(grid->rowCount(), 1); // May only
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("王小明"));
    control<QToolButton>(list, "previewButton")->click();
    QString printed = office.printer.calls().constLast().reports.constFirst().plainText();
    QVERIFY2(printed.contains(QStringLiteral("阳光幼儿园押金情况统计表")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("起止时间(2024-05-01至2024-05-20)")));

    control<QCheckBox>(list, "dateRangeCheck")->setChecked(false);
    // Unchecking the range and choosing refunds leaves only the April deposit.
    control<QRadioButton>(list, "refundsRadio")->click();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("20240003"));

    // Reprint: the receipt printed once shows 2; a cancelled dialog counts nothing.
    control<QToolButton>(list, "heldButton")->click();
    QCOMPARE(grid->rowCount(), 1);
    // With the dialog cancelled the receipt is still rendered, showing the next count, 2, but the
    // stored count stays 1.
    office.printer.cancelDialog = true;
    control<QToolButton>(list, "reprintButton")->click();
    QVERIFY(
        office.printer.calls().constLast().reports.constFirst().plainText().contains(QStringLiteral("第 2 次打印")));
    QCOMPARE(office.value("SELECT printcount FROM yjgl WHERE xh='20240001'").toInt(), 1);
    office.printer.cancelDialog = false;
    // Only a print the dialog accepts raises the stored count.
    control<QToolButton>(list, "reprintButton")->click();
    QCOMPARE(office.value("SELECT printcount FROM yjgl WHERE xh='20240001'").toInt(), 2);

    // listKind 1 is the list of children without a deposit; the refunded child counts as one
    // again.
    control<QToolButton>(list, "unpaidButton")->click();
    QCOMPARE(list.listKind(), 1);
    QCOMPARE(grid->rowCount(), 2); // 李晓 and 赵六 (refunded)
    // A reprint has no receipt to work on in this list and is refused with a warning.
    control<QToolButton>(list, "reprintButton")->click();
    QCOMPARE(office.messages.last().caption, QStringLiteral("警告"));
    control<QToolButton>(list, "previewButton")->click();
    printed = office.printer.calls().constLast().reports.constFirst().plainText();
    QVERIFY2(printed.contains(QStringLiteral("阳光幼儿园未交押金幼儿名单")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("李晓")));

    // The file dialog is scripted to answer with this path, so the export needs no clerk.
    const QString xls = office.home.home().file(QStringLiteral("wjyj.xls"));
    office.files.scriptPath(xls);
    control<QToolButton>(list, "exportButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("导出成功！"));

    // Back to the deposits held: printing uses the deposit list again.
    control<QToolButton>(list, "heldButton")->click();
    // Back to held deposits, listKind is 0 again and the preview prints the deposit table.
    QCOMPARE(list.listKind(), 0);
    control<QToolButton>(list, "previewButton")->click();
    printed = office.printer.calls().constLast().reports.constFirst().plainText();
    QVERIFY(printed.contains(QStringLiteral("押金情况统计表")));
    // The range is unchecked now, so the title carries no date span.
    QVERIFY(!printed.contains(QStringLiteral("起止时间")));
}

void DepositWindowsTest::withoutPrinterTheSlipIsSavedAsPdf()
{
    // A desk without a printer: "确定登记并打印" and "补打押金收据" open the preview, where the slip is saved as a
    // PDF that reads back whole (a saved PDF counts as a print); closing the preview counts nothing.
    Office office;
    // The printer lister returns no printers, so each print opens the preview dialog.
    QtReportPrinter noPrinter(office.messages, &office.files, [] { return QStringList(); });
    DepositServices services{office.store, office.settings, office.clock, office.messages, office.files, noPrinter};
    int previews = 0;
    // The preview is modal and blocks inside the click, so the answer is queued with singleShot(0)
    // before the click and runs in the dialog's own event loop. A failing QVERIFY there returns
    // from the lambda only.
    const auto inPreview = [&previews](bool save) {
        QTimer::singleShot(0, [&previews, save] {
            auto *preview = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
            QVERIFY(preview);
            ++previews;
            if (save)
                control<QPushButton>(*preview, "savePdf")->click();
            control<QPushButton>(*preview, "close")->click();
        });
    };
    // Scripted as the answer to the save dialog that savePdf opens.
    const QString pdf = office.home.folder() + QStringLiteral("/slip.pdf");
    office.files.scriptPath(pdf);
    inPreview(true);
    DepositEditor editor(services);
    control<QComboBox>(editor, "classCombo")->setCurrentText(QStringLiteral("小一班"));
    clickRow(editor, "childGrid", 0);
    control<QSpinBox>(editor, "amountSpin")->setValue(1000);
    control<QPushButton>(editor, "okPrintButton")->click();
    QCOMPARE(previews, 1);
    // The receipt number shown on the slip is YJ plus the stored lsh.
    const QString number = office.value("SELECT lsh FROM yjgl").toString();
    QVERIFY(!number.isEmpty());
    // simplified collapses the PDF's line breaks, so each wanted line is matched as one run of
    // text.
    const QString text = pdfText(pdf).simplified();
    for (const QString &want :
         QStringList{QStringLiteral("单号：YJ") + number, QStringLiteral("学号：20240001"),
                     QStringLiteral("金额：1000"), QStringLiteral("大写：壹仟元整"), QStringLiteral("第 1 次打印")})
        QVERIFY2(text.contains(want), qPrintable(want + u'\n' + text));

    DepositListWindow list(services);
    control<QToolButton>(list, "heldButton")->click();
    // Closing the preview without saving is not a print: the count stays 1.
    inPreview(false);
    control<QToolButton>(list, "reprintButton")->click();
    QCOMPARE(office.value("SELECT printcount FROM yjgl").toInt(), 1);
    // The save path is scripted again for the second save.
    office.files.scriptPath(pdf);
    inPreview(true);
    control<QToolButton>(list, "reprintButton")->click();
    // Three previews in all: one from the editor and two reprints.
    QCOMPARE(previews, 3);
    QCOMPARE(office.value("SELECT printcount FROM yjgl").toInt(), 2);
    QVERIFY(pdfText(pdf).contains(QStringLiteral("第 2 次打印")));
    // No missing-printer message is shown on the way.
    QVERIFY(office.messages.texts().filter(QStringLiteral("未找到打印机")).isEmpty());
}

void DepositWindowsTest::sideWindowsDockByTheirNames()
{
    // The fee window's toolbar docks "DepositListWindow" and "TemporaryReceiptBookWindow" by these names.
    Office office;
    UserStore users(office.db());
    Session session;
    session.permissions = {QStringLiteral("收费管理")};
    WindowRegistry registry;
    // Registers the fee side windows' factories in the registry under their class names; the
    // permissions of the session decide nothing here beyond 收费管理.
    installFeeSideWindows(registry, office.db(), office.settings, office.messages, office.files, office.printer,
                          office.clock, {});
    QWidget *feeWindow = nullptr;
    // The fee window's factory records the widget it builds, so the test can check that going back
    // lands on it.
    registry.addDocked(QStringLiteral("FeeCollectionWindow"),
                       [&feeWindow](ShellServices &, QWidget *pane) { return feeWindow = new QWidget(pane); });
    MainWindow window(office.db(), office.settings, session, users, office.messages, office.files, office.clock,
                      registry);
    // dock builds the window on first use and returns it.
    auto *deposits = qobject_cast<DepositListWindow *>(window.dock(QStringLiteral("DepositListWindow")));
    QVERIFY(deposits);
    auto *grid = control<QTableWidget>(*deposits, "depositGrid");
    QCOMPARE(grid->rowCount(), 0);
    // A deposit registered meanwhile shows when the window is shown again.
    office.store.registerDeposit(QStringLiteral("20240001"), QDate(2024, 5, 2), Money::fromYuan(500), QString());
    // Docking again reloads the list, so the deposit written meanwhile shows.
    window.dock(QStringLiteral("DepositListWindow"));
    QCOMPARE(grid->rowCount(), 1);
    auto *book = qobject_cast<TemporaryReceiptBookWindow *>(window.dock(QStringLiteral("TemporaryReceiptBookWindow")));
    QVERIFY(book);
    // A second dock returns the same window rather than a new one.
    QCOMPARE(window.dock(QStringLiteral("TemporaryReceiptBookWindow")), book); // shown again, not created again

    // "返回" goes back to the fee window they were opened from: the pane is never left blank.
    for (QWidget *side : {static_cast<QWidget *>(book), static_cast<QWidget *>(deposits)}) {
        // Each side window is docked first so its back button has a window to return from.
        window.dock(side == book ? QStringLiteral("TemporaryReceiptBookWindow") : QStringLiteral("DepositListWindow"));
        control<QToolButton>(*side, "backButton")->click();
        QVERIFY(feeWindow);
        // Going back makes the fee window current and hides the side window.
        QCOMPARE(window.currentDockedWindow(), feeWindow);
        QVERIFY(side->isHidden());
    }
}

QTEST_MAIN(DepositWindowsTest)
#include "tst_depositwindows.moc"
