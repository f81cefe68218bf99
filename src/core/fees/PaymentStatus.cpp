/*
 * Builds the payment-status grid of one class, or of many at once, for a chosen month. The month's
 * fee receipts (djlb '1') become paid rows, with their lines read in one pass and joined as detail
 * text. Current children with no such receipt become unpaid rows, with the amount owed from
 * FeeCalculator, plus counts of not-charged records and missing attendance figures. lookUpClasses
 * does the same work with one query per step over all classes, routing each row through a (grade,
 * class) index and skipping unlisted or empty classes. ClassPaymentStatus::summary then puts the
 * totals into one sentence.
 */
#include "core/fees/PaymentStatus.h"

#include "core/database/Database.h"
#include "core/fees/FeeCalculator.h"
#include "core/shell/DateHelpers.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The lines of the receipts `receiptNumbers` (a query of jfjl.lsh), in the order they were written. A server
// plans "IN (query)" as a scan of every line ever written; handed the numbers as one array, it looks each up in
// ix_jflsb_lsh.
QString linesOfReceipts(const Database &db, const QString &receiptNumbers)
{
    // The receipt-number subquery keeps its own '?' placeholders, so the caller binds its values
    // to the whole text.
    const QString head = QStringLiteral("SELECT jflsb.lsh, jflsb.jfxm, jflsb.jfje FROM jflsb WHERE jflsb.lsh ");
    const QString order = QStringLiteral(" ORDER BY jflsb.ID");
    if (db.isPostgresql())
        return head + QStringLiteral("= ANY (ARRAY(") + receiptNumbers + QStringLiteral("))") + order;
    return head + QStringLiteral("IN (") + receiptNumbers + u')' + order;
}

// A stored attendance figure as text; empty when none is stored (both engines alike).
QString storedFigure(const QVariant &value)
{
    // A null value becomes an empty text rather than whatever text the driver would give for null,
    // so the later emptiness checks work the same on both engines.
    return value.isNull() ? QString() : value.toString();
}

// A figure the clerk has not entered: only normal charging reads one.
bool figureNotEntered(const FeeSettings &settings, const QString &stored)
{
    return settings.normalCharging && stored.trimmed().isEmpty();
}

// The days column of an unpaid child: the stored figure, or the days absent it implies, or 未录入.
QString unpaidDaysText(const FeeSettings &settings, const QString &stored, int previousMonth)
{
    // The checks run in this order: a missing figure under normal charging, then stored present
    // days, then days absent; with neither setting the column is "0".
    if (figureNotEntered(settings, stored))
        return QStringLiteral("未录入");
    if (settings.countsPresentDays)
        return stored;
    if (settings.normalCharging)
        return QString::number(settings.fullAttendanceDays(previousMonth) - stored.toInt());
    return QStringLiteral("0");
}

// One line of a receipt as the detail column shows it: "保育费:800元".
QString receiptLineText(const QString &item, qint64 amountUnits)
{
    return item + u':' + Money::fromUnits(amountUnits).toString() + u'元';
}

QString receiptLineText(const QVariant &item, const QVariant &amount)
{
    return receiptLineText(item.toString(), amount.toLongLong());
}

} // namespace

QString ClassPaymentStatus::summary() const
{
    // The paid total goes through Money::toString, while the owed total is inserted as the plain
    // number it was summed as.
    QString text = className + QStringLiteral("共计%1人，已缴费%2人,缴费合计:").arg(childCount).arg(receiptCount) +
                   paidTotal.toString() +
                   QStringLiteral("元;未缴费：%1人,未缴费合计:%2").arg(unpaidCount).arg(owedTotal);
    if (notChargedCount == 0)
        text += QStringLiteral("元。");
    else
        text += QStringLiteral("元，无需缴费：%1人。").arg(notChargedCount);
    if (attendanceMissing > 0)
        text += QStringLiteral("出勤未录入 %1 人。").arg(attendanceMissing);
    if (goLiveMonth.isValid())
        text += goLiveMonth.toString(QStringLiteral("yyyy年M月")) + QStringLiteral("启用，此前月份不计欠费。");
    return text;
}

