#pragma once

#include <QString>
#include <QVariantList>

class Database;

// Small look-ups several windows share.
namespace SharedQueries {

// True when at least one grade exists.
bool hasGrades(Database &db);
// True when the statement returns at least one row; values are bound to its "?" placeholders.
bool hasRows(Database &db, const QString &sql, const QVariantList &values = {});
inline bool hasRecord(Database &db, const QString &sql, const QVariantList &values = {})
{
    return hasRows(db, sql, values);
}
// True when the database holds neither a child nor a receipt: an office that has not started its work yet.
bool holdsNoRecords(Database &db);
// True when a payment line exists for this item, child and month (jfy 4-digit year, jfm month without zero).
bool hasPaymentLine(Database &db, const QString &itemCode, const QString &childNumber, const QString &billingYear,
                    const QString &billingMonth);

} // namespace SharedQueries
