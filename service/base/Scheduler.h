#pragma once

// The service's one event loop as the layers above the HTTP server see it: timers for long polls
// and rate limits, and the time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace svc {

// A timer that may be stopped before it fires.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `work` on the loop after `delay`, unless the timer is cancelled first.
    virtual std::shared_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Runs `work` on the loop soon; the one call any thread may make.
    virtual void post(std::function<void()> work) = 0;
    // Milliseconds since 1970.
    virtual int64_t nowMillis() const = 0;
};

} // namespace svc
