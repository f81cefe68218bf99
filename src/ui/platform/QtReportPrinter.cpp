#include "ui/platform/QtReportPrinter.h"

#include "core/platform/ReportRenderer.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/PrintPreviewDialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

QtReportPrinter::QtReportPrinter(MessageService &messages)
    : m_messages(messages)
{}

std::optional<QString> QtReportPrinter::choosePrinter(QWidget *parent, const QString &printerName)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty()) {
        m_messages.error(parent, noPrinterMessage());
        return std::nullopt;
    }
    const QString wanted = printerName.trimmed();
    if (!wanted.isEmpty()) {
        for (const QPrinterInfo &printer : printers)
            if (printer.printerName() == wanted)
                return wanted;
    }
    const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    return fallback.isNull() ? printers.first().printerName() : fallback.printerName();
}

bool QtReportPrinter::renderTo(QWidget *parent, const QList<PreparedReport> &reports, QPrinter &printer)
{
    printer.setFullPage(true); // the templates carry their own margins
    if (ReportRenderer::render(reports, printer) && printer.printerState() != QPrinter::Error)
        return true;
    m_messages.error(parent, QStringLiteral("打印失败：") + printer.printerName());
    return false;
}

bool QtReportPrinter::print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    if (reports.isEmpty())
        return false;
    const std::optional<QString> chosen = choosePrinter(parent, printerName);
    if (!chosen)
        return false;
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
    const std::optional<QString> chosen = choosePrinter(parent, printerName);
    if (!chosen)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(*chosen);
    printer.setDocName(QStringLiteral("tevanu"));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return renderTo(parent, reports, printer);
}

bool QtReportPrinter::preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName)
{
    PrintPreviewDialog dialog(reports, *this, printerName, parent);
    return dialog.execMaximized() == QDialog::Accepted;
}
