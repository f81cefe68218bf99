/*
 * Exercises the takings (cash-up) window and the comprehensive statistics window against the
 * fixture office of 20 May 2024, with the kindergarten's name set in the settings. CashUp and
 * Statistics each build a store and a window over a shared Office, send grid print previews into
 * Office::previews through record(), and show the window. Tests then drive grids, buttons, combo
 * boxes and public slots. They check cell texts, jsf/jssj values in jfjl, messages and their
 * captions, previews, exported sheets and the column widths saved in the settings. Each test
 * builds its own Office, so settlements, clock moves and table renames never reach another test.
 */
#include "ui/statistics/ComprehensiveStatisticsWindow.h"
#include "ui/statistics/TakingsWindow.h"

#include "core/base/Clock.h"
#include "core/fees/PaymentStore.h"
#include "core/report/GridReport.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/statistics/StatisticsWindows.h"

#include "../../core/statistics/StatisticsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// What a print preview was asked to show.
struct Preview
{
    QString title;
    // The grid's contents as collected when the preview was requested, not when it is checked.
    GridPrintData grid;
};

// The office at the end of 20 May 2024 with the kindergarten's name set and the windows' services.
struct Office : Kindergarten
{
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    QList<Preview> previews;

    Office()
    {
        // The name that prefixes the window titles, for example 阳光幼儿园收费统计表.
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("阳光幼儿园"));
        settings.ini().writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 20);
        // Saving and then reloading puts the written values into effect before any window reads
        // the settings.
        settings.save();
        settings.loadSettings();
        // Filled after the settings, so both windows open on the full set of receipts.
        fillOffice();
    }

    template <typename Window> void record(Window &window)
    {
        // A template so the same recorder fits both windows. The lambda copies the grid at call
        // time, so later changes to the grid do not alter what was recorded.
        window.setGridPreviewer([this](QWidget *, const QTableView &grid, const QString &title) {
            previews.append({title, GridPrintPreview::collect(grid)});
        });
    }
};

