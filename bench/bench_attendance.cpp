// A month of the card clock carried into the register: a punch file of 100 000 lines read, counted per card,
// stored in the work tables, checked against the children's cards and written into the month's figures; and how
// much memory counting takes (a file of ten million lines: --lines 10000000 --runs 3).
//   bench_attendance [--children N] [--years Y] [--lines N] [--runs N] [--write FILE]   (--write keeps the punch file)
#include "BenchSupport.h"
#include "DemoHome.h"
#include "core/attendance/AttendanceDemo.h"
#include "core/attendance/AttendanceStore.h"
#include "core/attendance/PunchFile.h"
#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childCount = Bench::intOption(args, QStringLiteral("--children"), 300);
    const int years = Bench::intOption(args, QStringLiteral("--years"), 1);
    const int lineCount = Bench::intOption(args, QStringLiteral("--lines"), 100000);
    const int runs = Bench::intOption(args, QStringLiteral("--runs"), 11);
    const QDate today(2024, 6, 12);

    DemoHome demo;
    Database &db = demo.db;
    Settings settings(demo.home);
    DemoData::fill(db, settings.feeSettings(), Pinyin::fromHome(demo.home), childCount, today, years);

    const int writeAt = args.indexOf(QStringLiteral("--write"));
    const QString fileName = writeAt >= 0 && writeAt + 1 < args.size()
                                 ? args.at(writeAt + 1)
                                 : demo.dir.filePath(QStringLiteral("punches.txt"));
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
            return 1;
        }
        // Written a piece at a time, so the file never sits in this process's memory.
        constexpr int linesPerPiece = 100000;
        for (int written = 0, piece = 0; written < lineCount; written += linesPerPiece, ++piece)
            file.write(AttendanceDemo::punchFile(db, QDate(2024, 5, 1), std::min(linesPerPiece, lineCount - written),
                                                 20240603 + quint32(piece)));
    }
    const double fileMegabytes = double(QFileInfo(fileName).size()) / (1024.0 * 1024.0);

    AttendanceStore store(db);
    // The peak resident memory is a high-water mark: read once before anything else grows it.
    const long peakBefore = peakResidentKilobytes();
    {
        QString error;
        if (!PunchFile::read(fileName, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const double countingMegabytes = double(peakResidentKilobytes() - peakBefore) / 1024.0;
    QList<double> read, stored, planned, carried, total;
    int cards = 0;
    int children = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto counts = PunchFile::read(fileName, error);
        if (!counts) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const qint64 t1 = timer.nsecsElapsed();
        store.storeCounts(*counts);
        const qint64 t2 = timer.nsecsElapsed();
        const AttendanceStore::CarryPlan plan =
            store.carryPlan(5, settings.loadedCountsPresentDays(), settings.fullAttendanceDays(5));
        const qint64 t3 = timer.nsecsElapsed();
        children = store.carry(plan);
        const qint64 t4 = timer.nsecsElapsed();
        cards = int(counts->cards.size());
        read << t1 / 1e6;
        stored << (t2 - t1) / 1e6;
        planned << (t3 - t2) / 1e6;
        carried << (t4 - t3) / 1e6;
        total << t4 / 1e6;
    }
    auto median = [](QList<double> times) {
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    };
    const qint64 pairs = db.scalar(QStringLiteral("SELECT count(*) FROM tempkq")).toLongLong();
    std::printf("punch file: %d lines (%.1f MB), %d cards, %lld card-days; %d children carried\n", lineCount,
                fileMegabytes, cards, pairs, children);
    std::printf("counting grew the peak memory by %.1f MB (%.3fx the file)\n", countingMegabytes,
                countingMegabytes / fileMegabytes);
    std::printf("median of %d runs (ms): read and count %.1f, store work tables %.1f, check cards %.1f, "
                "carry %.1f\n",
                runs, median(read), median(stored), median(planned), median(carried));
    const double whole = median(total);
    std::printf("counted and carried: %.1f ms (goal under 1000 ms: %s, %.1fx below it)\n", whole,
                whole < 1000 ? "met" : "MISSED", 1000 / whole);
    return 0;
}
