#pragma once

#include "core/base/Money.h"
#include "core/statistics/Reconciliation.h"

#include <QDate>
#include <QList>
#include <QString>

class Clock;
class Database;

// The receipts a reconciliation matches, and the reconciliations the clerk saved (table dzjl). Nothing of a
// statement is stored but the counts and sums of a saved result.
class ReconciliationStore
{
public:
    // One saved reconciliation.
    struct Saved
    {
        QDate day;
        QString method;
        int matchedCount = 0;
        Money matchedAmount;
        int receiptsWithoutPaymentCount = 0;
        Money receiptsWithoutPaymentAmount;
        int paymentsWithoutReceiptCount = 0;
        Money paymentsWithoutReceiptAmount;
        QString user;
        QString savedAt; // yyyy-MM-dd HH:mm:ss
    };

    ReconciliationStore(Database &db, const Clock &clock)
        : m_db(db)
        , m_clock(clock)
    {}

    // The receipts (kinds "1" and "2") and deposits paid on `day` by `method` (blanks around the stored text
    // ignored), in number order; a deposit's number is shown with its prefix "YJ" and refunded deposits count with
    // the amount that was paid.
    QList<ReceiptToMatch> receipts(const QDate &day, const QString &method);

    // Saves the counts and sums of `result` for the day and method; returns what was saved.
    Saved save(const QDate &day, const QString &method, const ReconciliationResult &result, const QString &user);
    // The saved reconciliations, newest first.
    QList<Saved> saved();

private:
    Database &m_db;
    const Clock &m_clock;
};
