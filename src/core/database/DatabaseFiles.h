#pragma once

#include "core/database/DatabaseTarget.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Database;

// File-level operations on the database: compaction, plain copy, backup and restore.
namespace DatabaseFiles {

// What a restore needs to know of the program's schema; the schema's owner supplies it (Schema::restoreRules), so
// this file layer knows nothing of the program's tables.
struct RestoreRules
{
    // Makes the program's tables, empty, in a new server database: a dump's data is loaded into these tables,
    // its own definitions are never run.
    std::function<void(Database &empty)> makeTables;
    // Why the data of a dump, naming these tables and columns (lower case), cannot be loaded into the tables made
    // by makeTables (`made`); empty when it can.
    std::function<QString(Database &made, const QMap<QString, QStringList> &dumped)> dumpProblem;
    // Checks a restored copy before it may take the live database's place: throws DatabaseError when it is not a
    // database of this program, otherwise cleans it and brings it up to date.
    std::function<void(Database &copy)> adoptCopy;
    // Carries what must outlive a restore from the live data into the checked copy (the numbers already issued),
    // just before the copy takes the live data's place.
    std::function<void(Database &live, Database &copy)> carryOver;
};

// The largest backup file a restore reads.
inline constexpr qint64 MaxBackupBytes = qint64(16) << 30;

// A fresh name in the system's temporary folder with the prefix "~SM"; no file is left behind.
QString temporaryFileName();

// Compacts a closed database file: a consistent compacted copy, then an atomic replace.
// Any failure leaves the file as it was and returns false.
bool compactFile(const QString &fileName);

// True when compacting the closed database file would free a real share of it: at least a fifth of its pages
// are free. A file that cannot be read is not worth it.
bool worthCompacting(const QString &fileName);

// Plain block copy keeping the last-write time and permissions; false for equal names or any failure.
bool copyFile(const QString &source, const QString &destination);

// The backup stamp "yyyyMMddhhmmss": fourteen digits, so names sort by time and no two moments share one.
QString backupStamp(const QDateTime &moment);

// Moves the finished file `source` to `target` without ever replacing an existing file; when `target` is
// taken, "<name>_01<ext>" … "<name>_99<ext>" are tried (they sort after `target`). Returns the name used,
// or an empty text on failure (then `source` is left as it was).
QString publishUnique(const QString &source, const QString &target);

// Writes a consistent snapshot of the live database into `folder` (created when missing) as
// stamp + ".bak" and returns the file's path. The snapshot is written under a temporary name and renamed
// when complete, so a killed backup never leaves a half-written ".bak"; an existing backup is never
// replaced (a second one in the same second gets "_01"). Throws DatabaseError on failure.
QString writeBackup(Database &db, const QString &folder, const QDateTime &moment);

// A backup checked and loaded beside the live data, ready to take its place. The chosen file is copied into a
// private place and checked there; nothing is ever written beside it, and the live data stays as it was until
// commit(). Destroying an uncommitted restore removes the checked copy.
//
// SQLite: the copy (with a "-wal" beside the chosen file) lives in a private folder "data/.restore-XXXXXX" beside
// the live file: integrity, a fresh file written by the engine, then `adoptCopy`. commit() keeps the current file
// aside as "yey.db.before-restore-<stamp>" and renames the checked copy over it.
//
// PostgreSQL: the backup is a pg_dump archive. Its table of contents must hold only the kinds of entries a dump of
// this program's database has (PostgresTools::dumpContents), and only the tables' data is taken from it: the tables
// are made in a new database on the same server by `makeTables`, the data is loaded there (the archive's own
// statements, definitions, counters and settings are never run), the counters continue after the data, and no
// policy, row-level security, unlogged table, rule, trigger, function or role setting may exist afterwards. commit()
// then — only when no other session uses the live database — renames the live database
// "<name>_before_restore_<stamp>" (kept) and gives the new one its name, in one transaction, and opens `db` again.
//
// Failures throw DatabaseError with a message for the user and leave the live data as it was.
class PreparedRestore
{
public:
    PreparedRestore(Database &live, const QString &backupFile, const QDateTime &moment, RestoreRules rules);
    ~PreparedRestore();
    PreparedRestore(const PreparedRestore &) = delete;
    PreparedRestore &operator=(const PreparedRestore &) = delete;

    // The checked copy, open: to read what the restore would bring back before it is committed.
    Database &copy();
    // Runs the rules' carryOver, then puts the copy in place of the live data and opens `live` on it again.
    // Returns where the data it replaced was kept (a file, or a database on the server).
    QString commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Why `candidate` cannot be restored over the database `live`, or an empty text when it can (a PreparedRestore
// that is not committed).
QString restoreProblem(Database &live, const QString &candidate, const RestoreRules &rules);

// Restores `backupFile` over the live data at once (a PreparedRestore committed). Returns where the replaced data
// was kept.
QString restoreBackup(Database &db, const QString &backupFile, const QDateTime &moment, const RestoreRules &rules);

// Removes the private folders ("data/.restore-XXXXXX") that restores killed half-way left beside the database file
// `databaseFile`. Call it only while no restore can run in the home (its single-instance lock held).
void removeRestoreLeftovers(const QString &databaseFile);

// PostgreSQL: every identity column continues after the highest value in its column, or after `atLeast` of its
// table when that is higher (table names in lower case).
void continueCounters(Database &db, const QHash<QString, qint64> &atLeast = {});

} // namespace DatabaseFiles
