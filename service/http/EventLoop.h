#pragma once

// The service's one event loop (Asio underneath): every request, timer and call into the layers
// above runs on its thread, so they need no locks (the HTTP server reads and writes connections
// on threads of its own and hands each request over). Ends on SIGINT or SIGTERM.

#include "service/base/Scheduler.h"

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
