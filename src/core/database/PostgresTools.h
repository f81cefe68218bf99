#pragma once

#include "core/database/DatabaseTarget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// PostgreSQL's own client programs (pg_dump, pg_restore), run against a DatabaseTarget. The password reaches them
// through a private password file that lives only while the program runs, never on a command line or in the
// environment.
namespace PostgresTools {

struct Result
{
    int exitCode = -1; // -1: the program could not be started or did not finish
    QByteArray output;
    QByteArray errors;
    bool ok() const { return exitCode == 0; }
};

// The full path of a client program: found on PATH, else in Debian's /usr/lib/postgresql/<version>/bin
// (newest version first). Empty when it is not installed.
QString program(const QString &name);

// Runs `name` with the connection options of `target` (host, port, user, database) followed by `arguments`.
// Waits at most `timeoutSeconds`.
Result run(const DatabaseTarget &target, const QString &name, const QStringList &arguments, int timeoutSeconds = 3600);

// A custom-format dump of the target database, written under a temporary name beside `file` and renamed when
// complete; an existing file is never replaced. Throws DatabaseError with the tool's message on failure.
void dump(const DatabaseTarget &target, const QString &file);

// Why `file` cannot be loaded as one of this program's backups, or an empty text when it can: it must be a
// custom-format dump (read with pg_restore --list) whose table of contents holds only the kinds of entries a dump
// of this program's database has (tables, sequences, the view, their data, keys and indexes) and only in the
// schema "public". Functions, triggers, rules, policies, extensions, other schemas… are refused.
QString dumpProblem(const DatabaseTarget &server, const QString &file);

// Loads a dump that passed dumpProblem into the empty database `target` in one transaction, without owners or
// privileges, stopping at the first error. Throws DatabaseError with the tool's message.
void restore(const DatabaseTarget &target, const QString &file);

} // namespace PostgresTools
