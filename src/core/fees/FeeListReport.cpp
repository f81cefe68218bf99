/*
 * Loads the report template, writes each given text into its named template object, binds the rows
 * as data set "frxdb" under the given field names, and returns the laid-out report.
 */
#include "core/fees/FeeListReport.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

PreparedReport FeeListReport::prepare(const QString &templateFile, const QStringList &fields,
                                      const QList<QStringList> &rows, const QList<Text> &texts)
{
    ReportTemplate report = ReportTemplate::load(templateFile);
    for (const Text &text : texts)
        report.setText(text.object, text.text);
    ReportDataSet dataSet(fields);
    for (const QStringList &row : rows)
        dataSet.addRow(row);
    // The data set is moved into the template, so it must not be used after this line.
    report.bindDataSet(QStringLiteral("frxdb"), std::move(dataSet));
    return ReportLayout::prepare(report);
}
