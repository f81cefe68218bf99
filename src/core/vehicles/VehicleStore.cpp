#include "core/vehicles/VehicleStore.h"

#include "core/database/Database.h"

#include <QSqlQuery>

#include <stdexcept>

namespace {

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

Vehicle vehicleOf(const QSqlQuery &q)
{
    Vehicle v;
    v.cphm = q.value(0).toString();
    v.scdh = q.value(1).toString();
    v.sjxm = q.value(2).toString();
    v.sjdh = q.value(3).toString();
    v.gcsj = q.value(4).toString();
    v.bz = q.value(5).toString();
    v.cllb = q.value(6).toString();
    v.zp = q.value(7).toByteArray();
    v.isprint = q.value(8).toInt() != 0;
    return v;
}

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
    m_db.forEachRow(vehicleColumns + QStringLiteral("ORDER BY rowid"), {},
                    [&list](const QSqlQuery &q) { list.append(vehicleOf(q)); });
    return list;
}

std::optional<Vehicle> VehicleStore::find(const QString &cphm)
{
    std::optional<Vehicle> found;
    m_db.forEachRow(vehicleColumns + QStringLiteral("WHERE cphm=?"), {cphm},
                    [&found](const QSqlQuery &q) { found = vehicleOf(q); });
    return found;
}

VehicleStore::Saved VehicleStore::insert(const Vehicle &v, const std::optional<QByteArray> &photo)
{
    if (v.cphm.trimmed().isEmpty())
        throw std::invalid_argument("blank plate");
    Transaction transaction(m_db);
    // The plate is checked and stored as one step for every desk.
    m_db.lockUntilCommit(QStringLiteral("tevanu-vehicle-plates"));
    if (m_db.scalar(QStringLiteral("SELECT count(*) FROM clxx WHERE cphm=?"), {v.cphm}).toInt() > 0)
        return Saved::PlateExists;
    if (!m_db.executesql(QStringLiteral("INSERT INTO clxx (cphm, scdh, sjxm, sjdh, gcsj, bz, cllb, isprint) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                         {v.cphm, text(v.scdh), text(v.sjxm), text(v.sjdh), text(v.gcsj), text(v.bz), text(v.cllb)}))
        return Saved::No;
    if (photo)
        m_db.executesql(QStringLiteral("UPDATE clxx SET zp=? WHERE cphm=?"), {*photo, v.cphm});
    transaction.commit();
    return Saved::Yes;
}

bool VehicleStore::update(const Vehicle &v, const std::optional<QByteArray> &photo)
{
    Transaction transaction(m_db);
    if (!m_db.executesql(QStringLiteral("UPDATE clxx SET scdh=?, sjxm=?, sjdh=?, cllb=?, gcsj=?, bz=? WHERE cphm=?"),
                         {text(v.scdh), text(v.sjxm), text(v.sjdh), text(v.cllb), text(v.gcsj), text(v.bz), v.cphm}))
        return false;
    if (photo)
        m_db.executesql(QStringLiteral("UPDATE clxx SET zp=? WHERE cphm=?"), {*photo, v.cphm});
    transaction.commit();
    return true;
}

bool VehicleStore::remove(const QString &cphm)
{
    return m_db.executesql(QStringLiteral("DELETE FROM clxx WHERE cphm=?"), {cphm});
}

bool VehicleStore::addFuel(const QString &cphm, QDate day, Money amount)
{
    if (amount <= Money())
        throw std::invalid_argument("refuelling amount not above 0");
    Transaction transaction(m_db);
    if (!m_db.executesql(QStringLiteral("UPDATE clxx SET isprint=0 WHERE cphm=?"), {cphm}))
        return false; // no such vehicle
    m_db.executesql(QStringLiteral("INSERT INTO jyjl (cphm, jysj, jyje) VALUES (?, ?, ?)"),
                    {cphm, day.toString(Qt::ISODate), amount.units()});
    transaction.commit();
    return true;
}

QList<FuelRecord> VehicleStore::fuel(const QString &sql, const QVariantList &values)
{
    QList<FuelRecord> records;
    m_db.forEachRow(sql, values, [&records](const QSqlQuery &q) {
        records.append({q.value(0).toLongLong(), q.value(1).toString(), Money::fromUnits(q.value(2).toLongLong())});
    });
    return records;
}

QList<FuelRecord> VehicleStore::fuelRecords(const QString &cphm)
{
    return fuel(QStringLiteral("SELECT ID, jysj, jyje FROM jyjl WHERE cphm=? ORDER BY jysj DESC, ID DESC"), {cphm});
}

QList<FuelRecord> VehicleStore::fuelRecords(const QString &cphm, int year)
{
    return fuel(QStringLiteral("SELECT ID, jysj, jyje FROM jyjl WHERE cphm=? AND jysj >= ? AND jysj < ? "
                               "ORDER BY jysj DESC, ID DESC"),
                {cphm, QStringLiteral("%1-01-01").arg(year, 4, 10, QLatin1Char('0')),
                 QStringLiteral("%1-01-01").arg(year + 1, 4, 10, QLatin1Char('0'))});
}

Money VehicleStore::sum(const QString &cphm, const QString &from, const QString &until)
{
    return Money::fromUnits(
        m_db.scalar(QStringLiteral("SELECT coalesce(sum(jyje), 0) FROM jyjl WHERE cphm=? AND jysj >= ? AND jysj < ?"),
                    {cphm, from, until})
            .toLongLong());
}

Money VehicleStore::monthTotal(const QString &cphm, QDate today)
{
    const QDate first(today.year(), today.month(), 1);
    return sum(cphm, first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate));
}

Money VehicleStore::yearTotal(const QString &cphm, QDate today)
{
    return sum(cphm, QDate(today.year(), 1, 1).toString(Qt::ISODate),
               QDate(today.year() + 1, 1, 1).toString(Qt::ISODate));
}

void VehicleStore::setPrinted(const QString &cphm)
{
    m_db.executesql(QStringLiteral("UPDATE clxx SET isprint=1 WHERE cphm=?"), {cphm});
}
