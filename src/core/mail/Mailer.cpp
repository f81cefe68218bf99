/*
 * Builds outgoing messages as raw header-and-body text and sends each one through a fresh
 * MailSession. compose writes the headers, with a subject that is not printable ASCII turned into
 * RFC 2047 encoded words, then the body as base64 in CRLF-ended lines. userMessage maps an error
 * text from send to a sentence for the clerk, followed by the technical text.
 */
#include "core/mail/Mailer.h"

#include "core/mail/MailSession.h"

#include <QLocale>
#include <QUuid>

#include <cstdlib>

namespace {

// RFC 2047 encoded words of at most 75 characters, never splitting a character.
QByteArray encodedWords(const QString &text)
{
    QByteArray result;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair counts as one character, so its four UTF-8 bytes never land in two
        // different words.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // A word is 10 characters of "=?UTF-8?B?", at most 60 of base64 and 2 of "?=": 72, within
        // the limit of 75.
        if (chunk.size() + bytes.size() > 45) // 45 bytes make 60 base64 characters
            flush();
        chunk += bytes;
        i += length;
    }
    flush();
    return result;
}

QByteArray headerText(const QString &text)
{
    bool ascii = true;
    // Only printable ASCII passes as it is; a tab, a line break or any other character sends the
    // whole text through encodedWords.
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    return ascii ? text.toLatin1() : encodedWords(text);
}

} // namespace

Mailer::Mailer(MailServer server)
    : m_server(std::move(server))
{}

QByteArray Mailer::compose(const MailMessage &message, const QDateTime &now)
{
    const QByteArray crlf = "\r\n";
    QByteArray mail;
    // Seconds east of UTC become minutes, then ±hhmm: +28800 s is 480 min, 8*100+0, "+0800";
    // -12600 s is -210 min, 3*100+30, "-0330".
    const int offset = now.offsetFromUtc() / 60;
    // The C locale keeps day and month names in English whatever the machine's language.
    mail += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
            QByteArray(" ") + (offset < 0 ? '-' : '+') +
            QByteArray::number(std::abs(offset) / 60 * 100 + std::abs(offset) % 60).rightJustified(4, '0') + crlf;
    mail += "From: " + message.from.toUtf8() + crlf;
    mail += "To: " + message.to.join(QStringLiteral(", ")).toUtf8() + crlf;
    mail += "Subject: " + headerText(message.subject) + crlf;
    // The Message-ID's domain is the part of the sender after '@', or localhost when there is
    // none.
    const QString domain = message.from.section(u'@', 1);
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
            (domain.isEmpty() ? QByteArray("localhost") : domain.toUtf8()) + '>' + crlf;
    mail += "MIME-Version: 1.0" + crlf;
    mail += "Content-Type: text/plain; charset=UTF-8" + crlf;
    mail += "Content-Transfer-Encoding: base64" + crlf;
    mail += crlf;
    QString body = message.body;
    // Line ends become CRLF first, without doubling those that already are, then the UTF-8 text is
    // base64-encoded and cut into lines of 76 characters.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray encoded = body.toUtf8().toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        mail += encoded.mid(at, 76) + crlf;
    return mail;
}

QString Mailer::send(const MailMessage &message)
{
    // Each call opens its own session, which sends QUIT when it goes out of scope at the end of
    // this method.
    MailSession session(m_server);
    return session.send(message);
}

QString Mailer::userMessage(const QString &error)
{
    struct Known
    {
        const char *technical; // a part of the technical text
        const char *told;
    };
    // Checks of our own first, then libcurl's texts for the problems offices meet.
    static const Known known[] = {
        {"no mail server is set", "尚未设置发信邮件服务器，请在“系统设置”中填写。"},
        {"invalid mail server name", "发信邮件服务器的地址不正确，请在“系统设置”中检查。"},
        {"invalid mail server port", "发信邮件服务器的端口不正确，请在“系统设置”中检查。"},
        {"invalid sender address", "发件人邮箱地址不正确，请在“系统设置”中检查。"},
        {"no recipient", "没有收件人的邮箱地址。"},
        {"invalid recipient address", "收件人邮箱地址不正确，请检查幼儿档案中的电子邮箱。"},
        {"the mail library could not start", "邮件组件无法启动。"},
        {"Couldn't resolve host", "找不到发信邮件服务器，请检查网络连接和服务器地址。"},
        {"Could not resolve host", "找不到发信邮件服务器，请检查网络连接和服务器地址。"},
        {"Couldn't connect", "无法连接发信邮件服务器，请检查网络连接、服务器地址和端口。"},
        {"Timeout", "连接发信邮件服务器超时，请稍后再试。"},
        {"Login denied", "发信邮件服务器拒绝登录，请检查发件邮箱的帐号和密码（授权码）。"},
        {"SSL", "与发信邮件服务器建立安全连接失败。"},
        {"certificate", "与发信邮件服务器建立安全连接失败。"},
    };
    if (error.isEmpty())
        return {};
    QString told = QStringLiteral("电子邮件发送失败。");
    for (const Known &entry : known) {
        // The first entry contained in the error, ignoring case, decides the sentence; an error
        // matching none keeps the general sentence, and the technical text is appended in every
        // case.
        if (error.contains(QLatin1String(entry.technical), Qt::CaseInsensitive)) {
            told = QString::fromUtf8(entry.told);
            break;
        }
    }
    return told + QStringLiteral("\n详细信息：") + error;
}
