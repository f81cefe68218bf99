/*
 * Answers yes-or-no questions about the database by running a query and checking whether selectOne
 * yields a row. hasPaymentLine and holdsNoRecords build on hasRows.
 */
#include "core/shell/SharedQueries.h"

#include "core/database/Database.h"

bool SharedQueries::hasGrades(Database &db)
{
    return db.selectOne(QStringLiteral("SELECT 1 FROM nj LIMIT 1")).has_value();
}

bool SharedQueries::hasRows(Database &db, const QString &sql, const QVariantList &values)
{
    return db.selectOne(sql, values).has_value();
}

bool SharedQueries::hasPaymentLine(Database &db, const QString &itemCode, const QString &childNumber,
                                   const QString &billingYear, const QString &billingMonth)
{
    // Values bind in placeholder order (year, month, child, item), which differs from the order of
    // the function's parameters.
    return hasRows(db, QStringLiteral("SELECT 1 FROM jflsb WHERE jfy = ? AND jfm = ? AND xh = ? AND sfbm = ? LIMIT 1"),
                   {billingYear, billingMonth, childNumber, itemCode});
}

bool SharedQueries::holdsNoRecords(Database &db)
{
    return !hasRows(db, QStringLiteral("SELECT 1 FROM yeda LIMIT 1")) &&
           !hasRows(db, QStringLiteral("SELECT 1 FROM jfjl LIMIT 1"));
}
