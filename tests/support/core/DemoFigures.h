#pragma once

#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/PaymentStatus.h"
#include "core/statistics/MonthDashboard.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QCryptographicHash>
#include <QDate>
#include <QString>
#include <QStringList>

// Every figure a clerk reads off the whole kindergarten — the fees of each child, the owed months and the arrears
// list, the overview, the payment status of each class, the cross-tables, the takings list and the month at a
// glance — written out as text, and a short checksum of that text. Equal checksums before and after a change to
// the queries behind them say the results did not change (the test at a small scale, bench_scale at a large one).
namespace DemoFigures {

inline QStringList text(Database &db, const FeeSettings &settings, QDate today)
{
    QStringList out;
    const QDate month(today.year(), today.month(), 1);
    const QDate lastMonth = month.addMonths(-1);
    FeeCalculator fees(db, settings);
    for (const auto &one : fees.duesOfCurrentChildren(today))
        out << QStringLiteral("fee ") + one.child.childNumber + u' ' + one.sheet.totals.due.toString();
    for (const auto &one : fees.owedMonthsOfCurrentChildren(today)) {
        QStringList months;
        for (int m : one.owed.months)
            months << QString::number(m);
        out << QStringLiteral("owed ") + one.child.childNumber + u' ' + months.join(u',') + u' ' +
                   one.owed.broughtForward.toString();
    }
    ChildStore children(db);
    for (const QString &grade : children.gradeNames()) {
        for (const ArrearsRow &row : ArrearsList(db, settings).owingChildren(ChildGroup::wholeGrade(grade), today))
            out << QStringLiteral("arrears ") + row.childNumber + u' ' + row.days + u' ' + row.total + row.detail;
        for (const SchoolClass &klass : children.classes(grade)) {
            for (const QDate &chosen : {month, lastMonth}) {
                const ClassPaymentStatus status = PaymentStatus(db, settings).lookUpClass(klass, chosen, today);
                out << QStringLiteral("status ") + status.summary();
                for (const PaymentStatusRow &row : status.rows)
                    out << QStringLiteral("status ") + row.childNumber + u' ' + row.days + u' ' + row.total + u' ' +
                               row.detail + (row.paid ? QStringLiteral(" paid") : QString());
            }
        }
    }
    KindergartenOverview overview(db, settings);
    for (const QDate &chosen : {month, lastMonth}) {
        const KindergartenOverview::Result result = overview.compute(chosen);
        out << QStringLiteral("overview %1 %2 %3 %4 %5")
                   .arg(result.children)
                   .arg(result.due, result.broughtForward)
                   .arg(result.attendanceMissing)
                   .arg(result.error);
        for (const auto &grade : result.grades)
            out << QStringLiteral("overview ") + grade.name + u' ' + QString::number(grade.children) + u' ' + grade.due;
        overview.clear();
    }
    StatisticsStore statistics(db);
    for (int year : statistics.years(today.year())) {
        for (int m = 0; m <= 12; ++m) {
            const FeeTable table = statistics.feeTable({year, m});
            out << QStringLiteral("table %1-%2 %3 %4").arg(year).arg(m).arg(table.due.toString(), table.received.toString());
            for (const FeeTableRow &row : table.rows) {
                QStringList cells;
                for (const Money &cell : row.cells)
                    cells << cell.toString();
                out << QStringLiteral("table ") + row.name + u' ' + cells.join(u',') + u' ' + row.total.toString();
            }
        }
    }
    FixedClock clock(QDateTime(today, QTime(17, 45)));
    TakingsStore takings(db, clock);
    for (const TakingsRow &row : takings.takings())
        out << QStringLiteral("takings %1 %2 %3 %4 %5")
                   .arg(row.date, row.amount.toString())
                   .arg(row.count)
                   .arg(row.settled, row.settledAt);
    const DashboardFigures figures = MonthDashboard(db, settings, clock).compute(lastMonth);
    out << QStringLiteral("dashboard %1 %2 %3 %4 %5 %6 %7")
               .arg(figures.children)
               .arg(figures.due, figures.received.toString())
               .arg(figures.owed)
               .arg(figures.collectionRate)
               .arg(figures.paidChildren)
               .arg(figures.owingChildren);
    for (const auto &grade : figures.owedByGrade)
        out << QStringLiteral("dashboard ") + grade.name + u' ' + grade.amount.toString();
    return out;
}

// The first 16 hexadecimal digits of the SHA-256 of the text.
inline QString checksum(const QStringList &lines)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace DemoFigures
