/*
 * Tests the shell: MainWindow's entries, permissions, status panels, navigation bar, exit, lock
 * and restart, plus Startup's single-instance lock, database opening and go-live month. Desk
 * builds a home with a fixed clock and recording services, adds a super user and a clerk, logs one
 * of them in, and registers two docked windows that count their creation and refreshes. open()
 * must come after the constructor and any setting or runner a test adds, since the window reads
 * them when it is built. Modal prompts are answered from zero-delay timers or from the recording
 * services' scripts.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/database/DatabaseFiles.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/shell/GoLiveMonthDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ScreenLockDialog.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/Startup.h"
#include "ui/shell/Themes.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A stand-in for a window of another subsystem.
class FakeWindow : public QWidget
{
public:
    using QWidget::QWidget;
    // Raised by the refresh callback registered for the fee entry each time that entry is opened
    // again.
    int refreshed = 0;
};

// A logged-in main window over a temporary home, with the recording services.
struct Desk
{
    TestHome home;
    // Status text, birthday reminders and backup names are derived from this fixed time, so they
    // do not depend on the real clock.
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    Settings settings{home.home()};
    UserStore users{home.db()};
    Session session;
    RecordingMessageService messages;
    RecordingFileDialogService files;
    WindowRegistry registry;
    // Incremented by each registered factory, so a test can tell whether a docked window was built
    // again or reused.
    int created = 0;
    // Declared last, so it is destroyed first, before the members passed to its constructor.
    std::unique_ptr<MainWindow> window;

    // flags are extra permission columns of the yfb table, each set to 1 for the clerk. superUser
    // logs in the super user instead of the clerk.
    explicit Desk(const QStringList &flags = {}, bool superUser = false)
    {
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);
        QString columns;
        for (const QString &flag : flags)
            columns += QStringLiteral(", ") + flag;
        // Worked example: flags {"sfgl"} adds ", sfgl" to the column list and ", 1" to the values,
        // giving one value for each listed column. With no flags, the clerk gets only the five
        // base columns.
        home.db().execute(QStringLiteral("INSERT INTO yfb (yfm, yfmm, yfjs, yflb, yfzt") + columns +
                          QStringLiteral(") VALUES ('clerk', 'pw', '收费员', '普通用户', '启用'") +
                          QStringLiteral(", 1").repeated(flags.size()) + u')');
        const UserStore::LoginResult login = superUser ? users.login(QStringLiteral("boss"), QStringLiteral("s"))
                                                       : users.login(QStringLiteral("clerk"), QStringLiteral("pw"));
        // The session is filled from the login result as the login screen would fill it, including
        // the verifier later used for password re-checks.
        session.userName = login.user.userName;
        session.userCategory = login.user.userCategory;
        session.userRole = login.user.userRole;
        session.permissions = login.permissions;
        session.setVerifier(login.verifier);
        // The fee entry gets a refresh callback as its third argument. The birthday entry gets
        // none, so only the fee window's refreshed counter ever moves.
        registry.addDocked(
            QStringLiteral("FeeCollectionWindow"),
            [this](ShellServices &, QWidget *pane) {
                ++created;
                return new FakeWindow(pane);
            },
            [](QWidget *window) { ++static_cast<FakeWindow *>(window)->refreshed; });
        registry.addDocked(QStringLiteral("BirthdayReminderWindow"), [this](ShellServices &, QWidget *pane) {
            ++created;
            return new FakeWindow(pane);
        });
    }

    MainWindow &open()
    {
        // Replaces any window opened before. Settings and runners must be in place first.
        window = std::make_unique<MainWindow>(home.db(), settings, session, users, messages, files, clock, registry);
        return *window;
    }

    QToolButton *button(const QString &name) { return window->findChild<QToolButton *>(name); }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The clerk holds only the permission that sfgl yields. Entry 0 opens silently, while the
    // listed entries and the four system actions each show the refusal box.
    void permissionsGuardTheEntries()
    {
        Desk desk({QStringLiteral("sfgl")});
        QCOMPARE(desk.session.permissions, QStringList{QStringLiteral("收费管理")});
        MainWindow &window = desk.open();
        window.openEntry(0);
        QCOMPARE(window.activeEntry(), 0);
        QVERIFY(desk.messages.messages().isEmpty());

        for (int entry : {1, 4, 5, 6, 8}) {
            desk.messages.clear();
            window.openEntry(entry);
            QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("你无权操作！")});
            QCOMPARE(desk.messages.last().caption, QStringLiteral("操作提示"));
            // A refused entry keeps the previous entry highlighted, unlike an entry that is merely
            // not installed.
            QCOMPARE(window.activeEntry(), 0); // the highlight does not move
        }
        for (void (MainWindow::*action)() : {&MainWindow::openSettings, &MainWindow::openUsers,
                                             &MainWindow::openDataManagement, &MainWindow::openBasicData}) {
            desk.messages.clear();
            (window.*action)();
            QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("你无权操作！")});
        }
        QCOMPARE(window.dockedWindow(QStringLiteral("UserListWindow")), nullptr);
    }

    void entriesDockOneInstanceEach()
    {
        Desk desk({}, true);
        MainWindow &window = desk.open();
        window.openEntry(0);
        QWidget *fees = window.dockedWindow(QStringLiteral("FeeCollectionWindow"));
        QVERIFY(fees);
        QCOMPARE(fees->parentWidget(), window.rightPane());
        // Docked windows are children of the right pane, not top-level windows.
        QVERIFY(!fees->isWindow());
        window.openEntry(2);
        QCOMPARE(window.activeEntry(), 2);
        QCOMPARE(window.currentDockedWindow(), window.dockedWindow(QStringLiteral("BirthdayReminderWindow")));
        window.openEntry(0);
        window.openEntry(0);
        QCOMPARE(window.dockedWindow(QStringLiteral("FeeCollectionWindow")), fees);
        QCOMPARE(window.currentDockedWindow(), fees);
        // Only two creations for four openings: the fee window is built once and reused.
        QCOMPARE(desk.created, 2);
        // Worked count: entry 0 is opened four times. The first opening creates the window, and
        // the three later ones each find it, but refreshed is 2. So the opening straight after
        // entry 2 and the one after that are the two that refresh.
        QCOMPARE(static_cast<FakeWindow *>(fees)->refreshed, 2); // entry 0 refreshes when shown again

        // Entries whose windows are not installed yet say so.
        window.openEntry(7);
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("该功能尚未安装。")});
        // Unlike a refused entry, an uninstalled one still moves the highlight.
        QCOMPARE(window.activeEntry(), 7);
    }

    void navigationBarLayout()
    {
        Desk desk({}, true);
        MainWindow &window = desk.open();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList captions;
        for (int i = 0; i < 10; ++i) {
            QToolButton *entry = desk.button(QStringLiteral("navigationEntry%1").arg(i));
            QVERIFY(entry);
            // Only visible buttons are counted. There are ten buttons and the expected list has
            // nine captions, so one is hidden for this user.
            if (entry->isVisible())
                captions << entry->text();
        }
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("收费管理"), QStringLiteral("幼儿管理"), QStringLiteral("生日提醒"),
                              QStringLiteral("物品管理"), QStringLiteral("全园信息"), QStringLiteral("综合统计"),
                              QStringLiteral("车辆管理"), QStringLiteral("园务概览"), QStringLiteral("系统管理")}));
        QWidget *frame = window.findChild<QWidget *>(QStringLiteral("systemFrame"));
        QVERIFY(!frame->isVisible());
        // The system frame shows only once entry 9 is opened.
        window.openEntry(9);
        QVERIFY(frame->isVisible());
        QCOMPARE(desk.button(QStringLiteral("settingsButton"))->height(), 41);

        // The super user's list shows everyone and reports the count in panel 3.
        desk.button(QStringLiteral("usersButton"))->click();
        auto *list = window.dockedWindow(QStringLiteral("UserListWindow"));
        QVERIFY(list);
        // The super user sees both accounts Desk created.
        QCOMPARE(list->findChild<QTableWidget *>()->rowCount(), 2);
        QCOMPARE(window.statusText(3), QStringLiteral("2条用户信息。"));
        desk.button(QStringLiteral("usersToolButton"))->click();
        // The toolbar button reuses the docked list rather than building a second one.
        QCOMPARE(window.dockedWindow(QStringLiteral("UserListWindow")), list);

        // The splitter hides and shows the navigation bar.
        QWidget *bar = window.findChild<QWidget *>(QStringLiteral("navigationBar"));
        desk.button(QStringLiteral("navigationToggle"))->click();
        QVERIFY(!bar->isVisible());
        desk.button(QStringLiteral("navigationToggle"))->click();
        QVERIFY(bar->isVisible());
        QCOMPARE(desk.button(QStringLiteral("navigationToggle"))->toolTip(),
                 QStringLiteral("单击鼠标左键显示或隐藏左边菜单栏"));
    }

    void statusPanels()
    {
        Desk desk({QStringLiteral("sfgl")});
        // Setting this flag to false changes the attendance mode shown in panel 3.
        desk.settings.ini().writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        MainWindow &window = desk.open();
        QCOMPARE(window.statusText(0), MainWindow::programTitle());
        QCOMPARE(window.statusText(1), QStringLiteral("用户名【clerk】用户类别【普通用户】用户角色【收费员】"));
        // Panel 2 shows the fixed clock's time with zero-padded fields.
        QCOMPARE(window.statusText(2), QStringLiteral("2024年03月05日 09时07分03秒"));
        QCOMPARE(window.statusText(3), QStringLiteral("收费模式【正常收费】  考勤模式【缺勤】"));
        QCOMPARE(window.statusText(4), QStringLiteral("就绪"));
        // The panel index chooses which panel the text replaces.
        window.setStatusText(QStringLiteral("12条记录"), 3);
        QCOMPARE(window.statusText(3), QStringLiteral("12条记录"));
    }

    void settingsWindowRunsThenModesAreReloaded()
    {
        Desk desk({}, true);
        ShellServices *shell = nullptr;
        // A runner is run once rather than docked. It receives the window itself as ShellServices
        // and changes a setting while it runs.
        desk.registry.addRunner(QStringLiteral("SettingsWindow"), [&](ShellServices &services, QWidget *) {
            shell = &services;
            desk.settings.ini().writeBool(QStringLiteral("sfms"), QStringLiteral("values"), false);
        });
        MainWindow &window = desk.open();
        QCOMPARE(window.statusText(3), QStringLiteral("收费模式【正常收费】  考勤模式【全勤】"));
        window.openSettings();
        QCOMPARE(shell, static_cast<ShellServices *>(&window));
        // The fee mode changes in panel 3 only because the window reloads the modes after the
        // runner returns.
        QCOMPARE(window.statusText(3), QStringLiteral("收费模式【开学收费】  考勤模式【全勤】"));
        QVERIFY(desk.messages.messages().isEmpty());
    }

    void dataManagementAsksForThePasswordFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opened");
        // Spaces around the super user's password are still accepted, so the typed text is trimmed
        // before it is checked.
        QTest::newRow("right password") << QStringLiteral(" s ") << true;
        QTest::newRow("wrong password, then cancel") << QStringLiteral("x") << false;
    }
    void dataManagementAsksForThePasswordFirst()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opened);
        Desk desk({}, true);
        int runs = 0;
        desk.registry.addRunner(QStringLiteral("DataManagementWindow"),
                                [&runs](ShellServices &, QWidget *) { ++runs; });
        desk.open();
        // Answers the modal re-check once it is up: types, confirms, and cancels when it stays open.
        QTimer::singleShot(0, [typed] {
            QWidget *check = QApplication::activeModalWidget();
            QVERIFY(check && check->objectName() == QStringLiteral("IdentityCheckDialog"));
            check->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(typed);
            check->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            if (check->isVisible())
                check->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        });
        desk.button(QStringLiteral("dataToolButton"))->click();
        QCOMPARE(runs, opened ? 1 : 0);
        QCOMPARE(desk.messages.texts(), opened ? QStringList() : QStringList{QStringLiteral("身份验证失败！")});
    }

    void firstShow_data()
    {
        QTest::addColumn<int>("births");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no birthday tomorrow") << 0 << QStringList();
        QTest::newRow("three tomorrow") << 3 << QStringList{QStringLiteral("注意：明天有3个月幼儿过生日。")};
    }
    void firstShow()
    {
        QFETCH(int, births);
        QFETCH(QStringList, messages);
        Desk desk({QStringLiteral("sfgl")});
        // Each row inserted here has a birth date one day after the clock's date, and only these
        // count as tomorrow's birthdays.
        for (int i = 0; i < births; ++i)
            desk.home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, csny) VALUES (?, '幼儿', '2020-03-06')"),
                                   {QString::number(i)});
        // Born on the clock's own day: it must not count, so the count in the box equals births.
        desk.home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, csny) VALUES ('x', '幼儿', '2020-03-05')"));
        MainWindow &window = desk.open();
        QCOMPARE(window.windowTitle(), QStringLiteral("Tevanu幼儿园收费管理软件"));
        window.show();
        // The title changes only after show, once the event loop runs, so QTRY polls until it
        // does.
        QTRY_COMPARE(window.windowTitle(), MainWindow::programTitle());
        QCOMPARE(desk.messages.texts(), messages);
        if (!messages.isEmpty())
            QCOMPARE(desk.messages.last().caption, QStringLiteral("信息提示"));
        // Entry 0 is opened as if clicked.
        QCOMPARE(window.activeEntry(), 0);
        QVERIFY(window.dockedWindow(QStringLiteral("FeeCollectionWindow")));
    }

    void firstShowWithoutFeePermission()
    {
        // yegl gives no fee permission, so the automatic opening of entry 0 is refused and shows
        // the refusal box.
        Desk desk({QStringLiteral("yegl")});
        MainWindow &window = desk.open();
        window.show();
        QTRY_COMPARE(window.windowTitle(), MainWindow::programTitle());
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("你无权操作！")});
        QCOMPARE(window.currentDockedWindow(), nullptr);
    }

    void exit_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("autoBackup");
        QTest::newRow("button, no backup") << false << false;
        QTest::newRow("button, automatic backup") << false << true;
        QTest::newRow("close box, automatic backup") << true << true;
    }
    void exit()
    {
        QFETCH(bool, closeBox);
        QFETCH(bool, autoBackup);
        Desk desk({}, true);
        // Backups go to a folder inside the test home.
        const QString backups = desk.home.home().file(QStringLiteral("backups"));
        desk.settings.ini().writeBool(QStringLiteral("bakdb"), QStringLiteral("autbak"), autoBackup);
        desk.settings.ini().writeString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), backups);
        MainWindow &window = desk.open();
        window.show();
        QTRY_COMPARE(window.windowTitle(), MainWindow::programTitle());
        QSignalSpy exited(&window, &MainWindow::exited);
        auto leave = [&] {
            if (closeBox)
                window.close();
            else
                desk.button(QStringLiteral("exitButton"))->click();
        };

        // The recording service has no scripted answer, so the question gets its default No:
        // nothing closes and the database stays open.
        leave(); // No is the default answer
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("确定要退出系统吗？")});
        QCOMPARE(desk.messages.last().caption, QStringLiteral("询问"));
        QCOMPARE(desk.messages.last().defaultButton, MessageService::Button::No);
        QVERIFY(window.isVisible());
        QVERIFY(desk.home.db().isOpen());
        QCOMPARE(exited.count(), 0);

        desk.messages.scriptAnswer(MessageService::Button::Yes);
        leave();
        QCOMPARE(exited.count(), 1);
        QVERIFY(!window.isVisible());
        QVERIFY(!desk.home.db().isOpen());
        const QStringList files = QDir(backups).entryList({QStringLiteral("*.bak")}, QDir::Files);
        // With automatic backup on, exactly one backup file is written when leaving, named by
        // backupStamp of the clock's time.
        QCOMPARE(files, autoBackup ? QStringList{DatabaseFiles::backupStamp(desk.clock.now()) + QStringLiteral(".bak")}
                                   : QStringList());
    }

    void lockAndUnlock()
    {
        Desk desk({QStringLiteral("sfgl")});
        MainWindow &window = desk.open();
        window.show();
        QTRY_COMPARE(window.windowTitle(), MainWindow::programTitle());
        // Locking hides the main window behind the lock dialog.
        desk.button(QStringLiteral("lockButton"))->click();
        QVERIFY(!window.isVisible());
        ScreenLockDialog *lock = window.lockWindow();
        QVERIFY(lock && lock->isVisible());
        // "关闭" asks the exit question; No leaves the lock up.
        lock->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("确定要退出系统吗？"));
        QVERIFY(lock->isVisible());
        // The clerk's password as inserted by Desk unlocks, and the main window shows again.
        lock->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("pw"));
        lock->unlock();
        QVERIFY(window.isVisible());
    }

    void secondInstanceIsRefused()
    {
        TestHome home;
        RecordingMessageService messages;
        Startup first(home.home(), messages);
        QVERIFY(first.claimInstance());
        // A second Startup over the same home is refused while the first still holds the instance.
        Startup second(home.home(), messages);
        QVERIFY(!second.claimInstance());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("软件已运行了，请不要重复打开软件。")});
        QCOMPARE(messages.last().caption, QStringLiteral("提示"));
    }

    // A new office (no super user, no child, no receipt) is asked its go-live month, offered this month; the
    // answer goes into Config.ini and its copy in the database. An office with records is not asked.
    void newOfficeIsAskedItsGoLiveMonth()
    {
        TestHome home;
        RecordingMessageService messages;
        Startup startup(home.home(), messages);
        QVERIFY(startup.openDatabase());
        startup.restoreSettings();
        QVERIFY(startup.isNewOffice());
        // The dialog offers the month of the day it is given, as the first of that month.
        GoLiveMonthDialog ask(QDate(2024, 12, 17));
        QCOMPARE(ask.windowTitle(), QStringLiteral("启用月份"));
        QCOMPARE(ask.month(), QDate(2024, 12, 1));
        // The month is stored in Config.ini, read back through a fresh Settings, and copied into
        // the backconfig row's fini data.
        QVERIFY(startup.storeGoLiveMonth(ask.month()));
        QCOMPARE(Settings(home.home()).goLiveMonth(), QDate(2024, 12, 1));
        QVERIFY(
            startup.db().scalar(QStringLiteral("SELECT fini FROM backconfig")).toByteArray().contains("month=2024-12"));
        startup.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20240001', '幼儿')"));
        // One child record is enough to end the new-office state.
        QVERIFY(!startup.isNewOffice());
    }

    void lockOfAKilledRunDoesNotBlock()
    {
        const QString program = QStringLiteral(TEVANU_BINARY_DIR "/src/tevanu");
        // This test needs the built program and is skipped without it.
        if (!QFileInfo::exists(program))
            QSKIP("the program is not built");
        TestHome home;
        QProcess running;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        running.setProcessEnvironment(environment);
        running.start(program, {QStringLiteral("--home"), home.folder()});
        QVERIFY(running.waitForStarted());
        // Waits up to 20 seconds for the running program to create its lock file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Startup::lockFile(home.home())), 20000);

        RecordingMessageService messages;
        {
            Startup whileRunning(home.home(), messages);
            QVERIFY(!whileRunning.claimInstance());
        }
        running.kill();
        QVERIFY(running.waitForFinished());
        // The killed run cannot remove its lock file, yet the next claim succeeds, so a claim
        // looks at more than the file's existence.
        QVERIFY(QFileInfo::exists(Startup::lockFile(home.home()))); // left behind by the killed run
        Startup next(home.home(), messages);
        QVERIFY(next.claimInstance());
        // The only box is the refusal shown while the program was running.
        QCOMPARE(messages.messages().size(), 1);
    }

    // Every theme lays the window out at 1366x768; TEVANU_SCREENSHOTS=DIR keeps a picture of each.
    void themesAtLaptopSize()
    {
        const QString folder = qEnvironmentVariable("TEVANU_SCREENSHOTS");
        for (const QString &theme : Themes::names()) {
            Themes::apply(*qApp, theme);
            Desk desk({}, true);
            desk.home.db().execute(
                QStringLiteral("INSERT INTO yeda (xh, xm, csny) VALUES ('1', '幼儿', '2020-03-06')"));
            MainWindow &window = desk.open();
            // Each theme is laid out at this size, and the navigation bar must stay narrower than
            // 200 pixels.
            window.resize(1366, 738);
            window.show();
            QTRY_COMPARE(window.windowTitle(), MainWindow::programTitle());
            window.openEntry(9);
            desk.button(QStringLiteral("usersButton"))->click();
            QVERIFY(window.findChild<QWidget *>(QStringLiteral("navigationBar"))->width() < 200);
            if (!folder.isEmpty())
                QVERIFY(window.grab().save(folder + u'/' + theme.section(u' ', 0, 0) + QStringLiteral(".png")));
        }
        // Clears the style sheet the last theme left on the application, so later tests run
        // without it.
        qApp->setStyleSheet({});
    }

    void databaseThatCannotBeOpened()
    {
        TestHome home(false);
        home.db().close();
        QFile::remove(home.home().databaseFile());
        // A folder at the database file's path makes opening fail, which must show a critical
        // error box.
        QDir().mkpath(home.home().databaseFile()); // a folder where the file should be
        RecordingMessageService messages;
        Startup startup(home.home(), messages);
        QVERIFY(!startup.openDatabase());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("打开文件失败！")});
        QCOMPARE(messages.last().caption, QStringLiteral("错误"));
        QCOMPARE(messages.last().icon, MessageService::Icon::Critical);
    }

    // The start removes what restores killed half-way left beside the data, and refuses a file whose data has moved
    // to a server, naming the server.
    void startTidiesRestoreLeftoversAndRefusesAMovedFile()
    {
        TestHome home(false);
        home.db().close();
        const QString data = QFileInfo(home.home().databaseFile()).absolutePath();
        QDir().mkpath(data + QStringLiteral("/.restore-Ab12Cd/inner"));
        // A killed restore is mimicked by a .restore- folder with a file nested inside it.
        QFile(data + QStringLiteral("/.restore-Ab12Cd/inner/checked.db")).open(QIODevice::WriteOnly);
        QDir().mkpath(home.folder() + QStringLiteral("/elsewhere"));
        // The link points outside the data folder. The kept file checked below shows the start
        // removes the link without deleting what it points to.
        QFile::link(home.folder() + QStringLiteral("/elsewhere"), data + QStringLiteral("/.restore-Link12"));
        QFile(home.folder() + QStringLiteral("/elsewhere/keep")).open(QIODevice::WriteOnly);
        RecordingMessageService messages;
        {
            Startup startup(home.home(), messages);
            QVERIFY(startup.claimInstance());
            QVERIFY(startup.openDatabase());
            QVERIFY(!QFileInfo::exists(data + QStringLiteral("/.restore-Ab12Cd")));
            QVERIFY(QFileInfo::exists(home.folder() + QStringLiteral("/elsewhere/keep")));
            // Released so the second Startup below can claim the instance.
            startup.releaseInstance();
        }
        DatabaseTarget server;
        server.engine = DatabaseTarget::Engine::Postgresql;
        server.host = QStringLiteral("db.example");
        server.name = QStringLiteral("tevanu");
        // The database file is marked as moved to a PostgreSQL server with no port given.
        Database::markMovedToServer(home.home().databaseFile(), server, QDateTime(QDate(2024, 6, 5), QTime(9, 0)));
        Startup startup(home.home(), messages);
        QVERIFY(startup.claimInstance());
        QVERIFY(!startup.openDatabase());
        // The refusal names the server as host, port and database, and the port shown is 5432,
        // PostgreSQL's default.
        QVERIFY2(messages.last().text.contains(QStringLiteral("db.example:5432/tevanu")),
                 qPrintable(messages.last().text));
        QCOMPARE(messages.last().icon, MessageService::Icon::Critical);
    }

    // After a restore the program starts anew at once: no exit question, no window left showing the old data.
    void leavingForARestartAsksNothing()
    {
        Desk desk;
        MainWindow &window = desk.open();
        window.show();
        QSignalSpy exited(&window, &MainWindow::exited);
        // Leaving for a restart hides the window and emits exited once, without asking the exit
        // question.
        window.leaveForRestart();
        QVERIFY(!window.isVisible());
        QCOMPARE(exited.size(), 1);
        // A later close goes through without asking, so close returns true.
        QVERIFY(window.close());
        QVERIFY(!desk.messages.texts().contains(QStringLiteral("确定要退出系统吗？")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
