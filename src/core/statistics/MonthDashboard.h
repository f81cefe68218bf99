#pragma once

#include "core/base/Money.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/shell/Settings.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QDate>
#include <QList>
#include <QString>

class Clock;
class Database;

// The figures of the head's one-page view of a month ("园务概览"). Each comes from the class that answers the
// same question elsewhere, so it equals what that window or command shows.
struct DashboardFigures
{
    struct Named
    {
        QString name;
        Money amount;
    };

    QDate month;                        // the first day of the chosen month
    int children = 0;                   // current children (全园信息)
    QString due;                        // the overview's amount due, "0.0" form ("0" when none)
    Money received;                     // the month's fee receipts (查看收费情况, every class)
    qint64 owed = 0;                    // what the unpaid children owe for the month, whole yuan (查看收费情况)
    QString collectionRate;             // received ÷ due, percent ("87.5")
    int paidChildren = 0;               // children with a fee receipt of the month
    int owingChildren = 0;              // children who owe something for it: those paid and those still owing
    QString paidChildrenRate;           // paidChildren ÷ owingChildren, percent
    QString dueError;                   // why the overview could not work the amount due out
    QList<MonthTakings> takingsByMonth; // January to the chosen month (收费统计)
    QList<Named> owedByGrade;           // whole yuan per grade in grade order, grades with current children
    int fullAttendanceDays = 0;         // of the chosen month
    QList<AttendanceRow> attendance;    // per class (综合统计)
    QList<Named> goodsByCategory;       // purchase cost per category in the month (物品分类统计)
    int depositsHeldCount = 0;          // deposits held now (押金管理)
    Money depositsHeld;

    // Whether the chart has anything to show (attendance: a figure entered for the month).
    bool hasTakings() const;
    bool hasOwed() const;
    bool hasAttendance() const;
    // The attendance rows' classes as a list shows them: the name, or "年级/班级" where two grades share it.
    QStringList attendanceClassLabels() const;
    bool hasGoodsPurchases() const;
    // The payment methods of the takings, in name order.
    QStringList methods() const;
    QString monthText() const; // "2024年5月"
};

// Works the figures out for a month; `clock` gives today for who counts as a payer and the deposits held now.
class MonthDashboard
{
public:
    MonthDashboard(Database &db, const FeeSettings &settings, const Clock &clock)
        : m_db(db)
        , m_settings(settings)
        , m_clock(clock)
    {}

    DashboardFigures compute(QDate month);

private:
    void addPaymentStatus(DashboardFigures &figures, const QList<ChildFeeProfile> &currentChildren);

    Database &m_db;
    FeeSettings m_settings;
    const Clock &m_clock;
};
