/*
 * Builds the Python SMTP server's command line from the login mode, the optional STARTTLS and the
 * refused recipients, and starts the server in a temporary folder. It reads the port from the
 * server's first output line, and messages() reads back the JSON files written in that folder.
 */
#include "SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

SmtpPeer::SmtpPeer(Login login, const QString &user, const QString &password, bool startTls,
                   const QStringList &refusedRecipients)
{
    QStringList args{QStringLiteral(TEVANU_SOURCE_DIR "/tests/support/smtp_peer.py"), m_folder.path()};
    if (login == Login::Required)
        args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
    else if (login == Login::Refused)
        args << QStringLiteral("--refuse");
    if (startTls) {
        const QString key = m_folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificateFile()});
        // If openssl fails or takes more than 30 seconds, the server is never started and m_port
        // stays 0.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl could not make a test certificate");
            return;
        }
        args << QStringLiteral("--tls") << certificateFile() << key;
    }
    for (const QString &address : refusedRecipients)
        args << QStringLiteral("--refuse-rcpt") << address;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    QByteArray line;
    // Reads until a full "PORT n" line arrives; when none comes within 15 seconds of silence,
    // error() gets what was read.
    while (!line.contains('\n') && m_process.waitForReadyRead(15000))
        line += m_process.readAllStandardOutput();
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    if (m_port <= 0)
        m_error = QStringLiteral("the SMTP test server did not start: ") + QString::fromUtf8(line);
}

SmtpPeer::~SmtpPeer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QJsonObject> SmtpPeer::messages() const
{
    QList<QJsonObject> result;
    const QDir folder(m_folder.path());
    // Files are taken in name order and unreadable ones are skipped; content that is not a JSON
    // object gives an empty object.
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result << QJsonDocument::fromJson(file.readAll()).object();
    }
    return result;
}
