#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the whole-kindergarten overview ("KindergartenOverviewWindow", with the payment status window inside it)
// and the arrears query ("ArrearsQueryWindow") for docking in the main window. The services must outlive the registry.
void installArrearsWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock);