QString PaymentStatus::receiptDetail(const QString &receiptNumber)
{
    QStringList lines;
    m_db.forEachRow(QStringLiteral("SELECT jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                    [&lines](const QSqlQuery &row) { lines << receiptLineText(row.value(0), row.value(1)); });
    // The lines are joined with ';' in the order written. A receipt with no lines gives an empty
    // text.
    return lines.join(u';');
}

ClassPaymentStatus PaymentStatus::lookUpClass(const SchoolClass &klass, QDate chosenMonth, QDate today)
{
    ClassPaymentStatus status;
    status.className = klass.name;
    status.childCount = m_db.scalar(QStringLiteral("SELECT count(xh) FROM yeda WHERE nj=? AND bj=? AND isly=0"),
                                    {klass.grade, klass.name})
                            .toInt();
    // A class with no current child keeps only its name and a count of 0: no other query runs.
    if (status.childCount <= 0)
        return status;

    // previous is the month number used to pick an attendance column and to compare with today's
    // month.
    const int previous = DateHelpers::monthBefore(chosenMonth);
    if (m_settings.isBeforeGoLive(chosenMonth))
        status.goLiveMonth = m_settings.goLiveMonth;
    FeeCalculator fees(m_db, m_settings);
    const QList<ChildFeeProfile> children = fees.store().currentChildrenOf(ChildGroup::of(klass));
    // A figure is read only in normal charging; without one the rules take 0, and the grid says so. Before the
    // go-live month nothing is charged, so nothing is missing.
    if (m_settings.normalCharging && !status.goLiveMonth.isValid())
        status.attendanceMissing =
            int(std::count_if(children.cbegin(), children.cend(),
                              [previous](const ChildFeeProfile &child) { return !child.hasAttendance(previous); }));
    // The attendance column of the month before: a1..a12 from the month number, never from outside.
    const QString column = QStringLiteral("yeda.a") + QString::number(previous);
    const QString year = chosenMonth.toString(QStringLiteral("yyyy"));
    const QString month = QString::number(chosenMonth.month());
    // Children who have left count as payers only while the month before lies before today's month.
    const QString leavers = previous < today.month() ? QString() : QStringLiteral(" AND yeda.isly=0");

    // This counts records of kind '0' joined to the class's children, so it is the number of
    // not-charged records in the month.
    status.notChargedCount =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda INNER JOIN jfjl ON yeda.xh = jfjl.xh "
                                   "WHERE jfjl.jfy=? AND jfjl.jfm=? AND yeda.nj=? AND yeda.bj=? AND jfjl.djlb='0'") +
                        leavers,
                    {year, month, klass.grade, klass.name})
            .toInt();

    // Receipts of the month with their lines, in one pass each.
    struct Receipt
    {
        QString receiptNumber;
        PaymentStatusRow row;
    };
    QList<Receipt> receipts;
    // Rows are ordered by child number, then receipt ID. A child with two receipts in the month
    // therefore gives two paid rows, one after the other.
    m_db.forEachRow(QStringLiteral("SELECT yeda.xh, yeda.xm, jfjl.jfje, jfjl.lsh, ") + column +
                        QStringLiteral(" FROM yeda INNER JOIN jfjl ON yeda.xh = jfjl.xh WHERE jfjl.jfy=? AND "
                                       "jfjl.jfm=? AND yeda.nj=? AND yeda.bj=? AND jfjl.djlb='1'") +
                        leavers + QStringLiteral(" ORDER BY yeda.xh, jfjl.ID, yeda.id"),
                    {year, month, klass.grade, klass.name}, [&](const QSqlQuery &row) {
                        const Money amount = Money::fromUnits(row.value(2).toLongLong());
                        const QString figure = storedFigure(row.value(4));
                        // The detail slot is left empty here and filled once every line of the
                        // month's receipts has been read.
                        receipts.append({row.value(3).toString(),
                                         {row.value(0).toString(), row.value(1).toString(),
                                          figureNotEntered(m_settings, figure) ? QStringLiteral("未录入") : figure,
                                          amount.toString(), QString(), true}});
                        status.paidTotal += amount;
                    });
    QHash<QString, QStringList> lines;
    // This uses the same four bind values as the receipts query, because the subquery repeats its
    // filter.
    m_db.forEachRow(
        linesOfReceipts(m_db, QStringLiteral("SELECT jfjl.lsh FROM jfjl INNER JOIN yeda ON yeda.xh = jfjl.xh WHERE "
                                             "jfjl.jfy=? AND jfjl.jfm=? AND yeda.nj=? AND yeda.bj=? AND "
                                             "jfjl.djlb='1'")),
        {year, month, klass.grade, klass.name}, [&lines](const QSqlQuery &row) {
            // Lines are grouped by receipt number, and within a receipt they keep the jflsb.ID
            // order set by linesOfReceipts.
            lines[row.value(0).toString()] << receiptLineText(row.value(1), row.value(2));
        });
    for (Receipt &receipt : receipts) {
        receipt.row.detail = lines.value(receipt.receiptNumber).join(u';');
        status.rows.append(receipt.row);
    }
    // This counts receipts, not children, so it can exceed the number of paying children.
    status.receiptCount = int(receipts.size());

    // Current children without a fee receipt (a child marked as not charged is one of them).
    QHash<QString, QString> unpaidDays;
    QStringList unpaidOrder;
    // The subquery's "xh IS NOT NULL" is needed because a NOT IN list holding a null matches no
    // row, which would hide every unpaid child.
    m_db.forEachRow(QStringLiteral("SELECT xh, ") + column +
                        QStringLiteral(" FROM yeda WHERE xh NOT IN (SELECT xh FROM jfjl WHERE jfy=? AND jfm=? AND "
                                       "djlb='1' AND xh IS NOT NULL) AND nj=? AND bj=? AND isly=0 ORDER BY xh, id"),
                    {year, month, klass.grade, klass.name}, [&](const QSqlQuery &row) {
                        const QString childNumber = row.value(0).toString();
                        // A child number that appears on two rows is listed once, at its first
                        // place. The figure of its last row is the one kept.
                        if (!unpaidDays.contains(childNumber))
                            unpaidOrder << childNumber;
                        unpaidDays.insert(childNumber, storedFigure(row.value(1)));
                    });
    // With every current child paid, the owed amounts and names are never worked out.
    if (unpaidOrder.isEmpty())
        return status;
    QHash<QString, AmountOwed> owed;
    // The amounts are worked out for all current children of the class, then looked up by child
    // number for the unpaid ones.
    for (const auto &one : fees.amountsOwedOf(children, chosenMonth, ArrearsRules::Variant::PaymentStatus))
        owed.insert(one.child.childNumber, one.owed);
    QHash<QString, QString> names;
    // Rows come highest id first and each insert overwrites, so for a repeated child number the
    // name of the lowest id wins.
    m_db.forEachRow(QStringLiteral("SELECT xh, xm FROM yeda WHERE nj=? AND bj=? AND isly=0 ORDER BY id DESC"),
                    {klass.grade, klass.name},
                    [&names](const QSqlQuery &row) { names.insert(row.value(0).toString(), row.value(1).toString()); });
    for (const QString &childNumber : std::as_const(unpaidOrder)) {
        const QString days = unpaidDaysText(m_settings, unpaidDays.value(childNumber), previous);
        // A child without a worked-out amount gets a default AmountOwed.
        const AmountOwed amount = owed.value(childNumber);
        status.rows.append({childNumber, names.value(childNumber), days, amount.total, amount.detail(), false});
        ++status.unpaidCount;
        status.owedTotal += amount.total.toLongLong();
    }
    return status;
}

