#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Session;
class Settings;
class WindowRegistry;

// Registers the goods management window ("GoodsManagementWindow", the navigation's "物品管理") for docking in the main
// window; it opens every other goods window. The services must outlive the registry.
void installGoodsWindows(WindowRegistry &registry, Database &db, const Settings &settings, const Clock &clock,
                         const Session &session, MessageService &messages, FileDialogService &files,
                         ReportPrinter &printer);
