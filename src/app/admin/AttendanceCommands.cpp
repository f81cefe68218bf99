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

int runAttendanceImport(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const bool apply = context.takeFlag(QStringLiteral("--apply"));
    bool ok = false;
    const int month = context.takeOption(QStringLiteral("--month")).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        throw AdminFailure{QStringLiteral("--month needs a month from 1 to 12"), 2};
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("attendance-import needs one punch file"), 2};

    QString error;
    const std::optional<PunchFile::Counts> counts = PunchFile::read(context.args.first(), error);
    if (!counts)
        throw AdminFailure{error};

    const Settings settings(context.home);
    AttendanceStore store(context.database());
    store.storeCounts(*counts);
    const AttendanceStore::CarryPlan plan =
        store.carryPlan(month, settings.loadedCountsPresentDays(), settings.fullAttendanceDays(month));
    if (apply && !plan.overfullCards().isEmpty())
        throw AdminFailure{
            QStringLiteral("cards punched on more than 31 dates (the file holds more than one month): ") +
            plan.overfullCards().join(QStringLiteral(", "))};
    const int applied = apply ? store.carry(plan) : 0;

    if (json) {
        QJsonArray cards;
        QJsonArray unknown;
        for (const AttendanceStore::CarryLine &line : plan.lines) {
            cards.append(
                QJsonObject{{QStringLiteral("card"), line.card},
                            {QStringLiteral("days"), line.days},
                            {QStringLiteral("xh"), line.known() ? QJsonValue(line.childNumber) : QJsonValue()},
                            {QStringLiteral("xm"), line.known() ? QJsonValue(line.childName) : QJsonValue()},
                            {QStringLiteral("figure"), line.known() ? QJsonValue(*line.figure) : QJsonValue()}});
            if (!line.known())
                unknown.append(line.card);
        }
        const QJsonObject result{{QStringLiteral("cards"), cards},
                                 {QStringLiteral("unknown"), unknown},
                                 {QStringLiteral("applied"), applied}};
        context.out << QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)) << '\n';
        return 0;
    }
    context.out << counts->lines << " lines, " << counts->cards.size() << " cards";
    if (counts->damagedLines > 0)
        context.out << ", " << counts->damagedLines << " lines with unreadable characters";
    context.out << '\n';
    for (const AttendanceStore::CarryLine &line : plan.lines) {
        context.out << line.card << '\t' << line.days << '\t';
        if (line.known()) {
            context.out << line.childNumber << '\t' << line.childName << '\t'
                        << (line.stored ? QString::number(*line.stored) : QString()) << " -> " << *line.figure << '\n';
        } else {
            context.out << "未登记卡号\n";
        }
    }
    context.out << (apply ? QStringLiteral("%1 children written to month %2\n").arg(applied).arg(month)
                          : QStringLiteral("nothing written (add --apply to write month %1)\n").arg(month));
    return 0;
}

const bool registered = registerAdminCommand(
    "attendance-import", "attendance-import FILE --month M [--apply] [--json]   (count a punch file; carry it)",
    &runAttendanceImport);

} // namespace
