/*
 * Builds the rows of the arrears grid and the reminder mails for one grade or class.
 * owingChildren() reads the group's current children, their registered e-mail addresses and
 * everyone's unpaid brought-forward balances once each. For every child it then takes the
 * notice-variant amount from FeeCalculator, adds the brought-forward balance and keeps only
 * children whose rounded total is above zero. reminder() and missingAccount() are static helpers
 * for the mail step and read no database.
 */
#include "core/fees/ArrearsList.h"

#include "core/database/Database.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentMail.h"

#include <QHash>
#include <QSqlQuery>

QList<ArrearsRow> ArrearsList::owingChildren(const ChildGroup &group, QDate today)
{
    FeeCalculator fees(m_db, m_settings);
    const QList<ChildFeeProfile> children = fees.store().currentChildrenOf(group);
    QList<ArrearsRow> rows;
    if (children.isEmpty())
        return rows;
    QHash<QString, QString> emails;
    QString condition = QStringLiteral("nj=? AND isly=0");
    QVariantList values{group.grade};
    // A whole grade is selected by grade alone; a single class adds the class name as a second
    // parameter.
    if (!group.isWholeGrade()) {
        condition += QStringLiteral(" AND bj=?");
        values << group.className;
    }
    // Rows come newest id first and QHash::insert replaces earlier values, so when a child number
    // appears twice, the oldest row's e-mail wins.
    m_db.forEachRow(
        QStringLiteral("SELECT xh, email FROM yeda WHERE ") + condition + QStringLiteral(" ORDER BY id DESC"), values,
        [&emails](const QSqlQuery &row) { emails.insert(row.value(0).toString(), row.value(1).toString()); });
    const QHash<QString, Money> broughtForward = OpeningBalanceStore(m_db).unpaidOfAll();
    for (auto &one : fees.amountsOwedOf(children, today, ArrearsRules::Variant::Notice)) {
        ArrearsRules::addBroughtForward(one.owed, broughtForward.value(one.child.childNumber),
                                        ArrearsRules::Variant::Notice);
        // A child whose total comes to nothing (a meal refund of 0, a refund larger than the fees) owes nothing.
        if (!one.owed.owed || one.owed.sum.wholeYuan(Money::Rounding::HalfToEven) <= 0)
            continue;
        // A child without a registered address gets an empty e-mail from value(), and the row is
        // still listed.
        rows.append({one.child.childNumber, one.child.childName, QString::number(one.owed.days), one.owed.total,
                     one.owed.detail(), emails.value(one.child.childNumber).trimmed()});
    }
    return rows;
}

MailMessage ArrearsList::reminder(const ArrearsRow &row, const QString &sender, const QDateTime &now)
{
    // The month has no leading zero, so June gives "6" in both the subject and the body.
    const QString month = QString::number(now.date().month());
    MailMessage message;
    message.from = sender.trimmed();
    message.to = PaymentMail::recipients(row.email);
    message.subject = month + QStringLiteral("月份欠费通知");
    message.body = row.childName + QStringLiteral("小朋友，你") + month + QStringLiteral("月份欠费") + row.total +
                   QStringLiteral("。\n欠费明细：") + row.detail + QStringLiteral("\n请尽快缴费 ") +
                   now.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    return message;
}

QString ArrearsList::missingAccount(const QString &user, const QString &password, const QString &server)
{
    // Checks run in this order and only the first gap is reported; a value of only spaces counts
    // as missing.
    if (user.trimmed().isEmpty())
        return QStringLiteral("没有设置发送邮件帐户。");
    if (password.trimmed().isEmpty())
        return QStringLiteral("没有设置发送邮件帐户密码。");
    if (server.trimmed().isEmpty())
        return QStringLiteral("没有设置发送邮件帐户服务器。");
    return {};
}
