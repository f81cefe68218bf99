// delete-receipt, audit list|verify: the record of changes to money and access, and the one change the command line
// adds to it of its own (deleting a receipt as the fee window does).
#include "app/admin/AdminCommand.h"

#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/database/Database.h"
#include "core/fees/PaymentStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Writes the document as one compact line, so each run prints exactly one JSON line.
void printJson(AdminContext &context, const QJsonDocument &document)
{
    context.out << QString::fromUtf8(document.toJson(QJsonDocument::Compact)) << '\n';
}

// The receipt is looked up before it is deleted, so that the JSON output can still show what was
// removed.
int runDeleteReceipt(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("usage: delete-receipt LSH [--json]"), 2};
    // Surrounding spaces are dropped from the typed number before the lookup.
    const QString receiptNumber = context.args.first().trimmed();
    Database &db = context.database();
    const QJsonObject receipt = AuditRecords::storedReceipt(db, receiptNumber);
    // A "本月不收费" marker is no receipt: the fee window offers no delete for it either.
    if (receipt.isEmpty() || receipt.value(QStringLiteral("kind")).toString() == u"0")
        throw AdminFailure{QStringLiteral("没有流水号为 %1 的收费记录。").arg(receiptNumber)};
    // A delete that finds nothing to remove gets the same message as a receipt that was never
    // there.
    if (!PaymentStore(db, context.clock).deleteReceipt(receiptNumber))
        throw AdminFailure{QStringLiteral("没有流水号为 %1 的收费记录。").arg(receiptNumber)};
    if (json)
        printJson(context, QJsonDocument(QJsonObject{{QStringLiteral("lsh"), receiptNumber},
                                                     {QStringLiteral("deleted"), true},
                                                     {QStringLiteral("receipt"), receipt}}));
    else
        context.out << "deleted " << receiptNumber << '\n';
    return 0;
}

// An absent option gives an invalid QDate, which means no bound. A malformed or impossible date
// fails with status 2.
QDate dateOption(AdminContext &context, const QString &name)
{
    const QString text = context.takeOption(name);
    if (text.isEmpty())
        return {};
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw AdminFailure{name + QStringLiteral(" needs a date YYYY-MM-DD"), 2};
    return date;
}

// All options are taken before the leftover check, so any argument still left over is an unknown
// word.
int listTrail(AdminContext &context, bool json)
{
    AuditTrail::Filter filter;
    filter.from = dateOption(context, QStringLiteral("--from"));
    filter.to = dateOption(context, QStringLiteral("--to"));
    filter.action = context.takeOption(QStringLiteral("--action"));
    filter.user = context.takeOption(QStringLiteral("--user"));
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("usage: audit list [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--action A] "
                                          "[--user NAME] [--json]"),
                           2};
    const QList<AuditTrail::Entry> entries = AuditTrail::list(context.database(), filter);
    if (json) {
        QJsonArray array;
        for (const AuditTrail::Entry &entry : entries)
            array.append(QJsonObject{{QStringLiteral("at"), entry.at},
                                     {QStringLiteral("user"), entry.user},
                                     {QStringLiteral("desk"), entry.desk},
                                     {QStringLiteral("action"), entry.action},
                                     {QStringLiteral("detail"), entry.detailObject()}});
        printJson(context, QJsonDocument(array));
        return 0;
    }
    // Text output shows the raw detail, while JSON shows it parsed by detailObject.
    for (const AuditTrail::Entry &entry : entries)
        context.out << entry.id << '\t' << entry.at << '\t' << entry.user << '\t' << entry.desk << '\t' << entry.action
                    << '\t' << entry.detail << '\n';
    return 0;
}

int verifyTrail(AdminContext &context, bool json)
{
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("usage: audit verify [--json]"), 2};
    // verify reports how many records it checked and, when the chain breaks, the first broken
    // record.
    const AuditTrail::Verification result = AuditTrail::verify(context.database());
    if (json) {
        printJson(context,
                  QJsonDocument(QJsonObject{{QStringLiteral("entries"), result.entries},
                                            {QStringLiteral("ok"), result.ok()},
                                            {QStringLiteral("firstBroken"),
                                             result.firstBroken ? QJsonValue(*result.firstBroken) : QJsonValue()}}));
    } else if (result.ok()) {
        context.out << "ok: " << result.entries << " records\n";
    } else {
        // firstBroken is read only in this branch, where ok() is false.
        context.out << "broken at record " << *result.firstBroken << " of " << result.entries << '\n';
    }
    // A broken chain is a finding, told by the exit status as well.
    return result.ok() ? 0 : 1;
}

// --json is taken before the subcommand, so it may stand anywhere on the line; takeFirst removes
// the subcommand, so list and verify see only their own options.
int runAudit(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.isEmpty())
        throw AdminFailure{QStringLiteral("usage: audit list|verify ..."), 2};
    const QString action = context.args.takeFirst();
    if (action == u"list")
        return listTrail(context, json);
    if (action == u"verify")
        return verifyTrail(context, json);
    throw AdminFailure{QStringLiteral("audit list|verify, not ") + action, 2};
}

// Both commands register in one expression chained with &&.
const bool registered =
    registerAdminCommand("delete-receipt", "delete-receipt LSH [--json]   (as the fee window's delete, recorded)",
                         &runDeleteReceipt) &&
    registerAdminCommand("audit",
                         "audit list [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--action A] [--user NAME] [--json] | "
                         "audit verify [--json]",
                         &runAudit);

} // namespace
