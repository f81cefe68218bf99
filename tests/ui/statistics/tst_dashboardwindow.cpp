/*
 * Drives the dashboard through the main window the way a clerk would. The Office fixture builds
 * the shell with recording services and opens navigation entry 8 under the dashboard permission.
 * The tests then read the window's labels, chart views and scroll area by object name. Each test
 * starts from a fresh Office, so permissions, messages and printer calls never carry from one test
 * to the next. The tests cover the permission gate and May's figures, then a month switch followed
 * by a re-open that reads the database again, the wording for a month without data, and the print
 * preview and image export.
 */
#include "ui/statistics/DashboardWindow.h"

#include "core/report/ReportRenderer.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/statistics/StatisticsWindows.h"

#include "../../core/statistics/StatisticsFixture.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtCharts/QChartView>
#include <QtTest>

namespace {

// The office of 20 May 2024 (receipts of January and May, no goods) at the head's desk.
struct Office : Kindergarten
{
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    UserStore users{db()};
    Session session;
    WindowRegistry registry;
    // Created in the constructor body, after every service it is handed. As the last member it is
    // destroyed first, while those services still exist.
    std::unique_ptr<MainWindow> main;

    Office()
    {
        // The office data is filled before any window is built, so the first open already sees it.
        fillOffice();
        session.userName = QStringLiteral("head");
        // Permissions stay empty here, so a plain openEntry(8) is refused until open() grants the
        // dashboard permission.
        session.userCategory = QStringLiteral("普通用户");
        // The statistics windows must be in the registry before MainWindow is constructed with
        // that registry.
        installStatisticsWindows(registry, db(), settings, messages, files, printer, clock);
        main = std::make_unique<MainWindow>(db(), settings, session, users, messages, files, clock, registry);
        // This size is the screen the horizontal-scroll check below is judged against.
        main->resize(1366, 768);
        main->show();
        // Drops whatever startup produced, so each test compares only the messages its own steps
        // cause.
        messages.clear();
    }

    DashboardWindow *open()
    {
        // This replaces the whole permission list with the dashboard permission alone. The cast
        // yields null if nothing was docked under that name.
        session.permissions = QStringList{QStringLiteral("园务概览")};
        main->openEntry(8);
        return qobject_cast<DashboardWindow *>(main->dockedWindow(QStringLiteral("DashboardWindow")));
    }

    QString label(QWidget *window, const char *name)
    {
        auto *found = window->findChild<QLabel *>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("<none>");
    }
};

} // namespace

class DashboardWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensFromTheNavigationWithItsOwnPermission();
    void emptyChartsAreSaidInWords();
    void printsThroughThePreviewAndExportsAnImage();
};

void DashboardWindowTest::opensFromTheNavigationWithItsOwnPermission()
{
    Office office;
    // Without the permission, the entry only shows the refusal and docks nothing.
    office.main->openEntry(8);
    QCOMPARE(office.messages.texts(), QStringList{"你无权操作！"});
    QVERIFY(!office.main->dockedWindow(QStringLiteral("DashboardWindow")));

    DashboardWindow *window = office.open();
    QVERIFY(window);
    // The list still holds only the earlier refusal, so a permitted open adds no message of its
    // own.
    QCOMPARE(office.messages.texts(), QStringList{"你无权操作！"});
    QCOMPARE(office.label(window, "dashboardTitle"), QStringLiteral("园务概览 2024年5月"));
    QCOMPARE(office.label(window, "children"), QStringLiteral("2 名"));
    QCOMPARE(office.label(window, "received"), QStringLiteral("1234.5 元")); // the fee receipts of May
    // The note stays empty while the month has receipts.
    QCOMPARE(office.label(window, "receivedNote"), QString());
    QVERIFY(window->findChild<QChartView *>(QStringLiteral("takingsChart")));
    QCOMPARE(office.label(window, "goodsNote"), QStringLiteral("还没有登记物品。"));

    // Readable at 1366×768: the page fits the pane's width and scrolls only downwards.
    if (const QString folder = qEnvironmentVariable("TEVANU_SCREENSHOTS"); !folder.isEmpty())
        QVERIFY(office.main->grab().save(folder + QStringLiteral("/dashboard.png")));
    // A horizontal maximum of 0 means the page's width fits inside the viewport.
    auto *area = window->findChild<QScrollArea *>(QStringLiteral("pageArea"));
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);

    // Another month, then shown again: the figures of the month as they are now.
    window->findChild<QDateEdit *>(QStringLiteral("monthEdit"))->setDate(QDate(2024, 1, 1));
    // The figures are checked only after the show button, not after the date change alone.
    window->findChild<QPushButton *>(QStringLiteral("showButton"))->click();
    QCOMPARE(office.label(window, "received"), QStringLiteral("700 元"));
    // Adds a 100 care receipt on 9 January while the window still shows January.
    office.receipt(QStringLiteral("20240100002"), QStringLiteral("20240001"), QDate(2024, 1, 9),
                   {Kindergarten::care(100)});
    // Switching to another entry and back to 8 reuses the same docked window, which the pointer
    // held since above keeps reading.
    office.main->openEntry(0);
    office.main->openEntry(8);
    // 700 before plus the new 100 gives 800, so re-opening read the month again.
    QCOMPARE(office.label(window, "received"), QStringLiteral("800 元"));
}

