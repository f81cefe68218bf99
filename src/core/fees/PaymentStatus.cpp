#include "core/fees/PaymentStatus.h"

#include "core/database/Database.h"
#include "core/fees/FeeCalculator.h"
#include "core/shell/DateHelpers.h"

#include <QHash>
#include <QSqlQuery>

QString ClassPaymentStatus::summary() const
{
    QString text = className + QStringLiteral("共计%1人，已缴费%2人,缴费合计:").arg(childCount).arg(receiptCount) +
                   paidTotal.toString() +
                   QStringLiteral("元;未缴费：%1人,未缴费合计:%2").arg(unpaidCount).arg(owedTotal);
    if (notChargedCount == 0)
        return text + QStringLiteral("元。");
    return text + QStringLiteral("元，无需缴费：%1人。").arg(notChargedCount);
}

QString PaymentStatus::receiptDetail(const QString &receiptNumber)
{
    QStringList lines;
    m_db.forEachRow(QStringLiteral("SELECT jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                    [&lines](const QSqlQuery &row) {
                        lines << row.value(0).toString() + u':' +
                                     Money::fromUnits(row.value(1).toLongLong()).toString() + u'元';
                    });
    return lines.join(u';');
}

ClassPaymentStatus PaymentStatus::lookUpClass(const SchoolClass &klass, QDate chosenMonth, QDate today)
{
    ClassPaymentStatus status;
    status.className = klass.name;
    status.childCount = m_db.scalar(QStringLiteral("SELECT count(xh) FROM yeda WHERE nj=? AND bj=? AND isly=0"),
                                    {klass.grade, klass.name})
                            .toInt();
    if (status.childCount <= 0)
        return status;

    const int previous = DateHelpers::monthBefore(chosenMonth);
    // The attendance column of the month before: a1..a12 from the month number, never from outside.
    const QString column = QStringLiteral("yeda.a") + QString::number(previous);
    const QString year = chosenMonth.toString(QStringLiteral("yyyy"));
    const QString month = QString::number(chosenMonth.month());
    // Children who have left count as payers only while the month before lies before today's month.
    const QString leavers = previous < today.month() ? QString() : QStringLiteral(" AND yeda.isly=0");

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
    m_db.forEachRow(QStringLiteral("SELECT yeda.xh, yeda.xm, jfjl.jfje, jfjl.lsh, ") + column +
                        QStringLiteral(" FROM yeda INNER JOIN jfjl ON yeda.xh = jfjl.xh WHERE jfjl.jfy=? AND "
                                       "jfjl.jfm=? AND yeda.nj=? AND yeda.bj=? AND jfjl.djlb='1'") +
                        leavers + QStringLiteral(" ORDER BY yeda.xh, jfjl.ID, yeda.id"),
                    {year, month, klass.grade, klass.name}, [&](const QSqlQuery &row) {
                        const Money amount = Money::fromUnits(row.value(2).toLongLong());
                        receipts.append({row.value(3).toString(),
                                         {row.value(0).toString(), row.value(1).toString(), row.value(4).toString(),
                                          amount.toString(), QString(), true}});
                        status.paidTotal += amount;
                    });
    QHash<QString, QStringList> lines;
    m_db.forEachRow(QStringLiteral(
                        "SELECT jflsb.lsh, jflsb.jfxm, jflsb.jfje FROM jflsb WHERE jflsb.lsh IN "
                        "(SELECT jfjl.lsh FROM jfjl INNER JOIN yeda ON yeda.xh = jfjl.xh WHERE "
                        "jfjl.jfy=? AND jfjl.jfm=? AND yeda.nj=? AND yeda.bj=? AND jfjl.djlb='1') ORDER BY jflsb.ID"),
                    {year, month, klass.grade, klass.name}, [&lines](const QSqlQuery &row) {
                        lines[row.value(0).toString()] << row.value(1).toString() + u':' +
                                                              Money::fromUnits(row.value(2).toLongLong()).toString() +
                                                              u'元';
                    });
    for (Receipt &receipt : receipts) {
        receipt.row.detail = lines.value(receipt.receiptNumber).join(u';');
        status.rows.append(receipt.row);
    }
    status.receiptCount = int(receipts.size());

    // Current children without a fee receipt (a child marked as not charged is one of them).
    QHash<QString, QString> unpaidDays;
    QStringList unpaidOrder;
    m_db.forEachRow(QStringLiteral("SELECT xh, ") + column +
                        QStringLiteral(" FROM yeda WHERE xh NOT IN (SELECT xh FROM jfjl WHERE jfy=? AND jfm=? AND "
                                       "djlb='1' AND xh IS NOT NULL) AND nj=? AND bj=? AND isly=0 ORDER BY xh, id"),
                    {year, month, klass.grade, klass.name}, [&](const QSqlQuery &row) {
                        const QString childNumber = row.value(0).toString();
                        if (!unpaidDays.contains(childNumber))
                            unpaidOrder << childNumber;
                        unpaidDays.insert(childNumber, row.value(1).toString());
                    });
    if (unpaidOrder.isEmpty())
        return status;
    FeeCalculator fees(m_db, m_settings);
    QHash<QString, AmountOwed> owed;
    for (const auto &one : fees.amountsOwedOf(fees.store().currentChildrenOf(ChildGroup::of(klass)), chosenMonth,
                                              ArrearsRules::Variant::PaymentStatus))
        owed.insert(one.child.childNumber, one.owed);
    QHash<QString, QString> names;
    m_db.forEachRow(QStringLiteral("SELECT xh, xm FROM yeda WHERE nj=? AND bj=? AND isly=0 ORDER BY id DESC"),
                    {klass.grade, klass.name},
                    [&names](const QSqlQuery &row) { names.insert(row.value(0).toString(), row.value(1).toString()); });
    for (const QString &childNumber : std::as_const(unpaidOrder)) {
        const QString stored = unpaidDays.value(childNumber);
        QString days;
        if (m_settings.countsPresentDays)
            days = stored;
        else if (m_settings.normalCharging)
            days = QString::number(m_settings.fullAttendanceDays(previous) - stored.toInt());
        else
            days = QStringLiteral("0");
        const AmountOwed amount = owed.value(childNumber);
        status.rows.append({childNumber, names.value(childNumber), days, amount.total, amount.detail(), false});
        ++status.unpaidCount;
        status.owedTotal += amount.total.toLongLong();
    }
    return status;
}
