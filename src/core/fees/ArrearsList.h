#pragma once

#include "core/fees/FeeStore.h"
#include "core/mail/Mailer.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Database;

// One child with arrears for the current month, as the arrears grid shows it.
struct ArrearsRow
{
    QString childNumber;
    QString childName;
    QString days;   // attendance days used
    QString total;  // "1100元"
    QString detail; // " 伙食费:264元 保育费:800元"
    QString email;  // trimmed; empty when none is registered
};

// How the reminders of one run went, for the clerk: "已发送 3 封，失败 1 封，未登记邮箱 2 人".
struct ReminderOutcome
{
    int sent = 0;
    int failed = 0;
    int withoutAddress = 0;

    QString summary() const
    {
        return QStringLiteral("已发送 %1 封，失败 %2 封，未登记邮箱 %3 人").arg(sent).arg(failed).arg(withoutAddress);
    }
};

// Every current child of a grade or class who still owes for the month of `today` (unpaid items only) or from
// before the program (arrears brought forward), with the batch fee rules: the items, the children, the month's
// paid lines and the unpaid arrears brought forward are read once.
class ArrearsList
{
public:
    ArrearsList(Database &db, const FeeSettings &settings)
        : m_db(db)
        , m_settings(settings)
    {}

    // Children in register order; those who owe nothing (a total of 0元 or less) get no row.
    QList<ArrearsRow> owingChildren(const ChildGroup &group, QDate today);

    // The reminder for one row: subject "6月份欠费通知", the body with the total, the detail and the time.
    static MailMessage reminder(const ArrearsRow &row, const QString &sender, const QDateTime &now);

    // What is missing to send reminders: the message for the clerk, empty when the account is complete.
    static QString missingAccount(const QString &user, const QString &password, const QString &server);

private:
    Database &m_db;
    FeeSettings m_settings;
};
