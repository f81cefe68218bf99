/*
 * Implements report printing for the Qt shell. print and printWithDialog follow the same path:
 * with no printer at all they open the preview instead; otherwise choosePrinter picks a printer
 * name and renderTo draws the reports and reports any failure through the message service. print
 * sends one job per report, while printWithDialog sends all reports as one job once the print
 * dialog is accepted. savePdf asks for a file name, adds a missing .pdf suffix and writes through
 * writePdf. The printer list comes from the injected function, which is called again on every
 * check.
 */
#include "ui/platform/QtReportPrinter.h"

#include "core/report/PdfFile.h"
#include "core/report/ReportRenderer.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/QtFileDialogService.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

QtReportPrinter::QtReportPrinter(MessageService &messages, FileDialogService *files, PrinterList printers)
    : m_messages(messages)
    , m_ownFiles(files ? nullptr : std::make_unique<QtFileDialogService>())
    , m_files(files ? files : m_ownFiles.get())
    , m_printers(std::move(printers))
{
    // An empty std::function would throw when called, so a missing list is replaced by the
    // system's installed printers.
    if (!m_printers)
        m_printers = [] {
            return QPrinterInfo::availablePrinterNames();
        };
}

QtReportPrinter::~QtReportPrinter() = default;

std::optional<QString> QtReportPrinter::choosePrinter(QWidget *parent, const QString &printerName)
{
    const QStringList printers = m_printers();
    if (printers.isEmpty()) {
        m_messages.error(parent, noPrinterMessage());
        return std::nullopt;
    }
    // Example: printers {"A","B"} and the name " B " give "B"; the name "C" gives the system
    // default when it is in the list, else "A".
    const QString wanted = printerName.trimmed();
    if (!wanted.isEmpty() && printers.contains(wanted))
        return wanted;
    const QString fallback = QPrinterInfo::defaultPrinter().printerName();
    return printers.contains(fallback) ? fallback : printers.first();
}

bool QtReportPrinter::renderTo(QWidget *parent, const QList<PreparedReport> &reports, QPrinter &printer)
{
    printer.setFullPage(true); // the templates carry their own margins
    // A print counts as done only when rendering succeeds and the printer has not entered its
    // error state afterwards.
    if (ReportRenderer::render(reports, printer) && printer.printerState() != QPrinter::Error)
        return true;
    m_messages.error(parent, QStringLiteral("打印失败：") + printer.printerName());
    return false;
}

bool QtReportPrinter::print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    if (reports.isEmpty())
        return false;
    if (!hasPrinter())
        return previewInstead(parent, reports, printerName);
    const std::optional<QString> chosen = choosePrinter(parent, printerName);
    if (!chosen)
        return false;
    // A new QPrinter for each report makes each one its own job. The loop stops at the first
    // failure, so reports after it are not printed.
    for (const PreparedReport &report : reports) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(*chosen);
        printer.setDocName(QStringLiteral("tevanu"));
        if (!renderTo(parent, {report}, printer))
            return false;
    }
    return true;
}

bool QtReportPrinter::printWithDialog(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    if (reports.isEmpty())
        return false;
    if (!hasPrinter())
        return previewInstead(parent, reports, printerName);
    const std::optional<QString> chosen = choosePrinter(parent, printerName);
    if (!chosen)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(*chosen);
    printer.setDocName(QStringLiteral("tevanu"));
    QPrintDialog dialog(&printer, parent);
    // A cancelled dialog returns false and prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return renderTo(parent, reports, printer);
}

bool QtReportPrinter::preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    PrintPreviewDialog dialog(reports, *this, printerName, parent);
    return dialog.execMaximized() == QDialog::Accepted;
}

bool QtReportPrinter::previewInstead(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    // Nothing is lost: the clerk sees the reports and hands them over as a PDF.
    PrintPreviewDialog dialog(reports, *this, printerName, parent);
    const bool printed = dialog.execMaximized() == QDialog::Accepted;
    // Printing from the preview or saving a PDF there both count as success; closing the preview
    // without either returns false.
    return printed || dialog.savedPdf();
}

bool QtReportPrinter::hasPrinter() const
{
    return !m_printers().isEmpty();
}

bool QtReportPrinter::savePdf(QWidget *parent, const QList<PreparedReport> &reports)
{
    const QString chosen = m_files->saveFile(parent, QStringLiteral("保存为PDF"), QStringLiteral("*.pdf|(*.pdf)"),
                                             QStringLiteral("tevanu.pdf"));
    if (chosen.isEmpty())
        return false;
    // Example: "bill" becomes "bill.pdf", while "bill.PDF" is kept as is because the suffix is
    // compared without regard to case.
    const QString file =
        QFileInfo(chosen).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0 ? chosen : chosen + u".pdf";
    if (!writePdf(reports, file)) {
        m_messages.error(parent, QStringLiteral("PDF文件保存失败：") + file);
        return false;
    }
    m_messages.info(parent, QStringLiteral("PDF文件已保存：") + file);
    return true;
}

bool QtReportPrinter::writePdf(const QList<PreparedReport> &reports, const QString &fileName)
{
    return PdfFile::write(reports, fileName);
}