QStringList rowTexts(const QTableWidget *grid, int row)
{
    QStringList cells;
    // Cells without an item read as empty strings, so blank cells compare equal to "".
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

QStringList headings(const QTableWidget *grid)
{
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts << grid->horizontalHeaderItem(c)->text();
    return texts;
}

void clickCell(QTableWidget *grid, int row, int column)
{
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    // Clicking the cell's centre on the viewport goes through the window's click handling, which
    // setCurrentCell would bypass.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

struct CashUp
{
    Office &office;
    // Declared before window, so the store exists when the window is constructed with it.
    TakingsStore store{office.db(), office.clock};
    TakingsWindow window{{store, office.settings, office.messages, office.files, office.printer}};

    explicit CashUp(Office &o)
        : office(o)
    {
        office.record(window);
        window.resize(1100, 640);
        window.show();
        // Waits for the window to be exposed, so later mouse clicks and geometry act on a real
        // on-screen widget.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QTableWidget *list() const { return window.listGrid(); }
    QTableWidget *detail() const { return window.detailGrid(); }
};

struct Statistics
{
    Office &office;
    StatisticsStore store{office.db()};
    // As in CashUp, the store is declared first, and the window takes it together with the
    // office's services and clock.
    ComprehensiveStatisticsWindow window{
        {store, office.settings, office.messages, office.files, office.printer, office.clock}};

    explicit Statistics(Office &o)
        : office(o)
    {
        office.record(window);
        window.resize(1100, 640);
        window.show();
    }
    QTableWidget *fees() const { return window.feeGrid(); }
    QComboBox *box(const char *name) const { return window.findChild<QComboBox *>(QLatin1String(name)); }
    void choose(const char *name, const QString &text) const
    {
        QComboBox *combo = box(name);
        // A text that is not in the box gives index -1, which clears the selection.
        const int index = combo->findText(text);
        combo->setCurrentIndex(index);
        // Qt emits activated only on user interaction, not on setCurrentIndex, so choose emits it
        // itself as a clerk's pick would.
        emit combo->activated(index);
    }
};

} // namespace

class StatisticsWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void listShowsTheTakingsPerDateWithTheirSums();
    void emptyBookShowsZeroSums();
    void settlingTheCurrentRowMarksTheDateAndShowsItsDetail();
    void settledAndFooterRowsAreNotSettledAgain();
    void clickingAnUnsettledRowLeavesTheDetail();
    void exportButtonOpensItsMenuAndSettlesNothing();
    void printAndExportTheListAndTheDetail();
    void resizedColumnsAreKeptInConfigIni();
    void feeTableOfTheYearAndOfAMonth();
    void yearListIsBuiltAgainWhenShown();
    void titleIsLargerThanTheTextUnderAPixelSizedFont();
    void attendanceRatesPerClassWithTheirTitle();
    void feeTableExports();
    void windowsOpenFromTheNavigationAndTheFeeToolbarNames();
    void databaseErrorsReachTheClerkAsMessages();
};

void StatisticsWindowsTest::listShowsTheTakingsPerDateWithTheirSums()
{
    Office office;
    CashUp cashUp(office);
    QCOMPARE(headings(cashUp.list()), QStringList({"序号", "收费金额", "人数", "收费时间", "结算否", "结算时间", "现金",
                                                   "刷卡", "微信", "支付宝", "银行转账", "备注"}));
    // Three dates plus the 合计 footer. The third date's amount follows from the footer: 2054.5 −
    // 554.5 − 800 = 700, for 4 − 2 − 1 = 1 person.
    QCOMPARE(cashUp.list()->rowCount(), 4);
    QCOMPARE(rowTexts(cashUp.list(), 0),
             QStringList({"1", "554.5", "2", "2024-05-20", "否", "", "120", "434.5", "0", "0", "0", ""}));
    QCOMPARE(rowTexts(cashUp.list(), 1),
             QStringList({"2", "800", "1", "2024-05-19", "否", "", "800", "0", "0", "0", "0", ""}));
    QCOMPARE(rowTexts(cashUp.list(), 3),
             QStringList({"合计", "2054.5", "4", "", "", "", "1620", "434.5", "0", "0", "0", ""}));

    // Shown again, the list is read again.
    cashUp.window.hide();
    office.receipt(QStringLiteral("20240500009"), QStringLiteral("20240001"), QDate(2024, 5, 21), {Office::care(5)});
    cashUp.window.show();
    QCOMPARE(cashUp.list()->rowCount(), 5);
    QCOMPARE(rowTexts(cashUp.list(), 4).at(1), QStringLiteral("2059.5"));
}

void StatisticsWindowsTest::emptyBookShowsZeroSums()
{
    Office office;
    // With no receipts left, only the zero footer remains.
    office.db().execute(QStringLiteral("DELETE FROM jfjl"));
    CashUp cashUp(office);
    QCOMPARE(cashUp.list()->rowCount(), 1);
    QCOMPARE(rowTexts(cashUp.list(), 0),
             QStringList({"合计", "0", "0", "", "", "", "0", "0", "0", "0", "0", ""}));
    // Settling when only the footer exists shows no message at all.
    QTest::mouseClick(cashUp.window.findChild<QToolButton *>(QStringLiteral("settleButton")), Qt::LeftButton);
    QVERIFY(office.messages.messages().isEmpty());
}

void StatisticsWindowsTest::settlingTheCurrentRowMarksTheDateAndShowsItsDetail()
{
    Office office;
    CashUp cashUp(office);
    // Row 0 is 2024-05-20, the day to settle.
    cashUp.list()->setCurrentCell(0, 1);
    auto *settle = cashUp.window.findChild<QToolButton *>(QStringLiteral("settleButton"));
    // Settling asks first, naming the day and the amount; No (the default) settles nothing.
    QTest::mouseClick(settle, Qt::LeftButton);
    QCOMPARE(office.messages.last().caption, QStringLiteral("询问"));
    QCOMPARE(office.messages.last().text, QStringLiteral("确定要结算2024-05-20的收费吗？\n共2人次，收费金额554.5元。"));
    // No answer is scripted, and the count below stays 0, so the No default settled nothing.
    QVERIFY(office.messages.last().defaultButton == MessageService::Button::No);
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 0);
    office.messages.clear();
    office.messages.scriptAnswer(MessageService::Button::Yes);
    QTest::mouseClick(settle, Qt::LeftButton);
    QCOMPARE(office.messages.texts().constLast(), QStringLiteral("结算成功！"));
    QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
    QCOMPARE(rowTexts(cashUp.list(), 0).mid(0, 6),
             QStringList({"1", "554.5", "2", "2024-05-20", "是", "2024-05-20 17:30:00"}));
    QCOMPARE(rowTexts(cashUp.list(), 0).constLast(), QString());
    QCOMPARE(rowTexts(cashUp.list(), 1).at(4), QStringLiteral("否"));
    // Both receipts of that day, one per person, are now marked in jsf.
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 2);

    // The new settlement's receipts are shown at once, with the summary across the grid.
    QTableWidget *detail = cashUp.detail();
    QCOMPARE(headings(detail), QStringList({"序号", "姓名", "班级", "实收金额", "应收金额", "缴费方式", "缴费明细"}));
    // Two receipts plus a summary row.
    QCOMPARE(detail->rowCount(), 3);
    QCOMPARE(rowTexts(detail, 0),
             QStringList({"1", "王小明", "小一班", "434.5", "434.5", "刷卡", "保育费:400元;伙食费:34.5元(2024年5月)"}));
    QCOMPARE(rowTexts(detail, 1), QStringList({"2", "李红", "中一班", "120", "120", "现金", "园服:120元(2024年5月)"}));
    // The summary names all five methods, zeros included, then the totals and due and paid
    // amounts.
    QCOMPARE(detail->item(2, 0)->text(), QStringLiteral("现金1人,合计:120元;刷卡1人,合计:434.5元;微信0人,合计:0元;"
                                                        "支付宝0人,合计:0元;银行转账0人,合计:0元。共计:2人,554.5元;"
                                                        "应收金额:554.5元,实收金额:554.5元。"));
    // The summary spans all 7 columns at a height of 60, which leaves room for its long text.
    QCOMPARE(detail->columnSpan(2, 0), 7);
    QCOMPARE(detail->rowHeight(2), 60);
    // The detail title carries the settlement time.
    QCOMPARE(cashUp.window.detailTitle(), QStringLiteral("阳光幼儿园结算明细表(结算时间：2024-05-20 17:30:00)"));

    // A receipt of the settled date deleted afterwards: the list marks the date.
    const QString settledReceipt =
        office.db().scalar(QStringLiteral("SELECT lsh FROM jfjl WHERE jsf='是' ORDER BY ID LIMIT 1")).toString();
    // The deletion runs under a later clock, through PaymentStore directly.
    const FixedClock later(QDateTime(QDate(2024, 5, 21), QTime(9, 0)));
    QVERIFY(PaymentStore(office.db(), later).deleteReceipt(settledReceipt));
    // Re-reading the list marks only the changed date in its last column; 19 May stays blank.
    cashUp.window.showTakings();
    QCOMPARE(rowTexts(cashUp.list(), 0).constLast(), QStringLiteral("结算后有改动"));
    QCOMPARE(rowTexts(cashUp.list(), 1).constLast(), QString());
}

