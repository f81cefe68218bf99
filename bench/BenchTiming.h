#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <functional>

// What the benchmarks share: their options and the best of several timed runs.
namespace BenchTiming {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Best of `runs` times in milliseconds: wall clock, or the CPU time of this thread (steadier on a busy
// machine, where other processes take turns on the cores).
inline double best(int runs, bool cpuTime, const std::function<void()> &work)
{
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        work();
        fastest = std::min(fastest, cpuTime ? threadCpuMs() - cpuStart : double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

// The number after `name` on the command line, or `fallback`.
inline int option(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace BenchTiming
