/*
 * Builds a plain-text UTF-8 mail and sends it over SMTP with libcurl. send checks the server
 * settings and addresses, composes the mail, and streams it to libcurl through the Upload buffer
 * and readUpload. Failures come back as English technical text, not exceptions. userMessage turns
 * that text into a message for the user by matching fragments, so send's texts and its table's
 * keys must stay in step.
 */
#include "core/platform/Mailer.h"

#include <QFile>
#include <QLocale>
#include <QUuid>

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

void initCurlOnce()
{
    // curl_global_init must run before any handle and is not thread-safe itself; call_once keeps
    // concurrent first sends from racing.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
    // A surrogate pair is taken as one unit, so a four-byte UTF-8 sequence never lands in two
    // words; a three-byte Chinese character allows 15 per word.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // 45 bytes encode to 60 characters, and the 12 of the =?UTF-8?B? and ?= wrapper make 72,
        // within the 75-character limit; later words are folded onto continuation lines with CRLF
        // and a space.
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
    // Only printable ASCII (0x20 to 0x7e) goes out as is; a tab, line break or any non-ASCII
    // character encodes the whole text, so a line break cannot start a new header. An empty
    // subject stays empty.
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    return ascii ? text.toLatin1() : encodedWords(text);
}

bool isSafeAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
    // Characters below 0x21 (including the space), DEL, angle brackets and commas are refused
    // because the address is written inside <...> for MAIL FROM and RCPT and joined with commas in
    // the To header.
    for (QChar c : address)
        if (c.unicode() < 0x21 || c == u'<' || c == u'>' || c == u',' || c == u'\x7f')
            return false;
    return true;
}

struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl calls this repeatedly with room for size*count bytes; it copies the next part of the
// mail and advances offset, and returning 0 once everything is handed over ends the upload.
size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const size_t length = std::min<size_t>(size * count, size_t(upload->data.size() - upload->offset));
    std::memcpy(buffer, upload->data.constData() + upload->offset, length);
    upload->offset += qsizetype(length);
    return length;
}

} // namespace

Mailer::Mailer(MailServer server)
    : m_server(std::move(server))
{}

QByteArray Mailer::compose(const MailMessage &message, const QDateTime &now)
{
    const QByteArray crlf = "\r\n";
    QByteArray mail;
    // Minutes east of UTC, turned into the ±hhmm form: for -330 minutes, 330/60*100 + 330%60 =
    // 530, padded to -0530.
    const int offset = now.offsetFromUtc() / 60;
    mail += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
            QByteArray(" ") + (offset < 0 ? '-' : '+') +
            QByteArray::number(std::abs(offset) / 60 * 100 + std::abs(offset) % 60).rightJustified(4, '0') + crlf;
    mail += "From: " + message.from.toUtf8() + crlf;
    mail += "To: " + message.to.join(QStringLiteral(", ")).toUtf8() + crlf;
    mail += "Subject: " + headerText(message.subject) + crlf;
    const QString domain = message.from.section(u'@', 1);
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
            (domain.isEmpty() ? QByteArray("localhost") : domain.toUtf8()) + '>' + crlf;
    mail += "MIME-Version: 1.0" + crlf;
    mail += "Content-Type: text/plain; charset=UTF-8" + crlf;
    mail += "Content-Transfer-Encoding: base64" + crlf;
    mail += crlf;
    QString body = message.body;
    // CRLF pairs are first reduced to LF so the second replace does not double them; every break
    // then leaves as CRLF before base64, cut into 76-character lines.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray encoded = body.toUtf8().toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        mail += encoded.mid(at, 76) + crlf;
    return mail;
}

QString Mailer::send(const MailMessage &message)
{
    const QString host = m_server.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("no mail server is set");
    if (host.contains(u'/') || host.contains(u'@') || host.contains(u' ') || host.contains(u':'))
        return QStringLiteral("invalid mail server name: ") + host;
    if (m_server.port <= 0 || m_server.port > 65535)
        return QStringLiteral("invalid mail server port: %1").arg(m_server.port);
    if (!isSafeAddress(message.from))
        return QStringLiteral("invalid sender address: ") + message.from;
    if (message.to.isEmpty())
        return QStringLiteral("no recipient");
    for (const QString &to : message.to)
        if (!isSafeAddress(to))
            return QStringLiteral("invalid recipient address: ") + to;

    initCurlOnce();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("the mail library could not start");
    curl_slist *recipients = nullptr;
    for (const QString &to : message.to) {
        const QByteArray address = '<' + to.toUtf8() + '>';
        recipients = curl_slist_append(recipients, address.constData());
    }
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients, &curl_slist_free_all);

    // Port 465 uses TLS from the first byte (smtps); any other port starts plain and upgrades with
    // STARTTLS when the server offers it, staying unencrypted otherwise.
    const bool implicitTls = m_server.port == 465;
    const QByteArray url =
        (implicitTls ? "smtps://" : "smtp://") + host.toUtf8() + ':' + QByteArray::number(m_server.port);
    const QByteArray from = '<' + message.from.toUtf8() + '>';
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    Upload upload{compose(message, QDateTime::currentDateTime()), 0};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::min(m_server.timeoutSeconds, 30)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(m_server.timeoutSeconds));
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    const QByteArray authorities = QFile::encodeName(m_server.certificateAuthorities);
    if (!authorities.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, authorities.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return {};
    QString error = QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (!detail.isEmpty() && detail != error)
        error += QStringLiteral(": ") + detail;
    error = host + u':' + QString::number(m_server.port) + QStringLiteral(" — ") + error;
    // The password is masked in case libcurl's detail text echoes it, since this text reaches the
    // user through userMessage.
    if (!m_server.password.isEmpty())
        error.replace(m_server.password, QStringLiteral("***"));
    return error;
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
    // The first entry whose fragment occurs in the error, ignoring case, wins, so the program's
    // own texts are matched before libcurl's; no match leaves the generic line. The technical text
    // is always appended as detail.
    for (const Known &entry : known) {
        if (error.contains(QLatin1String(entry.technical), Qt::CaseInsensitive)) {
            told = QString::fromUtf8(entry.told);
            break;
        }
    }
    return told + QStringLiteral("\n详细信息：") + error;
}
