// Exports a generated grid of 10 000 rows × 23 columns to .xls and to .xlsx and reads both back through the helper
// process (its start included); prints the times beside those of python's xlrd (.xls) and openpyxl in read-only
// mode (.xlsx) reading the same files in one process, and the ratios.
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"
#include "core/spreadsheet/XlsxWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// The grid has 10000 data rows under one heading row, hence the rowCount + 1 rows checked on
// reading back.
constexpr int rowCount = 10000;
constexpr int columnCount = 23;
constexpr int runs = 5;

// A list like the child register's: codes and names as text, amounts and counts as numbers, dates as text.
void makeGrid(QList<XlsColumn> &columns, QList<QStringList> &rows)
{
    const QStringList surnames{"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};
    const QStringList given{"小明", "欣怡", "子涵", "浩然", "雨桐", "梓萱", "宇轩", "一诺"};
    for (int c = 0; c < columnCount; ++c)
        columns.append({QStringLiteral("列%1").arg(c + 1), c == 0 || c % 4 == 3, 60 + c * 3});
    columns[1].heading = QStringLiteral("学号");
    columns[2].heading = QStringLiteral("姓名");
    rows.reserve(rowCount);
    for (int r = 1; r <= rowCount; ++r) {
        QStringList cells;
        cells.reserve(columnCount);
        // Columns 1 and 2 are tested before the modulo cases, so column 1 holds a code even though
        // 1 % 4 == 1. An amount is (r·37 + c·101) % 100000 / 100 with two decimals; r = 1, c = 3
        // gives 340 → "3.40". Among the yes/no columns, every third row reads "否".
        for (int c = 0; c < columnCount; ++c) {
            if (c == 0)
                cells.append(QString::number(r));
            else if (c == 1)
                cells.append(QStringLiteral("2013%1").arg(r, 4, 10, QLatin1Char('0')));
            else if (c == 2)
                cells.append(surnames.at(r % 8) + given.at((r / 8) % 8));
            else if (c % 4 == 3)
                cells.append(QString::number((r * 37 + c * 101) % 100000 / 100.0, 'f', 2));
            else if (c % 4 == 0)
                cells.append(QStringLiteral("2010-%1-%2")
                                 .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + r % 28, 2, 10, QLatin1Char('0')));
            else if (c % 4 == 1)
                cells.append(r % 3 ? QStringLiteral("是") : QStringLiteral("否"));
            else
                cells.append(QStringLiteral("大%1班 备注%2").arg(c).arg(r % 500));
        }
        // The row is moved into the list instead of copied.
        rows.append(std::move(cells));
    }
}

// The list is taken by value and sorted. The element at size / 2 is returned: the third of five,
// or the upper middle of an even count.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Processor time in seconds, user and system, of this process or of its ended children.
struct Cpu
{
    double user = 0, system = 0;
};
// RUSAGE_CHILDREN counts only children that have ended and been waited for. Seconds and
// microseconds are summed, so 1 s and 250000 µs give 1.25.
Cpu cpu(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6};
}

// Where the processor time of reading a file goes: the program's own part and the helper's, each user and system.
struct Split
{
    Cpu program, helper;
};

// The list must not be empty; each list here holds `runs` entries.
double best(const QList<double> &values)
{
    return *std::min_element(values.cbegin(), values.cend());
}

// The best of `runs` times, in seconds, python (Debian's, with its own xlrd and openpyxl) takes to read every cell
// of the first sheet of `file` in its own process, on the clock and in processor time; negative when it cannot.
struct Timing
{
    // A value of −1 marks a reading python could not do; it is what `return {}` yields.
    double wall = -1, processor = -1;
};
Timing pythonSeconds(const char *reading, const QString &file)
{
    // %1 becomes the body of read(), %2 the run count, and %3 the expected rows including the
    // heading row. The script prints the smallest wall time and the smallest processor time,
    // separated by a space.
    const QString script =
        QStringLiteral("import sys, time, xlrd, openpyxl\n"
                       "def read(f):\n%1\n"
                       "times, cpu = [], []\n"
                       "for i in range(%2):\n"
                       "    t, c = time.perf_counter(), time.process_time()\n"
                       "    rows = read(sys.argv[1])\n"
                       "    times.append(time.perf_counter() - t); cpu.append(time.process_time() - c)\n"
                       "assert len(rows) == %3, len(rows)\n"
                       "print(min(times), min(cpu))\n")
            .arg(QString::fromUtf8(reading))
            .arg(runs)
            .arg(rowCount + 1);
    QProcess python;
    // The file path is passed after the script, where the script reads it as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    // The wait is at most 600000 ms, ten minutes. On a timeout, or a nonzero exit such as a failed
    // row-count assert, python's error text is printed and both figures stay −1.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", python.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toDouble()};
}

// Each body line starts with four spaces, so it nests inside the script's "def read(f):".
const char *const xlrdReading = "    s = xlrd.open_workbook(f).sheet_by_index(0)\n"
                                "    return [s.row_values(r) for r in range(s.nrows)]";
