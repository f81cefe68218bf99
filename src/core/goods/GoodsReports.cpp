/*
 * Turns goods lists into PreparedReport objects: each function loads its template, sets text
 * objects, binds one data set whose column names follow the order of each row's values, and lays
 * the report out. The helper fill covers the three list forms; issueTicket does the same steps
 * itself because it sets more objects.
 */
#include "core/goods/GoodsReports.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

namespace {

const QString printTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The print time is set only for a valid `printed`, so a form filled without one keeps its
// template's dysj text.
PreparedReport fill(const QString &templateFile, const QString &title, const QString &dataSet, ReportDataSet rows,
                    const QDateTime &printed)
{
    ReportTemplate report = ReportTemplate::load(templateFile);
    report.setText(QStringLiteral("dwmc"), title);
    if (printed.isValid())
        report.setText(QStringLiteral("dysj"), printed.toString(printTimeFormat));
    report.bindDataSet(dataSet, std::move(rows));
    return ReportLayout::prepare(report);
}

} // namespace

namespace GoodsReports {

PreparedReport stockList(const QString &templateFile, const QString &title, const QList<GoodsItem> &goods)
{
    ReportDataSet rows({QStringLiteral("hwbm"), QStringLiteral("hwmc"), QStringLiteral("hwgg"), QStringLiteral("jldw"),
                        QStringLiteral("cgj"), QStringLiteral("kcl"), QStringLiteral("spms")});
    for (const GoodsItem &item : goods)
        rows.addRow({item.code, item.fields.name, item.fields.specification, item.fields.unit,
                     item.fields.purchasePrice.toString(), QString::number(item.stock), item.fields.description});
    // An empty QDateTime, so the goods list gets no print time.
    return fill(templateFile, title, QStringLiteral("kcb"), std::move(rows), {});
}

PreparedReport issueTicket(const QString &templateFile, const QString &title, const QString &issueNumber,
                           const QList<IssuedGoods> &goods, const QDateTime &printed)
{
    ReportTemplate report = ReportTemplate::load(templateFile);
    report.setText(QStringLiteral("dwmc"), title);
    report.setText(QStringLiteral("lsh"), issueNumber);
    // The receiver is taken from the first line as the whole ticket's receiver; with no lines it
    // is empty.
    report.setText(QStringLiteral("lqr"), goods.isEmpty() ? QString() : goods.first().receiver);
    // Unlike fill, this always writes the print time; an invalid time gives an empty text.
    report.setText(QStringLiteral("dysj"), printed.toString(printTimeFormat));
    ReportDataSet rows({QStringLiteral("hwmc"), QStringLiteral("sl")});
    for (const IssuedGoods &line : goods)
        rows.addRow({line.name, QString::number(line.quantity)});
    report.bindDataSet(QStringLiteral("wpxp"), std::move(rows));
    return ReportLayout::prepare(report);
}

PreparedReport registrationList(const QString &templateFile, const QString &title, const QList<IntakeRecord> &rows,
                                const QDateTime &printed)
{
    ReportDataSet data(
        {QStringLiteral("wpdm"), QStringLiteral("wpmc"), QStringLiteral("wpsl"), QStringLiteral("addtime")});
    for (const IntakeRecord &row : rows)
        data.addRow({row.code, row.name, QString::number(row.quantity), row.time});
    return fill(templateFile, title, QStringLiteral("wpdj"), std::move(data), printed);
}

PreparedReport issueList(const QString &templateFile, const QString &title, const QList<IssueSummary> &rows,
                         const QDateTime &printed)
{
    ReportDataSet data({QStringLiteral("lqr"), QStringLiteral("lqsj"), QStringLiteral("lsh"), QStringLiteral("lqxd")});
    for (const IssueSummary &row : rows)
        data.addRow({row.receiver, row.time, row.issueNumber, row.detail});
    return fill(templateFile, title, QStringLiteral("wplq"), std::move(data), printed);
}

} // namespace GoodsReports
