// tevanu-admin: the command-line tool over the core layer (no windows; `dashboard` renders its page off screen).
#include "app/admin/AdminCommand.h"

#include "core/audit/AuditTrail.h"
#include "core/base/SingleInstance.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/Schema.h"

#include <QApplication>
#include <QDir>
#include <QMap>

#include <cstdio>

namespace {

struct CommandEntry
{
    QString usage;
    AdminHandler handler;
};

QMap<QString, CommandEntry> &commandTable()
{
    static QMap<QString, CommandEntry> table;
    return table;
}

} // namespace

bool registerAdminCommand(const char *name, const char *usage, AdminHandler handler)
{
    commandTable().insert(QString::fromUtf8(name), {QString::fromUtf8(usage), std::move(handler)});
    return true;
}

Database &AdminContext::database()
{
    if (!openedDatabase) {
        home.prepare();
        openedDatabase = std::make_shared<Database>();
        try {
            openedDatabase->open(DatabaseSettings::target(home));
        } catch (const DatabaseSettings::Problem &problem) {
            openedDatabase.reset();
            throw AdminFailure{problem.text()};
        }
        Schema::migrate(*openedDatabase);
        // The command line records its changes under the operating-system user.
        openedDatabase->setActingUser(AuditTrail::operatingSystemUser());
    }
    return *openedDatabase;
}

void AdminContext::claimHome()
{
    if (instance)
        return;
    QDir().mkpath(home.folder());
    auto lock = std::make_shared<SingleInstance>(home.lockFile());
    if (!lock->tryAcquire())
        throw AdminFailure{QStringLiteral("软件正在使用该数据，请先退出软件。")};
    instance = std::move(lock);
    // No restore can run in this home now: what a killed one left behind goes.
    DatabaseFiles::removeRestoreLeftovers(home.databaseFile());
}

QString AdminContext::takeOption(const QString &name, const QString &fallback)
{
    const int at = args.indexOf(name);
    if (at < 0)
        return fallback;
    if (at + 1 >= args.size())
        throw AdminFailure{name + QStringLiteral(" needs a value"), 2};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

SchoolClass AdminContext::findClass(const QString &typed)
{
    QString problem;
    const std::optional<SchoolClass> found = SchoolClass::find(typed, ChildStore(database()).classes(), problem);
    if (!found)
        throw AdminFailure{problem, 2};
    return *found;
}

bool AdminContext::takeFlag(const QString &name)
{
    return args.removeAll(name) > 0;
}

namespace {

void printUsage(QTextStream &stream)
{
    stream << "usage: tevanu-admin [--home DIR] [--today YYYY-MM-DD] COMMAND [ARGS]\ncommands:\n";
    for (const CommandEntry &entry : std::as_const(commandTable()))
        stream << "  " << entry.usage << '\n';
    stream.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts (PDF receipts) need a GUI application; the tool never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session's runtime folder Qt falls back to a private one in /tmp by itself; its warning about
    // that would only clutter the tool's error output.
    static const QtMessageHandler previousHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &where, const QString &text) {
        // Nor would the offscreen platform's notes on window hints it ignores when a page is drawn.
        if (!text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) &&
            !text.startsWith(QLatin1String("This plugin does not support")))
            previousHandler(type, where, text);
    });
    QApplication app(argc, argv); // widgets only for the pages `dashboard` renders off screen
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);

    FixedClock fixedClock{QDateTime()};
    SystemClock systemClock;
    Clock *clock = &systemClock;
    try {
        AdminContext probe{AppHome(QString()), systemClock, args, out, err, {}, {}};
        const QString homeArgument = probe.takeOption(QStringLiteral("--home"));
        const QString today = probe.takeOption(QStringLiteral("--today"));
        args = probe.args;
        if (!today.isEmpty()) {
            const QDate day = QDate::fromString(today, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                throw AdminFailure{QStringLiteral("--today needs a date YYYY-MM-DD"), 2};
            fixedClock.set(QDateTime(day, QTime::currentTime()));
            clock = &fixedClock;
        }
        if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
            printUsage(args.isEmpty() ? err : out);
            return args.isEmpty() ? 2 : 0;
        }
        const QString name = args.takeFirst();
        const auto entry = commandTable().constFind(name);
        if (entry == commandTable().constEnd()) {
            err << "tevanu-admin: unknown command " << name << '\n';
            printUsage(err);
            return 2;
        }
        AdminContext context{
            AppHome::resolve(homeArgument, QCoreApplication::applicationDirPath()), *clock, args, out, err, {}, {}};
        // Where the data lives is settled before a command reads or writes anything of the home: with a
        // [database] section that cannot be read, every command refuses.
        try {
            DatabaseSettings::target(context.home);
        } catch (const DatabaseSettings::Problem &problem) {
            throw AdminFailure{problem.text()};
        }
        const int status = entry->handler(context);
        out.flush();
        return status;
    } catch (const AdminFailure &failure) {
        out.flush();
        err << "tevanu-admin: " << failure.message << '\n';
        return failure.status;
    } catch (const DatabaseError &error) {
        out.flush();
        err << "tevanu-admin: " << error.text() << '\n';
        return 1;
    } catch (const std::exception &error) {
        out.flush();
        err << "tevanu-admin: " << error.what() << '\n';
        return 1;
    }
}
