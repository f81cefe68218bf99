/*
 * Turns the settings and the lines of a stored payment into a mail server, a bill message and the
 * notice shown to the clerk afterwards. mailServer and sender read the email settings, and message
 * puts together the recipients, the subject and the body lines. send first checks for an address
 * using the same recipients split, then hands the message to the Mailer and maps the error text it
 * returns to an Outcome.
 */
#include "core/fees/PaymentMail.h"

#include "core/shell/Settings.h"

MailServer PaymentMail::mailServer(const Settings &settings)
{
    MailServer server;
    // Host, user and password are trimmed, so blanks stored around them in the settings are not
    // sent to the server.
    server.host = settings.emailServer().trimmed();
    server.port = settings.emailPort();
    server.user = settings.emailUser().trimmed();
    server.password = settings.emailPassword().trimmed();
    return server;
}

QString PaymentMail::sender(const Settings &settings)
{
    return settings.emailUser().trimmed();
}

QStringList PaymentMail::recipients(const QString &email)
{
    QStringList result;
    for (const QString &part : email.split(u','))
        if (const QString address = part.trimmed(); !address.isEmpty())
            result << address;
    return result;
}

QString PaymentMail::subject(const QString &childName, const QDate &today)
{
    const QString text = childName + QStringLiteral("小朋友") + today.toString(QStringLiteral("yyyy年MM月")) +
                         QStringLiteral("缴费帐单");
    // Trimming only removes blanks the child's name carries at its front, since the text always
    // ends in the fixed suffix.
    return text.trimmed();
}

QStringList PaymentMail::bodyLines(const QList<Line> &lines, const QString &kindergarten, const QDate &today)
{
    // With no lines there is no total or signature either, so the message body is an empty text.
    if (lines.isEmpty())
        return {};
    QStringList body;
    Money total;
    for (const Line &line : lines) {
        body << line.item + u' ' + line.amount.toString() + u'元';
        total += line.amount;
    }
    body << QStringLiteral("本月合计：") + total.toString() + u'元';
    body << QString() << kindergarten << QString() << today.toString(QStringLiteral("yyyy年MM月dd日"));
    return body;
}

MailMessage PaymentMail::message(const QString &sender, const QString &childName, const QString &email,
                                 const QList<Line> &lines, const QString &kindergarten, const QDate &today)
{
    return MailMessage{sender.trimmed(), recipients(email), subject(childName, today),
                       bodyLines(lines, kindergarten, today).join(u'\n')};
}

PaymentMail::Outcome PaymentMail::send(Mailer &mailer, bool childFound, const QString &sender, const QString &childName,
                                       const QString &email, const QList<Line> &lines, const QString &kindergarten,
                                       const QDate &today)
{
    // A text of only commas and blanks splits to nothing, so it counts as no address, just as an
    // unmatched child does.
    if (!childFound || recipients(email).isEmpty())
        return {Outcome::Kind::NoAddress, QStringLiteral("信息提示"),
                QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。")};
    const QString error = mailer.send(message(sender, childName, email, lines, kindergarten, today));
    // An empty text from the mailer means sent. Any other text becomes the failure notice, with no
    // caption.
    if (!error.isEmpty())
        return {Outcome::Kind::Failed, QString(), Mailer::userMessage(error)};
    return {Outcome::Kind::Sent, QStringLiteral("发送完毕"), QStringLiteral("邮件已发送至：") + email.trimmed()};
}
