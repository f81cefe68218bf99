#pragma once

#include "core/base/Money.h"
#include "core/report/PreparedReport.h"

#include <QList>
#include <QString>

#include <optional>

class AppHome;
class Clock;
class Database;
class ReportTemplate;
class Settings;
struct ReceiptData;

// What one print of a stored payment produced: the receipts to send to the printer, in order, or the message
// that ended the print. Printing them is the caller's part, so a printer problem never touches the payment.
struct ReceiptPrint
{
    QList<PreparedReport> receipts; // one per print group that has lines
    QString printerName;            // _printname trimmed; empty: the default printer
    QString error;                  // when set, show it with errorCaption; nothing more is printed
    QString errorCaption;

    bool ok() const { return error.isEmpty(); }
};

// Receipt printing (`printReceipt`): turns the stored payment `receiptNumber` (its jfjl row and jflsb lines) into one
// receipt per print group of the charge items, on the ticket or sheet template the settings choose.
class ReceiptPrinter
{
public:
    ReceiptPrinter(Database &db, const Settings &settings, const Clock &clock);

    ReceiptPrint printReceipt(const QString &receiptNumber);

    // Sum of the line amounts of print group `groupNumber` in the work table printxp (0 for an empty group).
    Money printGroupTotal(const QString &groupNumber);

    // The template file for a family and paper index, relative to the home; empty outside the table.
    static QString templateFile(bool ticket, int paper);

    static QString templateMissingMessage() { return QStringLiteral("打印模板文件丢失，打印任务已取消有。"); }

    // The receipt notice msg.dat of the home, trimmed; nullopt when there is none.
    static std::optional<QString> receiptNotice(const AppHome &home);
    // The amount in Chinese capitals; the plain figure for an amount capitals cannot carry.
    static QString capitals(Money amount);
    // Prints the payment method (PaymentMethod::printedText) in the template's object "jffs"; a template made
    // before that object existed gets it after the text of `fallbackObject` (the receipt number).
    static void fillPaymentMethod(ReportTemplate &report, const QString &method, const QString &reference,
                                  const QString &fallbackObject);

private:
    void fillTicket(ReportTemplate &report, const ReceiptData &data, int printGroups, Money groupTotal) const;
    void fillSheet(ReportTemplate &report, const ReceiptData &data, int printGroups, Money groupTotal,
                   const QStringList &lines) const;
    std::optional<QString> notice() const;

    Database &m_db;
    const Settings &m_settings;
    const Clock &m_clock;
};
