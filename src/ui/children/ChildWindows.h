#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the child register ("ChildRegisterWindow", with its import and batch windows), the birthday reminder
// ("BirthdayReminderWindow") and the basic data window ("BasicDataWindow") for docking in the main window, wired to the
// shared services: the editor with pinyin initials and camera, spreadsheet export, printing through prt/yetable.fr3,
// the status bar and the birthday notice. The services must outlive the registry.
void installChildWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                         FileDialogService &files, ReportPrinter &printer, const Clock &clock);
