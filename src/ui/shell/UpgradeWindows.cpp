/*
 * Registers a runner named "UpgradeWindow" that keeps at most one upgrade window. A shared
 * QPointer, copied into the runner, remembers the open window and turns null once that window is
 * deleted on close, so the next run builds a new one. Every run shows, raises and activates the
 * window.
 */
#include "ui/shell/UpgradeWindows.h"

#include "core/shell/ProgramVersion.h"
#include "core/shell/Settings.h"
#include "ui/shell/UpgradeWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

void installUpgradeWindow(WindowRegistry &registry, Settings &settings, MessageService &messages,
                          std::function<void()> restart)
{
    auto open = std::make_shared<QPointer<UpgradeWindow>>();
    registry.addRunner(
        QStringLiteral("UpgradeWindow"), [&settings, &messages, restart, open](ShellServices &, QWidget *parent) {
            // The server URL and key are read from the settings only when a window is created.
            if (!*open) {
                *open = new UpgradeWindow({Upgrader::configuredUrl(settings),
                                           Upgrader::configuredPublicKey(settings),
                                           {settings.home(), QCoreApplication::applicationFilePath(), programVersion()},
                                           messages,
                                           restart},
                                          parent);
            }
            (*open)->show();
            (*open)->raise();
            (*open)->activateWindow();
        });
}
