/*
 * Checks the upgrade server on a timer without blocking the owner's thread. Each timeout calls
 * attempt(), which starts one worker thread that asks an Upgrader for the announced version and
 * posts the answer back to finishAttempt() as a queued call. finishAttempt() joins and frees the
 * thread. The first answer stops the timer for good and compares versions.
 */
#include "core/upgrade/UpgradeCheck.h"

#include "core/upgrade/UpgradeClient.h"
#include "core/upgrade/Upgrader.h"

#include <QThread>

UpgradeCheck::UpgradeCheck(QString url, QString programVersion, std::function<void(const QString &)> newer,
                           int intervalMs, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_programVersion(std::move(programVersion))
    , m_newer(std::move(newer))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &UpgradeCheck::attempt);
}

UpgradeCheck::~UpgradeCheck()
{
    m_timer.stop();
    if (m_worker) {
        m_cancel = true;
        // Setting m_cancel first lets the worker's transfer stop quickly, so this join does not
        // wait out a network timeout.
        m_worker->wait();
        delete m_worker;
    }
}

void UpgradeCheck::start()
{
    if (!m_url.isEmpty())
        m_timer.start();
}

void UpgradeCheck::attempt()
{
    if (m_worker)
        return; // the previous attempt is still waiting for the server
    ++m_attempts;
    m_worker = QThread::create([this] {
        UpgradeClient client;
        // The public key is left empty: announcedVersion only fetches and reads the version file,
        // and it never checks a signature.
        Upgrader upgrader(m_url, {}, {AppHome(QString()), {}, m_programVersion}, client);
        const std::optional<QString> announced = upgrader.announcedVersion(nullptr, &m_cancel);
        QMetaObject::invokeMethod(
            this, [this, ok = announced.has_value(), text = announced.value_or(QString())] { finishAttempt(ok, text); },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

void UpgradeCheck::finishAttempt(bool answered, const QString &announced)
{
    // The queued call can run while the thread's lambda is still returning, so the thread is
    // joined before it is deleted.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    if (!answered)
        return; // tried again at the next interval
    m_answered = true;
    m_timer.stop();
    const auto version = UpgradeRules::parseVersion(announced);
    const auto local = UpgradeRules::parseVersion(m_programVersion);
    if (version && local && UpgradeRules::isNewer(*version, *local) && m_newer)
        m_newer(announced);
}
