#include "ui/fees/ReceiptPrinting.h"

#include "core/fees/ReceiptPrinter.h"
#include "core/platform/Database.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

ReceiptPrinting::ReceiptPrinting(ReceiptPrinter &receipts, ReportPrinter &printer, MessageService &messages)
    : m_receipts(receipts)
    , m_printer(printer)
    , m_messages(messages)
{}

bool ReceiptPrinting::printxb(QWidget *parent, const QString &lsh)
{
    ReceiptPrint print;
    try {
        print = m_receipts.printxb(lsh);
    } catch (const DatabaseError &error) {
        m_messages.inform(parent, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return false;
    }
    if (!print.ok()) {
        m_messages.inform(parent, print.errorCaption, print.error, MessageService::Icon::Critical);
        return false;
    }
    if (print.receipts.isEmpty())
        return false;
    return m_printer.print(parent, print.receipts, print.printerName);
}
