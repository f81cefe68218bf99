#include "ui/fees/FeeSideWindows.h"

#include "core/fees/DepositStore.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "ui/fees/DepositListWindow.h"
#include "ui/fees/TemporaryReceiptBookWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <memory>

namespace {

// What the windows share; lives as long as the registry's entries.
struct Stores
{
    Stores(Database &db, const Settings &settings, const Clock &clock)
        : pinyin(Pinyin::fromHome(settings.home()))
        , temporary(db, clock, pinyin)
        , receipts(db, settings, clock)
        , deposits(db, clock)
    {}
    Pinyin pinyin;
    TemporaryReceiptStore temporary;
    TemporaryReceiptPrinter receipts;
    DepositStore deposits;
};

} // namespace

void installFeeSideWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock, ChildFinder findChild)
{
    auto stores = std::make_shared<Stores>(db, settings, clock);
    registry.addDocked(
        QStringLiteral("TemporaryReceiptBookWindow"),
        [=, &settings, &clock, &messages, &files, &printer](ShellServices &, QWidget *pane) -> QWidget * {
            return new TemporaryReceiptBookWindow(
                {stores->temporary, stores->receipts, settings, clock, messages, files, printer, findChild}, pane);
        },
        // What was stored meanwhile shows when the window is shown again.
        [](QWidget *window) { static_cast<TemporaryReceiptBookWindow *>(window)->listReceipts(); });
    registry.addDocked(
        QStringLiteral("DepositListWindow"),
        [stores, &settings, &clock, &messages, &files, &printer](ShellServices &, QWidget *pane) -> QWidget * {
            return new DepositListWindow({stores->deposits, settings, clock, messages, files, printer}, pane);
        },
        [](QWidget *window) { static_cast<DepositListWindow *>(window)->refresh(); });
}
