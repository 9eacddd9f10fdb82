/*
 * Drives the daemon from a single epoll set. Each watch gets an id that travels in the epoll event
 * and finds its handler in m_handlers, and the FdWatch handed to the caller removes both when
 * destroyed. A turn first works out how long it may sleep, then runs ready handlers, due timers,
 * posted work and idle steps in that order. An FdWatch keeps a reference to its loop, so it must
 * go before the loop does.
 */
#include "vantled/transport/EventLoop.h"

#include "vantled/base/Clock.h"
#include "common/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/epoll.h>
#include <unistd.h>

FdWatch::~FdWatch()
{
    m_loop.forget(m_id, m_fd);
}

void FdWatch::setEvents(uint32_t events)
{
    if (events == m_events)
        return;
    m_events = events;
    m_loop.modify(m_id, m_fd, events);
}

EventLoop::EventLoop(const Clock &clock) : m_clock(clock), m_timers(clock)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        VLOG_ERROR("epoll_create1 failed: %s", std::strerror(errno));
}

EventLoop::~EventLoop()
{
    if (m_epoll >= 0)
        ::close(m_epoll);
}

std::unique_ptr<FdWatch> EventLoop::watch(int fd, uint32_t events, Handler handler)
{
    // Ids are not reused, unlike descriptor numbers: an event already fetched for a dropped watch
    // cannot reach a new watch that got the same number.
    const uint64_t id = m_nextWatch++;
    epoll_event e{};
    e.events = events;
    e.data.u64 = id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) != 0) {
        VLOG_ERROR("cannot watch descriptor %d: %s", fd, std::strerror(errno));
        return nullptr;
    }
    m_handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
    return std::unique_ptr<FdWatch>(new FdWatch(*this, fd, events, id));
}

void EventLoop::modify(uint64_t id, int fd, uint32_t events)
{
    epoll_event e{};
    e.events = events;
    e.data.u64 = id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &e) != 0)
        VLOG_WARN("cannot change the watch of descriptor %d: %s", fd, std::strerror(errno));
}

void EventLoop::forget(uint64_t id, int fd)
{
    // The descriptor may already be closed, which removed it from the set by itself.
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_handlers.erase(id);
}

void EventLoop::post(std::function<void()> fn)
{
    m_posted.push_back(std::move(fn));
}

void EventLoop::addIdleStep(std::function<void()> fn)
{
    m_idleSteps.push_back(std::move(fn));
}

void EventLoop::addBusyCheck(std::function<bool()> busy)
{
    m_busyChecks.push_back(std::move(busy));
}

// Gives the timeout for epoll_wait: 0 when work is posted or a check is busy, otherwise the
// shorter of the caller's limit and the time to the next timer. With -1 and a timer due in 250 ms
// it is 250; with a limit of 100 it stays 100.
int EventLoop::waitTime(int maxWaitMs) const
{
    if (!m_posted.empty())
        return 0;
    for (const auto &busy : m_busyChecks)
        if (busy())
            return 0;
    int wait = maxWaitMs;
    const int64_t due = m_timers.nextDue();
    if (due >= 0) {
        const int64_t until = due - m_clock.monotonicMillis();
        // The cap also keeps the value within int. A timer 90 s away gives a wait of 60 s, then a
        // turn that fires nothing, then one of 30 s.
        const int timerWait = until <= 0 ? 0 : int(std::min<int64_t>(until, 60'000));
        if (wait < 0 || timerWait < wait)
            wait = timerWait;
    }
    return wait;
}

bool EventLoop::turn(int maxWaitMs)
{
    epoll_event ready[64];
    const int count = ::epoll_wait(m_epoll, ready, 64, waitTime(maxWaitMs));
    // A signal that interrupts the wait leaves count at -1: the handlers are skipped, but timers,
    // posted work and idle steps still run.
    if (count < 0 && errno != EINTR) {
        VLOG_ERROR("epoll_wait failed: %s", std::strerror(errno));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const auto found = m_handlers.find(ready[i].data.u64);
        if (found == m_handlers.end())
            continue; // dropped by an earlier handler of this turn
        // This copy keeps the function alive while it runs, even when it drops its own watch and
        // so erases its map entry.
        const std::shared_ptr<Handler> handler = found->second;
        (*handler)(ready[i].events);
    }
    m_timers.runDue();
    // Work posted while this runs waits for the next turn.
    std::vector<std::function<void()>> posted;
    posted.swap(m_posted);
    for (auto &fn : posted)
        fn();
    for (auto &step : m_idleSteps)
        step();
    return true;
}

bool EventLoop::run()
{
    // Cleared on entry, so a stop() made before run() has no effect; one made during a turn lets
    // that turn finish.
    m_stopped = false;
    while (!m_stopped) {
        if (!turn(-1))
            return false;
    }
    return true;
}
