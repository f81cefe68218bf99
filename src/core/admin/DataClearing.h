#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Clearing groups of data ("数据初始化"). The groups run in a fixed order, all in one transaction, after a safety
// backup, so a mistaken clearing can be undone by restoring that backup and a failure changes nothing.
namespace DataClearing {

enum class Group { Children, Payments, Basic, Attendance, GoodsLog, Stock, Leavers, Temporary, Deposits, Vehicles };

struct GroupInfo
{
    Group group;
    QString name;    // command-line name: "children", "payments", …
    QString caption; // the check box's text
};

// The ten groups in the order they are carried out.
const QList<GroupInfo> &groups();
std::optional<Group> fromName(const QString &name);
QString name(Group group);

struct Outcome
{
    QString backupFile;  // the safety backup written before anything was cleared
    QStringList cleared; // names of the groups cleared, in the order carried out
};

// Writes a safety backup of the database into `backupFolder`, then clears the chosen groups in their fixed order
// in one transaction. Throws DatabaseError when the backup or any statement fails; nothing is cleared then.
Outcome clear(Database &db, const QList<Group> &chosen, const QString &backupFolder, const QDateTime &moment);

} // namespace DataClearing
