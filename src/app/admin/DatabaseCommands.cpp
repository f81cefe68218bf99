// init, check, backup, restore: the database as a whole.
#include "app/admin/AdminCommand.h"

#include "core/admin/BackupRestore.h"
#include "core/audit/AuditTrail.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/Schema.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"

#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Reads one line from standard input and drops a trailing carriage return, so a password piped
// with Windows line endings does not end in '\r'. End of input or a blank line gives an empty
// string, which init refuses.
QString readPasswordFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int runInit(AdminContext &context)
{
    const QString admin = context.takeOption(QStringLiteral("--admin"));
    Database &db = context.database();
    // Without --admin, init only prints the description of the target it opened; no user is
    // touched.
    if (!admin.isEmpty()) {
        UserStore users(db);
        // Both refusals come before the password is read, so a refused init leaves standard input
        // unread.
        if (users.hasSuperUser())
            throw AdminFailure{QStringLiteral("a super user already exists")};
        if (users.exists(admin))
            throw AdminFailure{QStringLiteral("user %1 already exists").arg(admin)};
        const QString password = readPasswordFromStdin();
        if (password.isEmpty())
            throw AdminFailure{QStringLiteral("the password (read from standard input) is empty")};
        // The super user is created with the context's clock, the same clock the other commands
        // use for their timestamps.
        users.createSuperUser(admin, password, context.clock);
    }
    context.out << context.database().target().describe() << '\n';
    return 0;
}

int runCheck(AdminContext &context)
{
    // check opens its own Database from the home's settings rather than using context.database().
    Database db;
    const DatabaseTarget target = DatabaseSettings::target(context.home);
    // For a file target, a missing file is reported before open is tried. A server target has no
    // file to look for.
    if (!target.isPostgresql() && !QFileInfo::exists(target.file))
        throw AdminFailure{QStringLiteral("no database at ") + target.file};
    db.open(target);
    // The server checks its own pages; a file is checked page by page.
    const QString integrity = db.isPostgresql() ? QStringLiteral("ok")
                                                : db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    // Every problem is written to the error stream first; the final verdict is "ok" only when the
    // integrity result is "ok" and no schema part is missing. Otherwise it prints "failed" and
    // exits with 1.
    const QStringList missing = Schema::missingParts(db);
    if (integrity != QLatin1String("ok"))
        context.err << "integrity check: " << integrity << '\n';
    for (const QString &part : missing)
        context.err << "missing " << part << '\n';
    const bool good = integrity == QLatin1String("ok") && missing.isEmpty();
    context.out << (good ? "ok" : "failed") << '\n';
    return good ? 0 : 1;
}

int runBackup(AdminContext &context)
{
    // An explicit --to wins over the settings. A setting of only spaces counts as empty.
    QString folder = context.takeOption(QStringLiteral("--to"));
    if (folder.isEmpty()) {
        // The configured backup folder; an empty setting means the home's own backup folder.
        folder = Settings(context.home).backupFolder();
        if (folder.trimmed().isEmpty())
            folder = context.home.defaultBackupFolder();
    }
    // writeBackup returns the path of the file it wrote. That path goes into the audit entry under
    // "file" and is printed as the command's only output.
    const QString file = DatabaseFiles::writeBackup(context.database(), folder, context.clock.now());
    AuditTrail::append(context.database(), AuditTrail::Action::backup, {{QStringLiteral("file"), file}});
    context.out << file << '\n';
    return 0;
}

int runRestore(AdminContext &context)
{
    // The second value, 2, is the one these commands give with every usage error.
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("restore needs one FILE"), 2};
    // Replacing the file under a running program would send its later writes to the replaced file.
    context.claimHome();
    // The constructor takes the backup file and the current time. commit returns where the
    // database being replaced was put aside.
    BackupRestore restore(context.database(), context.args.first(), context.clock.now());
    const QString keptAside = restore.commit();
    // migrate runs on the restored data, so its schema is brought to the form the program works
    // with before anything else uses it.
    Schema::migrate(context.database());
    // The backup time and the counts of receipts and deposits lost come from the restore object
    // after commit.
    context.out << "restored the backup of " << restore.backupTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                << "; receipts stored since then and now gone: " << restore.receiptsLost()
                << ", deposits: " << restore.depositsLost() << "; previous database kept as " << keptAside << '\n';
    return 0;
}

// The commands register while static objects are initialised. With &&, a false from one
// registration skips the ones after it.
const bool registered = registerAdminCommand("init", "init [--admin NAME]   (password on standard input)", &runInit)
                        && registerAdminCommand("check", "check", &runCheck)
                        && registerAdminCommand("backup", "backup [--to DIR]", &runBackup)
                        && registerAdminCommand("restore", "restore FILE", &runRestore);

} // namespace
