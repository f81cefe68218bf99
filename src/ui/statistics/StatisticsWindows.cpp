/*
 * Registers three dockable windows with the window registry, each through a factory that the
 * registry calls with a pane as parent. The takings and comprehensive statistics windows share one
 * Stores object. It is held by a shared_ptr that their factories capture, so the stores live as
 * long as any copy of those factories. The dashboard takes the database itself. The other services
 * are captured by reference and must outlive the registry.
 */
#include "ui/statistics/StatisticsWindows.h"

#include "core/statistics/ReconciliationStore.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/statistics/ComprehensiveStatisticsWindow.h"
#include "ui/statistics/DashboardWindow.h"
#include "ui/statistics/ReconciliationWindow.h"
#include "ui/statistics/TakingsWindow.h"

#include <memory>

namespace {

// The stores of both windows; they live as long as the registry's entries.
struct Stores
{
    // All three stores work on the same database. Takings and reconciliations also take the clock.
    Stores(Database &db, const Clock &clock)
        : takings(db, clock)
        , statistics(db)
        , reconciliations(db, clock)
    {}
    TakingsStore takings;
    StatisticsStore statistics;
    ReconciliationStore reconciliations;
};

} // namespace

void installStatisticsWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                              FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    auto stores = std::make_shared<Stores>(db, clock);
    registry.addDocked(
        QStringLiteral("TakingsWindow"),
        [stores, &settings, &messages, &files, &printer, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            auto *window = new TakingsWindow({stores->takings, settings, messages, files, printer}, pane);
            // Setting the opener makes the takings window's reconcile button visible. Each click
            // builds a new modal dialog on the stack, so it starts empty and is destroyed when
            // exec returns.
            window->setReconciliationOpener([stores, &messages, &files, &printer, &clock](QWidget *parent) {
                ReconciliationWindow dialog({stores->reconciliations, messages, files, printer, clock}, parent);
                dialog.exec();
            });
            return window;
        });
    // Shown again: the year list picks up a year that has receipts since; the table stays as last built.
    registry.addDocked(
        QStringLiteral("ComprehensiveStatisticsWindow"),
        [stores, &settings, &messages, &files, &printer, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            return new ComprehensiveStatisticsWindow({stores->statistics, settings, messages, files, printer, clock},
                                                     pane);
        },
        [](QWidget *window) { static_cast<ComprehensiveStatisticsWindow *>(window)->fillYears(); });
    // Shown again: the chosen month's figures as they are now.
    registry.addDocked(
        QStringLiteral("DashboardWindow"),
        [&db, &settings, &messages, &files, &printer, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            return new DashboardWindow({db, settings, messages, files, printer, clock}, pane);
        },
        [](QWidget *window) { static_cast<DashboardWindow *>(window)->showMonth(); });
}
