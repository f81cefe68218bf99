// upgrade: fetch newer files of the program from the upgrade server, as the upgrade window does.
#include "app/admin/AdminCommand.h"

#include "core/shell/ProgramVersion.h"
#include "core/shell/Settings.h"
#include "core/upgrade/UpgradeClient.h"
#include "core/upgrade/Upgrader.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Hands each progress line from the upgrader to the text stream, and drops it when `out` is null.
struct PrintingEvents : UpgradeEvents
{
    QTextStream *out = nullptr; // null with --json: only the summary is printed
    void log(const QString &line) override
    {
        if (out)
            *out << line << '\n';
    }
};

int runUpgrade(AdminContext &context)
{
    // Each take removes what it matched from `context.args`, so whatever is left afterwards is a
    // word this command does not know, and it fails with status 2.
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const bool checkOnly = context.takeFlag(QStringLiteral("--check"));
    QString url = context.takeOption(QStringLiteral("--url"));
    // The default is the `tevanu` file beside this tool's own file; this is the file a staged
    // program replaces.
    const QString program = context.takeOption(QStringLiteral("--program"),
                                               QCoreApplication::applicationDirPath() + QStringLiteral("/tevanu"));
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("unknown argument: ") + context.args.first(), 2};

    const Settings settings(context.home);
    // `--url` wins; without it the configured URL is used, and with neither there is nothing to
    // ask.
    if (url.isEmpty())
        url = Upgrader::configuredUrl(settings);
    if (url.isEmpty())
        throw AdminFailure{QStringLiteral("no upgrade server: set [upgrade] url in config/Config.ini or use --url")};
    UpgradeClient client;
    Upgrader upgrader(url, Upgrader::configuredPublicKey(settings), {context.home, program, programVersion()}, client);

    QString error;
    // Returns no value when the server cannot be read, and puts the reason in `error`.
    const std::optional<QString> announced = upgrader.announcedVersion(&error);
    if (!announced)
        throw AdminFailure{QStringLiteral("the upgrade server cannot be read: ") + error};
    // Collects everything the `--json` line reports; the announced version is always in it.
    QJsonObject summary{{QStringLiteral("announced"), *announced}};
    if (!json)
        context.out << QStringLiteral("announced version: ") << *announced << '\n';
    // `--check` ends after the comparison and downloads nothing. An announced version that does
    // not parse counts as not newer.
    if (checkOnly) {
        const auto version = UpgradeRules::parseVersion(*announced);
        const bool newer = version && UpgradeRules::isNewer(*version, *UpgradeRules::parseVersion(programVersion()));
        summary.insert(QStringLiteral("newer"), newer);
        if (json)
            context.out << QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) << '\n';
        else
            context.out << (newer ? "newer than " : "not newer than ") << programVersion() << '\n';
        return 0;
    }

    // With `--json` the progress lines are dropped, so standard output carries only the one JSON
    // line.
    PrintingEvents events;
    events.out = json ? nullptr : &context.out;
    const UpgradeRun run = upgrader.run(events);
    QJsonArray modules;
    for (const ModuleOutcome &module : run.modules)
        modules.append(QJsonObject{{QStringLiteral("name"), module.name},
                                   {QStringLiteral("action"), module.action},
                                   {QStringLiteral("reason"), module.reason}});
    summary.insert(QStringLiteral("modules"), modules);
    if (!run.failure.isEmpty())
        summary.insert(QStringLiteral("failure"), run.failure);
    QString installError;
    // A staged program file is put in place only after the run. Its outcome goes into the summary
    // as "replaced" or as the error text.
    if (!run.stagedProgram.isEmpty()) {
        installError = Upgrader::installProgram(run.stagedProgram, program, run.stagedVersion);
        summary.insert(QStringLiteral("program"), installError.isEmpty() ? QStringLiteral("replaced") : installError);
        if (!json)
            context.out << (installError.isEmpty() ? QStringLiteral("program file replaced")
                                                   : QStringLiteral("替换本程序失败啦！错误原因=") + installError)
                        << '\n';
    }
    // The summary is printed before any failure is thrown, so a failed run still reports what each
    // module did.
    if (json)
        context.out << QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) << '\n';
    // A refused module list gets its own message. Any other failure is thrown with its text alone.
    if (!run.listAccepted)
        throw AdminFailure{QStringLiteral("the module list was refused: ") + run.failure};
    if (!run.failure.isEmpty())
        throw AdminFailure{run.failure};
    return 0;
}

// The registration happens while statics are initialised; the variable exists only for that call.
const bool registered = registerAdminCommand(
    "upgrade", "upgrade [--url URL] [--check] [--program FILE] [--json]   (fetch newer files of the program)",
    &runUpgrade);

} // namespace
