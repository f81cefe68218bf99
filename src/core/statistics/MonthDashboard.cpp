/*
 * Gathers the month overview's figures by asking the fee overview, payment status, takings,
 * attendance, goods and deposit classes in turn, copying or summing their answers into one
 * DashboardFigures. compute keeps a fixed order: the collection and payer rates are worked out
 * only after the amount due is known and addPaymentStatus has filled in the receipts and payer
 * counts. The has… and label methods of DashboardFigures only read the filled lists, so they
 * answer meaningfully only after compute.
 */
#include "core/statistics/MonthDashboard.h"

#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/fees/DepositStore.h"
#include "core/fees/FeeStore.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/PaymentStatus.h"
#include "core/goods/GoodsStatistics.h"

#include <QSet>

#include <algorithm>

bool DashboardFigures::hasTakings() const
{
    // True when at least one month holds an amount under some method; an empty list gives false.
    return std::any_of(takingsByMonth.cbegin(), takingsByMonth.cend(),
                       [](const MonthTakings &month) { return !month.byMethod.isEmpty(); });
}

bool DashboardFigures::hasOwed() const
{
    // A grade appended with a zero amount still counts as nothing to show.
    return std::any_of(owedByGrade.cbegin(), owedByGrade.cend(),
                       [](const Named &grade) { return !grade.amount.isZero(); });
}

bool DashboardFigures::hasAttendance() const
{
    return std::any_of(attendance.cbegin(), attendance.cend(), [](const AttendanceRow &row) { return row.actual > 0; });
}

QStringList DashboardFigures::attendanceClassLabels() const
{
    // All classes are gathered first so SchoolClass::labels sees every name together, which it
    // needs to tell where two grades share one.
    QList<SchoolClass> classes;
    classes.reserve(attendance.size());
    for (const AttendanceRow &row : attendance)
        classes.append(row.klass);
    return SchoolClass::labels(classes);
}

bool DashboardFigures::hasGoodsPurchases() const
{
    // A category appended with a zero purchase cost still counts as nothing to show.
    return std::any_of(goodsByCategory.cbegin(), goodsByCategory.cend(),
                       [](const Named &category) { return !category.amount.isZero(); });
}

QStringList DashboardFigures::methods() const
{
    QStringList names;
    // Each method is taken once across all months; contains keeps repeats out, and sort then
    // orders the names whichever month first had them.
    for (const MonthTakings &taken : takingsByMonth)
        for (const auto &[method, amount] : taken.byMethod)
            if (!names.contains(method))
                names << method;
    names.sort();
    return names;
}

QString DashboardFigures::monthText() const
{
    return month.toString(QStringLiteral("yyyy年M月"));
}