void DashboardWindowTest::emptyChartsAreSaidInWords()
{
    Office office;
    DashboardWindow *window = office.open();
    // June 2023 has no receipts in the fixture, so every section falls back to its note.
    window->findChild<QDateEdit *>(QStringLiteral("monthEdit"))->setDate(QDate(2023, 6, 1));
    window->findChild<QPushButton *>(QStringLiteral("showButton"))->click();
    QCOMPARE(office.label(window, "received"), QStringLiteral("0 元"));
    QCOMPARE(office.label(window, "receivedNote"), QStringLiteral("本月尚无收费记录"));
    // The takings note speaks of the whole year 2023, unlike the month-level received note.
    QCOMPARE(office.label(window, "takingsNote"), QStringLiteral("2023年尚无收费记录。"));
    QCOMPARE(office.label(window, "attendanceNote"), QStringLiteral("本月尚未录入出勤。"));
    // With no data the chart view is not created at all, and the note stands in its place.
    QVERIFY(!window->findChild<QChartView *>(QStringLiteral("takingsChart")));
}

void DashboardWindowTest::printsThroughThePreviewAndExportsAnImage()
{
    Office office;
    DashboardWindow *window = office.open();
    window->findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    QCOMPARE(office.printer.calls().size(), 1);
    const RecordedPrint &call = office.printer.calls().constFirst();
    QCOMPARE(call.kind, RecordedPrint::Kind::Preview);
    QCOMPARE(call.reports.size(), 1);
    // One report of one page, whose first item is a drawing carrying a draw callback.
    QCOMPARE(call.reports.constFirst().pages.size(), 1);
    const PreparedItem &drawing = call.reports.constFirst().pages.constFirst().items.constFirst();
    QCOMPARE(drawing.kind, PreparedItem::Kind::Drawing);
    QVERIFY(drawing.draw);
    // The preview draws the page: charts and text in many colours, not a blank sheet.
    const QImage preview = ReportRenderer::pageImage(call.reports.constFirst(), 0, 60);
    QSet<QRgb> colours;
    // Sampling every third pixel in both directions is enough to tell a drawn page from a blank
    // one. QVERIFY2 reports the count found on failure.
    for (int y = 0; y < preview.height(); y += 3)
        for (int x = 0; x < preview.width(); x += 3)
            colours.insert(preview.pixel(x, y));
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

    const QString file = office.home.folder() + QStringLiteral("/page.png");
    // The next save dialog returns this path as though the clerk had chosen it.
    office.files.scriptPath(file);
    window->findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
    QCOMPARE(office.messages.texts(), QStringList{"导出成功！"});
    // The written file must load back as an image.
    QVERIFY(!QImage(file).isNull());

    // Cancelled: nothing written, nothing said.
    office.messages.clear();
    // An empty scripted path stands for a cancelled dialog.
    office.files.scriptPath(QString());
    window->findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
    QVERIFY(office.messages.texts().isEmpty());
}

// Q_OBJECT in a .cpp file needs the generated moc file included after the class.
QTEST_MAIN(DashboardWindowTest)
#include "tst_dashboardwindow.moc"
