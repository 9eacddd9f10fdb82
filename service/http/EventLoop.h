#pragma once

// The service's one event loop (Asio underneath): every connection, timer and request runs on
// its thread, so the layers above need no locks. Ends on SIGINT or SIGTERM.

#include "base/Scheduler.h"

#include <memory>

namespace svc {

class EventLoop final : public Scheduler {
public:
    EventLoop();
    ~EventLoop() override;

    std::shared_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> work) override;
    void post(std::function<void()> work) override;
    int64_t nowMillis() const override;

    // Runs until stop() or a signal to end.
    void run();
    void stop();

    struct Private;
    Private &internals() { return *d; }

private:
    std::unique_ptr<Private> d;
};

} // namespace svc