DashboardFigures MonthDashboard::compute(QDate month)
{
    DashboardFigures figures;
    // Set to the first of the month so every store below gets the same day whatever day was
    // passed, e.g. 2024-05-17 becomes 2024-05-01.
    figures.month = QDate(month.year(), month.month(), 1);

    // The current children, read once for the amounts due and the payment status.
    const QList<ChildFeeProfile> currentChildren = FeeStore(m_db).currentChildren();
    KindergartenOverview overview(m_db, m_settings);
    // The work table belongs to the overview window (and to another desk's, which may be open): only summed here.
    const KindergartenOverview::Result counted =
        overview.compute(figures.month, currentChildren, KindergartenOverview::WorkTable::Untouched);
    figures.children = counted.children;
    figures.due = counted.due;
    figures.dueError = counted.error;

    addPaymentStatus(figures, currentChildren);
    // A due text that does not parse counts as zero, so the rate is worked out against zero
    // instead of failing.
    const Money due = Money::parse(figures.due).value_or(Money());
    figures.collectionRate = StatisticsStore::percent(figures.received.units(), due.units());
    // Both counts come from addPaymentStatus, and owingChildren already includes the paid
    // children, so this is the paid share of everyone who owed.
    figures.paidChildrenRate = StatisticsStore::percent(figures.paidChildren, figures.owingChildren);

    TakingsStore takings(m_db, m_clock);
    // Keeping the first month() entries leaves January to the chosen month, e.g. five entries for
    // May.
    figures.takingsByMonth = takings.takingsByMonth(month.year()).mid(0, month.month());

    StatisticsStore statistics(m_db);
    // The same full-attendance figure is stored and passed to the attendance query, so the figure
    // shown and the rows agree.
    figures.fullAttendanceDays = m_settings.fullAttendanceDays(month.month());
    figures.attendance = statistics.attendance(month.month(), figures.fullAttendanceDays);

    // The period runs from the first to the last day of the month: addMonths(1).addDays(-1) turns
    // 2024-02-01 into 2024-02-29.
    const GoodsStatisticsResult goods =
        GoodsStatistics(m_db).compute(figures.month, figures.month.addMonths(1).addDays(-1));
    for (const GoodsStatisticsCategory &category : goods.categories) {
        Money bought;
        // A category with no purchases is still appended with zero, which hasGoodsPurchases then
        // ignores.
        for (const GoodsStatisticsLine &line : category.goods)
            bought += line.figures.boughtCost;
        figures.goodsByCategory.append({category.name, bought});
    }

    // The store is given the clock, so this is what is held today, whichever month is chosen.
    const DepositStore::HeldTotal held = DepositStore(m_db, m_clock).heldTotal();
    figures.depositsHeldCount = held.count;
    figures.depositsHeld = held.amount;
    return figures;
}

// The payment status of every class, as 查看收费情况 shows it class by class, summed per grade.
void MonthDashboard::addPaymentStatus(DashboardFigures &figures, const QList<ChildFeeProfile> &currentChildren)
{
    PaymentStatus status(m_db, m_settings);
    ChildStore children(m_db);
    const QDate today = m_clock.today();
    const QStringList grades = children.gradeNames();
    // classesOf keeps each grade's classes apart so the flat answer can be split back by grade;
    // every holds the same classes end to end in grade order.
    QList<QList<SchoolClass>> classesOf;
    QList<SchoolClass> every;
    for (const QString &grade : grades) {
        classesOf.append(children.classes(grade));
        every << classesOf.constLast();
    }
    // Every class in one pass over the kindergarten, then summed grade by grade.
    const QList<ClassPaymentStatus> statuses = status.lookUpClasses(every, figures.month, today, currentChildren);
    // next walks the flat list of statuses in step with the nested loops, one status per class in
    // the order passed, so both must keep the same order.
    qsizetype next = 0;
    for (qsizetype g = 0; g < grades.size(); ++g) {
        const QString &grade = grades.at(g);
        Money owed;
        bool hasChildren = false;
        for (qsizetype c = 0; c < classesOf.at(g).size(); ++c) {
            const ClassPaymentStatus &shown = statuses.at(next++);
            // A class without children adds neither amounts nor counts, and a grade whose classes
            // all have none gets no owedByGrade entry.
            if (shown.childCount <= 0)
                continue;
            hasChildren = true;
            figures.received += shown.paidTotal;
            figures.owed += shown.owedTotal;
            // The grade sum is kept as Money made from whole yuan, while figures.owed stays an
            // integer of yuan.
            owed += Money::fromYuan(shown.owedTotal);
            // The set counts a child once however many of its rows are paid; unpaid rows are
            // counted one by one, and only when their total is above zero.
            QSet<QString> paid;
            for (const PaymentStatusRow &row : shown.rows) {
                if (row.paid)
                    paid.insert(row.childNumber);
                else if (row.total.toLongLong() > 0)
                    ++figures.owingChildren;
            }
            figures.paidChildren += int(paid.size());
            // Adding the paid children as well makes owingChildren everyone who owed something
            // this month, paid or not.
            figures.owingChildren += int(paid.size());
        }
        if (hasChildren)
            figures.owedByGrade.append({grade, owed});
    }
}
