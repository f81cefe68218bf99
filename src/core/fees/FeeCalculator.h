#pragma once

#include "core/fees/ArrearsRules.h"
#include "core/fees/FeeSheet.h"
#include "core/fees/FeeStore.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The fee and arrears rules over the database: loads what they read and runs them, for one child or for
// every current child at once (all items once, all payments of the month or year once).
class FeeCalculator
{
public:
    FeeCalculator(Database &db, const FeeSettings &settings)
        : m_store(db)
        , m_settings(settings)
    {}

    const FeeSettings &settings() const { return m_settings; }
    FeeStore &store() { return m_store; }

    // The fee calculation for one child; nullopt when there is no such child.
    std::optional<FeeSheet> calculateFees(const QString &childNumber, QDate billingDate);
    // Owed months of the year of `today`, and what is still unpaid of the arrears brought forward.
    std::optional<OwedMonths> findOwedMonths(const QString &childNumber, QDate today);
    // The sheet that collects what is still unpaid of the child's arrears brought forward: one ticked line
    // "期初欠费"; nullopt when there is no such child, no lines when nothing is unpaid.
    std::optional<FeeSheet> broughtForwardSheet(const QString &childNumber);
    // Amount owed for the month of `referenceDate`.
    std::optional<AmountOwed> amountOwed(const QString &childNumber, QDate referenceDate,
                                         ArrearsRules::Variant variant);

    struct ChildDues
    {
        ChildFeeProfile child;
        FeeSheet sheet;
    };
    struct ChildOwedMonths
    {
        ChildFeeProfile child;
        OwedMonths owed;
    };
    struct ChildAmountOwed
    {
        ChildFeeProfile child;
        AmountOwed owed;
    };
    // The same for every current child, in register order.
    QList<ChildDues> duesOfCurrentChildren(QDate billingDate);
    QList<ChildOwedMonths> owedMonthsOfCurrentChildren(QDate today);
    QList<ChildAmountOwed> amountsOwedOf(const QList<ChildFeeProfile> &children, QDate referenceDate,
                                         ArrearsRules::Variant variant);

private:
    FeeStore m_store;
    FeeSettings m_settings;
};
