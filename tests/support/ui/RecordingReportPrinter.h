#pragma once

#include "ui/platform/ReportPrinter.h"

#include <QList>
#include <QString>

// One call to the printer as the program made it.
struct RecordedPrint
{
    enum class Kind { Print, Dialog, Preview, Pdf };
    Kind kind = Kind::Print;
    QList<PreparedReport> reports;
    QString printerName;
    bool printed = false; // what the call answered
};

// Records every call instead of printing. Printing straight away always succeeds; the print dialog (and the
// preview's print) succeed unless `cancelDialog` is set.
class RecordingReportPrinter final : public ReportPrinter
{
public:
    bool print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool printWithDialog(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool savePdf(QWidget *parent, const QList<PreparedReport> &reports) override;

    bool cancelDialog = false;

    const QList<RecordedPrint> &calls() const { return m_calls; }
    // Every report that was printed, in order.
    QList<PreparedReport> printedReports() const;
    // Print jobs sent: one per printed report.
    int jobCount() const { return int(printedReports().size()); }
    // How often the print dialog was opened.
    int dialogCount() const;

private:
    bool record(RecordedPrint::Kind kind, const QList<PreparedReport> &reports, const QString &printerName,
                bool printed);

    QList<RecordedPrint> m_calls;
};
