#include "ui/goods/GoodsWindows.h"

#include "ui/goods/Tfrm_wpgl.h"
#include "ui/shell/WindowRegistry.h"

void installGoodsWindows(WindowRegistry &registry, Database &db, const Settings &settings, const Clock &clock,
                         const Session &session, MessageService &messages, FileDialogService &files,
                         ReportPrinter &printer)
{
    const GoodsServices services{db, settings, clock, session, messages, files, printer};
    registry.addDocked(
        QStringLiteral("Tfrm_wpgl"),
        [services](ShellServices &, QWidget *pane) -> QWidget * { return new Tfrm_wpgl(services, pane); },
        // Shown again: the full list and the categories as they are now.
        [](QWidget *window) { static_cast<Tfrm_wpgl *>(window)->reload(); });
}
