#include "core/base/SingleInstance.h"

SingleInstance::SingleInstance(const QString &lockFile)
    : m_lock(lockFile)
{
    // A lock is stale only when its process is gone; a long-running program never loses it.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::tryAcquire()
{
    if (m_lock.isLocked())
        return true;
    // QLockFile removes and takes over a lock whose process no longer runs (a crashed or killed program).
    return m_lock.tryLock(0);
}
