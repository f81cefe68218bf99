#pragma once

#include <functional>

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the settings window ("SettingsWindow") and the data management window ("DataManagementWindow") as runners
// of the main window, wired to the system's printers, the built-in skins and the removable volumes. `restart` ends the
// program and starts it anew (after a restore or a clearing). The services must outlive the registry.
void installAdminWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                         FileDialogService &files, const Clock &clock, std::function<void()> restart);

// Registers the change log ("AuditLogWindow", 操作日志) as a docked window; it reads the list again when shown again.
void installAuditLogWindow(WindowRegistry &registry, Database &db, MessageService &messages, FileDialogService &files,
                           ReportPrinter &printer, const Clock &clock);