const char *const openpyxlReading = "    b = openpyxl.load_workbook(f, read_only=True)\n"
                                    "    rows = [list(r) for r in b.worksheets[0].iter_rows(values_only=True)]\n"
                                    "    b.close()\n"
                                    "    return rows";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<XlsColumn> columns;
    QList<QStringList> rows;
    makeGrid(columns, rows);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xls"));
    const QString xlsxFile = dir.filePath(QStringLiteral("bench.xlsx"));
    QList<double> buildTimes, writeTimes, readTimes, xlsxWriteTimes, xlsxReadTimes;
    Split xlsSplit, xlsxSplit;
    // Usage is taken before and after one read. Each difference is divided by runs and added, so
    // after the loop each Split holds the average processor time of one read.
    const auto readBack = [](const QString &name, QList<double> &times, Split &split) {
        const Cpu self = cpu(RUSAGE_SELF), children = cpu(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        const QList<QStringList> read = XlsReader::readFirstSheet(name);
        times.append(timer.nsecsElapsed() / 1e9);
        const Cpu selfAfter = cpu(RUSAGE_SELF), childrenAfter = cpu(RUSAGE_CHILDREN);
        split.program.user += (selfAfter.user - self.user) / runs;
        split.program.system += (selfAfter.system - self.system) / runs;
        split.helper.user += (childrenAfter.user - children.user) / runs;
        split.helper.system += (childrenAfter.system - children.system) / runs;
        // The read must give the heading row plus 10000 rows, with 23 cells in the last one;
        // anything else ends the program with 1.
        if (read.size() != rowCount + 1 || read.at(rowCount).size() != columnCount) {
            std::fprintf(stderr, "read back %lld rows of %s\n", qlonglong(read.size()), qPrintable(name));
            std::exit(1);
        }
    };
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The grid is also built in memory, without a file, so that the time of building it can be
        // printed apart from the export.
        XlsWriter writer(columns);
        writer.addRows(rows);
        const QByteArray inMemory = writer.toCompoundFile();
        buildTimes.append(timer.nsecsElapsed() / 1e9);

        timer.restart();
        QString error;
        if (!XlsWriter::exportGrid(file, columns, rows, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        writeTimes.append(timer.nsecsElapsed() / 1e9);
        timer.restart();
        if (!XlsxWriter::exportGrid(xlsxFile, columns, rows, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        xlsxWriteTimes.append(timer.nsecsElapsed() / 1e9);

        readBack(file, readTimes, xlsSplit);
        readBack(xlsxFile, xlsxReadTimes, xlsxSplit);
    }
    // Once the timings are done, both files are read once more and must give identical cells.
    if (XlsReader::readFirstSheet(file) != XlsReader::readFirstSheet(xlsxFile)) {
        std::fprintf(stderr, "the .xls and the .xlsx read differently\n");
        return 1;
    }
    std::printf("xls export %d rows x %d columns: median %.3f s, best %.3f s (file %.1f MB)\n", rowCount, columnCount,
                median(writeTimes), best(writeTimes), QFileInfo(file).size() / 1e6);
    std::printf("  of which building it in memory: median %.3f s\n", median(buildTimes));
    std::printf("xlsx export (libxlsxwriter):      median %.3f s, best %.3f s (file %.1f MB)\n", median(xlsxWriteTimes),
                best(xlsxWriteTimes), QFileInfo(xlsxFile).size() / 1e6);

    // Python is started only after all of this program's own measurements.
    const Timing xlrd = pythonSeconds(xlrdReading, file);
    const Timing openpyxl = pythonSeconds(openpyxlReading, xlsxFile);
    const auto processor = [](const Split &split) {
        return split.program.user + split.program.system + split.helper.user + split.helper.system;
    };
    // The ratio is python's best over this program's best; for example, 1.2 s against 0.4 s prints
    // 3.0x. When python failed, its −1 makes the ratio negative.
    std::printf("xls read back (helper included):  median %.3f s, best %.3f s; xlrd best %.3f s: %.1fx as fast "
                "(goal 3x)\n",
                median(readTimes), best(readTimes), xlrd.wall, xlrd.wall / best(readTimes));
    std::printf("  processor time: %.3f s (program and helper) against xlrd's %.3f s: %.1fx as little\n",
                processor(xlsSplit), xlrd.processor, xlrd.processor / processor(xlsSplit));
    std::printf("xlsx read back (helper included): median %.3f s, best %.3f s; openpyxl read-only best %.3f s: %.1fx "
                "as fast (goal 2x)\n",
                median(xlsxReadTimes), best(xlsxReadTimes), openpyxl.wall, openpyxl.wall / best(xlsxReadTimes));
    std::printf("  processor time: %.3f s (program and helper) against openpyxl's %.3f s: %.1fx as little\n",
                processor(xlsxSplit), openpyxl.processor, openpyxl.processor / processor(xlsxSplit));
    // One line per format splits the averaged read time into program and helper, each with user
    // and system time.
    for (const auto &[kind, split] : {std::pair{"xls", xlsSplit}, {"xlsx", xlsxSplit}})
        std::printf("  %-4s processor time a read: program %.3f s user + %.3f s system, helper %.3f s user + %.3f s "
                    "system\n",
                    kind, split.program.user, split.program.system, split.helper.user, split.helper.system);
    return 0;
}