void StatisticsWindowsTest::settledAndFooterRowsAreNotSettledAgain()
{
    Office office;
    // Settles 19 May at the fixture clock's time of 17:30 before the window opens.
    TakingsStore(office.db(), office.clock).settle(QStringLiteral("2024-05-19"));
    CashUp cashUp(office);
    // Moving the clock to 18:00 means any second settlement would leave a different jssj.
    office.clock.set(QDateTime(QDate(2024, 5, 20), QTime(18, 0)));
    auto *settle = cashUp.window.findChild<QToolButton *>(QStringLiteral("settleButton"));

    cashUp.list()->setCurrentCell(1, 1); // 2024-05-19, settled
    QTest::mouseClick(settle, Qt::LeftButton);
    QCOMPARE(office.messages.texts(), QStringList{"该笔费用已结算过了。"});
    // jssj still reads 17:30, so the refused attempt rewrote nothing.
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT jssj FROM jfjl WHERE lsh='20240500001'")).toString(),
             QStringLiteral("2024-05-20 17:30:00"));

    // The footer is not a date: a click on it does not make it the row to settle.
    clickCell(cashUp.list(), 3, 1);
    QTest::mouseClick(settle, Qt::LeftButton);
    QCOMPARE(office.messages.texts(), QStringList{"该笔费用已结算过了。"});
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 1);
}

