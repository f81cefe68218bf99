/*
 * Prepares the vehicle sheet from the report template under the settings' home folder, shows or
 * prints it, and records the vehicle as printed only when printing went through.
 */
#include "ui/vehicles/VehiclePrinting.h"

#include "core/base/Clock.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "core/vehicles/VehicleSheet.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

VehiclePrinting::VehiclePrinting(VehicleStore &store, ReportPrinter &printer, MessageService &messages,
                                 const Settings &settings, const Clock &clock)
    : m_store(store)
    , m_printer(printer)
    , m_messages(messages)
    , m_settings(settings)
    , m_clock(clock)
{}

bool VehiclePrinting::printVehicleSheet(QWidget *parent, const QString &plateNumber, bool preview)
{
    std::optional<PreparedReport> sheet;
    try {
        // A ReportError from preparing the sheet is shown and counts as not printed.
        sheet = VehicleSheet::prepare(m_store, m_settings.home().file(QStringLiteral("prt/clqk.fr3")),
                                      m_settings.kindergartenName(), plateNumber, m_clock.today());
    } catch (const ReportError &error) {
        m_messages.error(parent, error.text());
        return false;
    }
    // No prepared sheet ends here without a message.
    if (!sheet)
        return false;
    const bool printed = preview ? m_printer.preview(parent, {*sheet}, m_settings.reportPrinter())
                                 : m_printer.printWithDialog(parent, {*sheet}, m_settings.reportPrinter());
    // A cancelled preview or print dialog leaves the printed mark untouched.
    if (printed)
        m_store.setPrinted(plateNumber);
    return printed;
}
