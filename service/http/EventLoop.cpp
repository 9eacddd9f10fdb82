/*
 * Runs timers, posted work and the wait for end signals on one Asio context. after() and post()
 * only queue; the work happens on the thread inside run(). A signal or stop() ends run() without
 * waiting for queued handlers.
 */
#include "service/http/EventLoop.h"

#include "service/http/AsioContext.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace svc {

namespace {
class AsioTimer final : public Timer {
public:
    explicit AsioTimer(boost::asio::io_context &context) : timer(context) {}
    void cancel() override { timer.cancel(); }
    boost::asio::steady_timer timer;
};
} // namespace

EventLoop::EventLoop() : d(std::make_unique<Private>()) {}
EventLoop::~EventLoop() = default;

std::shared_ptr<Timer> EventLoop::after(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto timer = std::make_shared<AsioTimer>(d->context);
    timer->timer.expires_after(delay);
    // The handler keeps the timer until it fires or is cancelled, so one nobody holds still fires.
    timer->timer.async_wait([work = std::move(work), keep = timer](const boost::system::error_code &error) {
        // Cancelling completes the wait with an error, which skips the work; once the handler is
        // queued after expiry, cancelling comes too late.
        if (!error)
            work();
    });
    return timer;
}

void EventLoop::post(std::function<void()> work)
{
    boost::asio::post(d->context, std::move(work));
}

int64_t EventLoop::nowMillis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void EventLoop::run()
{
    d->signals.async_wait([this](const boost::system::error_code &error, int) {
        if (!error)
            d->context.stop();
    });
    // The pending signal wait counts as work, so this doesn't return merely because nothing else
    // is queued.
    d->context.run();
}

void EventLoop::stop()
{
    d->context.stop();
}

} // namespace svc