void StatisticsWindowsTest::clickingAnUnsettledRowLeavesTheDetail()
{
    Office office;
    TakingsStore(office.db(), office.clock).settle(QStringLiteral("2024-05-19"));
    CashUp cashUp(office);
    // Clicking the settled 19 May row shows its detail: one receipt and the summary.
    clickCell(cashUp.list(), 1, 2);
    QCOMPARE(cashUp.detail()->rowCount(), 2);
    QCOMPARE(cashUp.detail()->item(0, 1)->text(), QStringLiteral("王小明"));
    // Clicking unsettled 20 May leaves the 19 May detail in place, as its 800 shows.
    clickCell(cashUp.list(), 0, 2);
    QCOMPARE(cashUp.detail()->rowCount(), 2);
    QCOMPARE(cashUp.detail()->item(0, 3)->text(), QStringLiteral("800"));
}

void StatisticsWindowsTest::exportButtonOpensItsMenuAndSettlesNothing()
{
    Office office;
    CashUp cashUp(office);
    cashUp.list()->setCurrentCell(0, 1);
    QStringList shown;
    // The zero-delay timer runs once the event loop turns, which happens while the popup menu is
    // open. It records the actions and closes the menu, so the click can return.
    QTimer::singleShot(0, [&shown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        }
    });
    QTest::mouseClick(cashUp.window.findChild<QToolButton *>(QStringLiteral("exportButton")), Qt::LeftButton);
    // The menu offers the list table and the detail table, and opening it writes nothing.
    QCOMPARE(shown, QStringList({"结算记录表", "结算明细表"}));
    QVERIFY(office.messages.messages().isEmpty());
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jsf='是'")).toInt(), 0);
}

void StatisticsWindowsTest::printAndExportTheListAndTheDetail()
{
    Office office;
    CashUp cashUp(office);
    cashUp.list()->setCurrentCell(1, 1);
    // The Yes answer is scripted before settle() is called directly on row 1, 19 May.
    office.messages.scriptAnswer(MessageService::Button::Yes);
    cashUp.window.settle();
    office.messages.clear();

    cashUp.window.printList();
    cashUp.window.printDetail();
    QCOMPARE(office.previews.size(), 2);
    QCOMPARE(office.previews.at(0).title, QStringLiteral("结算记录表"));
    // The footer row is part of the printed data.
    QCOMPARE(office.previews.at(0).grid.rows.constLast(),
             QStringList({"合计", "2054.5", "4", "", "", "", "1620", "434.5", "0", "0", "0", ""}));
    QCOMPARE(office.previews.at(1).title, QStringLiteral("阳光幼儿园结算明细表(结算时间：2024-05-20 17:30:00)"));
    const GridPrintData &detail = office.previews.at(1).grid;
    QCOMPARE(detail.rows.at(0).at(1), QStringLiteral("王小明"));
    // The summary line is printed across the whole width, not squeezed into the first column.
    const QString summary = QStringLiteral("现金1人,合计:800元;刷卡0人,合计:0元;微信0人,合计:0元;支付宝0人,合计:0元;"
                                           "银行转账0人,合计:0元。共计:1人,800元;应收金额:800元,实收金额:800元。");
    // The summary is collected as a row of a single cell.
    QCOMPARE(detail.rows.constLast(), QStringList{summary});
    const PreparedReport report = GridReport::prepare(detail);
    // left starts very large and right at 0, so the first heading found sets both.
    double left = 1e9, right = 0;
    const PreparedItem *line = nullptr;
    for (const PreparedItem &item : report.pages.constFirst().items) {
        // The extent runs from the left edge of the first heading, 序号, to the right edge of the
        // last, 缴费明细.
        if (item.text == u"序号" || item.text == u"缴费明细") {
            left = std::min(left, item.rect.left());
            right = std::max(right, item.rect.right());
        }
        if (item.text == summary)
            line = &item;
    }
    QVERIFY(line);
    // The laid-out summary must start and end exactly at the headings' outer edges.
    QCOMPARE(line->rect.left(), left);
    QCOMPARE(line->rect.right(), right);

    const QString file = office.home.folder() + QStringLiteral("/明细.xls");
    office.files.scriptPath(file);
    cashUp.window.exportDetail();
    QCOMPARE(office.messages.texts(), QStringList{"导出成功！"});
    // The save dialog was offered the same filter that GridExport uses.
    QCOMPARE(office.files.dialogs().constLast().filter, GridExport::saveFilter());
    const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
    QCOMPARE(sheet.at(0).at(6), QStringLiteral("缴费明细"));
    // Row 1, columns 1 to 5: name, class, paid, due and method of the one receipt.
    QCOMPARE(sheet.at(1).mid(1, 5), QStringList({"王小明", "小一班", "800", "800", "现金"}));
    // The summary lands in the sheet's first column.
    QVERIFY(sheet.at(2).at(0).startsWith(QStringLiteral("现金1人,合计:800元")));

    // A cancelled export adds no message, so the count stays at 1.
    office.files.scriptPath(QString()); // cancelled
    cashUp.window.exportList();
    QCOMPARE(office.messages.texts().size(), 1);
}

