#pragma once

#include "core/children/ChildGroup.h"
#include "core/fees/ArrearsRules.h"
#include "core/fees/ChargeItem.h"
#include "core/fees/ChildFeeProfile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Database;

// Loads what the fee and arrears rules read: charge items, children and payments. One statement per question,
// never one per item or month; the batch forms answer for every child at once.
class FeeStore
{
public:
    explicit FeeStore(Database &db)
        : m_db(db)
    {}

    Database &database() { return m_db; }

    // Every charge item in table order.
    QList<ChargeItem> chargeItems();

    std::optional<ChildFeeProfile> child(const QString &childNumber);
    // Children who have not left, in register order.
    QList<ChildFeeProfile> currentChildren();
    // The same for one grade or one class of a grade.
    QList<ChildFeeProfile> currentChildrenOf(const ChildGroup &group);

    // Codes of the items paid for one child and month.
    QSet<QString> paidCodes(const QString &childNumber, int year, int month);
    // The same for every child: child number → codes.
    QHash<QString, QSet<QString>> paidCodesOfMonth(int year, int month);

    // Receipts, markers and paid codes of one child for the months of a year.
    YearPayments yearPayments(const QString &childNumber, int year);
    // The same for every child: child number → payments.
    QHash<QString, YearPayments> yearPaymentsOfAll(int year);
    // The same in compact form, for OwedMonthsOfAll: bit i of a month's paid codes stands for codes.at(i) (at most
    // 64 codes); codes paid that are not among them are left out.
    QHash<QString, PaidYear> paidYearsOfAll(int year, const QStringList &codes);

    // Reads a stored date ("2024-03-05", "2024-3-5", with or without a time).
    static QDate parseDate(const QString &text);

private:
    Database &m_db;
};
