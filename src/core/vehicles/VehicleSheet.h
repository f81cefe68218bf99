#pragma once

#include "core/report/PreparedReport.h"
#include "core/vehicles/VehicleStore.h"

#include <QDate>
#include <QString>

// The printed vehicle sheet: the template prt/clqk.fr3 with the vehicle's fields, its photo, this year's fuel
// records (data set "jyjl": 加油时间, 加油金额) and the month and year totals.
namespace VehicleSheet {

// nullopt when the plate is not in the register. Throws ReportError when the template cannot be used.
std::optional<PreparedReport> prepare(VehicleStore &store, const QString &templateFile, const QString &kindergartenName,
                                      const QString &plateNumber, QDate today);

} // namespace VehicleSheet
