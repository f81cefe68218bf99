#pragma once

#include "core/database/DatabaseFiles.h"

#include <QDateTime>
#include <QString>

class Database;

// Restoring a backup as an office does it ("开始还原" in 数据管理, tevanu-admin restore): the backup is checked and
// loaded beside the live data first, what the restore would take away can be told, and only then does it replace the
// data. The numbers issued since the backup stay issued (Schema::restoreRules).
class BackupRestore
{
public:
    // Checks and loads `backupFile` beside the live data of `live`. Throws DatabaseError with a message for the user;
    // the live data is untouched.
    BackupRestore(Database &live, const QString &backupFile, const QDateTime &moment);

    // When the backup was written: the stamp of its name ("yyyyMMddhhmmss.bak", "…_01.bak"), else the file's time.
    const QDateTime &backupTime() const { return m_backupTime; }
    // Receipts (fee and temporary) and deposits in the live data whose numbers the backup does not hold: they are
    // gone once the backup is restored.
    int receiptsLost() const { return m_receiptsLost; }
    int depositsLost() const { return m_depositsLost; }

    // Replaces the live data with the backup's. Returns where the replaced data was kept (a file, or a database on
    // the server). Throws DatabaseError; the live data is then as it was.
    QString commit();

    // The moment in a backup's name, or an invalid one.
    static QDateTime stampOf(const QString &backupFile);

private:
    Database &m_live;
    DatabaseFiles::PreparedRestore m_prepared;
    QDateTime m_backupTime;
    int m_receiptsLost = 0;
    int m_depositsLost = 0;
};
