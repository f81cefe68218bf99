#pragma once

#include <functional>

class Clock;
class Database;
class FileDialogService;
class MessageService;
class QWidget;
class ReportPrinter;
class Settings;

// Opens the attendance register modally over `parent`, with the attendance-machine import behind its
// "导入考勤机数据" button. The services must outlive the returned function.
std::function<void()> attendanceRegisterOpener(QWidget *parent, Database &db, const Settings &settings,
                                               MessageService &messages, FileDialogService &files,
                                               ReportPrinter &printer, const Clock &clock);
