/*
 * Decides which backup files to delete and deletes them. stampOf turns names into moments, ours
 * sorts them newest first, and toRemove walks them once, keeping recent ones and the first met per
 * week and month. prune deletes only names whose file header still matches, then reports the
 * folder through survey; describe words a Summary.
 */
#include "core/database/BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

struct Stamped
{
    QString name;
    QDateTime moment;
};

// Our backups start as an SQLite file or a pg_dump custom archive does.
bool looksLikeOurBackup(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than 16 bytes gives a shorter head and cannot match the SQLite header.
    const QByteArray head = file.read(16);
    return head == QByteArrayLiteral("SQLite format 3\0") || head.startsWith("PGDMP");
}

QList<Stamped> ours(const QStringList &fileNames)
{
    QList<Stamped> found;
    for (const QString &name : fileNames) {
        if (const auto moment = BackupRetention::stampOf(name))
            found.append({name, *moment});
    }
    // Newest first; a later "_NN" of the same second is the newer one.
    std::sort(found.begin(), found.end(), [](const Stamped &a, const Stamped &b) {
        // On equal moments names sort descending: "…_02.bak" comes before "…_01.bak", and the
        // plain "….bak" after both, since '.' sorts below '_'.
        return a.moment != b.moment ? a.moment > b.moment : a.name > b.name;
    });
    return found;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

namespace BackupRetention {

std::optional<QDateTime> stampOf(const QString &fileName)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{14})(_\\d{2})?\\.bak$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
    // Digits that form no real moment, such as month 13, fail here, so that file counts as not
    // ours and is never removed.
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

QStringList toRemove(const QStringList &fileNames, const QDateTime &now)
{
    const QList<Stamped> backups = ours(fileNames);
    // With the defaults the windows open 7 days, 56 days and 12 calendar months before `now`.
    const QDateTime allSince = now.addDays(-keepAllDays);
    const QDateTime weeklySince = now.addDays(-7 * keepWeeklyWeeks);
    const QDateTime monthlySince = now.addMonths(-keepMonthlyMonths);
    QSet<int> weeksKept;
    QSet<int> monthsKept;
    QStringList removed;
    for (qsizetype i = 0; i < backups.size(); ++i) {
        const Stamped &backup = backups.at(i);
        // Newest first, so the first backup met in a week or a month is the one kept for it; a backup kept for
        // any reason stands for its week and its month.
        int weekYear = 0;
        // Week-year times 100 plus the ISO week keeps keys apart across years; late-December days
        // in ISO week 1 take the next week-year's key.
        const int week = backup.moment.date().weekNumber(&weekYear) + weekYear * 100;
        const int month = backup.moment.date().year() * 100 + backup.moment.date().month();
        // Outside all windows only the newest survives; inside the wider ones a week or month
        // already claimed by a newer kept backup removes the rest.
        const bool keep = i == 0 || backup.moment >= allSince ||
                          (backup.moment >= weeklySince && !weeksKept.contains(week)) ||
                          (backup.moment >= monthlySince && !monthsKept.contains(month));
        if (keep) {
            // A backup kept by the 7-day rule also claims its week and month, so an older one in
            // that week is removed.
            weeksKept.insert(week);
            monthsKept.insert(month);
        }
        if (!keep)
            removed << backup.name;
    }
    return removed;
}

Summary prune(const QString &folder, const QDateTime &now)
{
    Summary summary;
    // Each name is checked on disk again; a mismatch or failed remove is left uncounted.
    for (const QString &name : toRemove(namesIn(folder), now)) {
        const QString path = QDir(folder).filePath(name);
        if (looksLikeOurBackup(path) && QFile::remove(path))
            ++summary.removed;
    }
    // The remaining figures come from a fresh survey after the removals.
    const Summary left = survey(folder);
    summary.kept = left.kept;
    summary.bytes = left.bytes;
    summary.newest = left.newest;
    return summary;
}

Summary survey(const QString &folder)
{
    Summary summary;
    const QList<Stamped> backups = ours(namesIn(folder));
    for (const Stamped &backup : backups) {
        ++summary.kept;
        summary.bytes += QFileInfo(QDir(folder).filePath(backup.name)).size();
    }
    if (!backups.isEmpty())
        summary.newest = backups.constFirst().name;
    return summary;
}

QString describe(const Summary &summary)
{
    if (summary.kept == 0)
        return QStringLiteral("备份文件夹中还没有备份。");
    const QDateTime newest = stampOf(summary.newest).value_or(QDateTime());
    return QStringLiteral(
               "自动备份保留最近7天的每一份、8周内每周一份、一年内每月一份；现有 %1 份（共 %2 MB），最新：%3")
        .arg(summary.kept)
        .arg(double(summary.bytes) / (1024.0 * 1024.0), 0, 'f', 1)
        .arg(newest.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

} // namespace BackupRetention
