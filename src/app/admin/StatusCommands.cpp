// status, overview, arrears-list: who has paid, what the kindergarten is due, who still owes.
#include "app/admin/AdminCommand.h"

#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/KindergartenOverview.h"
#include "core/fees/PaymentStatus.h"
#include "core/shell/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Appends "-01", so "2024-05" becomes 1 May 2024; the returned date is always the first day of the
// month.
QDate monthArgument(const QString &text)
{
    const QDate date = QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw AdminFailure{QStringLiteral("not a month YYYY-MM: ") + text, 2};
    return date;
}

void print(AdminContext &context, const QJsonDocument &document)
{
    context.out << QString::fromUtf8(document.toJson(QJsonDocument::Compact)) << '\n';
}

// Fee settings are read from the home's settings anew on each call.
FeeSettings feeSettings(AdminContext &context)
{
    return Settings(context.home).feeSettings();
}

// Lists each child of a class with days, total, detail and paid state for one month, judged
// against today's date from the clock.
int runStatus(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.size() != 2)
        throw AdminFailure{QStringLiteral("status needs a class and a month: status CLASS YYYY-MM"), 2};
    const QDate month = monthArgument(context.args.at(1));
    // The month is parsed before the class is looked up, so a bad month is reported first.
    const SchoolClass klass = context.findClass(context.args.at(0));
    PaymentStatus query(context.database(), feeSettings(context));
    const ClassPaymentStatus status = query.lookUpClass(klass, month, context.clock.today());
    // An empty class is a plain failure rather than a usage error, and it is raised before any
    // output.
    if (status.childCount <= 0)
        throw AdminFailure{QStringLiteral("所选班级下面没有幼儿。")};
    if (json) {
        QJsonArray rows;
        for (const PaymentStatusRow &row : status.rows)
            rows.append(QJsonObject{{QStringLiteral("xm"), row.childName},
                                    {QStringLiteral("days"), row.days},
                                    {QStringLiteral("total"), row.total},
                                    {QStringLiteral("detail"), row.detail},
                                    {QStringLiteral("paid"), row.paid}});
        // JSON keeps attendanceMissing as its own field, while the text form shows only the
        // summary line.
        print(context, QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows},
                                                 {QStringLiteral("summary"), status.summary()},
                                                 {QStringLiteral("attendanceMissing"), status.attendanceMissing}}));
        return 0;
    }
    // Rows are numbered from 1 by pre-increment.
    int number = 0;
    for (const PaymentStatusRow &row : status.rows)
        context.out << ++number << '\t' << row.childName << '\t' << row.days << '\t' << row.total << '\t' << row.detail
                    << '\t' << (row.paid ? "已缴" : "未缴") << '\n';
    context.out << status.summary() << '\n';
    return 0;
}

// Computes the children and the amount due per grade for a month, plus notes on brought-forward
// balances and missing attendance.
int runOverview(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("overview needs a month: overview YYYY-MM"), 2};
    const QDate month = monthArgument(context.args.at(0));
    KindergartenOverview overview(context.database(), feeSettings(context));
    const KindergartenOverview::Result result = overview.compute(month);
    // The clear runs before the error check, so it happens when compute fails too.
    overview.clear(); // the work table is the window's; nothing is left behind
    if (!result.error.isEmpty())
        throw AdminFailure{result.error};
    if (json) {
        QJsonArray grades;
        for (const auto &grade : result.grades)
            grades.append(QJsonObject{{QStringLiteral("name"), grade.name},
                                      {QStringLiteral("children"), grade.children},
                                      {QStringLiteral("due"), grade.due}});
        // broughtForward and attendanceMissing go out as raw values in JSON; the text form turns
        // them into lines through noteLines.
        print(context, QJsonDocument(QJsonObject{{QStringLiteral("children"), result.children},
                                                 {QStringLiteral("due"), result.due},
                                                 {QStringLiteral("grades"), grades},
                                                 {QStringLiteral("broughtForward"), result.broughtForward},
                                                 {QStringLiteral("attendanceMissing"), result.attendanceMissing}}));
        return 0;
    }
    // Text output lists the children per grade, then the amount due per grade, each block under
    // its whole-kindergarten total.
    context.out << "在园幼儿" << result.children << "名\n";
    for (const auto &grade : result.grades)
        context.out << "    " << grade.name << grade.children << "名\n";
    context.out << "本月应收总金额" << result.due << "元\n";
    for (const auto &grade : result.grades)
        context.out << "    " << grade.name << grade.due << "元\n";
    for (const QString &line : KindergartenOverview::noteLines(result.broughtForward, result.attendanceMissing))
        context.out << line << '\n';
    return 0;
}

// Lists the children who still owe, for one whole grade or one class, as of today's date from the
// clock.
int runArrearsList(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const QString grade = context.takeOption(QStringLiteral("--grade"));
    const QString className = context.takeOption(QStringLiteral("--class"));
    // Exactly one of the two options must be given: both, neither, or any leftover word is a usage
    // error.
    if (grade.isEmpty() == className.isEmpty() || !context.args.isEmpty())
        throw AdminFailure{QStringLiteral("arrears-list needs either --grade G or --class C"), 2};
    // An empty grade means --class was the option given.
    const ChildGroup group =
        grade.isEmpty() ? ChildGroup::of(context.findClass(className)) : ChildGroup::wholeGrade(grade);
    ArrearsList list(context.database(), feeSettings(context));
    const QList<ArrearsRow> rows = list.owingChildren(group, context.clock.today());
    if (json) {
        QJsonArray array;
        for (const ArrearsRow &row : rows)
            array.append(QJsonObject{{QStringLiteral("xm"), row.childName},
                                     {QStringLiteral("days"), row.days},
                                     {QStringLiteral("total"), row.total},
                                     {QStringLiteral("detail"), row.detail},
                                     {QStringLiteral("email"), row.email}});
        print(context, QJsonDocument(array));
        return 0;
    }
    int number = 0;
    for (const ArrearsRow &row : rows)
        context.out << ++number << '\t' << row.childName << '\t' << row.days << '\t' << row.total << '\t' << row.detail
                    << '\t' << row.email << '\n';
    return 0;
}

const bool registered =
    registerAdminCommand("status",
                         "status CLASS YYYY-MM [--json]   (who of a class has paid for a month; CLASS is 班级 or "
                         "年级/班级)",
                         &runStatus) &&
    registerAdminCommand("overview", "overview YYYY-MM [--json]   (children and amount due, per grade)",
                         &runOverview) &&
    registerAdminCommand(
        "arrears-list",
        "arrears-list (--grade G | --class C) [--json]   (who still owes this month; C is 班级 or 年级/班级)",
        &runArrearsList);

} // namespace
