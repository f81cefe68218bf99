#pragma once

#include "core/children/SchoolClass.h"

#include <QString>

#include <functional>
#include <optional>

class Clock;
class FileDialogService;
class MessageService;
class QWidget;
class ReportPrinter;
class Settings;
class TemporaryReceiptPrinter;
class TemporaryReceiptStore;

// A child picked in the child finder.
struct FoundChild
{
    QString childNumber;
    QString childName;
    SchoolClass klass;
    QString sex;
};

// Opens the child finder modally; nullopt when it was closed without a choice.
using ChildFinder = std::function<std::optional<FoundChild>(QWidget *parent)>;

// What the temporary-receipt windows use.
struct TemporaryReceiptServices
{
    TemporaryReceiptStore &store;
    TemporaryReceiptPrinter &receipts;
    Settings &settings;
    const Clock &clock;
    MessageService &messages;
    FileDialogService &files;
    ReportPrinter &printer;
    ChildFinder findChild;
};
