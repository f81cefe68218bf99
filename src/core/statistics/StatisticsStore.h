#pragma once

#include "core/base/Money.h"
#include "core/children/SchoolClass.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class Database;

// A year, or one month of it (month 0: the whole year).
struct FeePeriod
{
    int year = 0;
    int month = 0;

    // The first payment date of the period and the first one after it (ISO texts, so text order is date order).
    QString firstDay() const;
    QString dayAfter() const;
};

// One line of the fee cross-table: a cell per grade and their total.
struct FeeTableRow
{
    QString name;
    QList<Money> cells;
    Money total;
};

// Money collected per charge item and grade in a period.
struct FeeTable
{
    QStringList grades;      // in table order
    QList<FeeTableRow> rows; // the items in table order, then "临时收费"; cells empty when not complete
    bool complete = false;   // grades and items exist, so cells and totals are built
    FeeTableRow sum;         // "合计": each column's sum over the rows
    Money due;               // every receipt of the period, of any kind
    Money received;
    // `received` per payment method, in the order of PaymentMethod::all() (another method text counts as card).
    std::array<Money, 5> receivedByMethod{};

    // "其中现金:800元;刷卡:0元;微信:300元;支付宝:0元;银行转账:0元。"
    QString methodText() const;
};

// One class in the attendance statistic.
struct AttendanceRow
{
    SchoolClass klass;
    qint64 expected = 0; // current children × the month's full-attendance days
    qint64 actual = 0;   // sum of the children's attendance figures of the month
    QString rate;        // percent, rounded to one decimal, shortest form ("95.2", "100", "0")
};

// The comprehensive statistics: the fee cross-table and the attendance rate per class.
class StatisticsStore
{
public:
    explicit StatisticsStore(Database &db);

    // Each cell sums the period's payment lines of the item (or of temporary receipts, code "lssj") by
    // children of the grade; the whole table comes from grouped statements.
    FeeTable feeTable(const FeePeriod &period);

    // Years that have receipts, and `currentYear`, newest first.
    QList<int> years(int currentYear);

    // Per class (grade and class) of current children, in class table order; `month` 1..12, `fullDays` the
    // month's full-attendance days. A class without expected days has the rate "0".
    QList<AttendanceRow> attendance(int month, int fullDays);

    // round(part / whole × 100, 1) in its shortest form ("95.2", "100"); "0" when the whole is not above 0.
    static QString percent(qint64 part, qint64 whole);

private:
    Database &m_db;
};
