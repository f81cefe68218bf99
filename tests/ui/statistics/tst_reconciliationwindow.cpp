/*
 * Tests the reconciliation window. It reads a payment statement for one date and payment method
 * and sorts it against that day's receipts into three lists: matched, receipts without a payment,
 * and payments without a receipt. The Office fixture writes statement files into its home folder
 * and builds a window over a ReconciliationStore with recording services. It also replaces the
 * grid previewer so that only the preview title is kept. Files reach the window either through the
 * open button with a scripted dialog path or through readStatement directly. The dzjl table is
 * checked to gain a row only when save is clicked.
 */
#include "ui/statistics/ReconciliationWindow.h"

#include "core/statistics/ReconciliationStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/platform/GridPrintPreview.h"

#include "../../core/statistics/StatisticsFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// The one day shared by all receipts and by every line of the sample statements.
const QDate may20(2024, 5, 20);

// 20 May: two receipts by 微信 (800 with the last digits of its reference, 300 without), one in cash.
struct Office : Kindergarten
{
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    ReconciliationStore store{db(), clock};
    QStringList previewTitles;

    Office()
    {
        child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
        // Only this receipt carries "200004", the trailing digits of the first statement line's
        // transaction number, and the matched grid later gives "单号尾号" as the reason.
        receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), may20, {care(800)}, QStringLiteral("微信"),
                QStringLiteral("1"), std::nullopt, QStringLiteral("200004"));
        // A 微信 receipt without reference digits. The statement's 300 line is fully refunded, and
        // the assertions show that line neither matches this receipt nor appears among payments
        // without a receipt.
        receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), may20,
                {extra(QStringLiteral("园服"), Money::fromYuan(300))}, QStringLiteral("微信"), QStringLiteral("2"));
        // Paid by the default method, so it appears in none of the 微信 grids.
        receipt(QStringLiteral("20240500003"), QStringLiteral("20240001"), may20, {care(800)});
    }

    QString file(const char *name, const QByteArray &bytes)
    {
        // A failed open writes nothing but still returns the path, so the window then reports the
        // unreadable file.
        const QString path = home.home().file(QString::fromUtf8(name));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return path;
    }

    std::unique_ptr<ReconciliationWindow> window()
    {
        auto made = std::make_unique<ReconciliationWindow>(
            ReconciliationWindow::Services{store, messages, files, printer, clock});
        // Printing records the title instead of opening a real preview dialog.
        made->setGridPreviewer(
            [this](QWidget *, const QTableView &, const QString &title) { previewTitles.append(title); });
        made->resize(1000, 620);
        made->show();
        return made;
    }

    // Counts rows of dzjl, where saved reconciliation results go.
    int saved() { return db().scalar(QStringLiteral("SELECT count(*) FROM dzjl")).toInt(); }
};

// The statement opens with a title line before its header. Amounts carry a ¥ sign, one amount is
// quoted with a thousands comma, and each transaction number ends in a tab. The assertions show
// 1,000.00 read as 1000 and the tab dropped from the number.
const QByteArray bill =
    QStringLiteral("微信支付账单明细\n"
                   "交易时间,交易对方,收/支,金额(元),当前状态,交易单号\n"
                   "2024-05-20 08:05:11,张妈妈,收入,¥800.00,已收钱,4200004444202405200004\t\n"
                   "2024-05-20 09:00:00,李爸爸,收入,¥300.00,已全额退款,4200002222202405200002\t\n"
                   "2024-05-20 11:00:00,王奶奶,收入,\"¥1,000.00\",已收钱,4200009999202405200009\t\n")
        .toUtf8();

template <typename T> T *control(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    // A missing control aborts the run with its name instead of crashing on a null pointer.
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QStringList column(QTableWidget *grid, int c)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << grid->item(r, c)->text();
    return texts;
}

} // namespace

class ReconciliationWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void statementShowsThreeListsAndSavesOnlyWhenAsked();
    void damagedStatementIsRefusedAndNothingSaved();
    void statementWithoutHeaderAsksForTheColumns();
};

