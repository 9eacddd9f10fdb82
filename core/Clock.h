#pragma once

#include "core/Date.h"
#include "core/TaskHandle.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

using Duration = std::chrono::nanoseconds;
using namespace std::chrono_literals;

inline Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}
inline double toSeconds(Duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The app's one clock: wall time, a monotonic time that keeps counting through suspend, and
// timers on the main thread. Models never use QTimer or std::chrono directly for timed rules;
// tests install a ManualClock and advance virtual time.
class Clock {
public:
    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() = default;

    // Wall time.
    virtual Date now() const = 0;
    // Monotonic time, counting through suspend.
    virtual Duration uptime() const = 0;
    // Calls `fire` on the main thread once `after` has passed. Returns an id for cancel().
    virtual quint64 schedule(Duration after, std::function<void()> fire) = 0;
    virtual void cancel(quint64 id) = 0;
    // The machine woke from suspend: timers whose time has come by uptime() fire now, the others
    // wait only for what is left of it. Timers of the platform may not count suspended time.
    virtual void recheckTimers() {}
    // Fires every pending timer now as abandoned (isClosing() is true meanwhile): sleeps end with
    // TaskCancelled. For the end of a run, so that no task is left waiting on a timer.
    virtual void abandonTimers() = 0;

    static Clock &current();
    // Installs a clock for the whole app (tests); nullptr goes back to the system clock.
    static void setCurrent(Clock *clock);

    // Expires when this clock is destroyed.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // True while the clock goes with timers still pending: a timer that fires then was abandoned,
    // not reached.
    bool isClosing() const { return m_closing; }

protected:
    bool m_closing = false;

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

// A timer as scheduled on one clock. Cancelling goes to that clock, and does nothing once the
// clock is gone: tests replace the app clock between cases, while a task of an earlier case may
// still hold a timer of the clock it started on.
class ClockTimer {
public:
    ClockTimer() = default;
    ClockTimer(Clock &clock, quint64 id) : m_clock(&clock), m_alive(clock.lifetime()), m_id(id) {}
    void cancel() const
    {
        if (m_clock && !m_alive.expired())
            m_clock->cancel(m_id);
    }

private:
    Clock *m_clock = nullptr;
    std::weak_ptr<const void> m_alive;
    quint64 m_id = 0;
};

class SystemClock final : public Clock {
public:
    // `uptimeSource` stands in for CLOCK_BOOTTIME (tests).
    explicit SystemClock(std::function<Duration()> uptimeSource = {}) : m_uptimeSource(std::move(uptimeSource)) {}
    Date now() const override;
    Duration uptime() const override;
    quint64 schedule(Duration after, std::function<void()> fire) override;
    void cancel(quint64 id) override;
    void recheckTimers() override;
    void abandonTimers() override;

private:
    struct Pending {
        QObject *timer;
        Duration due; // by uptime()
        std::function<void()> fire;
    };
    void fire(quint64 id);
    void startTimer(QObject *timer, Duration after);

    std::function<Duration()> m_uptimeSource;
    quint64 m_next = 1;
    std::map<quint64, Pending> m_timers;
};

// Virtual time for tests. advance() fires every timer that falls due, in order of due time (ties
// in order of scheduling), with now() set to each timer's due time as it fires.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date::fromReference(800000000.0)) : m_now(start) {}
    // Timers still pending fire as abandoned (isClosing()): a sleep on this clock ends with
    // TaskCancelled rather than waiting for ever.
    ~ManualClock() override;

    Date now() const override { return m_now; }
    Duration uptime() const override { return m_uptime; }
    quint64 schedule(Duration after, std::function<void()> fire) override;
    void cancel(quint64 id) override;
    void abandonTimers() override;

    void advance(Duration by);
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Moves wall time only (a clock change); timers are unaffected.
    void setNow(Date now) { m_now = now; }
    int pendingTimers() const { return int(m_timers.size()); }

private:
    struct Timer {
        Duration due;
        quint64 id;
        std::function<void()> fire;
    };
    Date m_now;
    Duration m_uptime{0};
    quint64 m_next = 1;
    std::map<std::pair<Duration, quint64>, std::function<void()>> m_timers;
};

// Installs a ManualClock as the app clock for the lifetime of the object.
class ScopedManualClock {
public:
    ScopedManualClock() { Clock::setCurrent(&clock); }
    ~ScopedManualClock() { Clock::setCurrent(nullptr); }
    ManualClock clock;
};

// Awaitable sleep on the app clock. Ends at once, throwing TaskCancelled, when `handle` is
// cancelled before or during the sleep.
class SleepAwaiter {
public:
    SleepAwaiter(Duration duration, TaskHandle handle) : m_duration(duration), m_handle(std::move(handle)) {}
    bool await_ready() const { return m_handle.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiter);
    // Throws TaskCancelled when the handle was cancelled or the clock went before the time was up.
    void await_resume() const;

private:
    struct Race;
    Duration m_duration;
    TaskHandle m_handle;
    std::shared_ptr<Race> m_race;
};

inline SleepAwaiter sleep(Duration duration, TaskHandle handle = {})
{
    return SleepAwaiter(duration, std::move(handle));
}
