#pragma once

#include <functional>

class MessageService;
class Settings;
class WindowRegistry;

// Registers the upgrade window ("UpgradeWindow") as a runner: one window at a time, non-modal, over the
// settings' upgrade server and key; the running program is the file that may be replaced. `restart` starts
// the program again and ends this one. The services must outlive the registry.
void installUpgradeWindow(WindowRegistry &registry, Settings &settings, MessageService &messages,
                          std::function<void()> restart);
