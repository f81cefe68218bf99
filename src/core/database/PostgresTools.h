#pragma once

#include "core/database/DatabaseTarget.h"

#include <QByteArray>
#include <QList>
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
// Waits at most `timeoutSeconds`. With `fileSizeLimit`, no file the program writes may grow past that many bytes
// (the program is stopped when one would).
Result run(const DatabaseTarget &target, const QString &name, const QStringList &arguments, int timeoutSeconds = 3600,
           qint64 fileSizeLimit = 0);

// A custom-format dump of the target database, written under a temporary name beside `file` and renamed when
// complete; an existing file is never replaced. Throws DatabaseError with the tool's message on failure.
void dump(const DatabaseTarget &target, const QString &file);

// One entry of a dump's table of contents, as pg_restore --list prints it.
struct DumpEntry
{
    QString line;   // the whole line: one line of a restore list (pg_restore -L)
    QString kind;   // "TABLE", "TABLE DATA", "INDEX", …
    QString schema; // "public"; "-" for the archive's own settings
    QString name;   // the object's name (its first word)
};

// The table of contents of `file`, read with pg_restore --list. It must be a custom-format dump holding only the kinds
// of entries a dump of this program's database has (tables, sequences, the view, their data, keys and indexes) and
// only in the schema "public"; otherwise `problem` says why (functions, triggers, rules, policies, extensions, other
// schemas… are refused) and nothing is returned.
QList<DumpEntry> dumpContents(const DatabaseTarget &server, const QString &file, QString &problem);

// Why `file` cannot be loaded as one of this program's backups, or an empty text (dumpContents).
QString dumpProblem(const DatabaseTarget &server, const QString &file);

// Writes the data of the TABLE DATA entries `entries` of `file` as pg_restore would send it (--data-only, COPY
// statements with their rows) into the new file `script`, without connecting to any database. The script may not
// grow past `limit` bytes. Empty on success, otherwise why not.
QString writeDataScript(const DatabaseTarget &server, const QString &file, const QList<DumpEntry> &entries,
                        const QString &script, qint64 limit);

// Runs the SQL script `script` (made by this program) with psql on the database `target`, in one transaction that
// stops at the first error. Empty on success, otherwise the tool's message.
QString runScript(const DatabaseTarget &target, const QString &script);

} // namespace PostgresTools
