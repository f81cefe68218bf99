/*
 * Registers admin windows with the WindowRegistry as callbacks that capture the services by
 * reference. The services are therefore used when a window opens, not when it is registered.
 * Settings and data management run as modal dialogs on each call. The change log is built into a
 * docked pane by a factory, and a second callback reloads its records.
 */
#include "ui/admin/AdminWindows.h"

#include "ui/admin/AuditLogWindow.h"
#include "ui/admin/DataManagementWindow.h"
#include "ui/admin/SettingsWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/Themes.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QPrinterInfo>

void installAdminWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                         FileDialogService &files, const Clock &clock, std::function<void()> restart)
{
    registry.addRunner(
        QStringLiteral("SettingsWindow"), [&db, &settings, &messages, &files](ShellServices &shell, QWidget *parent) {
            // Printer names are supplied as a function, so the list is read when the window calls
            // it. The skin callback applies a theme only when the running application is a
            // QApplication.
            SettingsWindow window({settings, db, messages, files, &QPrinterInfo::availablePrinterNames, Themes::names(),
                                   [](const QString &skin) {
                                       if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
                                           Themes::apply(*app, skin);
                                   }},
                                  parent);
            // Only an accepted dialog reopens entry 0; a cancelled one leaves the shell as it was.
            if (window.exec() == QDialog::Accepted)
                shell.openEntry(0); // the fee window again, with the new settings
        });
    // restart is captured by value because the std::function parameter ends with this call. The
    // services outlive the registry, so they are captured by reference.
    registry.addRunner(QStringLiteral("DataManagementWindow"), [&db, &settings, &messages, &files, &clock,
                                                                restart](ShellServices &, QWidget *parent) {
        DataManagementWindow window({settings, db, messages, files, clock, [] { return removableVolumes(); }, restart},
                                    parent);
        window.exec();
    });
}

void installAuditLogWindow(WindowRegistry &registry, Database &db, MessageService &messages, FileDialogService &files,
                           ReportPrinter &printer, const Clock &clock)
{
    registry.addDocked(
        QStringLiteral("AuditLogWindow"),
        [&db, &messages, &files, &printer, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            return new AuditLogWindow({db, messages, files, printer, clock}, pane);
        },
        [](QWidget *window) { static_cast<AuditLogWindow *>(window)->showRecords(); });
}
