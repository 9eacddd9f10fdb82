#pragma once

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// The error of a call that outlived its deadline.
class CallTimedOut : public UserError {
public:
    CallTimedOut()
        : UserError(QCoreApplication::translate("CallTimedOut",
                                                "The server didn't answer in time. Check the connection, then try again."))
    {}
};

namespace detail {

// One race between an operation, a timer and the caller's cancellation. All on the main thread:
// the first finish() wins, later ones are dropped.
template <typename T>
struct CallRace {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<std::variant<Value, std::exception_ptr>> result;
    std::coroutine_handle<> waiter;
    bool done = false;
    ClockTimer timer;
    quint64 cancelHook = 0;
    TaskHandle caller;

    void finish(std::variant<Value, std::exception_ptr> offered)
    {
        if (done)
            return;
        done = true;
        result = std::move(offered);
        timer.cancel();
        caller.removeOnCancel(cancelHook);
        if (auto w = std::exchange(waiter, nullptr))
            w.resume();
    }
};

template <typename T>
QCoro::Task<void> runRacer(std::shared_ptr<CallRace<T>> race, QCoro::Task<T> operation)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            race->finish(std::monostate{});
        } else {
            race->finish(co_await std::move(operation));
        }
    } catch (...) {
        race->finish(std::current_exception());
    }
}

template <typename T>
struct RaceAwaiter {
    std::shared_ptr<CallRace<T>> race;
    bool await_ready() const { return race->done; }
    void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
    T await_resume()
    {
        auto &r = *race->result;
        if (auto *error = std::get_if<std::exception_ptr>(&r))
            std::rethrow_exception(*error);
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<0>(r));
    }
};

} // namespace detail

// Races `operation` (already started) against a timer of `limit` on the app clock and against the
// cancellation of `caller`. Returns the operation's value or rethrows its error; throws
// CallTimedOut when the limit passes first and TaskCancelled when the caller is cancelled first.
// The operation is never cancelled: when it loses, it runs to its end and its result is dropped.
template <typename T>
QCoro::Task<T> withDeadline(Duration limit, QCoro::Task<T> operation, TaskHandle caller = {})
{
    auto race = std::make_shared<detail::CallRace<T>>();
    race->caller = caller;
    if (caller.isCancelled()) {
        race->finish(std::make_exception_ptr(TaskCancelled()));
    } else {
        // The caller is resumed from the event loop, not from inside TaskHandle::cancel().
        race->cancelHook = caller.onCancel([weak = std::weak_ptr(race)]() {
            auto finish = [weak]() {
                if (auto r = weak.lock())
                    r->finish(std::make_exception_ptr(TaskCancelled()));
            };
            if (QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(), finish);
            else
                finish();
        });
        Clock &clock = Clock::current();
        race->timer = ClockTimer(clock, clock.schedule(limit, [weak = std::weak_ptr(race), &clock]() {
            // A clock that goes before the limit takes the limit with it; the operation still ends
            // the race.
            auto r = weak.lock();
            if (r && !clock.isClosing())
                r->finish(std::make_exception_ptr(CallTimedOut()));
        }));
    }
    detail::runRacer<T>(race, std::move(operation));
    // A named awaiter: g++ 12 destroys a braced temporary inside a co_await expression twice.
    detail::RaceAwaiter<T> awaiter{race};
    co_return co_await awaiter;
}

// The same for an operation given as a callable that starts it.
template <typename F>
auto withDeadline(Duration limit, F &&start, TaskHandle caller = {}) -> decltype(withDeadline(limit, start(), caller))
{
    return withDeadline(limit, start(), std::move(caller));
}
