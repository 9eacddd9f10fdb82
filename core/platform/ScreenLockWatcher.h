#pragma once

// Whether the desktop's screen is locked, from the screen savers on the session bus
// (org.freedesktop.ScreenSaver and org.gnome.ScreenSaver, "ActiveChanged") and from the login
// manager on the system bus (this login session's "LockedHint" and "Active"). A signal counts only
// when it comes from the service that owns the name it claims; anything else is dropped.

#include "core/platform/DesktopBuses.h"

#include <QObject>

#include <memory>

class ScreenLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenLockWatcher(DesktopBuses buses = {}, QObject *parent = nullptr);
    ~ScreenLockWatcher() override;

    // Subscribes once and asks for the current state; a second call does nothing.
    void start();
    bool isStarted() const;
    // Whether the desktop last said that the screen is locked (false until it said anything).
    bool isLocked() const;

Q_SIGNALS:
    // The screen was locked (or the screen saver came on).
    void locked();
    // The screen was unlocked (or the screen saver went off: the screens woke).
    void unlocked();
    // This login session became the active one again (a switch of users back to it).
    void sessionActivated();

private:
    class Receiver;
    friend class Receiver;
    std::unique_ptr<Receiver> m_receiver;
};
