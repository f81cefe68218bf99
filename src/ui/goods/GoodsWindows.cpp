/*
 * Bundles the services into one GoodsServices value and registers the management window under its
 * name, with a factory and a re-show hook.
 */
#include "ui/goods/GoodsWindows.h"

#include "ui/goods/GoodsManagementWindow.h"
#include "ui/shell/WindowRegistry.h"

void installGoodsWindows(WindowRegistry &registry, Database &db, const Settings &settings, const Clock &clock,
                         const Session &session, MessageService &messages, FileDialogService &files,
                         ReportPrinter &printer)
{
    // Captured by value into the factory; it holds only references.
    const GoodsServices services{db, settings, clock, session, messages, files, printer};
    registry.addDocked(
        QStringLiteral("GoodsManagementWindow"),
        [services](ShellServices &, QWidget *pane) -> QWidget * { return new GoodsManagementWindow(services, pane); },
        // Shown again: the full list and the categories as they are now.
        [](QWidget *window) { static_cast<GoodsManagementWindow *>(window)->reload(); });
}
