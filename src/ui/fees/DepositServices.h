#pragma once

#include <QString>

class Clock;
class DepositStore;
class FileDialogService;
class MessageService;
class QWidget;
class ReportPrinter;
class Settings;

// What the deposit windows use.
struct DepositServices
{
    DepositStore &store;
    Settings &settings;
    const Clock &clock;
    MessageService &messages;
    FileDialogService &files;
    ReportPrinter &printer;
};

// Prints the deposit receipt `receiptNumber` through the print dialog. A registration counts the print before the
// dialog whatever its outcome (`countFirst`); a reprint counts it only when it was printed. True when printed.
bool printDepositReceipt(QWidget *parent, DepositServices &services, const QString &receiptNumber, bool countFirst);
