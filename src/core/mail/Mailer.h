#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// An outgoing mail server and its account.
struct MailServer
{
    QString host;
    int port = 25; // 465 means TLS from the first byte; any other port upgrades with STARTTLS when offered
    QString user;  // empty: no login
    QString password;
    int timeoutSeconds = 60;
    QString certificateAuthorities; // PEM file to trust instead of the system's (a server with a private CA)
};

// A plain-text message; sent as UTF-8, base64-encoded.
struct MailMessage
{
    QString from;
    QStringList to;
    QString subject;
    QString body; // lines separated by "\n"
};

// Sends mail over SMTP (libcurl). Errors come back as text that never contains the password.
class Mailer
{
public:
    explicit Mailer(MailServer server);
    virtual ~Mailer() = default;

    // Empty when the server accepted the message, otherwise what went wrong.
    virtual QString send(const MailMessage &message);

    // The message as it goes on the wire (headers, blank line, base64 body), lines ending in CRLF.
    static QByteArray compose(const MailMessage &message, const QDateTime &now);
    // What the clerk is told about an error of send: a Chinese sentence saying what to check, then the technical
    // text as a detail line ("详细信息：…").
    static QString userMessage(const QString &error);

private:
    MailServer m_server;
};
