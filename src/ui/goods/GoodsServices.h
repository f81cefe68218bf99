#pragma once

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Session;
class Settings;

// What the goods windows use; owned by the program, outliving every window.
struct GoodsServices
{
    Database &db;
    const Settings &settings;
    const Clock &clock;
    const Session &session;
    MessageService &messages;
    FileDialogService &files;
    ReportPrinter &printer;
};
