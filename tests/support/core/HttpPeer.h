#pragma once

#include <QProcess>
#include <QString>

// A real HTTP file server (Python's http.server under /usr/bin/python3) on a free port of 127.0.0.1, serving
// `folder` for the life of the object. Files named "cut-*" are cut off half-way, "slow-*" trickle (see
// http_peer.py).
class HttpPeer
{
public:
    explicit HttpPeer(const QString &folder);
    ~HttpPeer();

    // Empty when the server is listening, else why it is not.
    QString error() const { return m_error; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // Stops the server; later requests find nobody listening.
    void stop();

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
