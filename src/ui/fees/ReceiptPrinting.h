#pragma once

#include <QString>

class MessageService;
class QWidget;
class ReceiptPrinter;
class ReportPrinter;

// Prints a stored payment's receipts straight to the receipt printer, as after each payment and for a reprint.
// Whatever goes wrong is told to the user; the payment itself is never touched.
class ReceiptPrinting
{
public:
    ReceiptPrinting(ReceiptPrinter &receipts, ReportPrinter &printer, MessageService &messages);

    // True when every receipt went to the printer.
    bool printxb(QWidget *parent, const QString &lsh);

private:
    ReceiptPrinter &m_receipts;
    ReportPrinter &m_printer;
    MessageService &m_messages;
};