void StatisticsWindowsTest::resizedColumnsAreKeptInConfigIni()
{
    Office office;
    {
        CashUp cashUp(office);
        // Default widths before any resize.
        QCOMPARE(cashUp.list()->columnWidth(0), 40);
        QCOMPARE(cashUp.detail()->columnWidth(6), 600);
        cashUp.list()->horizontalHeader()->resizeSection(3, 123);
        cashUp.detail()->horizontalHeader()->resizeSection(6, 444);
    }
    Settings reread(office.home.home());
    // Widths are stored per grid section, under the column index as key.
    QCOMPARE(reread.ini().readInteger(QStringLiteral("grid_sftj_list"), QStringLiteral("3"), 0), 123);
    QCOMPARE(reread.ini().readInteger(QStringLiteral("grid_sftj_jsmx"), QStringLiteral("6"), 0), 444);
    // A new window over the same settings restores both saved widths.
    CashUp again(office);
    QCOMPARE(again.list()->columnWidth(3), 123);
    QCOMPARE(again.detail()->columnWidth(6), 444);
}

void StatisticsWindowsTest::feeTableOfTheYearAndOfAMonth()
{
    Office office;
    // A 1 yuan receipt in 2023 adds a second year. The list runs newest first.
    office.receipt(QStringLiteral("20230500001"), QStringLiteral("20240001"), QDate(2023, 5, 2), {Office::care(1)});
    Statistics statistics(office);
    QStringList years;
    for (int i = 0; i < statistics.box("yearBox")->count(); ++i)
        years << statistics.box("yearBox")->itemText(i);
    QCOMPARE(years, QStringList({"2024", "2023"}));

    // Opened on this month's table, the boxes saying so.
    QTableWidget *grid = statistics.fees();
    QCOMPARE(statistics.box("yearBox")->currentText(), QStringLiteral("2024"));
    QCOMPARE(statistics.box("monthBox")->currentText(), QStringLiteral("5"));
    QCOMPARE(statistics.window.feeTitle(), QStringLiteral("阳光幼儿园2024年5月收费统计表"));
    QCOMPARE(statistics.box("attendanceMonthBox")->currentText(), QStringLiteral("5"));

    // "全年" selects the whole year.
    statistics.choose("monthBox", QStringLiteral("全年"));
    QCOMPARE(statistics.window.feeTitle(), QStringLiteral("阳光幼儿园2024年收费统计表"));
    QCOMPARE(headings(grid), QStringList({"项目", "新生年级", "小班", "中班", "总计"}));
    QCOMPARE(grid->rowCount(), 5);
    // Rows sum across classes: 1200 + 700 = 1900. Columns sum down into 合计: 小班 1200 + 34.5 =
    // 1234.5 and 中班 700 + 120 = 820, giving 2054.5 in all, the same total as the takings footer.
    QCOMPARE(rowTexts(grid, 0), QStringList({"保育费", "0", "1200", "700", "1900"}));
    QCOMPARE(rowTexts(grid, 1), QStringList({"伙食费", "0", "34.5", "0", "34.5"}));
    QCOMPARE(rowTexts(grid, 2), QStringList({"临时收费", "0", "0", "120", "120"}));
    QCOMPARE(rowTexts(grid, 3), QStringList({"合计", "0", "1234.5", "820", "2054.5"}));
    // The summary row spans all 5 columns.
    QCOMPARE(grid->item(4, 0)->text(),
             QStringLiteral("应收金额:2054.5元,实收金额:2054.5元。其中现金:1620元;刷卡:434.5元;"
                            "微信:0元;支付宝:0元;银行转账:0元。"));
    QCOMPARE(grid->columnSpan(4, 0), 5);
    // Figures are centred, and the item column is 120 wide.
    QCOMPARE(grid->item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(grid->columnWidth(0), 120);

    statistics.choose("monthBox", QStringLiteral("1"));
    QCOMPARE(statistics.window.feeTitle(), QStringLiteral("阳光幼儿园2024年1月收费统计表"));
    // January holds only 中班's 700 of care.
    QCOMPARE(rowTexts(grid, 0), QStringList({"保育费", "0", "0", "700", "700"}));
    QCOMPARE(rowTexts(grid, 2), QStringList({"临时收费", "0", "0", "0", "0"}));
    QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("应收金额:700元,实收金额:700元。其中现金:700元;刷卡:0元;微信:0元;"
                                                      "支付宝:0元;银行转账:0元。"));

    // Choosing a year resets the month to the whole year; 2023 totals the one 1 yuan receipt.
    statistics.choose("yearBox", QStringLiteral("2023"));
    QCOMPARE(statistics.window.feeTitle(), QStringLiteral("阳光幼儿园2023年收费统计表"));
    QCOMPARE(statistics.box("monthBox")->currentText(), QStringLiteral("全年"));
    QCOMPARE(rowTexts(grid, 3), QStringList({"合计", "0", "1", "0", "1"}));
    // June 2023 has nothing, so every amount in the summary is 0.
    statistics.choose("monthBox", QStringLiteral("6"));
    QCOMPARE(grid->item(4, 0)->text(),
             QStringLiteral("应收金额:0元,实收金额:0元。其中现金:0元;刷卡:0元;微信:0元;支付宝:0元;"
                            "银行转账:0元。"));

    // The print title follows the current year and month choice.
    statistics.window.printFees();
    QCOMPARE(office.previews.constLast().title, QStringLiteral("阳光幼儿园2023年6月收费统计表"));
}

