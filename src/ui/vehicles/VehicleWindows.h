#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the vehicle register ("VehicleRegisterWindow", with the editor) for docking in the main window. The
// services must outlive the registry.
void installVehicleWindows(WindowRegistry &registry, Database &db, const Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock);
