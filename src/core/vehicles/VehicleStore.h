#pragma once

#include "core/base/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Database;

// One vehicle of the register (`clxx`).
struct Vehicle
{
    QString plateNumber;                          // cphm
    QString vehiclePhone;                         // scdh, telephone carried in the vehicle
    QString driverName;                           // sjxm
    QString driverPhone;                          // sjdh
    QString purchaseDate;                         // gcsj, yyyy-MM-dd
    QString note;                                 // bz
    QString vehicleType = QStringLiteral("小车"); // cllb: 小车, 货车 or 校车
    QByteArray photo;                             // zp, JPEG; empty when none
    bool fuelRecordsPrinted = true;               // isprint: printed since the last refuelling
};

// One refuelling (`jyjl`).
struct FuelRecord
{
    qint64 id = 0;
    QString refuelDate; // jysj, yyyy-MM-dd
    Money refuelAmount; // jyje
};

// The vehicles and their fuel log. A vehicle may be deleted only while `fuelRecordsPrinted` holds: a refuelling clears
// it, a printed vehicle sheet sets it again.
class VehicleStore
{
public:
    enum class Saved { Yes, PlateExists, No };

    explicit VehicleStore(Database &db);

    // In table order.
    QList<Vehicle> vehicles();
    std::optional<Vehicle> find(const QString &plateNumber);

    // A new vehicle with its photo when given and the refuellings recorded while it was being added, in one
    // transaction; fuelRecordsPrinted is yes without refuellings, no with them. A plate already in the register is
    // refused; a blank plate or a refuelling not above 0 throws std::invalid_argument.
    Saved insert(const Vehicle &vehicle, const std::optional<QByteArray> &photo,
                 const QList<FuelRecord> &refuellings = {});
    // Every field but the plate and fuelRecordsPrinted, and the photo when given, in one transaction.
    bool update(const Vehicle &vehicle, const std::optional<QByteArray> &photo);
    // Removes the vehicle; its fuel records stay. True when a row was deleted.
    bool remove(const QString &plateNumber);

    // Records a refuelling of a saved vehicle and marks its records unprinted, in one transaction. False (nothing
    // stored) when the plate is not in the register; std::invalid_argument for an amount not above 0.
    bool addFuel(const QString &plateNumber, QDate day, Money amount);
    // Every fuel record of the vehicle, latest first.
    QList<FuelRecord> fuelRecords(const QString &plateNumber);
    // The fuel records of one year, latest first.
    QList<FuelRecord> fuelRecords(const QString &plateNumber, int year);
    Money monthTotal(const QString &plateNumber, QDate today);
    Money yearTotal(const QString &plateNumber, QDate today);
    // The same totals of records not stored yet.
    static Money monthTotal(const QList<FuelRecord> &records, QDate today);
    static Money yearTotal(const QList<FuelRecord> &records, QDate today);

    // After a vehicle sheet was really printed.
    void setPrinted(const QString &plateNumber);

private:
    QList<FuelRecord> fuel(const QString &sql, const QVariantList &values);
    Money sum(const QString &plateNumber, const QString &from, const QString &until);

    Database &m_db;
};

// "本月合计：120.5元"
QString monthTotalText(Money total);
QString yearTotalText(Money total);
