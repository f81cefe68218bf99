/*
 * Runs one receipt print: a callback prepares the receipts, and the result goes straight to the
 * printer it names. A DatabaseError from the callback, or a result that is not ok, is shown to the
 * user with its own caption and text. printReceipt binds the callback to ReceiptPrinter for one
 * receipt number. send is static so other windows can pass their own callback with their own
 * printer and message service.
 */
#include "ui/fees/ReceiptPrinting.h"

#include "core/database/Database.h"
#include "core/fees/ReceiptPrinter.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

ReceiptPrinting::ReceiptPrinting(ReceiptPrinter &receipts, ReportPrinter &printer, MessageService &messages)
    : m_receipts(receipts)
    , m_printer(printer)
    , m_messages(messages)
{}

bool ReceiptPrinting::printReceipt(QWidget *parent, const QString &receiptNumber)
{
    return send(
        parent, [this, &receiptNumber] { return m_receipts.printReceipt(receiptNumber); }, m_printer, m_messages);
}

bool ReceiptPrinting::send(QWidget *parent, const std::function<ReceiptPrint()> &prepare, ReportPrinter &printer,
                           MessageService &messages)
{
    ReceiptPrint print;
    try {
        print = prepare();
    } catch (const DatabaseError &error) {
        messages.inform(parent, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return false;
    }
    if (!print.ok()) {
        messages.inform(parent, print.errorCaption, print.error, MessageService::Icon::Critical);
        return false;
    }
    // A result with no error and no receipts prints nothing and returns false without any message.
    if (print.receipts.isEmpty())
        return false;
    return printer.print(parent, print.receipts, print.printerName);
}
