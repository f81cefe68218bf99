#pragma once

#include "core/database/DatabaseTarget.h"

#include <QDateTime>
#include <QString>

#include <functional>

class Database;

// File-level operations on the database: compaction, plain copy, backup and restore.
namespace DatabaseFiles {

// Checks a restored copy before it may take the live database's place: throws DatabaseError when it is not a
// database of this program, otherwise cleans it and brings it up to date. The schema's owner supplies it
// (Schema::adoptRestoredCopy), so this file layer knows nothing of the program's tables.
using CopyCheck = std::function<void(Database &copy)>;

// A fresh name in the system's temporary folder with the prefix "~SM"; no file is left behind.
QString temporaryFileName();

// Compacts a closed database file: a consistent compacted copy, then an atomic replace.
// Any failure leaves the file as it was and returns false.
bool compactFile(const QString &fileName);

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

// Why `candidate` cannot be restored over the database `live`, or an empty text when it can. Works on a private
// copy, checked by `adoptCopy` like restoreBackup (on PostgreSQL in a scratch database that is dropped again).
QString restoreProblem(const DatabaseTarget &live, const QString &candidate, const CopyCheck &adoptCopy);

// Restores `backupFile` over the live database file. The chosen file (with a "-wal" beside it) is copied
// into a private folder and checked there: integrity, every table and column the program needs (what an
// older version lacked is added by the migration), triggers and foreign views dropped, a plain file in the
// program's journal mode. Only then is the current file kept aside as "yey.db.before-restore-<stamp>"
// and the checked copy renamed over it. Any failure throws DatabaseError with a message for the user and
// leaves the live file as it was; nothing is ever written beside the chosen file.
// Returns the path of the file kept aside.
//
// On PostgreSQL the backup is a pg_dump archive: its table of contents is checked (PostgresTools::dumpProblem), it
// is loaded into a new database on the same server, checked and migrated there; then, only when no other session
// uses the live database, the live database is renamed "<name>_before_restore_<stamp>" (kept) and the new one takes
// its name, in one transaction, and `db` is opened again. Any failure drops the new database and leaves the live
// one as it was. Returns the name of the database kept aside.
QString restoreBackup(Database &db, const QString &backupFile, const QDateTime &moment, const CopyCheck &adoptCopy);

} // namespace DatabaseFiles
