#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;

// What the list windows of the fee subsystem (overview, arrears query) get from the program: the database,
// the settings, the clock, message boxes, the save dialog and the printer.
struct ListWindowServices
{
    Database &db;
    Settings &settings;
    const Clock &clock;
    MessageService &messages;
    FileDialogService &files;
    ReportPrinter &printer;
};