void ReconciliationWindowTest::statementShowsThreeListsAndSavesOnlyWhenAsked()
{
    Office office;
    auto window = office.window();
    control<QDateEdit>(*window, "dateBox")->setDate(may20);
    // 微信 is the method preselected when the window opens.
    QCOMPARE(control<QComboBox>(*window, "methodCombo")->currentText(), QStringLiteral("微信"));
    office.files.scriptPath(office.file("bill.csv", bill));
    control<QPushButton>(*window, "openButton")->click();

    QCOMPARE(column(control<QTableWidget>(*window, "matchedGrid"), 0), QStringList{"20240500001"});
    // Column 6 of the matched grid states how the pair was matched.
    QCOMPARE(column(control<QTableWidget>(*window, "matchedGrid"), 6), QStringList{"单号尾号"});
    QCOMPARE(column(control<QTableWidget>(*window, "withoutPaymentGrid"), 0), QStringList{"20240500002"});
    QCOMPARE(column(control<QTableWidget>(*window, "withoutReceiptGrid"), 0), QStringList{"4200009999202405200009"});
    QCOMPARE(column(control<QTableWidget>(*window, "withoutReceiptGrid"), 2), QStringList{"王奶奶"});
    // The summary counts and sums each list: 800 matched, 300 without payment, 1000 without
    // receipt.
    QVERIFY2(control<QLabel>(*window, "summaryLabel")
                 ->text()
                 .contains(QStringLiteral("已匹配 1 笔 800元；未到账 1 笔 300元；未开收据 1 笔 1000元")),
             qPrintable(control<QLabel>(*window, "summaryLabel")->text()));
    QVERIFY(office.messages.texts().isEmpty());
    QCOMPARE(office.saved(), 0); // reading stores nothing

    // Tab 2 is the list of payments without a receipt, as the preview title confirms.
    control<QTabWidget>(*window, "listTabs")->setCurrentIndex(2);
    control<QPushButton>(*window, "printButton")->click();
    // The title joins the date, the method and the name of the current list.
    QCOMPARE(office.previewTitles, QStringList{"2024-05-20微信对账未开收据表"});

    // Fits the smallest screen the office uses; $TEVANU_SCREENSHOTS keeps a picture to look at.
    window->resize(1366, 700);
    const QString shots = qEnvironmentVariable("TEVANU_SCREENSHOTS");
    // Without the variable, the grab is saved into the fixture's home folder, so the save is still
    // checked.
    QVERIFY(window->grab().save((shots.isEmpty() ? office.home.home().path() : shots) +
                                QStringLiteral("/reconciliation.png")));

    control<QPushButton>(*window, "saveButton")->click();
    QCOMPARE(office.messages.texts(), QStringList{"对账结果已保存。"});
    QCOMPARE(office.saved(), 1);
    QVERIFY(!control<QPushButton>(*window, "saveButton")->isEnabled()); // saved once
}

void ReconciliationWindowTest::damagedStatementIsRefusedAndNothingSaved()
{
    Office office;
    auto window = office.window();
    control<QDateEdit>(*window, "dateBox")->setDate(may20);
    // "八百" is not a number, so reading fails, with one message naming the bad amount.
    QVERIFY(!window->readStatement(
        office.file("bad.csv", QStringLiteral("交易时间,金额\n2024-05-20 08:00:00,八百\n").toUtf8())));
    QCOMPARE(office.messages.texts().size(), 1);
    QVERIFY(office.messages.texts().at(0).contains(QStringLiteral("不是金额")));
    // A failed read leaves no result, and save stays disabled.
    QVERIFY(!window->result());
    QVERIFY(!control<QPushButton>(*window, "saveButton")->isEnabled());
    QVERIFY(!window->readStatement(office.home.home().path())); // a folder, not a file
    QCOMPARE(office.messages.texts().size(), 2);
    QCOMPARE(office.saved(), 0);
}

void ReconciliationWindowTest::statementWithoutHeaderAsksForTheColumns()
{
    Office office;
    auto window = office.window();
    control<QDateEdit>(*window, "dateBox")->setDate(may20);
    // A line without a header: a compact date and time, an amount, and a reference whose last
    // digits match the first receipt's.
    const QString path = office.file("bank.csv", QByteArray("20240520 083000,800.00,X200004\n"));
    // The scripted answer to the window's question about the columns, one number for each of the
    // three fields of the line.
    office.messages.scriptInput(QStringLiteral("1,2,3"));
    QVERIFY(window->readStatement(path));
    QCOMPARE(column(control<QTableWidget>(*window, "matchedGrid"), 0), QStringList{"20240500001"});
    // Cancelled: nothing is read.
    office.messages.scriptInput(std::nullopt);
    QVERIFY(!window->readStatement(path));
}

QTEST_MAIN(ReconciliationWindowTest)
#include "tst_reconciliationwindow.moc"
