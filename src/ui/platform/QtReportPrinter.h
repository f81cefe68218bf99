#pragma once

#include "ui/platform/ReportPrinter.h"

#include <optional>

class MessageService;
class QPrinter;

// Prints on the system's printers through Qt Print Support.
class QtReportPrinter final : public ReportPrinter
{
public:
    explicit QtReportPrinter(MessageService &messages);

    bool print(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool printWithDialog(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;
    bool preview(QWidget *parent, const QList<PreparedReport> &reports, const QString &printerName) override;

    static QString noPrinterMessage() { return QStringLiteral("未找到打印机"); }

private:
    // The printer to use: the named one when it exists, else the default, else the first; empty when the
    // system has no printer at all (the user has then been told "未找到打印机").
    std::optional<QString> choosePrinter(QWidget *parent, const QString &printerName);
    bool renderTo(QWidget *parent, const QList<PreparedReport> &reports, QPrinter &printer);

    MessageService &m_messages;
};
