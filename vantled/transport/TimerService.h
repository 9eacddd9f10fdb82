#pragma once

// Timers of the event loop on the daemon's clock: a function runs once its monotonic time has
// come. Schedules, idle agents and retries use them; tests move a ManualClock and fire what is due.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class Clock;

class TimerService {
public:
    using TimerId = uint64_t;

    explicit TimerService(const Clock &clock) : m_clock(clock) {}

    // Runs `fn` once `ms` milliseconds of monotonic time have passed.
    TimerId after(int64_t ms, std::function<void()> fn);
    // Runs `fn` at a monotonic time.
    TimerId at(int64_t monotonicMillis, std::function<void()> fn);
    void cancel(TimerId id);
    bool pending(TimerId id) const;
    // The monotonic time of the next timer; -1 when none is set.
    int64_t nextDue() const;
    // Runs every timer that is due, in time order (timers set for the same time in the order they
    // were set); returns how many ran. A timer set while they run waits for the next call.
    int runDue();
    const Clock &clock() const { return m_clock; }

private:
    const Clock &m_clock;
    TimerId m_next = 1;
    std::map<std::pair<int64_t, TimerId>, std::function<void()>> m_timers;
    std::map<TimerId, int64_t> m_due;
};

// A timer owned by an object: cancelled when it goes or is set again.
class Timer {
public:
    explicit Timer(TimerService &service) : m_service(service) {}
    ~Timer() { stop(); }
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void start(int64_t ms, std::function<void()> fn)
    {
        stop();
        m_id = m_service.after(ms, std::move(fn));
    }
    void stop()
    {
        if (m_id)
            m_service.cancel(m_id);
        m_id = 0;
    }
    bool active() const { return m_id && m_service.pending(m_id); }

private:
    TimerService &m_service;
    TimerService::TimerId m_id = 0;
};
