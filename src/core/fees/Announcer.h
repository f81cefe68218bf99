#pragma once

#include "core/fees/SpokenAmount.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ClipPlayer;
class QThread;

// Speaks announcements on one worker thread, clip after clip, while the caller goes on. The caller hands
// over the finished list of sounds (a snapshot of its amounts); a new announcement replaces the one playing.
class Announcer
{
public:
    // Makes the player on the worker thread, where it is used and destroyed.
    using PlayerFactory = std::function<std::unique_ptr<ClipPlayer>()>;

    // With no factory, the built-in ":/voice" clips play on the default audio output (none: silence).
    explicit Announcer(PlayerFactory makePlayer = {});
    ~Announcer();
    Announcer(const Announcer &) = delete;
    Announcer &operator=(const Announcer &) = delete;

    void announce(const QStringList &sounds);
    void announcePayment(float due, float received, SpokenAmount::Voice voice);
    // A payment by `method` (SpokenAmount::announcement with the method).
    void announcePayment(float due, float received, SpokenAmount::Voice voice, const QString &method);
    // Cuts the running announcement short and drops a waiting one.
    void stop();
    // True once nothing is playing or waiting (used by tests and at shut-down).
    bool waitUntilIdle(int timeoutMs);

private:
    void run();

    PlayerFactory m_makePlayer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QStringList> m_pending;
    bool m_busy = false;
    std::atomic<quint64> m_generation = 0;
    std::atomic<bool> m_quit = false;
    std::unique_ptr<QThread> m_thread;
};
