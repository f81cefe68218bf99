// receipt: a stored payment's receipts as a PDF, rendered exactly as the receipt printer gets them.
#include "app/admin/AdminCommand.h"

#include "core/fees/ReceiptPrinter.h"
#include "core/platform/PdfFile.h"
#include "core/shell/Settings.h"

#include <QFileInfo>

namespace {

int runReceipt(AdminContext &context)
{
    const QString pdf = context.takeOption(QStringLiteral("--pdf"));
    if (context.args.size() != 1 || pdf.isEmpty())
        throw AdminFailure{QStringLiteral("usage: receipt LSH --pdf FILE"), 2};
    const QString lsh = context.args.first();

    Database &db = context.database();
    Settings settings(context.home);
    const ReceiptPrint print = ReceiptPrinter(db, settings, context.clock).printxb(lsh);
    if (!print.ok())
        throw AdminFailure{print.error};
    if (print.receipts.isEmpty())
        throw AdminFailure{
            QStringLiteral("receipt %1 has no line in the print groups 1 to %2").arg(lsh).arg(settings.print_zs())};

    if (!PdfFile::write(print.receipts, pdf, QStringLiteral("收据 ") + lsh))
        throw AdminFailure{QStringLiteral("cannot write ") + pdf};
    if (!QFileInfo(pdf).isFile() || QFileInfo(pdf).size() == 0)
        throw AdminFailure{QStringLiteral("cannot write ") + pdf};
    context.out << pdf << ": " << print.receipts.size() << (print.receipts.size() == 1 ? " receipt\n" : " receipts\n");
    return 0;
}

const bool registered = registerAdminCommand("receipt", "receipt LSH --pdf FILE", &runReceipt);

} // namespace
