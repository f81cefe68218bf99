/*
 * Stands in for the report printer. Each of the four entry points records one RecordedPrint with
 * its kind, reports, printer name and outcome, and returns that outcome; the queries derive their
 * totals from the recorded calls.
 */
#include "RecordingReportPrinter.h"

#include <algorithm>

bool RecordingReportPrinter::print(QWidget *, const QList<PreparedReport> &reports, const QString &printerName)
{
    return record(RecordedPrint::Kind::Print, reports, printerName, true);
}

bool RecordingReportPrinter::printWithDialog(QWidget *, const QList<PreparedReport> &reports,
                                             const QString &printerName)
{
    return record(RecordedPrint::Kind::Dialog, reports, printerName, !cancelDialog);
}

bool RecordingReportPrinter::preview(QWidget *, const QList<PreparedReport> &reports, const QString &printerName)
{
    return record(RecordedPrint::Kind::Preview, reports, printerName, !cancelDialog);
}

bool RecordingReportPrinter::savePdf(QWidget *, const QList<PreparedReport> &reports)
{
    // Saving as PDF is recorded as not printed, so its reports never count in printedReports or
    // jobCount.
    return record(RecordedPrint::Kind::Pdf, reports, QString(), false);
}

QList<PreparedReport> RecordingReportPrinter::printedReports() const
{
    QList<PreparedReport> reports;
    // Joins the reports of successful calls only, so a dialog or preview cancelled through
    // cancelDialog adds nothing.
    for (const RecordedPrint &call : m_calls) {
        if (call.printed)
            reports += call.reports;
    }
    return reports;
}

int RecordingReportPrinter::dialogCount() const
{
    // Counts every Dialog call, cancelled or not, by projecting on kind; previews are not counted.
    return int(std::ranges::count(m_calls, RecordedPrint::Kind::Dialog, &RecordedPrint::kind));
}

bool RecordingReportPrinter::record(RecordedPrint::Kind kind, const QList<PreparedReport> &reports,
                                    const QString &printerName, bool printed)
{
    m_calls.append({kind, reports, printerName, printed});
    return printed;
}