void StatisticsWindowsTest::yearListIsBuiltAgainWhenShown()
{
    Office office;
    office.receipt(QStringLiteral("20230500001"), QStringLiteral("20240001"), QDate(2023, 5, 2), {Office::care(1)});
    Statistics statistics(office);
    statistics.choose("yearBox", QStringLiteral("2023"));
    // A 2022 receipt is added after the window was built, and hiding and showing the window
    // rebuilds the year list.
    office.receipt(QStringLiteral("20220500001"), QStringLiteral("20240001"), QDate(2022, 5, 2), {Office::care(1)});
    statistics.window.hide();
    statistics.window.show();
    QStringList years;
    for (int i = 0; i < statistics.box("yearBox")->count(); ++i)
        years << statistics.box("yearBox")->itemText(i);
    QCOMPARE(years, QStringList({"2024", "2023", "2022"}));
    QCOMPARE(statistics.box("yearBox")->currentText(), QStringLiteral("2023")); // the year chosen stays
}

// Themes size fonts in pixels: the title is still drawn larger than the grid, never at a point size of -1 + 3.
void StatisticsWindowsTest::titleIsLargerThanTheTextUnderAPixelSizedFont()
{
    const QFont before = QApplication::font();
    QFont pixels = before;
    // A pixel-sized font has no point size, which is the case the title's sizing must handle.
    pixels.setPixelSize(14);
    QApplication::setFont(pixels);
    {
        Office office;
        Statistics statistics(office);
        auto *title = statistics.window.findChild<QLabel *>(QStringLiteral("feeTitle"));
        // 14 pixels in gives a title of 19 pixels, in bold.
        QCOMPARE(QFontInfo(title->font()).pixelSize(), 19);
        QVERIFY(title->font().bold());
    }
    // Restored after the scope, so the office and window are gone before the application font
    // changes back.
    QApplication::setFont(before);
}

