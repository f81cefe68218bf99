#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <functional>

// What the benchmarks share: their options and their timing.
namespace Bench {

// The number after `name` on the command line, or `fallback`.
inline int intOption(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Measure the CPU time of this thread instead of the wall clock (steadier on a busy machine, where other
// processes take turns on the cores).
inline bool useCpuTime = false;

// Best of `runs` times in milliseconds.
inline double best(int runs, const std::function<void()> &work)
{
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        work();
        const double spent = useCpuTime ? threadCpuMs() - cpuStart : double(timer.nsecsElapsed()) / 1e6;
        fastest = std::min(fastest, spent);
    }
    return fastest;
}

// Median of `runs` wall-clock times in milliseconds (what a clerk waits for, other processes included).
inline double median(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < std::max(1, runs); ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace Bench
