/*
 * Starts each push in an exchange of its own and lets a timer on the loop pick up what failed.
 * send starts the push and arms the timer; the exchange puts a push worth another try into the
 * shared outbox; retry empties the outbox, starts the pushes again and arms the next round. The
 * exchanges reach the loop's side through Shared, under its lock.
 */
#include "vantled/push/PushSender.h"

#include "vantled/base/Clock.h"
#include "common/Log.h"

#include <algorithm>
#include <thread>

PushSender::PushSender(TimerService &timers, const Clock &clock) : m_timers(timers), m_clock(clock), m_retry(timers)
{
    post = postPush;
    runAside = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
}

void PushSender::send(PushDelivery delivery)
{
    if (!pushSendable(delivery)) {
        VLOG_WARN("a push target's id or secret can't be sent; it gets no pushes");
        return;
    }
    start({std::move(delivery), m_clock.wallMillis()});
    arm();
}

void PushSender::start(PushOutbox::Kept kept)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // A gateway that does not answer holds a thread for up to its time limits: beyond so
        // many at once, a push waits for the next try.
        if (m_shared->underWay >= mostUnderWay) {
            m_shared->outbox.keep(std::move(kept));
            return;
        }
        ++m_shared->underWay;
    }
    // The lock is released by now, since runAside may run the exchange in place and it takes the
    // same mutex. The exchange holds Shared by its shared_ptr and not the sender, so it may end
    // after the sender is gone.
    runAside([shared = m_shared, post = post, kept = std::move(kept)]() mutable {
        std::string error;
        const int status = post(kept.delivery, &error);
        const bool taken = status >= 200 && status <= 299;
        const bool again = !taken && PushOutbox::worthAnotherTry(status);
        if (!taken)
            VLOG_WARN("a push wasn't taken by its gateway%s: %s", again ? " (it is tried again later)" : "",
                      status ? std::to_string(status).c_str() : error.c_str());
        std::lock_guard<std::mutex> guard(shared->lock);
        --shared->underWay;
        if (taken)
            shared->answered = true;
        else if (again)
            shared->outbox.keep(std::move(kept));
    });
}

void PushSender::retry()
{
    std::vector<PushOutbox::Kept> again;
    bool answered = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        answered = m_shared->answered;
        m_shared->answered = false;
        again = m_shared->outbox.takeAll(m_clock.wallMillis());
    }
    // A gateway that took something lately is tried again soon; one that stays silent less often.
    m_delay = answered ? firstRetryMs : std::min(m_delay * 2, longestRetryMs);
    for (PushOutbox::Kept &kept : again)
        start(std::move(kept));
    arm();
}

void PushSender::arm()
{
    if (m_retry.active())
        return;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // An exchange under way counts too: its thread doesn't set the timer, so a failure is
        // found when the timer set here fires.
        waiting = m_shared->underWay > 0 || !m_shared->outbox.empty();
    }
    if (!waiting) {
        // Nothing is left to send, so the next failure starts at 15 seconds again.
        m_delay = firstRetryMs;
        return;
    }
    // While no gateway takes a push, the delay runs 15, 30, 60, 120, 240 and then 300 seconds.
    m_retry.start(m_delay, [this] { retry(); });
}

size_t PushSender::keptCount() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->outbox.size();
}

size_t PushSender::underWay() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->underWay;
}
