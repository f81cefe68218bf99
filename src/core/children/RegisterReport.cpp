/*
 * Fills the register template with the title as a text object and the given rows as one data set
 * built on the given field names, then returns the laid-out report ready for printing.
 */
#include "core/children/RegisterReport.h"

#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"

namespace RegisterReport {

PreparedReport prepare(const QString &templateFile, const QStringList &fields, const QList<QStringList> &rows,
                       const QString &title)
{
    ReportTemplate report = ReportTemplate::load(templateFile);
    report.setText(QStringLiteral("dwmc"), title);
    ReportDataSet children(fields);
    for (const QStringList &row : rows)
        children.addRow(row);
    report.bindDataSet(QStringLiteral("frmdbyemc"), std::move(children));
    return ReportLayout::prepare(report);
}

} // namespace RegisterReport
