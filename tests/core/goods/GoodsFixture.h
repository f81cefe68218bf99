/*
 * Test helpers that write goods rows into the kcb table and category rows into the wplbb table
 * directly, bypassing GoodsCatalogue, and read stock or row counts back for assertions.
 */
#pragma once

#include "core/base/Money.h"
#include "core/database/Database.h"

#include <QString>

// Small helpers that put goods straight into a test database.
namespace GoodsFixture {

inline void category(Database &db, const QString &code, const QString &name)
{
    db.execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES (?, ?)"), {code, name});
}

// Leaves hwgg and spms empty and stores the price as Money::units(), so a row written here reads
// back with exactly the Money passed in.
inline void goods(Database &db, const QString &code, const QString &name, qint64 stock,
                  Money price = Money::fromYuan(1), const QString &unit = QStringLiteral("个"))
{
    db.execute(
        QStringLiteral("INSERT INTO kcb (hwbm, hwmc, hwgg, jldw, cgj, kcl, spms) VALUES (?, ?, '', ?, ?, ?, '')"),
        {code, name, unit, price.units(), stock});
}

inline qint64 stock(Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT kcl FROM kcb WHERE hwbm=?"), {code}).toLongLong();
}

// The table name is pasted into the SQL text and cannot be bound as a parameter, so callers pass
// fixed table names.
inline int count(Database &db, const QString &table)
{
    return db.scalar(u"SELECT count(*) FROM " + table).toInt();
}

} // namespace GoodsFixture
