// vehicles, vehicle-sheet: the vehicle register and its printed sheet from the command line.
#include "app/admin/AdminCommand.h"
#include "app/admin/PdfOutput.h"

#include "core/database/Database.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "core/vehicles/VehicleSheet.h"
#include "core/vehicles/VehicleStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The fuel totals are for the month and the year around `context.clock.today()`, so `--today`
// moves them.
int runVehicles(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("vehicles takes no arguments"), 2};
    // The database is opened and migrated on first use.
    VehicleStore store(context.database());
    const QDate today = context.clock.today();
    QJsonArray list;
    for (const Vehicle &v : store.vehicles()) {
        // These strings feed only the JSON objects; the tab-separated line formats its totals with
        // `monthTotalText` and `yearTotalText`.
        const QString month = store.monthTotal(v.plateNumber, today).toString();
        const QString year = store.yearTotal(v.plateNumber, today).toString();
        if (!json) {
            context.out << v.plateNumber << '\t' << v.vehicleType << '\t' << v.driverName << '\t'
                        << (v.fuelRecordsPrinted ? "printed" : "not printed") << '\t'
                        << monthTotalText(store.monthTotal(v.plateNumber, today)) << '\t'
                        << yearTotalText(store.yearTotal(v.plateNumber, today)) << '\n';
            continue;
        }
        list.append(QJsonObject{{QStringLiteral("plate"), v.plateNumber},
                                {QStringLiteral("type"), v.vehicleType},
                                {QStringLiteral("driver"), v.driverName},
                                {QStringLiteral("isprint"), v.fuelRecordsPrinted},
                                {QStringLiteral("month"), month},
                                {QStringLiteral("year"), year}});
    }
    // One compact array for the whole register, printed after the loop; an empty register prints
    // `[]`.
    if (json)
        context.out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) << '\n';
    return 0;
}

int runVehicleSheet(AdminContext &context)
{
    const QString pdf = context.takeOption(QStringLiteral("--pdf"));
    // `--pdf` and its value were already taken out, so exactly one word, the plate, must remain.
    if (context.args.size() != 1 || pdf.isEmpty())
        throw AdminFailure{QStringLiteral("usage: vehicle-sheet PLATE --pdf FILE"), 2};
    const QString plate = context.args.first();
    const Settings settings(context.home);
    VehicleStore store(context.database());
    std::optional<PreparedReport> sheet;
    try {
        // Prepared from the `prt/clqk.fr3` template in the home. No value means no vehicle has
        // that plate.
        sheet = VehicleSheet::prepare(store, context.home.file(QStringLiteral("prt/clqk.fr3")),
                                      settings.kindergartenName(), plate, context.clock.today());
    } catch (const ReportError &error) {
        // A report problem leaves the tool as an ordinary failure carrying its own text.
        throw AdminFailure{error.text()};
    }
    if (!sheet)
        throw AdminFailure{QStringLiteral("no vehicle with plate ") + plate};
    writeReportsPdf({*sheet}, pdf, QStringLiteral("车辆信息 ") + plate);
    // Only a sheet printed on paper counts as printed; a PDF leaves `isprint` as it is.
    context.out << pdf << '\n';
    return 0;
}

// `&&` runs both registrations while statics are initialised.
const bool registered =
    registerAdminCommand("vehicles", "vehicles [--json]   (the vehicles with this month's and year's fuel totals)",
                         &runVehicles) &&
    registerAdminCommand("vehicle-sheet", "vehicle-sheet PLATE --pdf FILE   (the printed vehicle sheet)",
                         &runVehicleSheet);

} // namespace
