/*
 * Registers the temporary-receipt book and the deposit list with the window registry as docked
 * windows, each built by a factory that receives the shell and the pane to dock into. Both
 * factories capture one shared Stores object, so the two windows use the same pinyin table, stores
 * and receipt printer. Each registration also passes a callback that takes the window and reloads
 * its list. The back action of each window reopens navigation entry 0.
 */
#include "ui/fees/FeeSideWindows.h"

#include "core/fees/DepositStore.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "ui/fees/DepositListWindow.h"
#include "ui/fees/TemporaryReceiptBookWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WindowRegistry.h"

#include <memory>

namespace {

// What the windows share; lives as long as the registry's entries.
struct Stores
{
    // pinyin is declared before temporary, so it is built first and is ready when temporary
    // receives it; declaration order, not the order of this list, decides this.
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

// Both windows open from the fee collection window's tool bar; "返回" goes back to it (navigation entry 0).
std::function<void()> backToFeeCollection(ShellServices &shell)
{
    // The shell is captured by reference, so it must outlive the window that holds this back
    // action.
    return [&shell] {
        shell.openEntry(0);
    };
}

} // namespace

void installFeeSideWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock, ChildFinder findChild)
{
    // Held by shared_ptr because both factory lambdas copy it and keep the stores alive after this
    // function returns.
    auto stores = std::make_shared<Stores>(db, settings, clock);
    registry.addDocked(
        QStringLiteral("TemporaryReceiptBookWindow"),
        [=, &settings, &clock, &messages, &files, &printer](ShellServices &shell, QWidget *pane) -> QWidget * {
            auto *window = new TemporaryReceiptBookWindow(
                {stores->temporary, stores->receipts, settings, clock, messages, files, printer, findChild}, pane);
            window->setBackAction(backToFeeCollection(shell));
            return window;
        },
        // What was stored meanwhile shows when the window is shown again.
        [](QWidget *window) { static_cast<TemporaryReceiptBookWindow *>(window)->listReceipts(); });
    // Unlike the first factory, this one captures only what it uses, so findChild is not copied
    // into it.
    registry.addDocked(
        QStringLiteral("DepositListWindow"),
        [stores, &settings, &clock, &messages, &files, &printer](ShellServices &shell, QWidget *pane) -> QWidget * {
            auto *window = new DepositListWindow({stores->deposits, settings, clock, messages, files, printer}, pane);
            window->setBackAction(backToFeeCollection(shell));
            return window;
        },
        [](QWidget *window) { static_cast<DepositListWindow *>(window)->refresh(); });
}
