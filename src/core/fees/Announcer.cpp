/*
 * Plays lists of voice clips on a single worker thread so callers never wait for audio. announce()
 * and stop() change m_pending under the mutex and bump m_generation. run() takes the pending list,
 * records the generation it started under and plays clip after clip. It hands the player a
 * replaced() test that turns true as soon as the generation moves, so a newer list, stop() or
 * destruction cuts playback short. waitUntilIdle() sleeps on m_idle until the worker is neither
 * busy nor has anything pending.
 */
#include "core/fees/Announcer.h"

#include "core/audio/AudioClipPlayer.h"

#include <QMediaDevices>
#include <QThread>

namespace {

// The default output is looked up here, on the thread that makes the announcer, and used on the worker.
Announcer::PlayerFactory defaultPlayer()
{
    // The lambda holds a copy of the device, so every call of the factory builds a new player for
    // the same output.
    return [device = QMediaDevices::defaultAudioOutput()] {
        return std::make_unique<AudioClipPlayer>(device);
    };
}

} // namespace

Announcer::Announcer(PlayerFactory makePlayer)
    : m_makePlayer(makePlayer ? std::move(makePlayer) : defaultPlayer())
    , m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(QStringLiteral("announcer"));
    // m_thread is the last member, so every member run() touches is already built when the thread
    // starts.
    m_thread->start();
}

Announcer::~Announcer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Bumping the generation also makes replaced() true for a list still playing, so the
        // worker leaves its clips and reaches the quit check quickly.
        ++m_generation;
    }
    m_wake.notify_all();
    m_thread->wait();
}

void Announcer::announce(const QStringList &sounds)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the newest list is kept: one still waiting is overwritten, not queued.
        m_pending = sounds;
        ++m_generation;
    }
    m_wake.notify_all();
}

void Announcer::announcePayment(float due, float received, SpokenAmount::Voice voice)
{
    announce(SpokenAmount::announcement(due, received, voice));
}

void Announcer::announcePayment(float due, float received, SpokenAmount::Voice voice, const QString &method)
{
    announce(SpokenAmount::announcement(due, received, voice, method));
}

void Announcer::stop()
{
    std::lock_guard lock(m_mutex);
    // No notify is needed: a waiting worker has nothing to wake for, and a playing one sees
    // replaced() turn true through the generation.
    m_pending.reset();
    ++m_generation;
}

bool Announcer::waitUntilIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // With a predicate, wait_for returns the predicate's value, so a timeout while still busy
    // gives false.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_busy && !m_pending; });
}

void Announcer::run()
{
    std::unique_ptr<ClipPlayer> player = m_makePlayer();
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            break;
        // The list and its generation are taken together under the lock, so any announce() or
        // stop() after this point counts as a replacement.
        const QStringList sounds = std::move(*m_pending);
        m_pending.reset();
        const quint64 generation = m_generation;
        m_busy = true;
        // The lock is released while clips play, so announce() and stop() never wait for audio.
        lock.unlock();

        const auto replaced = [this, generation] {
            return m_generation != generation;
        };
        for (const QString &name : sounds) {
            if (replaced())
                break;
            player->play(name, replaced);
        }
        player->drain(replaced);

        lock.lock();
        m_busy = false;
        // Idle is signalled only if no new list arrived during playback; otherwise the loop picks
        // that list up without sleeping.
        if (!m_pending)
            m_idle.notify_all();
    }
    lock.unlock();
    // The player is destroyed here, on the worker thread that made it.
    player.reset();
}
