#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Plain HTTP(S) GET of the upgrade server's files (libcurl). Only http and https, also after a redirect.
// A transfer gives up when it cannot connect within the timeout or when no byte arrives for that long.
class UpgradeClient
{
public:
    explicit UpgradeClient(int timeoutSeconds = 30);
    virtual ~UpgradeClient() = default;

    // Receives the bytes of one transfer as they arrive; false stops the transfer.
    using Sink = std::function<bool(const char *data, qsizetype size)>;
    // Total bytes announced by the server (0 when unknown) and bytes received so far.
    using Progress = std::function<void(qint64 total, qint64 done)>;

    // Empty on success, otherwise what went wrong (an HTTP error status counts as a failure).
    // `cancel`, when given and set, stops the transfer within a moment.
    virtual QString get(const QString &url, const Sink &sink, const Progress &progress = {},
                        const std::atomic_bool *cancel = nullptr);

    // The whole body of a small file; fails when it is larger than maxBytes.
    QString fetch(const QString &url, qint64 maxBytes, QByteArray *body, const std::atomic_bool *cancel = nullptr);

private:
    int m_timeoutSeconds;
};
