/*
 * Joins stored data with the fee rules. Each method reads the child's profile, the charge items
 * and the payments it needs from m_store. It passes them with m_settings to FeeRules or
 * ArrearsRules, and adds the opening balance from OpeningBalanceStore where one applies.
 * Single-child methods return nullopt when m_store has no such child. Methods over many children
 * read the items and payments once, keyed by child number. A child missing from those maps gets an
 * empty set instead of a query of its own.
 */
#include "core/fees/FeeCalculator.h"

#include "core/fees/FeeRules.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/OpeningBalanceStore.h"

std::optional<FeeSheet> FeeCalculator::calculateFees(const QString &childNumber, QDate billingDate)
{
    const auto child = m_store.child(childNumber);
    if (!child)
        return std::nullopt;
    const QList<ChargeItem> items = m_store.chargeItems();
    // Only codes paid in the billing date's month and year count as paid.
    const QSet<QString> paid = m_store.paidCodes(childNumber, billingDate.year(), billingDate.month());
    return FeeRules::calculateFees(items, *child, m_settings, paid, billingDate);
}

std::optional<OwedMonths> FeeCalculator::findOwedMonths(const QString &childNumber, QDate today)
{
    const auto child = m_store.child(childNumber);
    if (!child)
        return std::nullopt;
    const QList<ChargeItem> items = m_store.chargeItems();
    // With no items, or in January, the year's payments are not read and an empty set is passed
    // instead.
    OwedMonths owed = items.isEmpty() || today.month() == 1
                          ? ArrearsRules::findOwedMonths(items, *child, m_settings, {}, today)
                          : ArrearsRules::findOwedMonths(items, *child, m_settings,
                                                         m_store.yearPayments(childNumber, today.year()), today);
    // A stored opening balance sets broughtForward to its unpaid part; without one the rules'
    // value stays.
    if (const auto balance = OpeningBalanceStore(m_store.database()).balanceOf(childNumber))
        owed.broughtForward = balance->unpaid();
    return owed;
}

std::optional<FeeSheet> FeeCalculator::broughtForwardSheet(const QString &childNumber)
{
    const auto child = m_store.child(childNumber);
    if (!child)
        return std::nullopt;
    FeeSheet sheet;
    sheet.caption = child->childName + OpeningBalance::itemName();
    const auto balance = OpeningBalanceStore(m_store.database()).balanceOf(childNumber);
    // With no balance, or one fully paid, the sheet has its caption and no lines.
    if (!balance || balance->unpaid() <= Money())
        return sheet;
    FeeLine line;
    line.code = OpeningBalance::itemCode();
    line.name = OpeningBalance::itemName();
    line.amount = balance->unpaid().toString();
    // The line is ticked so that sumTicked counts it in the totals.
    line.ticked = true;
    line.why = balance->note.isEmpty() ? QStringLiteral("期初欠费未收部分")
                                       : QStringLiteral("期初欠费未收部分：") + balance->note;
    sheet.lines.append(line);
    sheet.totals = FeeRules::sumTicked(sheet.lines);
    return sheet;
}

std::optional<AmountOwed> FeeCalculator::amountOwed(const QString &childNumber, QDate referenceDate,
                                                    ArrearsRules::Variant variant)
{
    const auto child = m_store.child(childNumber);
    if (!child)
        return std::nullopt;
    const QList<ChargeItem> items = m_store.chargeItems();
    QSet<QString> paid;
    // The month's paid codes matter only to the Notice variant; the other variants get an empty
    // set.
    if (variant == ArrearsRules::Variant::Notice)
        paid = m_store.paidCodes(childNumber, referenceDate.year(), referenceDate.month());
    return ArrearsRules::amountOwed(items, *child, m_settings, referenceDate, variant, paid);
}

QList<FeeCalculator::ChildDues> FeeCalculator::duesOfCurrentChildren(QDate billingDate)
{
    const QList<ChargeItem> items = m_store.chargeItems();
    const QList<ChildFeeProfile> children = m_store.currentChildren();
    // One query covers the whole month instead of one query per child.
    const auto paid = m_store.paidCodesOfMonth(billingDate.year(), billingDate.month());
    const QSet<QString> none;
    QList<ChildDues> result;
    result.reserve(children.size());
    for (const ChildFeeProfile &child : children) {
        const auto found = paid.constFind(child.childNumber);
        result.append({child, FeeRules::calculateFees(items, child, m_settings, found == paid.cend() ? none : *found,
                                                      billingDate)});
    }
    return result;
}

QList<FeeCalculator::ChildOwedMonths> FeeCalculator::owedMonthsOfCurrentChildren(QDate today)
{
    const QList<ChargeItem> items = m_store.chargeItems();
    const QList<ChildFeeProfile> children = m_store.currentChildren();
    QList<ChildOwedMonths> result;
    result.reserve(children.size());
    ArrearsRules::OwedMonthsOfAll owedMonths(items, m_settings);
    if (owedMonths.fits()) {
        // Only the codes that OwedMonthsOfAll tracks are read, as each child's compact PaidYear.
        const auto payments = m_store.paidYearsOfAll(today.year(), owedMonths.codes());
        const PaidYear none;
        for (const ChildFeeProfile &child : children) {
            const auto found = payments.constFind(child.childNumber);
            result.append({child, owedMonths.find(child, found == payments.cend() ? none : *found, today)});
        }
        return result;
    }
    // More item codes than the compact form holds: each child's year in full.
    const auto payments = m_store.yearPaymentsOfAll(today.year());
    const YearPayments none;
    for (const ChildFeeProfile &child : children) {
        const auto found = payments.constFind(child.childNumber);
        result.append({child, ArrearsRules::findOwedMonths(items, child, m_settings,
                                                           found == payments.cend() ? none : *found, today)});
    }
    return result;
}

QList<FeeCalculator::ChildAmountOwed> FeeCalculator::amountsOwedOf(const QList<ChildFeeProfile> &children,
                                                                   QDate referenceDate, ArrearsRules::Variant variant)
{
    // Works on the children given, not on m_store's current children.
    const QList<ChargeItem> items = m_store.chargeItems();
    QHash<QString, QSet<QString>> paid;
    if (variant == ArrearsRules::Variant::Notice)
        paid = m_store.paidCodesOfMonth(referenceDate.year(), referenceDate.month());
    const QSet<QString> none;
    QList<ChildAmountOwed> result;
    result.reserve(children.size());
    for (const ChildFeeProfile &child : children) {
        const auto found = paid.constFind(child.childNumber);
        result.append({child, ArrearsRules::amountOwed(items, child, m_settings, referenceDate, variant,
                                                       found == paid.cend() ? none : *found)});
    }
    return result;
}
