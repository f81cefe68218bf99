// migrate-to-postgresql: moves the home's SQLite database onto a PostgreSQL server.
#include "app/admin/AdminCommand.h"

#include "core/admin/ServerMigration.h"
#include "core/database/Database.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/IniFile.h"

#include <QFileInfo>

#include <iostream>
#include <string>

namespace {

int runMigrate(AdminContext &context)
{
    DatabaseTarget server;
    server.engine = DatabaseTarget::Engine::Postgresql;
    // Host and port default to localhost and 5432.
    server.host = context.takeOption(QStringLiteral("--host"), QStringLiteral("localhost"));
    const QString port = context.takeOption(QStringLiteral("--port"), QStringLiteral("5432"));
    server.name = context.takeOption(QStringLiteral("--name"));
    server.user = context.takeOption(QStringLiteral("--user"));
    bool portOk = false;
    // The port must parse and lie from 1 to 65535, so "0" or "70000" is refused.
    server.port = port.toInt(&portOk);
    if (!portOk || server.port <= 0 || server.port > 65535)
        throw AdminFailure{QStringLiteral("--port needs a port number"), 2};
    if (server.name.isEmpty() || server.user.isEmpty() || !context.args.isEmpty())
        throw AdminFailure{QStringLiteral("migrate-to-postgresql needs --name DATABASE and --user ROLE"), 2};

    DatabaseTarget current;
    try {
        // A settings problem is reported with its own text, without the usage code.
        current = DatabaseSettings::target(context.home);
    } catch (const DatabaseSettings::Problem &problem) {
        throw AdminFailure{problem.text()};
    }
    if (current.isPostgresql())
        throw AdminFailure{QStringLiteral("this home already uses the server database ") + current.describe()};
    // isFile also refuses a directory at that path.
    if (!QFileInfo(current.file).isFile())
        throw AdminFailure{QStringLiteral("no database at ") + current.file};
    // The file must not change under the copy, and the program must not go on writing to it afterwards.
    context.claimHome();

    // The password is read only after every check and after the home is claimed. A trailing '\r'
    // is dropped, as in init.
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    server.password = QString::fromStdString(line);

    // Two named connections keep the source and the target apart.
    Database source(QStringLiteral("migrate-source"));
    source.open(current.file);
    Database target(QStringLiteral("migrate-target"));
    target.open(server);
    // Both connections are closed after the copy, before the file is marked.
    const ServerMigration::Outcome outcome = ServerMigration::copy(source, target);
    target.close();
    source.close();

    // Each copied table is listed with its row count, and each skipped table is named.
    for (const ServerMigration::TableCopy &table : outcome.tables)
        context.out << table.table << ' ' << table.rows << '\n';
    for (const QString &table : outcome.skipped)
        context.out << "skipped " << table << " (not a table of the program)\n";
    context.out << "copied " << outcome.rows() << " rows of " << outcome.tables.size() << " tables into "
                << server.describe() << "; row counts and sums checked\n";

    // From now on the home opens the server. The file keeps its data but is marked, so that no later mishap (a
    // settings file that cannot be read, a [database] section removed) opens its stale data again.
    try {
        Database::markMovedToServer(current.file, server, context.clock.now());
    } catch (const DatabaseError &error) {
        throw AdminFailure{QStringLiteral("the data is on the server, but %1 could not be marked as moved (%2): "
                                          "rename it, then add the [database] section to %3 by hand")
                               .arg(current.file, error.text(), context.home.configFile())};
    }
    // The settings file is rewritten only after the mark succeeds. Each failure from here on says
    // what is left to do by hand.
    IniFile ini(context.home.configFile());
    if (!ini.load())
        throw AdminFailure{QStringLiteral("the data is on the server, but %1 could not be read: add its [database] "
                                          "section by hand")
                               .arg(context.home.configFile())};
    DatabaseSettings::write(ini, server);
    if (!ini.save())
        throw AdminFailure{QStringLiteral("the data is on the server, but %1 could not be written: add its "
                                          "[database] section by hand")
                               .arg(context.home.configFile())};
    context.out << "the home now uses " << server.describe() << "; the file " << current.file
                << " is kept, marked as moved: the program no longer opens it\n";
    return 0;
}

// Registers the single command of this file at static initialisation.
const bool registered = registerAdminCommand(
    "migrate-to-postgresql",
    "migrate-to-postgresql --name DATABASE --user ROLE [--host HOST] [--port PORT]   (password on standard input; "
    "copies this home's database into an empty server database)",
    &runMigrate);

} // namespace
