#pragma once

#include "core/base/Money.h"
#include "core/mail/Mailer.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Settings;

// The bill mailed to a child's parents after a payment: one line per paid item, the total, the
// kindergarten's name and the date. Plain values in, a message and the clerk's notice out.
class PaymentMail
{
public:
    struct Line
    {
        QString item; // jfxm
        Money amount; // jfje
    };

    // What the clerk is told afterwards.
    struct Outcome
    {
        enum class Kind { NoAddress, Sent, Failed };
        Kind kind;
        QString caption; // empty for a failure: the window's usual error display applies
        QString text;
    };

    // The outgoing server of the settings ([email] pop and port) with the deciphered sender account.
    static MailServer mailServer(const Settings &settings);
    // The sender address: the account name.
    static QString sender(const Settings &settings);

    // The stored address split at ",", each part trimmed; empty parts are dropped.
    static QStringList recipients(const QString &email);
    // "王小明小朋友2024年03月缴费帐单": the month is the current one, not the month paid for.
    static QString subject(const QString &childName, const QDate &today);
    // The item lines, the total, a blank line, the kindergarten, a blank line, the date; empty without lines.
    static QStringList bodyLines(const QList<Line> &lines, const QString &kindergarten, const QDate &today);
    static MailMessage message(const QString &sender, const QString &childName, const QString &email,
                               const QList<Line> &lines, const QString &kindergarten, const QDate &today);

    // Mails the bill unless the child has no address. `childFound` is false when the child number matched
    // no registered child. The payment is stored before this is called, so a failure only reports.
    static Outcome send(Mailer &mailer, bool childFound, const QString &sender, const QString &childName,
                        const QString &email, const QList<Line> &lines, const QString &kindergarten,
                        const QDate &today);
};
