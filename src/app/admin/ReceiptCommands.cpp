// receipt: a stored payment's receipts as a PDF, rendered exactly as the receipt printer gets them.
#include "app/admin/AdminCommand.h"
#include "app/admin/PdfOutput.h"

#include "core/fees/ReceiptPrinter.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/shell/Settings.h"

namespace {

// Builds the receipts of one stored payment with the temporary or the regular printer and writes
// them all to the --pdf file; the output file is required, not optional.
int runReceipt(AdminContext &context)
{
    const QString pdf = context.takeOption(QStringLiteral("--pdf"));
    if (context.args.size() != 1 || pdf.isEmpty())
        throw AdminFailure{QStringLiteral("usage: receipt LSH --pdf FILE"), 2};
    const QString receiptNumber = context.args.first();

    Database &db = context.database();
    Settings settings(context.home);
    // A temporary receipt prints its own lines, once per print pass.
    const ReceiptPrint print =
        TemporaryReceiptPrinter::isTemporary(db, receiptNumber)
            ? TemporaryReceiptPrinter(db, settings, context.clock).printTemporaryReceipt(receiptNumber)
            : ReceiptPrinter(db, settings, context.clock).printReceipt(receiptNumber);
    if (!print.ok())
        throw AdminFailure{print.error};
    // An empty list is explained one of two ways: with no print groups configured the desk prints
    // nothing at all, otherwise none of the receipt's lines falls in groups 1 to printGroups().
    if (print.receipts.isEmpty() && settings.printGroups() == 0)
        throw AdminFailure{QStringLiteral("[print] print_zs is 0 or less: this desk prints no receipt")};
    if (print.receipts.isEmpty())
        throw AdminFailure{QStringLiteral("receipt %1 has no line in the print groups 1 to %2")
                               .arg(receiptNumber)
                               .arg(settings.printGroups())};

    writeReportsPdf(print.receipts, pdf, QStringLiteral("收据 ") + receiptNumber);
    // Reports the file and the count, e.g. "out.pdf: 2 receipts", using the singular only for
    // exactly one.
    context.out << pdf << ": " << print.receipts.size() << (print.receipts.size() == 1 ? " receipt\n" : " receipts\n");
    return 0;
}

const bool registered = registerAdminCommand("receipt", "receipt LSH --pdf FILE", &runReceipt);

} // namespace
