/*
 * Keeps at most one wait for the mute's end: a change of the end cancels the old wait, checks the
 * mute at once and starts a new one if an end is still to come. The mute is held weakly, since it
 * may go first.
 */
#include "app/model/MuteExpiry.h"

#include "app/model/NotificationMute.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/push/PushMute.h"

MuteExpiry::MuteExpiry(NotificationMute &mute, QObject *parent) : QObject(parent), m_mute(&mute)
{
    connect(&mute, &NotificationMute::untilChanged, this, &MuteExpiry::restart);
    restart();
}

MuteExpiry::~MuteExpiry()
{
    if (m_task)
        m_task->cancel();
    if (m_mute)
        m_mute->expire(Clock::current().now());
}

void MuteExpiry::sceneActivated()
{
    if (m_mute)
        m_mute->expire(Clock::current().now());
}

void MuteExpiry::restart()
{
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (!m_mute)
        return;
    m_mute->expire(Clock::current().now());
    const auto until = m_mute->until();
    if (!until || *until == PushMute::indefinitely())
        return;
    // The extra half second makes the check fall after the end: 90 seconds left waits 90.5, and an
    // end already past counts as 0, so 0.5.
    const double left = std::max(0.0, until->secondsSince(Clock::current().now())) + 0.5;
    QPointer<NotificationMute> mute = m_mute;
    m_task = startTask("clearing a mute that ended", [mute, left](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(left), handle);
        } catch (const TaskCancelled &) {
            // Restarted, or the view went: whoever cancelled checks the mute itself.
            co_return;
        }
        if (mute)
            mute->expire(Clock::current().now());
    });
}
