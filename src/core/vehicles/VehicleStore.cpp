/*
 * Reads and writes the vehicle register (clxx) and its fuel log (jyjl) through Database, keyed by
 * plate. Writes that touch several rows run inside a Transaction whose commit is the last step, so
 * an early return skips the commit. isprint is cleared whenever refuellings are stored and set
 * again by setPrinted. Amounts are stored as integer Money units and dates as yyyy-MM-dd text, so
 * date ranges compare as strings. Totals come from SQL sums or, for unsaved records, from the same
 * half-open ranges computed in memory.
 */
#include "core/vehicles/VehicleStore.h"

#include "core/database/Database.h"

#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// A null QString is stored as empty text rather than SQL NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Column indexes must follow vehicleColumns, from cphm at 0 to isprint at 8. Any non-zero isprint
// reads as printed.
Vehicle vehicleOf(const QSqlQuery &q)
{
    Vehicle v;
    v.plateNumber = q.value(0).toString();
    v.vehiclePhone = q.value(1).toString();
    v.driverName = q.value(2).toString();
    v.driverPhone = q.value(3).toString();
    v.purchaseDate = q.value(4).toString();
    v.note = q.value(5).toString();
    v.vehicleType = q.value(6).toString();
    v.photo = q.value(7).toByteArray();
    v.fuelRecordsPrinted = q.value(8).toInt() != 0;
    return v;
}

// Ends in a space so that a WHERE or ORDER BY clause can be appended directly.
const QString vehicleColumns = QStringLiteral("SELECT cphm, scdh, sjxm, sjdh, gcsj, bz, cllb, zp, isprint FROM clxx ");

} // namespace

QString monthTotalText(Money total)
{
    return QStringLiteral("本月合计：") + total.toString() + u'元';
}

QString yearTotalText(Money total)
{
    return QStringLiteral("本年合计：") + total.toString() + u'元';
}

VehicleStore::VehicleStore(Database &db)
    : m_db(db)
{}

QList<Vehicle> VehicleStore::vehicles()
{
    QList<Vehicle> list;
    // rowid order gives the order in which rows were inserted.
    m_db.forEachRow(vehicleColumns + QStringLiteral("ORDER BY rowid"), {},
                    [&list](const QSqlQuery &q) { list.append(vehicleOf(q)); });
    return list;
}

std::optional<Vehicle> VehicleStore::find(const QString &plateNumber)
{
    std::optional<Vehicle> found;
    // If several rows were read, the last one would overwrite found. insert refuses duplicate
    // plates.
    m_db.forEachRow(vehicleColumns + QStringLiteral("WHERE cphm=?"), {plateNumber},
                    [&found](const QSqlQuery &q) { found = vehicleOf(q); });
    return found;
}

VehicleStore::Saved VehicleStore::insert(const Vehicle &v, const std::optional<QByteArray> &photo,
                                         const QList<FuelRecord> &refuellings)
{
    // Both checks run before the transaction opens, so a throw happens before any database work.
    if (v.plateNumber.trimmed().isEmpty())
        throw std::invalid_argument("blank plate");
    if (std::ranges::any_of(refuellings, [](const FuelRecord &r) { return r.refuelAmount <= Money(); }))
        throw std::invalid_argument("refuelling amount not above 0");
    Transaction transaction(m_db);
    // The plate is checked and stored as one step for every desk.
    m_db.lockUntilCommit(QStringLiteral("tevanu-vehicle-plates"));
    // Counted only after the lock is taken, so two desks adding the same plate cannot both pass. A
    // duplicate returns PlateExists without commit.
    if (m_db.scalar(QStringLiteral("SELECT count(*) FROM clxx WHERE cphm=?"), {v.plateNumber}).toInt() > 0)
        return Saved::PlateExists;
    // isprint starts at 1 and is cleared below only when refuellings come with the vehicle. A
    // failed insert returns No before commit.
    if (!m_db.execute(QStringLiteral("INSERT INTO clxx (cphm, scdh, sjxm, sjdh, gcsj, bz, cllb, isprint) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                      {v.plateNumber, text(v.vehiclePhone), text(v.driverName), text(v.driverPhone),
                       text(v.purchaseDate), text(v.note), text(v.vehicleType)}))
        return Saved::No;
    // The photo and fuel statements' results are not checked; only the vehicle insert decides the
    // outcome.
    if (photo)
        m_db.execute(QStringLiteral("UPDATE clxx SET zp=? WHERE cphm=?"), {*photo, v.plateNumber});
    for (const FuelRecord &refuelling : refuellings)
        m_db.execute(QStringLiteral("INSERT INTO jyjl (cphm, jysj, jyje) VALUES (?, ?, ?)"),
                     {v.plateNumber, refuelling.refuelDate, refuelling.refuelAmount.units()});
    if (!refuellings.isEmpty())
        m_db.execute(QStringLiteral("UPDATE clxx SET isprint=0 WHERE cphm=?"), {v.plateNumber});
    transaction.commit();
    return Saved::Yes;
}

