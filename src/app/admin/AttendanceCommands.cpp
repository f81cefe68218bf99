// attendance-import: counts a card clock's punch file and carries the days into a month of the register.
#include "app/admin/AdminCommand.h"

#include "core/attendance/AttendanceStore.h"
#include "core/attendance/PunchFile.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Turns an absent figure into JSON null rather than a number, so the JSON output can tell "no
// figure" apart from 0.
QJsonValue figureValue(const std::optional<int> &figure)
{
    return figure ? QJsonValue(*figure) : QJsonValue();
}

// Flags and the month are taken out of args first, so that only the punch file is left; then the
// file is read, the counts are stored and a carry is planned inside one transaction. Only --apply
// writes to the month; the result is printed as one JSON line or as text, and the exit status is 0
// whenever no failure is thrown.
int runAttendanceImport(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const bool apply = context.takeFlag(QStringLiteral("--apply"));
    const bool absentWithoutPunch = context.takeFlag(QStringLiteral("--absent-without-punch"));
    bool ok = false;
    // An absent --month gives the empty fallback, which toInt rejects, so a missing month fails
    // the same way as a bad one; "13" parses but is then refused by the range check, with status
    // 2.
    const int month = context.takeOption(QStringLiteral("--month")).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        throw AdminFailure{QStringLiteral("--month needs a month from 1 to 12"), 2};
    // After the flags and the option are removed, exactly one argument must remain; a second file
    // name or a stray word is refused with status 2.
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("attendance-import needs one punch file"), 2};
    // --absent-without-punch only changes what the carry writes, so it is refused in a dry run.
    if (absentWithoutPunch && !apply)
        throw AdminFailure{QStringLiteral("--absent-without-punch goes with --apply"), 2};

    QString error;
    // On failure read gives no counts and fills error, which becomes the message with exit status
    // 1.
    const std::optional<PunchFile::Counts> counts = PunchFile::read(context.args.first(), error);
    if (!counts)
        throw AdminFailure{error};

    const Settings settings(context.home);
    Database &db = context.database();
    AttendanceStore store(db);
    // A refused carry leaves the work tables as they were, too.
    Transaction transaction(db);
    // The counts go into the store before the plan is drawn; carryPlan is given no counts of its
    // own.
    store.storeCounts(*counts);
    // The plan is drawn from the month, the present-days setting and that month's full-attendance
    // days.
    const AttendanceStore::CarryPlan plan =
        store.carryPlan(month, settings.loadedCountsPresentDays(), settings.fullAttendanceDays(month));
    // A refusal only aborts when writing; in a dry run it is printed at the end as a report
    // instead.
    if (apply && !plan.refusal().isEmpty())
        throw AdminFailure{plan.refusal()};
    // carry gives the number of children written, and a dry run reports 0. The commit also runs in
    // a dry run, so the stored counts are kept.
    const int applied = apply ? store.carry(plan, absentWithoutPunch) : 0;
    transaction.commit();

    // Each month the plan found is shown by its first day as yyyy-MM.
    QStringList months;
    for (const QDate &first : plan.months)
        months << first.toString(QStringLiteral("yyyy-MM"));
    if (json) {
        QJsonArray cards;
        QJsonArray unknown;
        // A card with no registered child gets null xh and xm, and is also listed under "unknown".
        for (const AttendanceStore::CarryLine &line : plan.lines) {
            cards.append(QJsonObject{{QStringLiteral("card"), line.card},
                                     {QStringLiteral("days"), line.days},
                                     {QStringLiteral("xh"), line.known() ? QJsonValue(line.childNumber) : QJsonValue()},
                                     {QStringLiteral("xm"), line.known() ? QJsonValue(line.childName) : QJsonValue()},
                                     {QStringLiteral("figure"), figureValue(line.figure)}});
            if (!line.known())
                unknown.append(line.card);
        }
        QJsonArray noPunch;
        // Children registered for a card that has no punches this month; in JSON their figure is
        // the stored one, not a new one.
        for (const AttendanceStore::CarryLine &line : plan.noPunch)
            noPunch.append(QJsonObject{{QStringLiteral("card"), line.card},
                                       {QStringLiteral("xh"), line.childNumber},
                                       {QStringLiteral("xm"), line.childName},
                                       {QStringLiteral("figure"), figureValue(line.stored)}});
        const QJsonObject result{{QStringLiteral("cards"), cards},
                                 {QStringLiteral("unknown"), unknown},
                                 {QStringLiteral("noPunch"), noPunch},
                                 {QStringLiteral("months"), QJsonArray::fromStringList(months)},
                                 {QStringLiteral("lines"), counts->lines},
                                 {QStringLiteral("damaged"), counts->damagedLines},
                                 {QStringLiteral("unreadable"), counts->unreadableLines},
                                 {QStringLiteral("applied"), applied}};
        context.out << QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)) << '\n';
        return 0;
    }
    // One summary line: line and card counts, the months found, and the damaged and unreadable
    // counts only when they are non-zero.
    context.out << counts->lines << " lines, " << counts->cards.size() << " cards, months "
                << (months.isEmpty() ? QStringLiteral("none") : months.join(QStringLiteral(", ")));
    if (counts->damagedLines > 0)
        context.out << ", " << counts->damagedLines << " damaged lines (no date, not counted)";
    if (counts->unreadableLines > 0)
        context.out << ", " << counts->unreadableLines << " lines with unreadable characters";
    context.out << '\n';
    for (const AttendanceStore::CarryLine &line : plan.lines) {
        context.out << line.card << '\t' << line.days << '\t';
        if (line.known()) {
            // Each known card is shown as its stored figure (blank when none) followed by the
            // figure the carry would write.
            context.out << line.childNumber << '\t' << line.childName << '\t'
                        << (line.stored ? QString::number(*line.stored) : QString()) << " -> " << *line.figure << '\n';
        } else {
            // A card with no registered child is printed without a figure.
            context.out << "未登记卡号\n";
        }
    }
    for (const AttendanceStore::CarryLine &line : plan.noPunch) {
        context.out << line.card << "\t本月无打卡\t" << line.childNumber << '\t' << line.childName << '\t'
                    << (line.stored ? QString::number(*line.stored) : QString());
        // The new figure is shown only when --absent-without-punch would write it.
        if (absentWithoutPunch)
            context.out << " -> " << *line.figure;
        context.out << '\n';
    }
    // The last line gives the count written, or the plan's refusal, or a hint to add --apply.
    if (apply)
        context.out << QStringLiteral("%1 children written to month %2\n").arg(applied).arg(month);
    else if (const QString refusal = plan.refusal(); !refusal.isEmpty())
        context.out << refusal << '\n';
    else
        context.out << QStringLiteral("nothing written (add --apply to write month %1)\n").arg(month);
    return 0;
}

// Registration runs during static initialisation; the flag itself is unused.
const bool registered = registerAdminCommand(
    "attendance-import",
    "attendance-import FILE --month M [--apply [--absent-without-punch]] [--json]   (count a punch file; carry it)",
    &runAttendanceImport);

} // namespace
