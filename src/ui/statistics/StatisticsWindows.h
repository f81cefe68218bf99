#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the daily cash-up ("TakingsWindow", opened from the fee window's toolbar) and the comprehensive
// statistics ("ComprehensiveStatisticsWindow") and the month at a glance ("DashboardWindow"), both navigation entries,
// for docking in the main window. The services must
// outlive the registry.
void installStatisticsWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                              FileDialogService &files, ReportPrinter &printer, const Clock &clock);
