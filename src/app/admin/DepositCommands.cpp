// deposit register|refund, deposit-receipt: enrolment deposits as the registration window keeps them.
#include "app/admin/AdminCommand.h"
#include "app/admin/PaymentMethodOption.h"
#include "app/admin/PdfOutput.h"

#include "core/database/Database.h"
#include "core/fees/DepositReceiptPrinter.h"
#include "core/fees/DepositStore.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/SerialNumbers.h"
#include "core/shell/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints the object as one compact JSON line.
void printJson(AdminContext &context, const QJsonObject &object)
{
    context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

// The options are taken from args first, so what remains must be exactly XH and AMOUNT, in that
// order.
int registerDeposit(AdminContext &context, DepositStore &store, bool json)
{
    const QString dateText = context.takeOption(QStringLiteral("--date"));
    const QString note = context.takeOption(QStringLiteral("--note"));
    const PaymentMethodOption method = PaymentMethodOption::take(context);
    if (context.args.size() != 2)
        throw AdminFailure{QStringLiteral("usage: deposit register XH AMOUNT [--date YYYY-MM-DD] [--note TEXT] "
                                          "[--method M] [--ref REF]"),
                           2};
    const std::optional<Money> amount = Money::parse(context.args.at(1));
    if (!amount)
        throw AdminFailure{QStringLiteral("not an amount: ") + context.args.at(1), 2};
    // Without --date the clock's today is used. An explicit date must match yyyy-MM-dd exactly:
    // "2024-3-5" gives an invalid date and a usage error.
    const QDate date =
        dateText.isEmpty() ? context.clock.today() : QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw AdminFailure{QStringLiteral("--date needs a date YYYY-MM-DD"), 2};
    // registerDeposit returns the receipt number. Plain output shows it with the "YJ" prefix; JSON
    // gives it bare under "lsh".
    const QString receiptNumber =
        store.registerDeposit(context.args.at(0), date, *amount, note, {method.method, method.reference});
    if (json)
        printJson(context, {{QStringLiteral("lsh"), receiptNumber}});
    else
        context.out << "YJ" << receiptNumber << '\n';
    return 0;
}

int refundDeposit(AdminContext &context, DepositStore &store, bool json)
{
    // The reason defaults to 毕业 and must be one of DepositStore::reasons(). --leave is passed
    // through to refund unchanged.
    const QString reason = context.takeOption(QStringLiteral("--reason"), QStringLiteral("毕业"));
    const bool leave = context.takeFlag(QStringLiteral("--leave"));
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("usage: deposit refund XH [--reason 毕业|中途离园|其他原因] [--leave]"), 2};
    if (!DepositStore::reasons().contains(reason))
        throw AdminFailure{QStringLiteral("--reason is 毕业, 中途离园 or 其他原因"), 2};
    // heldDeposit gives nothing both when the child has no deposit and when it has several. Either
    // way nothing is refunded.
    const std::optional<DepositStore::Deposit> held = store.heldDeposit(context.args.at(0));
    if (!held)
        throw AdminFailure{QStringLiteral("child %1 holds no deposit (or more than one)").arg(context.args.at(0))};
    // The note the window shows for a refund is the stored one.
    const DepositStore::Deposit done = store.refund(held->id, reason, held->note, leave);
    if (json)
        printJson(context, {{QStringLiteral("lsh"), done.receiptNumber},
                            {QStringLiteral("refunded"), done.refundedAmount.toString()}});
    else
        context.out << "YJ" << done.receiptNumber << " 退押金 " << done.refundedAmount.toString() << '\n';
    return 0;
}

// --json is taken before the action word is removed from args, so that flag is gone before the
// subcommand counts its arguments.
int runDeposit(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.isEmpty())
        throw AdminFailure{QStringLiteral("usage: deposit register|refund ..."), 2};
    const QString action = context.args.takeFirst();
    DepositStore store(context.database(), context.clock);
    // DepositRefused and SerialNumberError become AdminFailure with their own text and without the
    // usage code 2. Other exceptions pass through unchanged.
    try {
        if (action == u"register")
            return registerDeposit(context, store, json);
        if (action == u"refund")
            return refundDeposit(context, store, json);
    } catch (const DepositRefused &refused) {
        throw AdminFailure{refused.text()};
    } catch (const SerialNumberError &error) {
        throw AdminFailure{error.text()};
    }
    // Reached only when the action is neither register nor refund.
    throw AdminFailure{QStringLiteral("deposit register|refund, not ") + action, 2};
}

int runDepositReceipt(AdminContext &context)
{
    // A missing --pdf is reported with the same usage text as a wrong argument count.
    const QString pdf = context.takeOption(QStringLiteral("--pdf"));
    if (context.args.size() != 1 || pdf.isEmpty())
        throw AdminFailure{QStringLiteral("usage: deposit-receipt LSH --pdf FILE"), 2};
    const QString receiptNumber = context.args.first();
    DepositStore store(context.database(), context.clock);
    Settings settings(context.home);
    PreparedReport receipt;
    try {
        // prepare looks up the receipt by its bare number, without "YJ". A ReportError, for
        // example for a number that is not found, becomes an AdminFailure.
        receipt = DepositReceiptPrinter(store, settings).prepare(receiptNumber);
    } catch (const ReportError &error) {
        throw AdminFailure{error.text()};
    }
    // The PDF holds this single prepared report. Its title is "押金收据 YJ" followed by the number.
    writeReportsPdf({receipt}, pdf, QStringLiteral("押金收据 YJ") + receiptNumber);
    context.out << pdf << ": 1 receipt\n";
    return 0;
}

const bool registered =
    registerAdminCommand(
        "deposit",
        "deposit register XH AMOUNT [--date YYYY-MM-DD] [--note TEXT] [--method M] [--ref REF] [--json] | "
        "deposit refund XH [--reason 毕业|中途离园|其他原因] [--leave] [--json]",
        &runDeposit) &&
    registerAdminCommand("deposit-receipt", "deposit-receipt LSH --pdf FILE   (a deposit receipt as a PDF)",
                         &runDepositReceipt);

} // namespace
