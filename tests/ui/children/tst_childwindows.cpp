/*
 * Drives the child windows through the super user's main window. Each test builds a Desk, which
 * creates a super user, logs in and copies the result into the session, registers a counting fee
 * window, seeds two children, installs the child windows, and then builds and shows the main
 * window. The first test docks the register, reads its tree and status, and prints through the
 * recording printer. The second docks the basic-data window and checks that its back button
 * reaches the fee window only while the session holds the fee permission.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/admin/BasicDataWindow.h"
#include "ui/children/ChildRegisterWindow.h"
#include "ui/children/ChildWindows.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fee window for the second test: the registry's third callback bumps shownAgain, so the test can
// tell whether the back button showed this window again.
class FeeWindow : public QWidget
{
public:
    using QWidget::QWidget;
    int shownAgain = 0;
};

// The super user's main window with the child windows installed.
struct Desk
{
    TestHome home;
    FixedClock clock{QDate(2026, 9, 1)};
    Settings settings{home.home()};
    UserStore users{home.db()};
    Session session;
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    WindowRegistry registry;
    std::unique_ptr<MainWindow> window;

    Desk()
    {
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);
        const UserStore::LoginResult login = users.login(QStringLiteral("boss"), QStringLiteral("s"));
        // The session is filled from the login result, so the main window sees the super user's
        // name, role and permissions; the second test later edits session.permissions directly.
        session.userName = login.user.userName;
        session.userCategory = login.user.userCategory;
        session.userRole = login.user.userRole;
        session.permissions = login.permissions;
        session.setVerifier(login.verifier);
        // Registered before installChildWindows and the MainWindow so the fee entry has a window
        // to dock; the second lambda creates it under the pane, the third runs when it is shown
        // again.
        registry.addDocked(
            QStringLiteral("FeeCollectionWindow"), [](ShellServices &, QWidget *pane) { return new FeeWindow(pane); },
            [](QWidget *fees) { ++static_cast<FeeWindow *>(fees)->shownAgain; });
        // Both children share one grade and one class, which the first test reads as one top-level
        // tree item whose first class holds two children.
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj) VALUES "
                                         "('20260001', '张小明', 'ZXM', '男', '新生年级', '新生班级'), "
                                         "('20260002', '李丽', 'LL', '女', '新生年级', '新生班级')"));
        installChildWindows(registry, home.db(), settings, messages, files, printer, clock);
        window = std::make_unique<MainWindow>(home.db(), settings, session, users, messages, files, clock, registry);
        window->resize(1366, 768);
        window->show();
    }
};

} // namespace

class TestChildWindows : public QObject
{
    Q_OBJECT

private slots:
    void registerDocksAndPrintsThroughTheTemplate()
    {
        Desk desk;
        desk.window->openEntry(1);
        auto *reg =
            qobject_cast<ChildRegisterWindow *>(desk.window->dockedWindow(QStringLiteral("ChildRegisterWindow")));
        QVERIFY(reg);
        QCOMPARE(reg->tree()->topLevelItemCount(), 1);
        QCOMPARE(reg->tree()->topLevelItem(0)->child(0)->childCount(), 2);

        reg->findChild<QToolButton *>(QStringLiteral("showAllButton"))->click();
        // Status panel 4 carries the count of listed children, here both seeded ones after
        // showAllButton.
        QCOMPARE(desk.window->statusText(4), QStringLiteral("2条幼儿信息。"));

        reg->findChild<QToolButton *>(QStringLiteral("printButton"))->click();
        // The recording printer keeps each prepared report instead of printing it, so its plain
        // text can be searched.
        const QList<PreparedReport> reports = desk.printer.printedReports();
        QCOMPARE(reports.size(), 1);
        const QString printed = reports.first().plainText();
        // The report title is the configured kindergarten name followed by 幼儿名册; the printed text
        // is shown if the check fails.
        QVERIFY2(printed.contains(desk.settings.kindergartenName() + QStringLiteral("幼儿名册")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("张小明")));
        QVERIFY(printed.contains(QStringLiteral("20260002")));
    }

    void basicDataDocksAndReturnsToTheFeeWindow_data()
    {
        QTest::addColumn<bool>("mayCollectFees");
        QTest::newRow("fee permission") << true;
        QTest::newRow("basic data only") << false;
    }

    void basicDataDocksAndReturnsToTheFeeWindow()
    {
        QFETCH(bool, mayCollectFees);
        Desk desk;
        // Entry 0 is opened first so the fee window already exists; both branches below
        // dereference it.
        desk.window->openEntry(0);
        desk.window->openBasicData();
        auto *basic = qobject_cast<BasicDataWindow *>(desk.window->dockedWindow(QStringLiteral("BasicDataWindow")));
        QVERIFY(basic);
        QVERIFY(basic->showList(BasicDataStore::List::Grades));
        QCOMPARE(desk.window->statusText(3), QStringLiteral("当前操作：年级设置"));
        // The permission is dropped after basic data is open, so the outcome shows the check reads
        // session.permissions when 返回 is clicked, not when the window was built.
        if (!mayCollectFees)
            desk.session.permissions.removeAll(QStringLiteral("收费管理"));
        // Only messages raised by the back button should be left to compare.
        desk.messages.clear();

        // "返回" goes through the fee entry of the navigation, permission test included.
        basic->findChild<QPushButton *>(QStringLiteral("backButton"))->click();
        QVERIFY(basic->isHidden());
        auto *fees = static_cast<FeeWindow *>(desk.window->dockedWindow(QStringLiteral("FeeCollectionWindow")));
        if (mayCollectFees) {
            QVERIFY(desk.messages.messages().isEmpty());
            // Exactly one re-show, from the back button; the else branch, with shownAgain still 0,
            // shows that docking through openEntry(0) did not count.
            QCOMPARE(fees->shownAgain, 1);
            QCOMPARE(desk.window->currentDockedWindow(), fees);
            QCOMPARE(desk.window->activeEntry(), 0);
        } else {
            // Without the permission a single refusal with its caption is shown, and the fee
            // window is not brought forward.
            QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("你无权操作！")});
            QCOMPARE(desk.messages.captions(), QStringList{QStringLiteral("操作提示")});
            QCOMPARE(fees->shownAgain, 0);
            QVERIFY(desk.window->currentDockedWindow() != fees);
        }
    }
};

QTEST_MAIN(TestChildWindows)
#include "tst_childwindows.moc"
