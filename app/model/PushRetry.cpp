/*
 * Runs one registration attempt at a time and repeats it after a growing delay while it fails. A
 * call during a run asks for one more round instead of starting a second run. Success resets the
 * delay; failure sets a timer that starts the next try.
 */
#include "app/model/PushRetry.h"

#include "core/Log.h"
#include "core/TaskHandle.h"

#include <QPointer>

#include <algorithm>

PushRetry::PushRetry(std::function<QCoro::Task<bool>()> attempt, QObject *parent) : QObject(parent), m_attempt(std::move(attempt))
{}

PushRetry::~PushRetry()
{
    m_timer.cancel();
}

QCoro::Task<void> PushRetry::tryNow()
{
    if (m_running) {
        m_again = true;
        co_return;
    }
    QPointer<PushRetry> self(this);
    m_running = true;
    m_timer.cancel();
    m_waiting = false;
    bool ok = false;
    try {
        do {
            m_again = false;
            ok = co_await m_attempt();
            if (!self)
                co_return;
        } while (m_again);
    } catch (...) {
        // Without this reset, later calls would only set m_again and nothing would run.
        if (self)
            m_running = false;
        throw;
    }
    m_running = false;
    m_failed = !ok;
    if (ok)
        m_delay = firstDelaySeconds;
    else
        schedule();
}

void PushRetry::mayReachNow()
{
    // A running attempt may have begun before the gateway was reachable, so it gets another round
    // too.
    if (m_failed || m_running)
        startTry();
}

void PushRetry::startTry()
{
    QPointer<PushRetry> self(this);
    startTask("registering for pushes again", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->tryNow();
    });
}

void PushRetry::schedule()
{
    const double wait = m_delay;
    // With a first delay of d the waits are d, 2d, 4d, up to the longest.
    m_delay = std::min(m_delay * 2, longestDelaySeconds);
    m_waiting = true;
    qCInfo(lcPush, "push registration is tried again in %d s", int(wait));
    QPointer<PushRetry> self(this);
    Clock &clock = Clock::current();
    m_timer = ClockTimer(clock, clock.schedule(seconds(wait), [self] {
        if (!self)
            return;
        self->m_waiting = false;
        self->startTry();
    }));
}