QList<ClassPaymentStatus> PaymentStatus::lookUpClasses(const QList<SchoolClass> &classes, QDate chosenMonth,
                                                       QDate today)
{
    // This overload reads the current children itself. Callers that already hold them pass them to
    // the other overload.
    return lookUpClasses(classes, chosenMonth, today, FeeStore(m_db).currentChildren());
}

QList<ClassPaymentStatus> PaymentStatus::lookUpClasses(const QList<SchoolClass> &classes, QDate chosenMonth,
                                                       QDate today, const QList<ChildFeeProfile> &currentChildren)
{
    // Where each (grade, class) lands; rows of children in other classes are passed over.
    QHash<std::pair<QString, QString>, qsizetype> place;
    QList<ClassPaymentStatus> statuses(classes.size());
    // Filling the map backwards leaves each repeated (grade, class) pointing at its first listing,
    // since the earlier index is inserted last.
    for (qsizetype i = classes.size() - 1; i >= 0; --i) {
        place.insert({classes.at(i).grade, classes.at(i).name}, i);
        statuses[i].className = classes.at(i).name;
    }
    const auto indexOf = [&place](const QString &grade, const QString &klass) {
        return place.value({grade, klass}, -1);
    };
    // One grouped count serves every class. Groups of unlisted classes are dropped.
    m_db.forEachRow(QStringLiteral("SELECT nj, bj, count(xh) FROM yeda WHERE isly=0 GROUP BY nj, bj"), {},
                    [&](const QSqlQuery &row) {
                        const qsizetype i = indexOf(row.value(0).toString(), row.value(1).toString());
                        if (i >= 0)
                            statuses[i].childCount = row.value(2).toInt();
                    });

    const int previous = DateHelpers::monthBefore(chosenMonth);
    // The go-live month depends only on the chosen month, so every class with children gets the
    // same value.
    const QDate goLiveMonth = m_settings.isBeforeGoLive(chosenMonth) ? m_settings.goLiveMonth : QDate();
    FeeCalculator fees(m_db, m_settings);
    QList<QList<ChildFeeProfile>> childrenOf(classes.size());
    // This partitions the given children by class once, so each class is counted and priced from
    // its own list.
    for (const ChildFeeProfile &child : currentChildren) {
        const qsizetype i = indexOf(child.gradeName, child.className);
        if (i >= 0)
            childrenOf[i].append(child);
    }
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        ClassPaymentStatus &status = statuses[i];
        if (status.childCount <= 0)
            continue;
        status.goLiveMonth = goLiveMonth;
        if (m_settings.normalCharging && !goLiveMonth.isValid())
            status.attendanceMissing =
                int(std::count_if(childrenOf.at(i).cbegin(), childrenOf.at(i).cend(),
                                  [previous](const ChildFeeProfile &child) { return !child.hasAttendance(previous); }));
    }
    // The attendance column of the month before: a1..a12 from the month number, never from outside.
    const QString column = QStringLiteral("yeda.a") + QString::number(previous);
    const QString year = chosenMonth.toString(QStringLiteral("yyyy"));
    const QString month = QString::number(chosenMonth.month());
    const QString leavers = previous < today.month() ? QString() : QStringLiteral(" AND yeda.isly=0");
    // A class counts only when it is listed and has current children, matching the early return of
    // lookUpClass. Repeated listings are filled later by withRepeats.
    const auto counted = [&statuses](qsizetype i) {
        return i >= 0 && statuses.at(i).childCount > 0;
    };

    m_db.forEachRow(QStringLiteral("SELECT yeda.nj, yeda.bj, count(*) FROM yeda INNER JOIN jfjl ON yeda.xh = jfjl.xh "
                                   "WHERE jfjl.jfy=? AND jfjl.jfm=? AND jfjl.djlb='0'") +
                        leavers + QStringLiteral(" GROUP BY yeda.nj, yeda.bj"),
                    {year, month}, [&](const QSqlQuery &row) {
                        const qsizetype i = indexOf(row.value(0).toString(), row.value(1).toString());
                        if (counted(i))
                            statuses[i].notChargedCount = row.value(2).toInt();
                    });

    struct Receipt
    {
        qsizetype place;
        QString receiptNumber;
        PaymentStatusRow row;
    };
    QList<Receipt> receipts;
    m_db.forEachRow(QStringLiteral("SELECT yeda.xh, yeda.xm, jfjl.jfje, jfjl.lsh, ") + column +
                        QStringLiteral(", yeda.nj, yeda.bj FROM yeda INNER JOIN jfjl ON yeda.xh = jfjl.xh WHERE "
                                       "jfjl.jfy=? AND jfjl.jfm=? AND jfjl.djlb='1'") +
                        leavers + QStringLiteral(" ORDER BY yeda.xh, jfjl.ID, yeda.id"),
                    {year, month}, [&](const QSqlQuery &row) {
                        // Each row's class is taken from the grade and class columns appended
                        // after the attendance column.
                        const qsizetype i = indexOf(row.value(5).toString(), row.value(6).toString());
                        if (!counted(i))
                            return;
                        const Money amount = Money::fromUnits(row.value(2).toLongLong());
                        const QString figure = storedFigure(row.value(4));
                        receipts.append({i,
                                         row.value(3).toString(),
                                         {row.value(0).toString(), row.value(1).toString(),
                                          figureNotEntered(m_settings, figure) ? QStringLiteral("未录入") : figure,
                                          amount.toString(), QString(), true}});
                        statuses[i].paidTotal += amount;
                    });
    // Every line of the month's receipts (tens of thousands in a large kindergarten): read raw.
    QHash<QString, QStringList> lines;
    // Rows are read through RawRow text and integer access rather than QSqlQuery values. Otherwise
    // this is the same grouping by receipt number as in lookUpClass.
    m_db.forEachRaw(linesOfReceipts(m_db, QStringLiteral("SELECT jfjl.lsh FROM jfjl INNER JOIN yeda ON "
                                                         "yeda.xh = jfjl.xh WHERE jfjl.jfy=? AND jfjl.jfm=? AND "
                                                         "jfjl.djlb='1'")),
                    {year, month}, [&lines](const RawRow &row) {
                        lines[row.text(0)] << receiptLineText(row.text(1), row.toLongLong(2));
                    });
    for (Receipt &receipt : receipts) {
        receipt.row.detail = lines.value(receipt.receiptNumber).join(u';');
        statuses[receipt.place].rows.append(receipt.row);
        // Receipts are counted per class as they are placed, rather than as one list size.
        ++statuses[receipt.place].receiptCount;
    }

    // Current children without a fee receipt, class by class.
    QList<QHash<QString, QString>> unpaidDays(classes.size());
    QList<QStringList> unpaidOrder(classes.size());
    m_db.forEachRow(QStringLiteral("SELECT xh, ") + column +
                        QStringLiteral(", nj, bj FROM yeda WHERE xh NOT IN (SELECT xh FROM jfjl WHERE jfy=? AND jfm=? "
                                       "AND djlb='1' AND xh IS NOT NULL) AND isly=0 ORDER BY xh, id"),
                    {year, month}, [&](const QSqlQuery &row) {
                        // Unpaid children of every class come back in one query, ordered by child
                        // number, and are split by class here.
                        const qsizetype i = indexOf(row.value(2).toString(), row.value(3).toString());
                        if (!counted(i))
                            return;
                        const QString childNumber = row.value(0).toString();
                        if (!unpaidDays.at(i).contains(childNumber))
                            unpaidOrder[i] << childNumber;
                        unpaidDays[i].insert(childNumber, storedFigure(row.value(1)));
                    });
    // Amounts owed class by class (a child number is looked up within its own class), worked out for the unpaid
    // children only.
    QList<ChildFeeProfile> owing;
    QList<qsizetype> owingPlace;
    // The children to be priced are gathered across all classes into one call. owingPlace records
    // each child's class at the same position.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        if (unpaidOrder.at(i).isEmpty())
            continue;
        for (const ChildFeeProfile &child : childrenOf.at(i)) {
            if (unpaidDays.at(i).contains(child.childNumber)) {
                owing << child;
                owingPlace << i;
            }
        }
    }
    // A class listed twice reads the same as its first listing.
    const auto withRepeats = [&]() {
        // Only the first index of a repeated class was filled, so later listings are overwritten
        // with a copy of it.
        for (qsizetype i = 0; i < classes.size(); ++i) {
            const qsizetype first = indexOf(classes.at(i).grade, classes.at(i).name);
            if (first != i)
                statuses[i] = statuses.at(first);
        }
        return statuses;
    };
    // With no current child left to price, no unpaid rows are added to any class.
    if (owing.isEmpty())
        return withRepeats();
    QList<QHash<QString, AmountOwed>> owed(classes.size());
    const auto amounts = fees.amountsOwedOf(owing, chosenMonth, ArrearsRules::Variant::PaymentStatus);
    // amounts.at(k) is paired with owingPlace.at(k), so this expects one result per child, in the
    // order the children were given.
    for (qsizetype k = 0; k < amounts.size(); ++k)
        owed[owingPlace.at(k)].insert(amounts.at(k).child.childNumber, amounts.at(k).owed);
    QList<QHash<QString, QString>> names(classes.size());
    // Names are kept only for classes that have unpaid children. Ordering by id descending makes
    // the lowest id's name win for a repeated child number.
    m_db.forEachRow(QStringLiteral("SELECT xh, xm, nj, bj FROM yeda WHERE isly=0 ORDER BY id DESC"), {},
                    [&](const QSqlQuery &row) {
                        const qsizetype i = indexOf(row.value(2).toString(), row.value(3).toString());
                        if (i >= 0 && !unpaidOrder.at(i).isEmpty())
                            names[i].insert(row.value(0).toString(), row.value(1).toString());
                    });
    // Unpaid rows follow the paid rows of each class, in child-number order.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        ClassPaymentStatus &status = statuses[i];
        for (const QString &childNumber : std::as_const(unpaidOrder.at(i))) {
            const QString days = unpaidDaysText(m_settings, unpaidDays.at(i).value(childNumber), previous);
            const AmountOwed amount = owed.at(i).value(childNumber);
            status.rows.append(
                {childNumber, names.at(i).value(childNumber), days, amount.total, amount.detail(), false});
            ++status.unpaidCount;
            status.owedTotal += amount.total.toLongLong();
        }
    }
    return withRepeats();
}
