#pragma once

#include <QDate>

class Database;

// Two vehicles of the demo kindergarten with this year's refuellings (and one of last year).
namespace VehicleDemo {

void addVehicles(Database &db, QDate today);

} // namespace VehicleDemo
