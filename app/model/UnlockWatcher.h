#pragma once

// Tells the app model that the screen was locked, that it was unlocked or the machine woke or the
// login session became active again, that the machine is about to sleep, and that the app came to
// the front. The desktop's screen savers and login manager report the first four (through the
// core's screen-lock and sleep watchers); the app's entry reports the last one. Main thread.

#include "core/platform/DesktopBuses.h"

#include <QObject>

#include <functional>

class ScreenLockWatcher;
class SleepWatcher;

class UnlockWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnlockWatcher(DesktopBuses buses = {}, QObject *parent = nullptr);
    ~UnlockWatcher() override;

    // Called on unlock, wake from sleep, the screens waking and the session becoming active.
    std::function<void()> onUnlock;
    // Called when the screen is locked.
    std::function<void()> onLock;
    // Called when the machine is about to sleep.
    std::function<void()> onSleep;
    // Called when the app becomes the active application.
    std::function<void()> onFront;

    // Whether the last lock or unlock the desktop reported said locked; false until one did.
    bool lockSaid = false;

    // Starts listening once; a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }
    // Whether the desktop says now that the screen is locked.
    bool screenIsLocked() const;

    // What the desktop reports, and what the app's entry reports (also callable by tests).
    void screenLocked();
    void screenUnlocked();
    void woke();
    void aboutToSleep();
    void sessionActivated();
    void applicationBecameActive();

private:
    ScreenLockWatcher *m_locks;
    SleepWatcher *m_sleeps;
    bool m_started = false;
};
