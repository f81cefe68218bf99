#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

// A real SMTP server (aiosmtpd under /usr/bin/python3) on a free port of 127.0.0.1 for the life of the object.
// Each accepted message is decoded by Python's mail parser and kept as a JSON object: mail_from, rcpt_tos,
// connection (numbered from 1 per accepted connection), login, tls, from, to, subject, charset,
// transfer_encoding, body. Recipients in `refusedRecipients` are answered with 550.
class SmtpPeer
{
public:
    enum class Login { None, Required, Refused };

    explicit SmtpPeer(Login login = Login::None, const QString &user = {}, const QString &password = {},
                      bool startTls = false, const QStringList &refusedRecipients = {});
    ~SmtpPeer();

    // Empty when the server is listening, else why it is not.
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // With STARTTLS: the certificate (for 127.0.0.1) a client must trust.
    QString certificateFile() const { return m_folder.filePath(QStringLiteral("cert.pem")); }
    QList<QJsonObject> messages() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
