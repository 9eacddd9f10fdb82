#pragma once

// Clears a notification mute on time while a view that shows it is on screen: at once, then half
// a second after the mute ends (restarted whenever the end changes), when the view goes, and when
// its window becomes active again. An indefinite mute starts no wait. Main thread.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>

#include <optional>

class NotificationMute;

class MuteExpiry : public QObject {
    Q_OBJECT
public:
    explicit MuteExpiry(NotificationMute &mute, QObject *parent = nullptr);
    // The view went: the wait is cancelled, which clears a mute that has ended.
    ~MuteExpiry() override;

    // The view's window became active.
    void sceneActivated();
    bool waiting() const { return m_task.has_value(); }

private:
    void restart();

    QPointer<NotificationMute> m_mute;
    std::optional<TaskHandle> m_task;
};
