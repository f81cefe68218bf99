// takings, settle, settlement, stats: the day's cash-up and the statistics from the command line.
#include "app/admin/AdminCommand.h"

#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/Settings.h"
#include "core/statistics/StatisticsStore.h"
#include "core/statistics/TakingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints an array or an object as one compact JSON line; every caller in this file passes one of
// the two.
void printJson(AdminContext &context, const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    context.out << QString::fromUtf8(document.toJson(QJsonDocument::Compact)) << '\n';
}

// Bounds are inclusive and count only the words left once flags and options are taken; the usage
// text is prefixed with the command name.
void expectArguments(AdminContext &context, qsizetype least, qsizetype most, const char *usage)
{
    if (context.args.size() < least || context.args.size() > most)
        throw AdminFailure{QStringLiteral("usage: tevanu-admin ") + QLatin1String(usage), 2};
}

// "2024-05-20" or "2024-5-20" → the stored form "2024-05-20".
QString dateArgument(const QString &text)
{
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        throw AdminFailure{QStringLiteral("not a date YYYY-MM-DD: ") + text, 2};
    return date.toString(Qt::ISODate);
}

// Parses an integer within least to most inclusive, e.g. "13" as the month is refused with status
// 2 and the offending text is quoted after the message.
int numberArgument(const QString &text, int least, int most, const char *what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < least || value > most)
        throw AdminFailure{
            QStringLiteral("%1 must be a number from %2 to %3: ").arg(QLatin1String(what)).arg(least).arg(most) + text,
            2};
    return value;
}

// Lists the takings per payment date from TakingsStore, as JSON with a per-method breakdown or as
// text followed by a total line.
int runTakings(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    expectArguments(context, 0, 0, "takings [--json]");
    TakingsStore store(context.database(), context.clock);
    const QList<TakingsRow> rows = store.takings();
    if (json) {
        QJsonArray array;
        for (const TakingsRow &row : rows) {
            QJsonObject byMethod;
            // row.byMethod is indexed in the order of PaymentMethod::all(), so entry i is keyed by
            // the i-th method's name.
            for (int method = 0; method < PaymentMethod::all().size(); ++method)
                byMethod.insert(PaymentMethod::all().at(method), row.byMethod[method].toString());
            array.append(QJsonObject{{QStringLiteral("date"), row.date},
                                     {QStringLiteral("amount"), row.amount.toString()},
                                     {QStringLiteral("count"), row.count},
                                     {QStringLiteral("settled"), row.settled},
                                     {QStringLiteral("settledAt"), row.settledAt},
                                     {QStringLiteral("byMethod"), byMethod}});
        }
        printJson(context, array);
        return 0;
    }
    // The total line sums the printed rows, e.g. rows with amounts 120 and 80 and counts 3 and 2
    // give a total of 200 and 5.
    Money amount;
    qint64 count = 0;
    for (const TakingsRow &row : rows) {
        context.out << row.date << '\t' << row.amount.toString() << '\t' << row.count << '\t' << row.settled << '\t'
                    << row.settledAt << '\n';
        amount += row.amount;
        count += row.count;
    }
    context.out << "合计\t" << amount.toString() << '\t' << count << '\n';
    return 0;
}

// Settles every receipt of one payment date; the date accepts the short form and is passed on in
// padded form.
int runSettle(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    expectArguments(context, 1, 1, "settle YYYY-MM-DD [--json]");
    const QString date = dateArgument(context.args.first());
    TakingsStore store(context.database(), context.clock);
    const TakingsStore::SettleResult result = store.settle(date);
    // Only Settled reaches the output; the two refusals leave with a failure that has no explicit
    // status, as they are not argument errors.
    switch (result.outcome) {
    case TakingsStore::SettleOutcome::AlreadySettled:
        throw AdminFailure{QStringLiteral("该笔费用已结算过了。")};
    case TakingsStore::SettleOutcome::NoReceipts:
        throw AdminFailure{QStringLiteral("结算失败！。")};
    case TakingsStore::SettleOutcome::Settled:
        break;
    }
    if (json)
        printJson(context, QJsonObject{{QStringLiteral("date"), date},
                                       {QStringLiteral("settledAt"), result.settledAt},
                                       {QStringLiteral("receipts"), result.receipts}});
    else
        context.out << "结算成功！。" << ' ' << result.settledAt << '\n';
    return 0;
}

// The settlement key is passed to TakingsStore exactly as given, with no date check.
int runSettlement(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    expectArguments(context, 1, 1, "settlement SETTLED-AT [--json]");
    TakingsStore store(context.database(), context.clock);
    const Settlement settlement = store.settlement(context.args.first());
    if (json) {
        QJsonArray rows;
        for (const SettlementReceipt &receipt : settlement.receipts) {
            // The method text is trimmed on output in both the JSON and the text form.
            rows.append(QJsonObject{{QStringLiteral("xm"), receipt.childName},
                                    {QStringLiteral("bj"), receipt.className},
                                    {QStringLiteral("received"), receipt.received.toString()},
                                    {QStringLiteral("due"), receipt.due.toString()},
                                    {QStringLiteral("method"), receipt.method.trimmed()},
                                    {QStringLiteral("items"), receipt.items}});
        }
        printJson(context,
                  QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("summary"), settlement.summary.text()}});
        return 0;
    }
    for (const SettlementReceipt &receipt : settlement.receipts) {
        context.out << receipt.childName << '\t' << receipt.className << '\t' << receipt.received.toString() << '\t'
                    << receipt.due.toString() << '\t' << receipt.method.trimmed() << '\t' << receipt.items << '\n';
    }
    context.out << settlement.summary.text() << '\n';
    return 0;
}

