/*
 * Builds the inputs of FeeRules and ArrearsRules with one query per month and per charge item.
 * calculateFees collects the codes of the billing month that already have a payment line;
 * findOwedMonths fills one YearPayments slot per past month of the current year. Both return
 * nullopt for an unknown child and leave all fee arithmetic to the rules.
 */
#include "core/fees/PerItemFeeLoader.h"

#include "core/database/Database.h"
#include "core/fees/FeeRules.h"
#include "core/fees/FeeStore.h"
#include "core/shell/SharedQueries.h"

#include <QSqlRecord>

std::optional<FeeSheet> PerItemFeeLoader::calculateFees(const QString &childNumber, QDate billingDate)
{
    FeeStore store(m_db);
    const QList<ChargeItem> items = store.chargeItems();
    const auto child = store.child(childNumber);
    if (!child)
        return std::nullopt;
    const QString year = QString::number(billingDate.year());
    const QString month = QString::number(billingDate.month());
    QSet<QString> paid;
    for (const ChargeItem &item : items) {
        // Only items for the child's grade that are charged in the billing month are looked up; an
        // item with a stored payment line goes to the rules as paid.
        if (item.appliesToGrade(child->gradeName) && item.chargedIn(billingDate.month()) &&
            SharedQueries::hasPaymentLine(m_db, item.itemCode, childNumber, year, month))
            paid.insert(item.itemCode);
    }
    return FeeRules::calculateFees(items, *child, m_settings, paid, billingDate);
}

std::optional<OwedMonths> PerItemFeeLoader::findOwedMonths(const QString &childNumber, QDate today)
{
    FeeStore store(m_db);
    const auto child = store.child(childNumber);
    if (!child)
        return std::nullopt;
    const QList<ChargeItem> items = store.chargeItems();
    const QStringList linked = child->linkedCodes();
    const QString year = QString::number(today.year());
    YearPayments payments;
    // The loop runs from the enrolment month when enrolment was this year, else from January,
    // through the month before today: enrolled 2024-09-15 with today 2024-12-03 gives months 9, 10
    // and 11. In January, or with no charge items, it runs no month.
    const int first = child->enrolmentDate.isValid() && child->enrolmentDate.year() == today.year()
                          ? child->enrolmentDate.month()
                          : 1;
    for (int month = first; month <= today.month() - 1 && !items.isEmpty(); ++month) {
        MonthPayments &slot = payments[std::size_t(month - 1)];
        const auto row =
            m_db.selectOne(QStringLiteral("SELECT bz FROM jfjl WHERE xh=? AND jfy=? AND jfm=? ORDER BY ID"),
                           {childNumber, year, QString::number(month)});
        // A month without any jfjl row keeps its default slot, with hasRecord false.
        if (!row)
            continue;
        slot.hasRecord = true;
        slot.firstRemark = row->value(0).toString();
        // A month marked not charged has a record but no paid codes.
        if (slot.firstRemark.contains(QStringLiteral("本月不收费")))
            continue;
        for (const ChargeItem &item : items) {
            // Unlike calculateFees, an item also has to be among the child's linked codes,
            // compared ignoring case.
            if (item.appliesToGrade(child->gradeName) && item.chargedIn(month) &&
                linked.contains(item.itemCode, Qt::CaseInsensitive) &&
                SharedQueries::hasPaymentLine(m_db, item.itemCode, childNumber, year, QString::number(month)))
                slot.paidCodes.insert(item.itemCode);
        }
    }
    return ArrearsRules::findOwedMonths(items, *child, m_settings, payments, today);
}