void StatisticsWindowsTest::attendanceRatesPerClassWithTheirTitle()
{
    Office office;
    // Sets a3 in every yeda row to 17.
    office.db().execute(QStringLiteral("UPDATE yeda SET a3=17"));
    Statistics statistics(office);
    // Index 2 is the third month, as the title 3月 confirms.
    statistics.box("attendanceMonthBox")->setCurrentIndex(2);
    QTest::mouseClick(statistics.window.findChild<QPushButton *>(QStringLiteral("startButton")), Qt::LeftButton);
    QTableWidget *grid = statistics.window.attendanceGrid();
    QCOMPARE(headings(grid), QStringList({"班级", "应到", "实到", "出勤效"}));
    QCOMPARE(grid->rowCount(), 2);
    // 17 present of 20 gives 85 in the last column.
    QCOMPARE(rowTexts(grid, 0), QStringList({"小一班", "20", "17", "85"}));
    QCOMPARE(rowTexts(grid, 1), QStringList({"中一班", "20", "17", "85"}));
    statistics.window.printAttendance();
    QCOMPARE(office.previews.constLast().title, QStringLiteral("阳光幼儿园2024年3月出勤统计表"));
}

void StatisticsWindowsTest::feeTableExports()
{
    Office office;
    Statistics statistics(office);
    const QString file = office.home.folder() + QStringLiteral("/fees.xls");
    office.files.scriptPath(file);
    // Exports the whole-year table.
    statistics.choose("monthBox", QStringLiteral("全年"));
    QTest::mouseClick(statistics.window.findChild<QPushButton *>(QStringLiteral("feeExportButton")), Qt::LeftButton);
    QCOMPARE(office.messages.texts(), QStringList{"导出成功！"});
    const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
    QCOMPARE(sheet.at(0), QStringList({"项目", "新生年级", "小班", "中班", "总计"}));
    // The sheet starts with the headings, so the 合计 row sits at index 4.
    QCOMPARE(sheet.at(4), QStringList({"合计", "0", "1234.5", "820", "2054.5"}));
}

void StatisticsWindowsTest::windowsOpenFromTheNavigationAndTheFeeToolbarNames()
{
    Office office;
    // A shell of its own, for a clerk with no permissions yet.
    UserStore users(office.db());
    Session session;
    session.userName = QStringLiteral("clerk");
    session.userCategory = QStringLiteral("普通用户");
    WindowRegistry registry;
    installStatisticsWindows(registry, office.db(), office.settings, office.messages, office.files, office.printer,
                             office.clock);
    MainWindow window(office.db(), office.settings, session, users, office.messages, office.files, office.clock,
                      registry);
    window.resize(1366, 768);
    window.show();
    office.messages.clear();

    window.openEntry(6); // "综合统计", without the permission
    QCOMPARE(office.messages.texts(), QStringList{"你无权操作！"});
    QVERIFY(!window.dockedWindow(QStringLiteral("ComprehensiveStatisticsWindow")));

    // The session is held by reference, so granting the permission takes effect without rebuilding
    // the window.
    session.permissions = QStringList{QStringLiteral("综合统计")};
    window.openEntry(6);
    auto *statistics = qobject_cast<ComprehensiveStatisticsWindow *>(
        window.dockedWindow(QStringLiteral("ComprehensiveStatisticsWindow")));
    QVERIFY(statistics);
    // The docked window opens with its fee table already filled.
    QCOMPARE(statistics->feeGrid()->item(0, 2)->text(), QStringLiteral("1200"));

    // The name the fee window's toolbar docks.
    auto *cashUp = qobject_cast<TakingsWindow *>(window.dock(QStringLiteral("TakingsWindow")));
    QVERIFY(cashUp);
    QCOMPARE(cashUp->listGrid()->rowCount(), 4);
    QCOMPARE(office.messages.texts(), QStringList{"你无权操作！"});
}

void StatisticsWindowsTest::databaseErrorsReachTheClerkAsMessages()
{
    Office office;
    CashUp cashUp(office);
    Statistics statistics(office);
    cashUp.list()->setCurrentCell(0, 1);
    // After the rename, every query on jfjl fails.
    office.db().execute(QStringLiteral("ALTER TABLE jfjl RENAME TO jfjl_gone"));
    office.messages.clear();

    cashUp.window.showTakings();
    cashUp.window.showSettlement(QStringLiteral("2024-05-20 17:30:00"));
    statistics.window.chooseYear(2024);
    statistics.window.countAttendance(); // reads the register only
    // The three reads of jfjl each show one 错误 message, and the attendance count adds none.
    QCOMPARE(office.messages.captions(), QStringList({"错误", "错误", "错误"}));
    // After the failure, the list keeps only its footer.
    QCOMPARE(cashUp.list()->rowCount(), 1); // the footer alone
}

QTEST_MAIN(StatisticsWindowsTest)
#include "tst_statisticswindows.moc"
