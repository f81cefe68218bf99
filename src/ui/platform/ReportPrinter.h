#pragma once

#include "core/report/PreparedReport.h"

#include <QList>
#include <QString>

class QWidget;

// Sends prepared reports to a printer. Behind an interface so windows can be tested without printers.
// A printing problem is told to the user and reported as false; it never touches stored data.
class ReportPrinter
{
public:
    virtual ~ReportPrinter() = default;

    // Straight to the printer named `printerName` (blank or unknown: the default printer), without a dialog.
    // Each report is its own print job, so a strip printer cuts between receipts.
    // Both ways of printing fall back alike: a machine without any printer shows the reports in the preview
    // instead, where they can be saved as PDF; saving them there counts as printed (the PDF is what is handed
    // over), closing the preview does not.
    virtual bool print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) = 0;
    // Through the print dialog, `printerName` preselected; false when cancelled.
    virtual bool printWithDialog(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) = 0;
    // Whether there is a printer at all (the preview's "打印" is offered only then).
    virtual bool hasPrinter() const { return true; }
    // Through the preview window (caption "打印预览", maximised); true when printed from it.
    virtual bool preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) = 0;
    // Saves the reports as one PDF file chosen in the save dialog ("保存为PDF…" of the preview); false when
    // cancelled or not written.
    virtual bool savePdf(QWidget *parent, const QList<PreparedReport> &reports)
    {
        (void)parent;
        (void)reports;
        return false;
    }
};
