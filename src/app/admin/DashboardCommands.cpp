// dashboard: the head's one page of a month, as figures or drawn into a PNG or PDF file.
#include "app/admin/AdminCommand.h"
#include "app/admin/PdfOutput.h"

#include "core/shell/Settings.h"
#include "core/statistics/MonthDashboard.h"
#include "ui/statistics/DashboardPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Labels each entry under the given key and writes its amount through the given function, so
// grades can use whole yuan while categories use full money text.
QJsonArray namedArray(const QList<DashboardFigures::Named> &values, const QString &key,
                      QString (*amountText)(const Money &))
{
    QJsonArray array;
    for (const DashboardFigures::Named &value : values)
        array.append(QJsonObject{{key, value.name}, {QStringLiteral("amount"), amountText(value.amount)}});
    return array;
}

// These two adapters exist so that Money's member functions can be passed as plain function
// pointers.
QString moneyText(const Money &amount)
{
    return amount.toString();
}

QString wholeYuanText(const Money &amount)
{
    return amount.toWholeYuanText();
}

QJsonObject figuresJson(const DashboardFigures &f)
{
    QJsonArray takings;
    // A takings entry carries only a month number, which is joined with the dashboard's year, so
    // month 3 becomes that year's "-03".
    for (const MonthTakings &taken : f.takingsByMonth) {
        QJsonObject methods;
        for (const auto &[method, amount] : taken.byMethod)
            methods.insert(method, amount.toString());
        takings.append(
            QJsonObject{{QStringLiteral("month"), QDate(f.month.year(), taken.month, 1).toString(u"yyyy-MM")},
                        {QStringLiteral("amount"), taken.amount.toString()},
                        {QStringLiteral("byMethod"), methods}});
    }
    QJsonArray attendance;
    const QStringList classLabels = f.attendanceClassLabels();
    // Class labels are read by the same index as the attendance entries.
    for (qsizetype i = 0; i < f.attendance.size(); ++i)
        attendance.append(
            QJsonObject{{QStringLiteral("class"), classLabels.at(i)}, {QStringLiteral("rate"), f.attendance.at(i).rate}});
    // owed is written as a number in text form, and received and deposits as Money text.
    return {{QStringLiteral("month"), f.month.toString(u"yyyy-MM")},
            {QStringLiteral("children"), f.children},
            {QStringLiteral("due"), f.due},
            {QStringLiteral("received"), f.received.toString()},
            {QStringLiteral("owed"), QString::number(f.owed)},
            {QStringLiteral("collectionRate"), f.collectionRate},
            {QStringLiteral("paidChildren"), f.paidChildren},
            {QStringLiteral("owingChildren"), f.owingChildren},
            {QStringLiteral("paidChildrenRate"), f.paidChildrenRate},
            {QStringLiteral("takingsByMonth"), takings},
            {QStringLiteral("owedByGrade"), namedArray(f.owedByGrade, QStringLiteral("grade"), &wholeYuanText)},
            {QStringLiteral("fullAttendanceDays"), f.fullAttendanceDays},
            {QStringLiteral("attendanceRate"), attendance},
            {QStringLiteral("goodsByCategory"), namedArray(f.goodsByCategory, QStringLiteral("category"), &moneyText)},
            {QStringLiteral("depositsHeld"), f.depositsHeld.toString()},
            {QStringLiteral("depositsHeldCount"), f.depositsHeldCount}};
}

// Tab-separated lines with their units, in the same order as the page.
void printText(AdminContext &context, const DashboardFigures &f)
{
    context.out << "园务概览 " << f.monthText() << '\n'
                << "在园幼儿\t" << f.children << "名\n"
                << "本月应收\t" << f.due << "元\n"
                << "本月已收\t" << f.received.toString() << "元\n"
                << "尚未缴费\t" << f.owed << "元\n"
                << "收缴率\t" << f.collectionRate << "%\t已缴" << f.paidChildren << "人/应缴" << f.owingChildren
                << "人(" << f.paidChildrenRate << "%)\n"
                << "在园押金\t" << f.depositsHeld.toString() << "元\t" << f.depositsHeldCount << "笔\n";
    for (const MonthTakings &taken : f.takingsByMonth)
        context.out << taken.month << "月收费\t" << taken.amount.toString() << "元\n";
    for (const DashboardFigures::Named &grade : f.owedByGrade)
        context.out << grade.name << "未缴费\t" << grade.amount.toWholeYuanText() << "元\n";
    const QStringList classLabels = f.attendanceClassLabels();
    for (qsizetype i = 0; i < f.attendance.size(); ++i)
        context.out << classLabels.at(i) << "出勤率\t" << f.attendance.at(i).rate << "%\n";
    for (const DashboardFigures::Named &category : f.goodsByCategory)
        context.out << category.name << "采购\t" << category.amount.toString() << "元\n";
}

// The month is computed once; the PNG and PDF files are written first, then JSON is printed or
// text.
int runDashboard(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const QString png = context.takeOption(QStringLiteral("--png"));
    const QString pdf = context.takeOption(QStringLiteral("--pdf"));
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("usage: tevanu-admin dashboard YYYY-MM [--json] [--png FILE] [--pdf FILE]"),
                           2};
    // Appending "-01" lets a YYYY-MM argument parse as the first day of that month. A wrong form,
    // or a month such as 13, gives an invalid date.
    const QDate month = QDate::fromString(context.args.first() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!month.isValid())
        throw AdminFailure{QStringLiteral("not a month YYYY-MM: ") + context.args.first(), 2};

    // The figures use the fee settings from the home and the run's clock.
    const DashboardFigures figures =
        MonthDashboard(context.database(), Settings(context.home).feeSettings(), context.clock).compute(month);
    // A PNG that cannot be saved fails the command before any PDF is written.
    if (!png.isEmpty() && !DashboardPage::image(figures).save(png, "PNG"))
        throw AdminFailure{QStringLiteral("cannot write ") + png};
    if (!pdf.isEmpty())
        writeReportsPdf({DashboardPage::printedReport(figures)}, pdf,
                        QStringLiteral("园务概览 ") + figures.monthText());
    // JSON is printed even when files are written; plain text is printed only when no file was
    // asked for.
    if (json)
        context.out << QString::fromUtf8(QJsonDocument(figuresJson(figures)).toJson(QJsonDocument::Compact)) << '\n';
    else if (png.isEmpty() && pdf.isEmpty())
        printText(context, figures);
    return 0;
}

const bool registered = registerAdminCommand(
    "dashboard", "dashboard YYYY-MM [--json] [--png FILE] [--pdf FILE]   (the month at a glance, figures or charts)",
    &runDashboard);

} // namespace