bool VehicleStore::update(const Vehicle &v, const std::optional<QByteArray> &photo)
{
    Transaction transaction(m_db);
    if (!m_db.execute(QStringLiteral("UPDATE clxx SET scdh=?, sjxm=?, sjdh=?, cllb=?, gcsj=?, bz=? WHERE cphm=?"),
                      {text(v.vehiclePhone), text(v.driverName), text(v.driverPhone), text(v.vehicleType),
                       text(v.purchaseDate), text(v.note), v.plateNumber}))
        return false;
    if (photo)
        m_db.execute(QStringLiteral("UPDATE clxx SET zp=? WHERE cphm=?"), {*photo, v.plateNumber});
    transaction.commit();
    return true;
}

bool VehicleStore::remove(const QString &plateNumber)
{
    // Only the clxx row is deleted. The jyjl rows keep the plate and show up again if the same
    // plate is added later.
    return m_db.execute(QStringLiteral("DELETE FROM clxx WHERE cphm=?"), {plateNumber});
}

bool VehicleStore::addFuel(const QString &plateNumber, QDate day, Money amount)
{
    if (amount <= Money())
        throw std::invalid_argument("refuelling amount not above 0");
    Transaction transaction(m_db);
    // The isprint update doubles as the existence check: a false result means nothing is inserted
    // and nothing committed.
    if (!m_db.execute(QStringLiteral("UPDATE clxx SET isprint=0 WHERE cphm=?"), {plateNumber}))
        return false; // no such vehicle
    m_db.execute(QStringLiteral("INSERT INTO jyjl (cphm, jysj, jyje) VALUES (?, ?, ?)"),
                 {plateNumber, day.toString(Qt::ISODate), amount.units()});
    transaction.commit();
    return true;
}

// Every query passed here must select ID, jysj and jyje in that order.
QList<FuelRecord> VehicleStore::fuel(const QString &sql, const QVariantList &values)
{
    QList<FuelRecord> records;
    m_db.forEachRow(sql, values, [&records](const QSqlQuery &q) {
        records.append({q.value(0).toLongLong(), q.value(1).toString(), Money::fromUnits(q.value(2).toLongLong())});
    });
    return records;
}

QList<FuelRecord> VehicleStore::fuelRecords(const QString &plateNumber)
{
    // ID DESC puts the later-entered of two same-day refuellings first.
    return fuel(QStringLiteral("SELECT ID, jysj, jyje FROM jyjl WHERE cphm=? ORDER BY jysj DESC, ID DESC"),
                {plateNumber});
}

QList<FuelRecord> VehicleStore::fuelRecords(const QString &plateNumber, int year)
{
    // The bounds are zero-padded to four digits so that text comparison matches ISO dates. For
    // example, 2024 gives jysj >= '2024-01-01' and < '2025-01-01'.
    return fuel(QStringLiteral("SELECT ID, jysj, jyje FROM jyjl WHERE cphm=? AND jysj >= ? AND jysj < ? "
                               "ORDER BY jysj DESC, ID DESC"),
                {plateNumber, QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0')),
                 QStringLiteral("%1-01-01").arg(year + 1, 4, 10, QLatin1Char('0'))});
}

Money VehicleStore::sum(const QString &plateNumber, const QString &from, const QString &until)
{
    // coalesce turns the NULL sum of no matching rows into 0.
    return Money::fromUnits(
        m_db.scalar(QStringLiteral("SELECT coalesce(sum(jyje), 0) FROM jyjl WHERE cphm=? AND jysj >= ? AND jysj < ?"),
                    {plateNumber, from, until})
            .toLongLong());
}

Money VehicleStore::monthTotal(const QString &plateNumber, QDate today)
{
    // For example, today 2024-03-15 gives the range from '2024-03-01' up to, but excluding,
    // '2024-04-01'. For a December date, addMonths yields next year's 1 January.
    const QDate first(today.year(), today.month(), 1);
    return sum(plateNumber, first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate));
}

Money VehicleStore::yearTotal(const QString &plateNumber, QDate today)
{
    return sum(plateNumber, QDate(today.year(), 1, 1).toString(Qt::ISODate),
               QDate(today.year() + 1, 1, 1).toString(Qt::ISODate));
}

namespace {

// Uses the same half-open [from, until) rule as the SQL in sum, so unsaved records total the way
// stored ones would.
Money recordsTotal(const QList<FuelRecord> &records, const QDate &from, const QDate &until)
{
    Money total;
    for (const FuelRecord &record : records)
        if (const QDate day = QDate::fromString(record.refuelDate, Qt::ISODate); day >= from && day < until)
            total += record.refuelAmount;
    return total;
}

} // namespace

Money VehicleStore::monthTotal(const QList<FuelRecord> &records, QDate today)
{
    const QDate first(today.year(), today.month(), 1);
    return recordsTotal(records, first, first.addMonths(1));
}

Money VehicleStore::yearTotal(const QList<FuelRecord> &records, QDate today)
{
    return recordsTotal(records, QDate(today.year(), 1, 1), QDate(today.year() + 1, 1, 1));
}

void VehicleStore::setPrinted(const QString &plateNumber)
{
    // The result is not checked; an unknown plate changes no row.
    m_db.execute(QStringLiteral("UPDATE clxx SET isprint=1 WHERE cphm=?"), {plateNumber});
}
