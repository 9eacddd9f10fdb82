#include "app/model/UnlockWatcher.h"

#include "core/Clock.h"
#include "core/platform/ScreenLockWatcher.h"
#include "core/platform/SleepWatcher.h"

UnlockWatcher::UnlockWatcher(DesktopBuses buses, QObject *parent)
    : QObject(parent), m_locks(new ScreenLockWatcher(buses, this)), m_sleeps(new SleepWatcher(buses, this))
{}

UnlockWatcher::~UnlockWatcher() = default;

void UnlockWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    lockSaid = screenIsLocked();
    connect(m_locks, &ScreenLockWatcher::locked, this, &UnlockWatcher::screenLocked);
    connect(m_locks, &ScreenLockWatcher::unlocked, this, &UnlockWatcher::screenUnlocked);
    connect(m_locks, &ScreenLockWatcher::sessionActivated, this, &UnlockWatcher::sessionActivated);
    connect(m_sleeps, &SleepWatcher::aboutToSleep, this, &UnlockWatcher::aboutToSleep);
    connect(m_sleeps, &SleepWatcher::resumed, this, &UnlockWatcher::woke);
    m_locks->start();
    m_sleeps->start();
}

bool UnlockWatcher::screenIsLocked() const
{
    return m_locks->isLocked();
}

void UnlockWatcher::screenLocked()
{
    lockSaid = true;
    if (onLock)
        onLock();
}

void UnlockWatcher::screenUnlocked()
{
    lockSaid = false;
    if (onUnlock)
        onUnlock();
}

void UnlockWatcher::woke()
{
    // The platform's timers stood still while the machine slept: what fell due fires now.
    Clock::current().recheckTimers();
    if (onUnlock)
        onUnlock();
}

void UnlockWatcher::aboutToSleep()
{
    if (onSleep)
        onSleep();
}

void UnlockWatcher::sessionActivated()
{
    if (onUnlock)
        onUnlock();
}

void UnlockWatcher::applicationBecameActive()
{
    if (onFront)
        onFront();
}
