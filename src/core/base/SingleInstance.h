#pragma once

#include <QLockFile>
#include <QString>

// One running program per home folder: a lock file in the home. The lock of a run that crashed
// or was killed does not block the next start (its process no longer exists).
class SingleInstance
{
public:
    explicit SingleInstance(const QString &lockFile);
    // True when this process now holds the lock (or already held it).
    bool tryAcquire();
    bool isHeld() const { return m_lock.isLocked(); }
    // Lets another program take the home (a restart starts the new instance before this one has ended).
    void release()
    {
        if (m_lock.isLocked())
            m_lock.unlock();
    }

private:
    QLockFile m_lock;
};
