/*
 * Runs the Python file server as a child process, learns its port from the first line it prints,
 * and kills it on stop() or on destruction.
 */
#include "HttpPeer.h"

HttpPeer::HttpPeer(const QString &folder)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(TEVANU_SOURCE_DIR "/tests/support/http_peer.py"), folder});
    QByteArray line;
    // Output may arrive in pieces, so it is gathered until a full line appears; a silent or dead
    // server ends the loop after 15 seconds.
    while (!line.contains('\n') && m_process.waitForReadyRead(15000))
        line += m_process.readAllStandardOutput();
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    if (m_port <= 0)
        m_error = QStringLiteral("the HTTP test server did not start: ") + QString::fromUtf8(line);
}

HttpPeer::~HttpPeer()
{
    stop();
}

void HttpPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}
