#pragma once

#include <QString>

class Clock;
class MessageService;
class QWidget;
class ReportPrinter;
class Settings;
class VehicleStore;

// Prints the vehicle sheet of prt/clqk.fr3, from the management window and from the editor.
// A sheet that was really printed marks the vehicle's fuel records as printed.
class VehiclePrinting
{
public:
    VehiclePrinting(VehicleStore &store, ReportPrinter &printer, MessageService &messages, const Settings &settings,
                    const Clock &clock);

    // Through the preview (`preview`) or the print dialog; true when the sheet was printed.
    bool printVehicleSheet(QWidget *parent, const QString &plateNumber, bool preview);

private:
    VehicleStore &m_store;
    ReportPrinter &m_printer;
    MessageService &m_messages;
    const Settings &m_settings;
    const Clock &m_clock;
};
