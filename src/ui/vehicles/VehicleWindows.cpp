/*
 * Registers the docked vehicle register with a factory that builds it on one shared store and
 * printing pair, and gives it an opener that runs the editor modally.
 */
#include "ui/vehicles/VehicleWindows.h"

#include "core/vehicles/VehicleStore.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/vehicles/VehicleEditor.h"
#include "ui/vehicles/VehiclePrinting.h"
#include "ui/vehicles/VehicleRegisterWindow.h"

#include <memory>

namespace {

struct Services
{
    Services(Database &db, ReportPrinter &printer, MessageService &messages, const Settings &settings,
             const Clock &clock)
        : store(db)
        , printing(store, printer, messages, settings, clock)
    {}
    // store is declared before printing, so it is built first and printing receives a constructed
    // store.
    VehicleStore store;
    VehiclePrinting printing;
};

} // namespace

void installVehicleWindows(WindowRegistry &registry, Database &db, const Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    // Shared by every window the factory builds and by each opener, and kept alive as long as any
    // of these lambdas exists.
    auto services = std::make_shared<Services>(db, printer, messages, settings, clock);
    registry.addDocked(
        QStringLiteral("VehicleRegisterWindow"),
        [services, &messages, &files, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            auto *window = new VehicleRegisterWindow(services->store, services->printing, messages, pane);
            window->setEditorOpener(
                [services, window, &messages, &files, &clock](int mode, const QString &plateNumber) {
                    // The editor lives on the stack for the exec call and is parented to the
                    // register window.
                    VehicleEditor editor(services->store, services->printing, messages, files, clock, mode, plateNumber,
                                         window);
                    editor.exec();
                });
            return window;
        });
}
