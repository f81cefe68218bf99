#include "core/vehicles/VehicleSheet.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

#include <QImage>

namespace VehicleSheet {

std::optional<PreparedReport> prepare(VehicleStore &store, const QString &templateFile, const QString &dwmc,
                                      const QString &cphm, QDate today)
{
    const std::optional<Vehicle> vehicle = store.find(cphm);
    if (!vehicle)
        return std::nullopt;
    ReportTemplate report = ReportTemplate::load(templateFile);
    report.setText(QStringLiteral("Memo1"), dwmc + QStringLiteral("车辆信息"));
    report.setText(QStringLiteral("cphm"), vehicle->cphm);
    report.setText(QStringLiteral("scdh"), vehicle->scdh);
    report.setText(QStringLiteral("sjxm"), vehicle->sjxm);
    report.setText(QStringLiteral("sjdh"), vehicle->sjdh);
    report.setText(QStringLiteral("gcsj"), vehicle->gcsj);
    report.setText(QStringLiteral("bz"), vehicle->bz);
    report.setText(QStringLiteral("cxlb"), vehicle->cllb);
    if (!vehicle->zp.isEmpty())
        report.setPicture(QStringLiteral("zp"), QImage::fromData(vehicle->zp, "JPEG"));

    // This year's records; the year total is the sum of exactly the listed amounts.
    ReportDataSet records({QStringLiteral("加油时间"), QStringLiteral("加油金额")});
    Money yearTotal;
    for (const FuelRecord &record : store.fuelRecords(cphm, today.year())) {
        records.addRow({record.jysj, record.jyje.toString()});
        yearTotal += record.jyje;
    }
    report.bindDataSet(QStringLiteral("jyjl"), std::move(records));
    report.setText(QStringLiteral("byhj"), monthTotalText(store.monthTotal(cphm, today)));
    report.setText(QStringLiteral("bnhj"), yearTotalText(yearTotal));
    return ReportLayout::prepare(report);
}

} // namespace VehicleSheet
