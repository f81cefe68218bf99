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
    QString cphm; // plate number
    QString scdh; // telephone carried in the vehicle
    QString sjxm; // driver
    QString sjdh; // driver's telephone
    QString gcsj; // purchase date, yyyy-MM-dd
    QString bz;
    QString cllb = QStringLiteral("小车"); // 小车, 货车 or 校车
    QByteArray zp;                         // JPEG photo; empty when none
    bool isprint = true;                   // the fuel records were printed since the last refuelling
};

// One refuelling (`jyjl`).
struct FuelRecord
{
    qint64 id = 0;
    QString jysj; // yyyy-MM-dd
    Money jyje;
};

// The vehicles and their fuel log. A vehicle may be deleted only while `isprint` holds: a refuelling clears
// it, a printed vehicle sheet sets it again.
class VehicleStore
{
public:
    enum class Saved { Yes, PlateExists, No };

    explicit VehicleStore(Database &db);

    // In table order.
    QList<Vehicle> vehicles();
    std::optional<Vehicle> find(const QString &cphm);

    // A new vehicle (isprint yes) with its photo when given, in one transaction. A plate already in the
    // register is refused; a blank plate throws std::invalid_argument.
    Saved insert(const Vehicle &vehicle, const std::optional<QByteArray> &photo);
    // Every field but the plate and isprint, and the photo when given, in one transaction.
    bool update(const Vehicle &vehicle, const std::optional<QByteArray> &photo);
    // Removes the vehicle; its fuel records stay. True when a row was deleted.
    bool remove(const QString &cphm);

    // Records a refuelling of a saved vehicle and marks its records unprinted, in one transaction. False (nothing
    // stored) when the plate is not in the register; std::invalid_argument for an amount not above 0.
    bool addFuel(const QString &cphm, QDate day, Money amount);
    // Every fuel record of the vehicle, latest first.
    QList<FuelRecord> fuelRecords(const QString &cphm);
    // The fuel records of one year, latest first.
    QList<FuelRecord> fuelRecords(const QString &cphm, int year);
    Money monthTotal(const QString &cphm, QDate today);
    Money yearTotal(const QString &cphm, QDate today);

    // After a vehicle sheet was really printed.
    void setPrinted(const QString &cphm);

private:
    QList<FuelRecord> fuel(const QString &sql, const QVariantList &values);
    Money sum(const QString &cphm, const QString &from, const QString &until);

    Database &m_db;
};

// "本月合计：120.5元"
QString monthTotalText(Money total);
QString yearTotalText(Money total);
