#pragma once

#include <QDateTime>
#include <QString>

class Database;

// File-level operations on the database: compaction, plain copy, backup and restore.
namespace DatabaseFiles {

// A fresh name in the system's temporary folder with the prefix "~SM"; no file is left behind.
QString GetTempPathFileName();

// Compacts a closed database file: a consistent compacted copy, then an atomic replace.
// Any failure leaves the file as it was and returns false.
bool CompactDatabase(const QString &fileName);

// Plain block copy keeping the last-write time and permissions; false for equal names or any failure.
bool FileCopy(const QString &source, const QString &destination);

// The backup stamp "yyyymdhhmmss": month and day without leading zero.
QString backupStamp(const QDateTime &moment);

// Writes a consistent snapshot of the live database into `folder` (created when missing) as
// stamp + ".bak" and returns the file's path. Throws DatabaseError on failure.
QString Fileback(Database &db, const QString &folder, const QDateTime &moment);

// Why `candidate` is not a database of this program, or an empty text when it is one.
QString restoreProblem(const QString &candidate);

// Restores `backupFile` over the live database file: a file that is not a database of this program is
// refused without touching anything; otherwise the current file is kept aside as
// "yey.db.before-restore-<stamp>" and the connection is reopened on the restored file.
// Returns the path of the file kept aside. Throws DatabaseError with a clear message on failure.
QString filehy(Database &db, const QString &backupFile, const QDateTime &moment);

} // namespace DatabaseFiles
