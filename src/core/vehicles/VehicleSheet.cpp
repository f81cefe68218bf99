/*
 * Builds the printable vehicle sheet. It looks up the vehicle and fills the template's named text
 * fields and photo. It binds this year's fuel records as a data set with month and year totals,
 * then hands the filled template to ReportLayout.
 */
#include "core/vehicles/VehicleSheet.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

#include <QImage>

namespace VehicleSheet {

std::optional<PreparedReport> prepare(VehicleStore &store, const QString &templateFile, const QString &kindergartenName,
                                      const QString &plateNumber, QDate today)
{
    // An unknown plate returns nullopt before the template is loaded, so no template error can
    // arise for it.
    const std::optional<Vehicle> vehicle = store.find(plateNumber);
    if (!vehicle)
        return std::nullopt;
    ReportTemplate report = ReportTemplate::load(templateFile);
    report.setText(QStringLiteral("Memo1"), kindergartenName + QStringLiteral("车辆信息"));
    report.setText(QStringLiteral("cphm"), vehicle->plateNumber);
    report.setText(QStringLiteral("scdh"), vehicle->vehiclePhone);
    report.setText(QStringLiteral("sjxm"), vehicle->driverName);
    report.setText(QStringLiteral("sjdh"), vehicle->driverPhone);
    report.setText(QStringLiteral("gcsj"), vehicle->purchaseDate);
    report.setText(QStringLiteral("bz"), vehicle->note);
    report.setText(QStringLiteral("cxlb"), vehicle->vehicleType);
    // Without a photo, the template's zp picture is left as the template has it.
    if (!vehicle->photo.isEmpty())
        report.setPicture(QStringLiteral("zp"), QImage::fromData(vehicle->photo, "JPEG"));

    // This year's records; the year total is the sum of exactly the listed amounts.
    ReportDataSet records({QStringLiteral("加油时间"), QStringLiteral("加油金额")});
    // Accumulated from the rows added to the data set rather than queried, so no separate year
    // query runs.
    Money yearTotal;
    for (const FuelRecord &record : store.fuelRecords(plateNumber, today.year())) {
        records.addRow({record.refuelDate, record.refuelAmount.toString()});
        yearTotal += record.refuelAmount;
    }
    report.bindDataSet(QStringLiteral("jyjl"), std::move(records));
    // The month total, by contrast, comes from a store query over the calendar month holding
    // today, not from the listed rows.
    report.setText(QStringLiteral("byhj"), monthTotalText(store.monthTotal(plateNumber, today)));
    report.setText(QStringLiteral("bnhj"), yearTotalText(yearTotal));
    return ReportLayout::prepare(report);
}

} // namespace VehicleSheet
