#pragma once

#include "ui/platform/ReportPrinter.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileDialogService;
class MessageService;
class QPrinter;

// Prints on the system's printers through Qt Print Support.
class QtReportPrinter final : public ReportPrinter
{
public:
    // The names of the printers installed (the system's list unless a test hands in its own).
    using PrinterList = std::function<QStringList()>;

    // Without a file dialog service the system's dialogs are used for "保存为PDF…".
    explicit QtReportPrinter(MessageService &messages, FileDialogService *files = nullptr, PrinterList printers = {});
    ~QtReportPrinter() override;

    bool print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool printWithDialog(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool savePdf(QWidget *parent, const QList<PreparedReport> &reports) override;
    bool hasPrinter() const override;

    static QString noPrinterMessage() { return QStringLiteral("未找到打印机"); }
    // Writes the reports into a PDF file, each page at its own size; false when the file cannot be written.
    static bool writePdf(const QList<PreparedReport> &reports, const QString &fileName);

private:
    // The printer to use: the named one when it exists, else the default, else the first; empty when the
    // system has no printer at all (the user has then been told "未找到打印机").
    std::optional<QString> choosePrinter(QWidget *parent, const QString &printerName);
    // Without any printer: the preview, true when the reports were saved as PDF (or printed) from it.
    bool previewInstead(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName);
    bool renderTo(QWidget *parent, const QList<PreparedReport> &reports, QPrinter &printer);

    MessageService &m_messages;
    std::unique_ptr<FileDialogService> m_ownFiles;
    FileDialogService *m_files;
    PrinterList m_printers;
};
