// tevanu: the desktop program.
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/shell/AppHome.h"
#include "core/shell/ProgramVersion.h"
#include "core/shell/Settings.h"
#include "core/upgrade/UpgradeCheck.h"
#include "core/upgrade/Upgrader.h"
#include "ui/admin/AdminWindows.h"
#include "ui/children/ChildFinderDialog.h"
#include "ui/children/ChildWindows.h"
#include "ui/fees/ArrearsWindows.h"
#include "ui/fees/FeeCollectionWindow.h"
#include "ui/fees/FeeSideWindows.h"
#include "ui/goods/GoodsWindows.h"
#include "ui/platform/QtFileDialogService.h"
#include "ui/platform/QtMessageService.h"
#include "ui/platform/QtReportPrinter.h"
#include "ui/shell/GoLiveMonthDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QtTranslations.h"
#include "ui/shell/Startup.h"
#include "ui/shell/SuperUserDialog.h"
#include "ui/shell/Themes.h"
#include "ui/shell/UpgradeWindows.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/statistics/StatisticsWindows.h"
#include "ui/vehicles/VehicleWindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QProcess>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before any window system is needed: the upgrade runs a new program file this way before it
    // puts it in place.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("tevanu %s\n", qPrintable(programVersion()));
            return 0;
        }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevanu"));
    installQtTranslations(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Home folder of the program."),
                                        QStringLiteral("DIR"));
    parser.addOption(homeOption);
    parser.process(app);

    // The default look until the settings name the chosen one.
    Themes::apply(app, Themes::names().constFirst());
    QtMessageService messages;
    QtFileDialogService files;
    SystemClock clock;
    Startup startup(AppHome::resolve(parser.value(homeOption), QCoreApplication::applicationDirPath()), messages);
    if (!startup.claimInstance())
        return 0;
    // Where the data lives comes first: a home that cannot say is not touched at all.
    if (!startup.openDatabase())
        return 1;
    startup.home().prepare();
    // The program file an upgrade replaced was kept for one start.
    QFile::remove(Upgrader::oldProgramFile(QCoreApplication::applicationFilePath()));
    startup.restoreSettings();
    Settings &settings = startup.settings();
    Themes::apply(app, settings.skinName());

    // No built-in password: a database without its super user gets one before anyone logs in.
    const bool newOffice = startup.isNewOffice();
    if (!startup.users().hasSuperUser()) {
        SuperUserDialog create(startup.users(), messages, clock);
        if (create.exec() != QDialog::Accepted)
            return 0;
    }
    // A new office says once from which month it takes fees with the program, so no earlier month is owed.
    // Closing the question keeps the month it offers.
    if (newOffice && !settings.goLiveMonth().isValid()) {
        GoLiveMonthDialog ask(clock.today());
        ask.exec();
        startup.storeGoLiveMonth(ask.month());
    }
    {
        LoginDialog login(startup.users(), startup.session(), messages, MainWindow::programTitle(),
                          settings.lastUserName(), startup.home().file(QStringLiteral("image/top.jpg")));
        if (login.exec() != QDialog::Accepted)
            return 0;
    }
    // Every change recorded from now on names the logged-in user.
    startup.db().setActingUser(startup.session().userName);
    settings.ini().writeString(QStringLiteral("user"), QStringLiteral("username"), startup.session().userName);
    if (!settings.save())
        messages.error(nullptr, QStringLiteral("无法保存设置文件“config/Config.ini”。"));
    settings.loadSettings();

    // Each subsystem adds its windows here as it arrives.
    QtReportPrinter printer(messages, &files);
    WindowRegistry registry;
    installChildWindows(registry, startup.db(), settings, messages, files, printer, clock);
    // The temporary-receipt editor picks children of the register in the child finder.
    ChildStore children(startup.db());
    installFeeSideWindows(registry, startup.db(), settings, messages, files, printer, clock,
                          [&children, &messages](QWidget *parent) -> std::optional<FoundChild> {
                              const auto child = ChildFinderDialog::pick(children, messages, parent);
                              if (!child)
                                  return std::nullopt;
                              return FoundChild{child->childNumber,
                                                child->childName,
                                                {child->gradeName, child->className},
                                                child->sex};
                          });
    installGoodsWindows(registry, startup.db(), settings, clock, startup.session(), messages, files, printer);
    installStatisticsWindows(registry, startup.db(), settings, messages, files, printer, clock);
    installVehicleWindows(registry, startup.db(), settings, messages, files, printer, clock);
    installArrearsWindows(registry, startup.db(), settings, messages, files, printer, clock);
    // A restore, a clearing or an upgrade restarts the program once this run has ended.
    bool restart = false;
    MainWindow *mainWindow = nullptr;
    const auto restartProgram = [&restart, &mainWindow] {
        restart = true;
        // Straight back to the log-in: no exit question, no window of the data just replaced.
        if (mainWindow)
            mainWindow->leaveForRestart();
        QCoreApplication::quit();
    };
    installAdminWindows(registry, startup.db(), settings, messages, files, clock, restartProgram);
    installAuditLogWindow(registry, startup.db(), messages, files, printer, clock);
    registry.addDocked(
        QStringLiteral("FeeCollectionWindow"),
        [&](ShellServices &shell, QWidget *pane) -> QWidget * {
            return new FeeCollectionWindow(
                {startup.db(), settings, clock, startup.session(), messages, printer, &shell}, pane);
        },
        [](QWidget *window) { static_cast<FeeCollectionWindow *>(window)->shownAgain(); });

    installUpgradeWindow(registry, settings, messages, restartProgram);

    MainWindow window(startup.db(), settings, startup.session(), startup.users(), messages, files, clock, registry);
    mainWindow = &window;
    QObject::connect(&window, &MainWindow::exited, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(false);
    // Maximised; the geometry also holds where no window manager maximises.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    // A newer version announced by the upgrade server opens the upgrade window, once per run.
    UpgradeCheck upgradeCheck(Upgrader::configuredUrl(settings), programVersion(), [&](const QString &) {
        if (const WindowRegistry::Runner *run = registry.runner(QStringLiteral("UpgradeWindow")))
            (*run)(window, &window);
    });
    upgradeCheck.start();
    const int status = app.exec();
    if (restart) {
        startup.releaseInstance();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    }
    return status;
}