// One fee row as JSON: its name, the per-grade cells as text and its total.
QJsonObject feeRow(const FeeTableRow &row)
{
    QJsonArray cells;
    for (const Money &cell : row.cells)
        cells.append(cell.toString());
    return {{QStringLiteral("name"), row.name},
            {QStringLiteral("cells"), cells},
            {QStringLiteral("total"), row.total.toString()}};
}

// Builds the fee table for a year or, when a second word is given, for one month of it.
int runStatsFees(AdminContext &context, bool json)
{
    expectArguments(context, 1, 2, "stats fees YYYY [MM] [--json]");
    FeePeriod period;
    period.year = numberArgument(context.args.at(0), 1900, 9999, "the year");
    // Without a month, the FeePeriod keeps its own default month.
    if (context.args.size() == 2)
        period.month = numberArgument(context.args.at(1), 1, 12, "the month");
    const FeeTable table = StatisticsStore(context.database()).feeTable(period);
    // Rows are copied so the sum row can be appended without touching table, and it is appended
    // only when the table is complete.
    QList<FeeTableRow> rows = table.rows;
    if (table.complete)
        rows.append(table.sum);
    // JSON always carries due, received and each row's total, while the text form prints the total
    // column and the due and received line only for a complete table.
    if (json) {
        QJsonArray array;
        for (const FeeTableRow &row : std::as_const(rows))
            array.append(feeRow(row));
        QJsonObject byMethod;
        // receivedByMethod uses the same index order as PaymentMethod::all(), as in takings.
        for (int method = 0; method < PaymentMethod::all().size(); ++method)
            byMethod.insert(PaymentMethod::all().at(method), table.receivedByMethod[method].toString());
        printJson(context, QJsonObject{{QStringLiteral("grades"), QJsonArray::fromStringList(table.grades)},
                                       {QStringLiteral("rows"), array},
                                       {QStringLiteral("due"), table.due.toString()},
                                       {QStringLiteral("received"), table.received.toString()},
                                       {QStringLiteral("byMethod"), byMethod}});
        return 0;
    }
    // The header ends with 总计 only when a total follows each row, so the header columns line up
    // with the cells.
    context.out << "项目\t" << table.grades.join(u'\t') << (table.complete ? "\t总计" : "") << '\n';
    for (const FeeTableRow &row : std::as_const(rows)) {
        context.out << row.name;
        for (const Money &cell : row.cells)
            context.out << '\t' << cell.toString();
        if (table.complete)
            context.out << '\t' << row.total.toString();
        context.out << '\n';
    }
    if (table.complete)
        context.out << "应收金额:" << table.due.toString() << "元,实收金额:" << table.received.toString() << "元。"
                    << table.methodText() << '\n';
    return 0;
}

// Attendance for one month number, using the full-attendance day count for that month read from
// the home's settings.
int runStatsAttendance(AdminContext &context, bool json)
{
    expectArguments(context, 1, 1, "stats attendance M [--json]");
    const int month = numberArgument(context.args.at(0), 1, 12, "the month");
    const Settings settings(context.home);
    const QList<AttendanceRow> rows =
        StatisticsStore(context.database()).attendance(month, settings.fullAttendanceDays(month));
    if (json) {
        QJsonArray array;
        for (const AttendanceRow &row : rows) {
            array.append(QJsonObject{{QStringLiteral("grade"), row.klass.grade},
                                     {QStringLiteral("class"), row.klass.name},
                                     {QStringLiteral("expected"), row.expected},
                                     {QStringLiteral("actual"), row.actual},
                                     {QStringLiteral("rate"), row.rate}});
        }
        printJson(context, array);
        return 0;
    }
    context.out << "年级\t班级\t应到\t实到\t出勤效\n";
    for (const AttendanceRow &row : rows)
        context.out << row.klass.grade << '\t' << row.klass.name << '\t' << row.expected << '\t' << row.actual << '\t'
                    << row.rate << '\n';
    return 0;
}

// --json is taken before the subcommand word is read, so both subcommands receive it; an empty or
// unknown word gives the usage failure.
int runStats(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const QString what = context.args.isEmpty() ? QString() : context.args.takeFirst();
    if (what == u"fees")
        return runStatsFees(context, json);
    if (what == u"attendance")
        return runStatsAttendance(context, json);
    throw AdminFailure{QStringLiteral("usage: tevanu-admin stats fees YYYY [MM] | stats attendance M [--json]"), 2};
}

// The && chain registers the commands in turn during static initialization; if one registration
// returns false, the later ones are not made.
const bool registered =
    registerAdminCommand("takings", "takings [--json]   (the takings per payment date and their settlement)",
                         &runTakings) &&
    registerAdminCommand("settle", "settle YYYY-MM-DD [--json]   (settle every receipt of a payment date)",
                         &runSettle) &&
    registerAdminCommand("settlement", "settlement SETTLED-AT [--json]   (the receipts of one settlement)",
                         &runSettlement) &&
    registerAdminCommand("stats",
                         "stats fees YYYY [MM] [--json] | stats attendance M [--json]   (fee table, attendance rates)",
                         &runStats);

} // namespace
