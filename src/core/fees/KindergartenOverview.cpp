/*
 * Counts current children per grade, and works out each current child's amount due for a month
 * together with the arrears brought forward that count in it, summing them in total and per grade.
 * fillAmountsDue keeps its sums in m_filled and, for WorkTable::Filled, also writes one sftemp row
 * per child through storeAmountsDue. totalDue reads m_filled once a fill is held and sums sftemp
 * otherwise. compute runs count, fill and sums in that order and turns a DatabaseError into
 * Result::error.
 */
#include "core/fees/KindergartenOverview.h"

#include "core/database/Database.h"
#include "core/database/RowBatch.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/FeeStore.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/shell/DateHelpers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The work table's rows, one per child, in one transaction. Many rows per statement: on a server one round trip per
// row would cost more than the fee rules.
void storeAmountsDue(Database &db, const QList<FeeCalculator::ChildAmountOwed> &amounts)
{
    Transaction transaction(db);
    RowBatch insert(
        db, QStringLiteral("sftemp"),
        {QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("nj"), QStringLiteral("bj"), QStringLiteral("je")});
    // The amount goes in as Money units; a total that does not parse is stored as 0.
    for (const auto &one : amounts) {
        insert.add({one.child.childNumber, one.child.childName, one.child.gradeName, one.child.className,
                    Money::parse(one.owed.total).value_or(Money()).units()});
    }
    insert.flush();
    transaction.commit();
}

} // namespace

KindergartenOverview::Result KindergartenOverview::count()
{
    Result result;
    // count(xm) leaves out rows whose xm is null.
    result.children = m_db.scalar(QStringLiteral("SELECT count(xm) FROM yeda WHERE isly=0")).toInt();
    QHash<QString, int> perGrade;
    m_db.forEachRow(
        QStringLiteral("SELECT nj, count(xm) FROM yeda WHERE isly=0 GROUP BY nj"), {},
        [&perGrade](const QSqlQuery &row) { perGrade.insert(row.value(0).toString(), row.value(1).toInt()); });
    // Grades come in nj table order; a grade without current children gets 0 from perGrade, and
    // children whose nj names no grade there are counted only in the total.
    m_db.forEachRow(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"), {}, [&](const QSqlQuery &row) {
        const QString name = row.value(0).toString();
        result.grades.append({name, perGrade.value(name), QString()});
    });
    return result;
}

void KindergartenOverview::fillAmountsDue(QDate chosenMonth)
{
    fillAmountsDue(chosenMonth, FeeStore(m_db).currentChildren());
}

void KindergartenOverview::fillAmountsDue(QDate chosenMonth, const QList<ChildFeeProfile> &children,
                                          WorkTable workTable)
{
    FeeCalculator fees(m_db, m_settings);
    // Until the empty fill is set below, a throw leaves no fill held, so totalDue falls back to
    // summing the work table.
    m_filled.reset();
    if (children.isEmpty()) {
        // With no children the work table is not emptied, yet every sum reads "0" from this empty
        // fill.
        m_filled.emplace();
        return;
    }
    auto amounts = fees.amountsOwedOf(children, chosenMonth, ArrearsRules::Variant::Overview);
    // Keyed by child number; a child without an entry gets a zero Money.
    const QHash<QString, Money> broughtForward = OpeningBalanceStore(m_db).dueIn(chosenMonth, m_settings.goLiveMonth);
    if (workTable == WorkTable::Filled)
        m_db.execute(QStringLiteral("DELETE FROM sftemp"));
    // Nothing is kept until the fill is stored: a failure reads "0" everywhere, as the emptied table would.
    m_filled.emplace();
    Filled filled;
    const int previous = DateHelpers::monthBefore(chosenMonth);
    for (auto &one : amounts) {
        const Money counted = broughtForward.value(one.child.childNumber);
        // Added before the total is parsed, so the child's total, the sums and the stored row all
        // include it.
        ArrearsRules::addBroughtForward(one.owed, counted, ArrearsRules::Variant::Overview);
        filled.broughtForward += counted;
        // Counted only in normal charging and for months from the go-live month on.
        if (m_settings.normalCharging && !one.owed.beforeGoLive && !one.child.hasAttendance(previous))
            ++filled.attendanceMissing;
        const Money amount = Money::parse(one.owed.total).value_or(Money());
        // The total is set with the first child: two children owing 300.5 and 200 give 500.5,
        // split over their grades.
        filled.total = filled.total.value_or(Money()) + amount;
        filled.grades[one.child.gradeName] = filled.grades.value(one.child.gradeName) + amount;
    }
    if (workTable == WorkTable::Filled)
        storeAmountsDue(m_db, amounts);
    // The sums are kept only after the rows have been stored.
    m_filled = std::move(filled);
}

QString KindergartenOverview::broughtForwardDue() const
{
    if (!m_filled || m_filled->broughtForward.isZero())
        return QStringLiteral("0");
    return m_filled->broughtForward.toOneDecimalText();
}

QString KindergartenOverview::totalDue(const QString &grade)
{
    // After a fill, its own sums: the work table is shared by every desk, and another desk's fill or clearing
    // must not change what this one shows.
    if (m_filled) {
        if (grade.isEmpty())
            return m_filled->total ? m_filled->total->toOneDecimalText() : QStringLiteral("0");
        const auto found = m_filled->grades.constFind(grade);
        return found == m_filled->grades.cend() ? QStringLiteral("0") : found->toOneDecimalText();
    }
    const QVariant sum = grade.isEmpty()
                             ? m_db.scalar(QStringLiteral("SELECT sum(je) FROM sftemp"))
                             : m_db.scalar(QStringLiteral("SELECT sum(je) FROM sftemp WHERE nj=?"), {grade});
    // An empty table, or a grade with no rows, gives a null sum.
    if (!sum.isValid() || sum.isNull())
        return QStringLiteral("0");
    return Money::fromUnits(sum.toLongLong()).toOneDecimalText();
}

KindergartenOverview::Result KindergartenOverview::compute(QDate chosenMonth)
{
    return compute(chosenMonth, FeeStore(m_db).currentChildren());
}

KindergartenOverview::Result
KindergartenOverview::compute(QDate chosenMonth, const QList<ChildFeeProfile> &currentChildren, WorkTable workTable)
{
    Result result = count();
    // Only DatabaseError is caught; any other exception leaves compute.
    try {
        fillAmountsDue(chosenMonth, currentChildren, workTable);
    } catch (const DatabaseError &error) {
        result.error = error.text(); // the fill was rolled back: every amount reads "0"
    }
    result.due = totalDue();
    for (Grade &grade : result.grades)
        grade.due = totalDue(grade.name);
    result.broughtForward = broughtForwardDue();
    result.attendanceMissing = attendanceMissing();
    return result;
}

QStringList KindergartenOverview::noteLines(const QString &broughtForward, int attendanceMissing)
{
    QStringList lines;
    // Compared with the exact "0" that broughtForwardDue returns when there is none.
    if (broughtForward != u"0")
        lines << QStringLiteral("本月应收含期初欠费") + broughtForward + QStringLiteral("元");
    if (attendanceMissing > 0)
        lines << QStringLiteral("出勤未录入 %1 人").arg(attendanceMissing);
    return lines;
}

void KindergartenOverview::clear()
{
    // The held fill is kept, so totalDue still shows the last fill's sums after the table is
    // emptied.
    m_db.execute(QStringLiteral("DELETE FROM sftemp"));
}
