// Imports a generated enrolment sheet of 5 000 children (read, checked, stored in one transaction) into an
// empty kindergarten; prints the times. Goal: the whole import under 1 s.
#include "DemoHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildImport.h"
#include "core/shell/Pinyin.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Five runs give an odd count, so the median below is one measured value, the third smallest.
constexpr int rowCount = 5000;
constexpr int runs = 5;

// Each row holds 20 cells, placed by position under the headings of ChildImport::headings().
QList<QStringList> makeSheet()
{
    const QStringList surnames{"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    const QStringList given{"小明", "欣怡", "子涵", "浩然", "雨桐", "梓萱", "宇轩", "一诺", "思远", "若曦"};
    const QStringList grades{"托班", "小班", "中班", "大班", "学前班"};
    QList<QStringList> rows;
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        // Months cycle from 1 to 12 and days from 1 to 28, so every date exists; r = 13 gives
        // month 2, day 14. The birth format rotates with r % 3: row 0 → "2021/1/1", row 1 →
        // "2021年2月2日", row 2 → "20210303".
        const int month = 1 + r % 12, day = 1 + r % 28;
        // Birth dates in the forms people type; enrolment dates as date cells give them.
        const QString birth =
            r % 3 == 0 ? QStringLiteral("2021/%1/%2").arg(month).arg(day)
            : r % 3 == 1
                ? QStringLiteral("2021年%1月%2日").arg(month).arg(day)
                : QStringLiteral("2021%1%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
        // Ten surnames and ten given names repeat every 100 rows. The second cell adds r padded to
        // eight digits, so it differs on every row.
        rows.append({surnames.at(r % 10) + given.at((r / 10) % 10),
                     QStringLiteral("1101012021%1").arg(r, 8, 10, QLatin1Char('0')),
                     birth,
                     r % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                     QStringLiteral("汉族"),
                     QStringLiteral("北京"),
                     QStringLiteral("是"),
                     QStringLiteral("是"),
                     QStringLiteral("否"),
                     QStringLiteral("2026-09-01"),
                     QStringLiteral(" ") + grades.at(r % 5),
                     QStringLiteral("%1班").arg(1 + r % 6),
                     QStringLiteral("家长%1").arg(r),
                     QString(),
                     QStringLiteral("某某公司"),
                     QStringLiteral("138%1").arg(r, 8, 10, QLatin1Char('0')),
                     QStringLiteral("幸福路%1号").arg(r),
                     QString(),
                     QString(),
                     QString()});
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // QTemporaryDir deletes the directory and the sheet in it when main returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("enrolment.xls"));
    QList<XlsColumn> columns;
    for (const QString &heading : ChildImport::headings())
        columns.append({heading});
    QString error;
    // The sheet is written once, and every run reads this same file.
    if (!XlsWriter::exportGrid(file, columns, makeSheet(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A fixed clock gives every run the same today.
    FixedClock clock(QDate(2026, 9, 1));

    QList<qint64> reads, checks, stores, totals;
    for (int run = 0; run < runs; ++run) {
        // A new DemoHome in each run keeps one run's children out of the next run's database.
        DemoHome home;
        const Pinyin pinyin = Pinyin::fromHome(home.home);
        ChildImport import(home.db, pinyin);
        // One timer is marked at three points, and the phases are differences between marks. For
        // example, read at 40 ms, checked at 90 ms and total at 400 ms give checks of 50 ms and a
        // store of 310 ms.
        QElapsedTimer timer;
        timer.start();
        const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
        const qint64 read = timer.nsecsElapsed();
        const QList<ChildImport::Row> rows = ChildImport::readSheet(sheet);
        const QList<ChildImport::Duplicate> duplicates = import.duplicates(rows);
        const qint64 checked = timer.nsecsElapsed();
        // The second argument is empty, and the progress callback does nothing, so no reporting is
        // timed.
        const ChildImport::Result result = import.run(rows, {}, clock, [](int) {});
        const qint64 total = timer.nsecsElapsed();
        // A run that imports fewer than 5000 children, or finds any duplicate, ends the program
        // with 1. Times are therefore printed only for complete imports.
        if (result.imported != rowCount || !duplicates.isEmpty()) {
            std::fprintf(stderr, "imported %d children\n", result.imported);
            return 1;
        }
        reads << read;
        checks << checked - read;
        stores << total - checked;
        totals << total;
    }
    // Both lambdas take the list by value, so sorting leaves the collected lists as they are.
    // Nanoseconds divided by 1e6 give milliseconds.
    const auto best = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.first() / 1e6;
    };
    const auto median = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2) / 1e6;
    };
    std::printf("import of %d children, %d runs (median / best, ms)\n", rowCount, runs);
    std::printf("  read .xls        %8.1f / %8.1f\n", median(reads), best(reads));
    std::printf("  dates, duplicates%8.1f / %8.1f\n", median(checks), best(checks));
    std::printf("  store (1 txn)    %8.1f / %8.1f\n", median(stores), best(stores));
    std::printf("  total            %8.1f / %8.1f   goal < 1000 ms\n", median(totals), best(totals));
    return 0;
}
