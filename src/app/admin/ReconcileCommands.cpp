// reconcile: a day's receipts of one payment method matched to the statement of that method.
#include "app/admin/AdminCommand.h"

#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/statistics/ReconciliationStore.h"
#include "core/statistics/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A column counted from 1 on the command line, from 0 in the reader; -1 when not given.
int columnOption(AdminContext &context, const QString &name)
{
    // An absent option gives -1; "--amount-col 3" gives 2, and text that is not a number or lies
    // outside 1 to maxCellsPerRow is a usage error.
    const QString text = context.takeOption(name);
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int column = text.toInt(&ok);
    if (!ok || column < 1 || column > StatementReader::maxCellsPerRow)
        throw AdminFailure{
            QStringLiteral("%1 needs a column number from 1 to %2").arg(name).arg(StatementReader::maxCellsPerRow), 2};
    return column - 1;
}

// Matches the receipts stored for one day and method against the lines read from a statement file,
// and prints three groups: matched pairs, receipts with no payment and payments with no receipt.
int runReconcile(AdminContext &context)
{
    // Every flag and option is taken before the positional count is checked, so the only word left
    // must be FILE.
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const bool save = context.takeFlag(QStringLiteral("--save"));
    const QString dateText = context.takeOption(QStringLiteral("--date"));
    // Without --method, PaymentMethod::wechat() is used; the method must be one of
    // PaymentMethod::withStatement().
    const QString method = context.takeOption(QStringLiteral("--method"), PaymentMethod::wechat()).trimmed();
    StatementColumns mapping;
    mapping.time = columnOption(context, QStringLiteral("--time-col"));
    mapping.amount = columnOption(context, QStringLiteral("--amount-col"));
    mapping.reference = columnOption(context, QStringLiteral("--ref-col"));
    // Both a missing FILE and any extra word land here, so the full syntax is printed.
    if (context.args.size() != 1)
        throw AdminFailure{
            QStringLiteral("usage: tevanu-admin reconcile FILE --date YYYY-MM-DD [--method 微信|支付宝|银行转账] "
                           "[--time-col N --amount-col N --ref-col N] [--save] [--json]"),
            2};
    const QDate day = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw AdminFailure{QStringLiteral("--date needs a date YYYY-MM-DD"), 2};
    if (!PaymentMethod::withStatement().contains(method))
        throw AdminFailure{QStringLiteral("--method is one of ") + PaymentMethod::withStatement().join(u'|'), 2};
    // Giving any column asks for a manual mapping, which then needs both time and amount; the
    // reference column stays optional, so "--ref-col 4" alone is refused.
    const bool mapped = mapping.time >= 0 || mapping.amount >= 0 || mapping.reference >= 0;
    if (mapped && (mapping.time < 0 || mapping.amount < 0))
        throw AdminFailure{QStringLiteral("a column mapping needs at least --time-col and --amount-col"), 2};

    Statement statement;
    try {
        // With no column given, nullopt is passed rather than the all -1 mapping; a StatementError
        // becomes an AdminFailure.
        statement = StatementReader::readFile(context.args.first(), day,
                                              mapped ? std::optional<StatementColumns>(mapping) : std::nullopt);
    } catch (const StatementError &error) {
        throw AdminFailure{error.text()};
    }
    ReconciliationStore store(context.database(), context.clock);
    // The same day goes to both the reader and the store, so both sides of the match cover one
    // date and one method.
    const ReconciliationResult result = reconcile(store.receipts(day, method), statement.lines);
    // Saving happens only with --save and only after matching, recording this tool as the source;
    // the printing below is the same either way.
    if (save)
        store.save(day, method, result, QStringLiteral("tevanu-admin"));

    // Statement times print with seconds, in one format for both the JSON and the text form.
    const auto timeText = [](const StatementLine &line) {
        return line.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The JSON branch returns before the summary line, so summaryText() appears only in the plain
    // output.
    if (json) {
        QJsonArray matched;
        for (const MatchedPayment &match : result.matched)
            matched.append(QJsonObject{{QStringLiteral("lsh"), match.receipt.receiptNumber},
                                       {QStringLiteral("ref"), match.line.reference},
                                       {QStringLiteral("amount"), match.line.amount.toString()}});
        QJsonArray withoutPayment;
        for (const ReceiptToMatch &receipt : result.receiptsWithoutPayment)
            withoutPayment.append(QJsonObject{{QStringLiteral("lsh"), receipt.receiptNumber},
                                              {QStringLiteral("amount"), receipt.amount.toString()}});
        QJsonArray withoutReceipt;
        for (const StatementLine &line : result.paymentsWithoutReceipt)
            withoutReceipt.append(QJsonObject{{QStringLiteral("ref"), line.reference},
                                              {QStringLiteral("amount"), line.amount.toString()},
                                              {QStringLiteral("time"), timeText(line)}});
        const QJsonObject object{{QStringLiteral("matched"), matched},
                                 {QStringLiteral("receiptsWithoutPayment"), withoutPayment},
                                 {QStringLiteral("paymentsWithoutReceipt"), withoutReceipt}};
        context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
        return 0;
    }
    // Plain output is one tab-separated line per entry, tagged by its group; only matched lines
    // carry byText(), and only statement-only lines carry the payer.
    for (const MatchedPayment &match : result.matched)
        context.out << "已匹配\t" << match.receipt.receiptNumber << '\t' << match.line.reference << '\t'
                    << match.line.amount.toString() << '\t' << match.byText() << '\n';
    for (const ReceiptToMatch &receipt : result.receiptsWithoutPayment)
        context.out << "未到账\t" << receipt.receiptNumber << '\t' << receipt.reference << '\t'
                    << receipt.amount.toString() << '\n';
    for (const StatementLine &line : result.paymentsWithoutReceipt)
        context.out << "未开收据\t" << line.reference << '\t' << line.amount.toString() << '\t' << timeText(line)
                    << '\t' << line.payer << '\n';
    context.out << result.summaryText() << '\n';
    return 0;
}

const bool registered = registerAdminCommand(
    "reconcile",
    "reconcile FILE --date YYYY-MM-DD [--method 微信|支付宝|银行转账] [--time-col N --amount-col N --ref-col N] "
    "[--save] [--json]   (match the day's receipts of a method to its statement)",
    &runReconcile);

} // namespace
