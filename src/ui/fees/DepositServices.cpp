/*
 * Prints one deposit receipt and records the print in the deposit store. Report and database
 * errors become an error message for the parent window and a false result.
 */
#include "ui/fees/DepositServices.h"

#include "core/database/Database.h"
#include "core/fees/DepositReceiptPrinter.h"
#include "core/fees/DepositStore.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

bool printDepositReceipt(QWidget *parent, DepositServices &services, const QString &receiptNumber, bool countFirst)
{
    try {
        // The receipt shows the prints made before this one plus one.
        const PreparedReport receipt = DepositReceiptPrinter(services.store, services.settings).prepare(receiptNumber);
        // The receipt is prepared before any counting, so a failed preparation counts nothing in
        // either mode. With countFirst the count rises even when the dialog is then cancelled.
        if (countFirst)
            services.store.countPrint(receiptNumber);
        const bool printed =
            services.printer.printWithDialog(parent, {receipt}, services.settings.loadedReceiptPrinter());
        if (printed && !countFirst)
            services.store.countPrint(receiptNumber);
        return printed;
    } catch (const ReportError &error) {
        services.messages.error(parent, error.text());
    } catch (const DatabaseError &error) {
        services.messages.error(parent, error.text());
    }
    return false;
}
