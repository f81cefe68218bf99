#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

class QThread;

// The start-up check for a newer version: every interval, on a worker thread, read the version the upgrade
// server announces, until the server answers once. A newer version than the program's calls `newer` (on the
// owner's thread). Nothing of this ever waits on the network on the owner's thread.
class UpgradeCheck : public QObject
{
    Q_OBJECT

public:
    UpgradeCheck(QString url, QString programVersion, std::function<void(const QString &announced)> newer,
                 int intervalMs = 60000, QObject *parent = nullptr);
    ~UpgradeCheck() override;

    // Starts the timer; the first attempt comes after one interval. Without a server URL nothing is checked.
    void start();
    int attempts() const { return m_attempts; }
    bool answered() const { return m_answered; }

private:
    void attempt();
    void finishAttempt(bool answered, const QString &announced);

    QString m_url;
    QString m_programVersion;
    std::function<void(const QString &)> m_newer;
    QTimer m_timer;
    QThread *m_worker = nullptr;
    std::atomic_bool m_cancel = false;
    int m_attempts = 0;
    bool m_answered = false;
};
