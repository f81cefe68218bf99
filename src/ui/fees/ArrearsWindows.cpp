#include "ui/fees/ArrearsWindows.h"

#include "ui/fees/Tfrm_qfcx.h"
#include "ui/fees/Tfrm_qyxx.h"
#include "ui/shell/WindowRegistry.h"

void installArrearsWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    registry.addDocked(QStringLiteral("Tfrm_qyxx"), [&](ShellServices &, QWidget *pane) -> QWidget * {
        return new Tfrm_qyxx({db, settings, clock, messages, files, printer}, pane);
    });
    registry.addDocked(QStringLiteral("Tfrm_qfcx"), [&](ShellServices &, QWidget *pane) -> QWidget * {
        return new Tfrm_qfcx({db, settings, clock, messages, files, printer}, pane);
    });
}
