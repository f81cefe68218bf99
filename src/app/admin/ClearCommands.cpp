// clear: empties chosen groups of data after a safety backup.
#include "app/admin/AdminCommand.h"

#include "core/admin/DataClearing.h"
#include "core/shell/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Every argument must name a group. On an unknown one, all known group names are listed in the
// message.
int runClear(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    QList<DataClearing::Group> chosen;
    for (const QString &argument : std::as_const(context.args)) {
        const auto group = DataClearing::fromName(argument);
        if (!group) {
            QStringList known;
            for (const DataClearing::GroupInfo &info : DataClearing::groups())
                known << info.name;
            throw AdminFailure{QStringLiteral("unknown group %1 (groups: %2)").arg(argument, known.join(u' ')), 2};
        }
        chosen << *group;
    }
    // A bare "clear" is refused before the home is claimed.
    if (chosen.isEmpty())
        throw AdminFailure{QStringLiteral("clear needs at least one GROUP"), 2};

    // Clearing under a running program would pull its data away.
    context.claimHome();

    // A blank or all-space backup folder in the settings falls back to the home's default folder.
    QString folder = Settings(context.home).backupFolder();
    if (folder.trimmed().isEmpty())
        folder = context.home.defaultBackupFolder();
    // The current time is passed along with the chosen groups and the backup folder.
    const DataClearing::Outcome outcome = DataClearing::clear(context.database(), chosen, folder, context.clock.now());
    if (json) {
        const QJsonObject object{{QStringLiteral("backup"), outcome.backupFile},
                                 {QStringLiteral("cleared"), QJsonArray::fromStringList(outcome.cleared)}};
        context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        context.out << "cleared " << outcome.cleared.join(u' ') << "; backup " << outcome.backupFile << '\n';
    }
    return 0;
}

const bool registered = registerAdminCommand(
    "clear",
    "clear GROUP... [--json]   (children payments basic attendance goods-log stock leavers temporary deposits "
    "vehicles; a safety backup is written first)",
    &runClear);

} // namespace
