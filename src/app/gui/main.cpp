// tevanu: the desktop program.
#include "core/platform/Clock.h"
#include "core/shell/AppHome.h"
#include "core/shell/Settings.h"
#include "ui/children/ChildWindows.h"
#include "ui/fees/Tfrm_showsf.h"
#include "ui/platform/QtFileDialogService.h"
#include "ui/platform/QtMessageService.h"
#include "ui/platform/QtReportPrinter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/Startup.h"
#include "ui/shell/SuperUserDialog.h"
#include "ui/shell/Tfrm_log.h"
#include "ui/shell/Themes.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevanu"));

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
    startup.home().prepare();
    if (!startup.openDatabase())
        return 1;
    startup.restoreSettings();
    Settings &settings = startup.settings();
    Themes::apply(app, settings.skin_name());

    // No built-in password: a database without its super user gets one before anyone logs in.
    if (!startup.users().hasSuperUser()) {
        SuperUserDialog create(startup.users(), messages, clock);
        if (create.exec() != QDialog::Accepted)
            return 0;
    }
    {
        Tfrm_log login(startup.users(), startup.session(), messages, MainWindow::softtitle(), settings.user_username(),
                       startup.home().file(QStringLiteral("image/top.jpg")));
        if (login.exec() != QDialog::Accepted)
            return 0;
    }
    settings.ini().writeString(QStringLiteral("user"), QStringLiteral("username"), startup.session().yfm);
    if (!settings.save())
        messages.error(nullptr, QStringLiteral("无法保存设置文件“config/Config.ini”。"));
    settings.loadcs();

    // Each subsystem adds its windows here as it arrives.
    QtReportPrinter printer(messages);
    WindowRegistry registry;
    installChildWindows(registry, startup.db(), settings, messages, files, printer, clock);
    registry.addDocked(QStringLiteral("Tfrm_showsf"), [&](ShellServices &shell, QWidget *pane) -> QWidget * {
        return new Tfrm_showsf({startup.db(), settings, clock, startup.session(), messages, printer, &shell}, pane);
    });

    MainWindow window(startup.db(), settings, startup.session(), startup.users(), messages, files, clock, registry);
    QObject::connect(&window, &MainWindow::exited, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(false);
    // Maximised; the geometry also holds where no window manager maximises.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return app.exec();
}
