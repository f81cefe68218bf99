#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Keeps the backup folder from growing without end: of the backups the program wrote there, every one of the
// last 7 days is kept, then the newest of each week for 8 weeks, then the newest of each month for a year; older
// ones are removed. The newest backup is always kept, and so is any file whose name or contents are not those of
// a backup the program writes ("yyyyMMddhhmmss.bak" or "yyyyMMddhhmmss_NN.bak" holding an SQLite database or a
// server archive), whatever its age.
namespace BackupRetention {

inline constexpr int keepAllDays = 7;
inline constexpr int keepWeeklyWeeks = 8;
inline constexpr int keepMonthlyMonths = 12;

// The moment in a name the program gives its backups, or nullopt for any other name.
std::optional<QDateTime> stampOf(const QString &fileName);

// Of the names given (file names without folder), those the rule removes at `now`: only names of our form, never
// the newest of them. Pure: nothing is read or removed.
QStringList toRemove(const QStringList &fileNames, const QDateTime &now);

struct Summary
{
    int kept = 0;     // our backups left in the folder
    qint64 bytes = 0; // their size together
    int removed = 0;  // removed just now
    QString newest;   // file name of the newest, empty when none
};

// Applies the rule to `folder`: removes what toRemove names, provided the file is a regular file (not a link)
// that starts as our backups start. A file that cannot be removed is simply left.
Summary prune(const QString &folder, const QDateTime &now);

// What the folder holds now, nothing removed.
Summary survey(const QString &folder);

// "自动备份保留 12 个（共 35.2 MB），最新：2024-12-12 17:30:05" for the data management window.
QString describe(const Summary &summary);

} // namespace BackupRetention
