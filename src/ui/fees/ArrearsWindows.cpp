/*
 * Registers a factory for each of the two docked fee windows under its name. Each call builds a
 * new window in the given pane from the same services, which the lambdas capture by reference.
 */
#include "ui/fees/ArrearsWindows.h"

#include "ui/fees/ArrearsQueryWindow.h"
#include "ui/fees/KindergartenOverviewWindow.h"
#include "ui/shell/WindowRegistry.h"

void installArrearsWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    registry.addDocked(QStringLiteral("KindergartenOverviewWindow"), [&](ShellServices &, QWidget *pane) -> QWidget * {
        return new KindergartenOverviewWindow({db, settings, clock, messages, files, printer}, pane);
    });
    registry.addDocked(QStringLiteral("ArrearsQueryWindow"), [&](ShellServices &, QWidget *pane) -> QWidget * {
        return new ArrearsQueryWindow({db, settings, clock, messages, files, printer}, pane);
    });
}
