// Exports a generated grid of 10 000 rows × 23 columns to .xls and reads it back; prints the times.
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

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
        rows.append(std::move(cells));
    }
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<XlsColumn> columns;
    QList<QStringList> rows;
    makeGrid(columns, rows);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xls"));
    QList<double> buildTimes, writeTimes, readTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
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
        const QList<QStringList> read = XlsReader::readFirstSheet(file);
        readTimes.append(timer.nsecsElapsed() / 1e9);
        if (read.size() != rowCount + 1 || read.at(rowCount).size() != columnCount) {
            std::fprintf(stderr, "read back %lld rows\n", qlonglong(read.size()));
            return 1;
        }
    }
    std::printf("xls export %d rows x %d columns: median %.3f s, best %.3f s (file %.1f MB)\n", rowCount, columnCount,
                median(writeTimes), *std::min_element(writeTimes.cbegin(), writeTimes.cend()),
                QFileInfo(file).size() / 1e6);
    std::printf("  of which building it in memory: median %.3f s\n", median(buildTimes));
    std::printf("xls read back:                    median %.3f s, best %.3f s\n", median(readTimes),
                *std::min_element(readTimes.cbegin(), readTimes.cend()));
    return 0;
}
