/*
 * Sends mail over one libcurl SMTP handle that stays open across messages. open checks the server
 * settings, builds the handle with its URL, timeouts, TLS and login options, and proves the
 * connection with a NOOP. send checks the addresses, opens when needed, then sets the envelope and
 * upload on that same handle. perform runs each transfer and turns a failure into one line of text
 * with the password masked; a failed open drops the handle so the next call builds a new one.
 */
#include "core/mail/MailSession.h"

#include <QDateTime>
#include <QFile>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

void initCurlOnce()
{
    // libcurl's global setup has to run once before any handle is made; call_once keeps that true
    // even when sessions start on different threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Addresses are later wrapped in angle brackets for the SMTP envelope, so an empty one, or one
// holding a space, control character, bracket, comma or DEL, is refused before it reaches a
// command.
bool isSafeAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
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

size_t readUpload(char *buffer, size_t size, size_t count, void *userData)
{
    // libcurl's read callback: it copies at most size*count bytes from where the last call stopped
    // and advances the offset; at the end it returns 0, which ends the upload.
    auto *upload = static_cast<Upload *>(userData);
    const size_t length = std::min<size_t>(size * count, size_t(upload->data.size() - upload->offset));
    std::memcpy(buffer, upload->data.constData() + upload->offset, length);
    upload->offset += qsizetype(length);
    return length;
}

} // namespace

// The libcurl handle and the texts it points at, kept alive for the whole session.
struct MailSession::Handle
{
    CURL *curl = nullptr;
    QByteArray url;
    QByteArray user;
    QByteArray password;
    QByteArray authorities;
    QByteArray from;
    QList<QByteArray> recipients;
    curl_slist *recipientList = nullptr;
    Upload upload;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Handle()
    {
        curl_slist_free_all(recipientList);
        if (curl)
            curl_easy_cleanup(curl); // says QUIT on an open connection
    }
};

MailSession::MailSession(MailServer server)
    : m_server(std::move(server))
{}

MailSession::~MailSession() = default;

QString MailSession::checkServer() const
{
    const QString host = m_server.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("no mail server is set");
    if (host.contains(u'/') || host.contains(u'@') || host.contains(u' ') || host.contains(u':'))
        return QStringLiteral("invalid mail server name: ") + host;
    if (m_server.port <= 0 || m_server.port > 65535)
        return QStringLiteral("invalid mail server port: %1").arg(m_server.port);
    return {};
}

QString MailSession::open()
{
    if (const QString error = checkServer(); !error.isEmpty())
        return error;
    if (m_handle)
        return {};
    initCurlOnce();
    auto handle = std::make_unique<Handle>();
    handle->curl = curl_easy_init();
    if (!handle->curl)
        return QStringLiteral("the mail library could not start");
    const QString host = m_server.host.trimmed();
    // Port 465 speaks TLS from the first byte (smtps URL); any other port asks for STARTTLS with
    // CURLUSESSL_TRY, which carries on in plain text when the server offers none.
    const bool implicitTls = m_server.port == 465;
    handle->url = (implicitTls ? "smtps://" : "smtp://") + host.toUtf8() + ':' + QByteArray::number(m_server.port);
    handle->user = m_server.user.toUtf8();
    handle->password = m_server.password.toUtf8();
    handle->authorities = QFile::encodeName(m_server.certificateAuthorities);
    CURL *c = handle->curl;
    curl_easy_setopt(c, CURLOPT_URL, handle->url.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle->errorBuffer);
    // The connect phase is capped at 30 seconds while the whole transfer may take timeoutSeconds;
    // with the default of 60 the connect limit is 30.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::min(m_server.timeoutSeconds, 30)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(m_server.timeoutSeconds));
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!handle->authorities.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, handle->authorities.constData());
    if (!handle->user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, handle->user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, handle->password.constData());
    }
    // Stored before the first transfer because perform reaches the handle through m_handle; c
    // still points at the same CURL object after the move.
    m_handle = std::move(handle);
    // Connect, greet, upgrade to TLS when offered, log in, then a NOOP: the session is ready.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const QString error = perform("open");
    // Cleared again so that later transfers on this handle are ordinary mail sends rather than
    // NOOPs.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (!error.isEmpty())
        m_handle.reset();
    return error;
}

QString MailSession::send(const MailMessage &message)
{
    if (const QString error = checkServer(); !error.isEmpty())
        return error;
    if (!isSafeAddress(message.from))
        return QStringLiteral("invalid sender address: ") + message.from;
    if (message.to.isEmpty())
        return QStringLiteral("no recipient");
    for (const QString &to : message.to)
        if (!isSafeAddress(to))
            return QStringLiteral("invalid recipient address: ") + to;
    if (const QString error = open(); !error.isEmpty())
        return error;

    Handle &h = *m_handle;
    // The previous message's recipient list is freed and rebuilt, so each send carries only its
    // own recipients, each one as "<" + address + ">".
    curl_slist_free_all(h.recipientList);
    h.recipientList = nullptr;
    h.recipients.clear();
    for (const QString &to : message.to) {
        h.recipients << '<' + to.toUtf8() + '>';
        h.recipientList = curl_slist_append(h.recipientList, h.recipients.constLast().constData());
    }
    h.from = '<' + message.from.toUtf8() + '>';
    h.upload = Upload{Mailer::compose(message, QDateTime::currentDateTime()), 0};
    CURL *c = h.curl;
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, h.from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, h.recipientList);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &h.upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    return perform("send");
}

QString MailSession::perform(const char *)
{
    Handle &h = *m_handle;
    // Cleared first, so detail left behind by an earlier transfer is not added to this one's
    // error.
    h.errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(h.curl);
    if (code == CURLE_OK)
        return {};
    QString error = QString::fromUtf8(curl_easy_strerror(code));
    const QString detail = QString::fromUtf8(h.errorBuffer).trimmed();
    // The detail is added only when it says more than libcurl's generic text; with the prefix
    // below the result reads like "host:587 — Login denied: …".
    if (!detail.isEmpty() && detail != error)
        error += QStringLiteral(": ") + detail;
    error = m_server.host.trimmed() + u':' + QString::number(m_server.port) + QStringLiteral(" — ") + error;
    // Any copy of the password inside libcurl's text is replaced by "***" before the error leaves
    // the session.
    if (!m_server.password.isEmpty())
        error.replace(m_server.password, QStringLiteral("***"));
    return error;
}
