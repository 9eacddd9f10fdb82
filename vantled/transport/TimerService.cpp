/*
 * Keeps each timer in two maps that must change together: m_timers, ordered by time and then id,
 * yields what is due next, and m_due finds a timer's time from its id so that cancel() can build
 * the ordered key. Ids grow with each timer set, which gives equal times their order.
 */
#include "vantled/transport/TimerService.h"

#include "vantled/base/Clock.h"

#include <vector>

TimerService::TimerId TimerService::after(int64_t ms, std::function<void()> fn)
{
    return at(m_clock.monotonicMillis() + (ms > 0 ? ms : 0), std::move(fn));
}

TimerService::TimerId TimerService::at(int64_t monotonicMillis, std::function<void()> fn)
{
    const TimerId id = m_next++;
    m_timers.emplace(std::make_pair(monotonicMillis, id), std::move(fn));
    m_due.emplace(id, monotonicMillis);
    return id;
}

void TimerService::cancel(TimerId id)
{
    // An id that already ran, was cancelled or is 0 is not found, so cancelling it does nothing.
    const auto due = m_due.find(id);
    if (due == m_due.end())
        return;
    m_timers.erase(std::make_pair(due->second, id));
    m_due.erase(due);
}

bool TimerService::pending(TimerId id) const
{
    return m_due.count(id) != 0;
}

int64_t TimerService::nextDue() const
{
    return m_timers.empty() ? -1 : m_timers.begin()->first.first;
}

int TimerService::runDue()
{
    const int64_t now = m_clock.monotonicMillis();
    const TimerId newest = m_next; // timers set while these run wait for the next call
    int ran = 0;
    // The search starts again from the beginning each round, because the function just run may
    // have cancelled or added timers.
    while (!m_timers.empty()) {
        auto first = m_timers.begin();
        if (first->first.first > now)
            break;
        // Later timers for the same time that were set meanwhile are left for the next call.
        auto it = first;
        // With newest 5 and both keys due, (100, 6) is stepped over and (120, 3) still runs.
        while (it != m_timers.end() && it->first.first <= now && it->first.second >= newest)
            ++it;
        if (it == m_timers.end() || it->first.first > now)
            break;
        // Taken out of both maps before the call, so inside its own function the timer is no
        // longer pending and may be set again.
        std::function<void()> fn = std::move(it->second);
        m_due.erase(it->first.second);
        m_timers.erase(it);
        fn();
        ++ran;
    }
    return ran;
}
