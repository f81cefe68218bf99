// The exit with automatic backup over the demo kindergarten, as the main window does it: compaction when it frees
// a real share of the file, the backup, and the backup folder thinned out (with a year of earlier backups in it).
//   bench_backup [--children N] [--years Y] [--runs N]
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/database/BackupRetention.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/fees/DemoData.h"
#include "core/fees/SideBooksDemo.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 2000);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 5);
    const QDate today(2024, 12, 12);

    DemoHome demo;
    Database &db = demo.db;
    Settings settings(demo.home);
    const Pinyin pinyin = Pinyin::fromHome(demo.home);
    DemoData::fill(db, settings.feeSettings(), pinyin, childCount, today, years);
    SideBooksDemo::fill(db, pinyin, today);
    const QString file = db.fileName();
    const QString folder = QDir(demo.home.folder()).filePath(QStringLiteral("bakpath"));
    QDir().mkpath(folder);
    // A year of daily backups already in the folder (small files that start as ours do).
    for (int day = 1; day <= 365; ++day) {
        QFile old(QDir(folder).filePath(DatabaseFiles::backupStamp(QDateTime(today.addDays(-day), QTime(17, 30))) +
                                        QStringLiteral(".bak")));
        if (old.open(QIODevice::WriteOnly))
            old.write(QByteArrayLiteral("SQLite format 3\0"));
    }
    std::printf("demo: %d children, %d years; file %.1f MB\n", childCount, years, double(QFileInfo(file).size()) / 1e6);

    int step = 0;
    bool compacted = false;
    const double ms = Bench::median(runs, [&] {
        const QDateTime now(today, QTime(18, 0, step++));
        if (db.isPostgresql()) {
            DatabaseFiles::writeBackup(db, folder, now);
        } else {
            db.close();
            compacted = DatabaseFiles::worthCompacting(file);
            if (compacted)
                DatabaseFiles::compactFile(file);
            db.open(file);
            DatabaseFiles::writeBackup(db, folder, now);
            db.close();
            db.open(file);
        }
        BackupRetention::prune(folder, now);
    });
    const BackupRetention::Summary kept = BackupRetention::survey(folder);
    std::printf("exit with automatic backup %s%9.1f ms   goal 1000 ms  %s\n", compacted ? "(compacted) " : "", ms,
                ms < 1000 ? "met" : "MISSED");
    std::printf("backups kept: %d (%.1f MB)\n", kept.kept, double(kept.bytes) / 1e6);
    if (!db.isPostgresql()) {
        // What every exit cost before: the compaction alone, needed or not.
        db.close();
        const double compaction = Bench::median(runs, [&] { DatabaseFiles::compactFile(file); });
        std::printf("compaction alone (every exit did it before)  %9.1f ms\n", compaction);
    }
    return 0;
}
