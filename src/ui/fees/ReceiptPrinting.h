#pragma once

#include <QString>

#include <functional>

class MessageService;
class QWidget;
class ReceiptPrinter;
class ReportPrinter;
struct ReceiptPrint;

// Prints a stored payment's receipts straight to the receipt printer, as after each payment and for a reprint.
// Whatever goes wrong is told to the user; the payment itself is never touched.
class ReceiptPrinting
{
public:
    ReceiptPrinting(ReceiptPrinter &receipts, ReportPrinter &printer, MessageService &messages);

    // True when every receipt went to the printer.
    bool printReceipt(QWidget *parent, const QString &receiptNumber);

    // The same step for any receipt: `prepare` makes the receipts (it may throw DatabaseError); they go straight
    // to the printer, or its message is shown.
    static bool send(QWidget *parent, const std::function<ReceiptPrint()> &prepare, ReportPrinter &printer,
                     MessageService &messages);

private:
    ReceiptPrinter &m_receipts;
    ReportPrinter &m_printer;
    MessageService &m_messages;
};
