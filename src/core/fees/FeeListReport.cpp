#include "core/fees/FeeListReport.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

PreparedReport FeeListReport::prepare(const QString &templateFile, const QStringList &fields,
                                      const QList<QStringList> &rows, const QList<Text> &texts)
{
    ReportTemplate report = ReportTemplate::load(templateFile);
    for (const Text &text : texts)
        report.setText(text.object, text.text);
    ReportDataSet frxdb(fields);
    for (const QStringList &row : rows)
        frxdb.addRow(row);
    report.bindDataSet(QStringLiteral("frxdb"), std::move(frxdb));
    return ReportLayout::prepare(report);
}
