#include "core/Clock.h"

#include "core/Errors.h"

#include <QCoreApplication>
#include <QTimer>

#include <ctime>
#include <limits>
#include <vector>
#include <memory>
#include <utility>

namespace {
Clock *g_clock = nullptr;
SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}
} // namespace

Clock &Clock::current()
{
    return g_clock ? *g_clock : systemClock();
}

void Clock::setCurrent(Clock *clock)
{
    g_clock = clock;
}

Date SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date::fromUnix(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
}

Duration SystemClock::uptime() const
{
    if (m_uptimeSource)
        return m_uptimeSource();
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void SystemClock::startTimer(QObject *timer, Duration after)
{
    auto *qtimer = static_cast<QTimer *>(timer);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(after).count();
    qtimer->setInterval(int(std::max<qint64>(0, std::min<qint64>(ms, std::numeric_limits<int>::max()))));
    qtimer->start();
}

quint64 SystemClock::schedule(Duration after, std::function<void()> fire)
{
    const quint64 id = m_next++;
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id]() { this->fire(id); });
    m_timers.emplace(id, Pending{timer, uptime() + std::max(after, Duration(0)), std::move(fire)});
    startTimer(timer, after);
    return id;
}

void SystemClock::fire(quint64 id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    Pending pending = std::move(it->second);
    m_timers.erase(it);
    pending.timer->deleteLater();
    pending.fire();
}

void SystemClock::cancel(quint64 id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // Deleted at once, not later: a timer still pending is not in the middle of firing (fire()
    // takes it out first), and one left to a later deletion is never deleted when its canceller
    // goes with the application, after the last event loop.
    QObject *timer = it->second.timer;
    m_timers.erase(it);
    delete timer;
}

void SystemClock::abandonTimers()
{
    // Only the timers pending now: a task that sleeps again while they fire waits as usual.
    auto pending = std::exchange(m_timers, {});
    m_closing = true;
    for (auto &[id, timer] : pending) {
        delete timer.timer;
        timer.fire();
    }
    m_closing = false;
}

void SystemClock::recheckTimers()
{
    // The platform's timers stood still while the machine slept; uptime() did not.
    const Duration now = uptime();
    std::vector<quint64> due;
    for (auto &[id, pending] : m_timers) {
        if (pending.due <= now)
            due.push_back(id);
        else
            startTimer(pending.timer, pending.due - now);
    }
    for (const quint64 id : due) {
        if (const auto it = m_timers.find(id); it != m_timers.end())
            static_cast<QTimer *>(it->second.timer)->stop();
        fire(id);
    }
}

quint64 ManualClock::schedule(Duration after, std::function<void()> fire)
{
    const quint64 id = m_next++;
    m_timers.emplace(std::make_pair(m_uptime + std::max(after, Duration(0)), id), std::move(fire));
    return id;
}

void ManualClock::cancel(quint64 id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

ManualClock::~ManualClock()
{
    m_closing = true;
    while (!m_timers.empty()) {
        auto node = m_timers.extract(m_timers.begin());
        node.mapped()();
    }
}

void ManualClock::abandonTimers()
{
    // Only the timers pending now: a task that sleeps again while they fire waits as usual.
    auto pending = std::exchange(m_timers, {});
    m_closing = true;
    while (!pending.empty())
        pending.extract(pending.begin()).mapped()();
    m_closing = false;
}

void ManualClock::advance(Duration by)
{
    const Duration end = m_uptime + by;
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        auto node = m_timers.extract(m_timers.begin());
        const Duration step = node.key().first - m_uptime;
        if (step > Duration(0)) {
            m_now = m_now.addingSeconds(toSeconds(step));
            m_uptime = node.key().first;
        }
        node.mapped()();
    }
    m_now = m_now.addingSeconds(toSeconds(end - m_uptime));
    m_uptime = end;
}

// Whichever comes first, the timer or the cancellation, resumes the waiter; the other is
// removed. Shared state keeps the two from both resuming.
struct SleepAwaiter::Race {
    bool done = false;
    bool abandoned = false; // the clock went first
    ClockTimer timer;
    quint64 cancelHook = 0;
};

void SleepAwaiter::await_resume() const
{
    if (m_race && m_race->abandoned)
        throw TaskCancelled();
    m_handle.throwIfCancelled();
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    auto race = std::make_shared<Race>();
    m_race = race;
    Clock &clock = Clock::current();
    race->timer = ClockTimer(clock, clock.schedule(m_duration, [race, waiter, handle = m_handle, &clock]() {
        if (race->done)
            return;
        race->done = true;
        race->abandoned = clock.isClosing();
        handle.removeOnCancel(race->cancelHook);
        waiter.resume();
    }));
    race->cancelHook = m_handle.onCancel([race, waiter]() {
        if (race->done)
            return;
        race->done = true;
        race->timer.cancel();
        // Resume from the event loop, not from inside cancel(): the canceller may be in the
        // middle of its own work (or its destructor).
        if (QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter]() { waiter.resume(); });
        else
            waiter.resume();
    });
}
