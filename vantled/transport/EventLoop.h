#pragma once

// The daemon's one event loop (epoll): it watches file descriptors (client sockets, signals, and
// later agent pipes and terminal PTYs), runs the timers of its TimerService and the work posted
// to it, and before each wait runs its idle steps in order (store the turn's writes, then send
// what the turn gave each client).

#include "vantled/transport/TimerService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class Clock;
class EventLoop;

// One watched file descriptor; stops watching when it goes. The loop does not own the descriptor.
class FdWatch {
public:
    ~FdWatch();
    FdWatch(const FdWatch &) = delete;
    FdWatch &operator=(const FdWatch &) = delete;

    int fd() const { return m_fd; }
    // EPOLLIN, EPOLLOUT, ... to wait for from now on.
    void setEvents(uint32_t events);
    uint32_t events() const { return m_events; }

private:
    friend class EventLoop;
    FdWatch(EventLoop &loop, int fd, uint32_t events, uint64_t id) : m_loop(loop), m_fd(fd), m_events(events), m_id(id) {}
    EventLoop &m_loop;
    int m_fd;
    uint32_t m_events;
    uint64_t m_id;
};

class EventLoop {
public:
    using Handler = std::function<void(uint32_t events)>;

    explicit EventLoop(const Clock &clock);
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // Calls `handler` with the ready events of `fd` while the returned watch lives. A handler may
    // drop its own watch, or any other.
    std::unique_ptr<FdWatch> watch(int fd, uint32_t events, Handler handler);
    TimerService &timers() { return m_timers; }
    const Clock &clock() const { return m_clock; }
    // Runs `fn` in the loop's next turn, before it waits again.
    void post(std::function<void()> fn);
    // Runs `fn` at the end of every turn, before the loop waits; in the order they were added.
    void addIdleStep(std::function<void()> fn);
    // Keeps the loop from sleeping while `busy` says there is more to do (replays in progress).
    void addBusyCheck(std::function<bool()> busy);

    // Turns until stop(); false when waiting failed.
    bool run();
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    // One turn: waits at most `maxWaitMs` (-1: until something happens) for descriptors, then
    // runs what is ready, the due timers, the posted work and the idle steps.
    bool turn(int maxWaitMs);

private:
    friend class FdWatch;
    void modify(uint64_t id, int fd, uint32_t events);
    void forget(uint64_t id, int fd);
    int waitTime(int maxWaitMs) const;

    const Clock &m_clock;
    TimerService m_timers;
    int m_epoll = -1;
    bool m_stopped = false;
    uint64_t m_nextWatch = 1;
    std::unordered_map<uint64_t, std::shared_ptr<Handler>> m_handlers;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::function<void()>> m_idleSteps;
    std::vector<std::function<bool()>> m_busyChecks;
};
