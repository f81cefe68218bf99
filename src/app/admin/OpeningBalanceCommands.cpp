// opening-balance: arrears brought forward from before the program, one child at a time or from a spreadsheet.
#include "app/admin/AdminCommand.h"

#include "core/database/Database.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/spreadsheet/XlsReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Writes the object as one compact JSON line, so each --json run prints a single line a script can
// read.
void printJson(AdminContext &context, const QJsonObject &object)
{
    context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

// Handles "add XH AMOUNT": --note is taken first so only the two positional words remain for the
// count check, and the note is trimmed both for the store and for the echoed output.
int runAdd(AdminContext &context, bool json)
{
    const QString note = context.takeOption(QStringLiteral("--note"));
    if (context.args.size() != 2)
        throw AdminFailure{QStringLiteral("opening-balance add needs XH AMOUNT"), 2};
    const QString childNumber = context.args.at(0);
    Money amount;
    // readAmount fills amount and returns an empty text on success; any other text is the refusal
    // shown to the user with status 2.
    if (const QString problem = OpeningBalanceStore::readAmount(context.args.at(1), amount); !problem.isEmpty())
        throw AdminFailure{problem, 2};
    OpeningBalanceStore store(context.database());
    store.add(childNumber, amount, note.trimmed(), context.clock);
    if (json)
        printJson(context, {{QStringLiteral("xh"), childNumber},
                            {QStringLiteral("amount"), amount.toString()},
                            {QStringLiteral("note"), note.trimmed()}});
    else
        context.out << childNumber << " 期初欠费" << amount.toString() << "元\n";
    return 0;
}

// Reads the first sheet of the given .xls or .xlsx file, turns it into rows, stores them and
// prints how many children were imported.
int runImport(AdminContext &context, bool json)
{
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("opening-balance import needs one FILE (.xls or .xlsx)"), 2};
    int imported = 0;
    try {
        const QList<OpeningBalanceImport::Row> rows =
            OpeningBalanceImport::readSheet(XlsReader::readFirstSheet(context.args.first()));
        imported = OpeningBalanceImport(context.database()).run(rows, context.clock);
    } catch (const XlsError &error) {
        throw AdminFailure{error.text()};
    }
    if (json)
        printJson(context, {{QStringLiteral("imported"), imported}});
    else
        context.out << "导入完毕，共导入" << imported << "个幼儿的期初欠费。\n";
    return 0;
}

int runOpeningBalance(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    // An empty or unknown action falls through both comparisons to the usage failure at the end.
    const QString action = context.args.isEmpty() ? QString() : context.args.takeFirst();
    try {
        if (action == u"add")
            return runAdd(context, json);
        if (action == u"import")
            return runImport(context, json);
    } catch (const OpeningBalanceError &error) {
        throw AdminFailure{error.text()};
    }
    throw AdminFailure{QStringLiteral("opening-balance needs add or import"), 2};
}

const bool registered = registerAdminCommand(
    "opening-balance",
    "opening-balance add XH AMOUNT [--note TEXT] [--json] | opening-balance import FILE [--json]   (arrears "
    "brought forward from before the program; the import is all or nothing)",
    &runOpeningBalance);

} // namespace
