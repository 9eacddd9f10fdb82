#pragma once

// A one-shot result handed from any thread to a coroutine on the main thread.
//
// The core layer's I/O threads fulfil a Promise; the main thread awaits it. A waiter is always
// resumed on the main thread through a queued call, never on the I/O thread. A promise whose last
// copy goes without settling is broken: its waiters end with TaskCancelled (resumed from the event
// loop) instead of waiting for ever.

#include "core/Errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace async_detail {
// Runs `fn` on the main thread: at once when already there, else through a queued call.
template <typename F>
void onMainThread(F &&fn)
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(fn), Qt::QueuedConnection);
}
} // namespace async_detail

template <typename T>
class Promise {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::mutex lock;
        std::optional<std::variant<Value, std::exception_ptr>> result;
        // Everyone awaiting the promise; each is resumed with the one result.
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Shared by the copies of one promise (not by its awaiters); the last copy to go breaks an
    // unsettled promise.
    struct Keeper {
        std::shared_ptr<State> state = std::make_shared<State>();
        ~Keeper() { settle(state, std::make_exception_ptr(TaskCancelled()), /*queued=*/true); }
    };

public:
    Promise() : m_keeper(std::make_shared<Keeper>()), m_state(m_keeper->state) {}

    // Offers the result; only the first offer counts. Any thread.
    template <typename U = T>
    requires(!std::is_void_v<U>) void fulfil(U value) const { settle(Value(std::move(value))); }
    void fulfil() const requires std::is_void_v<T> { settle(std::monostate{}); }
    void fail(std::exception_ptr error) const { settle(std::move(error)); }
    template <typename E>
    void failWith(E error) const
    {
        settle(std::make_exception_ptr(std::move(error)));
    }
    bool isSettled() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->result.has_value();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const
        {
            std::lock_guard guard(state->lock);
            return state->result.has_value();
        }
        bool await_suspend(std::coroutine_handle<> h)
        {
            std::lock_guard guard(state->lock);
            if (state->result)
                return false;
            state->waiters.push_back(h);
            return true;
        }
        T await_resume()
        {
            std::lock_guard guard(state->lock);
            auto &r = *state->result;
            if (auto *error = std::get_if<std::exception_ptr>(&r))
                std::rethrow_exception(*error);
            // A copy: every waiter gets the result.
            if constexpr (!std::is_void_v<T>)
                return std::get<0>(r);
        }
    };
    // Await on the main thread.
    Awaiter operator co_await() const & { return Awaiter{m_state}; }
    // The same, giving up this copy's share first: a coroutine awaiting the promise it made (and
    // handed to whoever settles it) does not keep it from breaking when every other copy goes.
    // Otherwise the waiter would hold its own promise open, and wait for ever.
    Awaiter operator co_await() &&
    {
        auto state = m_state;
        m_keeper.reset();
        return Awaiter{std::move(state)};
    }
    // A const promise cannot give up its share: a moved const one would quietly keep it.
    Awaiter operator co_await() const && = delete;

private:
    void settle(std::variant<Value, std::exception_ptr> offered) const { settle(m_state, std::move(offered), false); }
    // `queued`: resume from the event loop even on the main thread (a breaking promise goes inside
    // its owner's destructor, where the waiter must not run yet).
    static void settle(const std::shared_ptr<State> &state, std::variant<Value, std::exception_ptr> offered, bool queued)
    {
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard guard(state->lock);
            if (state->result)
                return;
            state->result = std::move(offered);
            waiters = std::exchange(state->waiters, {});
        }
        auto *app = QCoreApplication::instance();
        for (const std::coroutine_handle<> waiter : waiters) {
            if (queued && app)
                QMetaObject::invokeMethod(
                    app, [waiter]() { waiter.resume(); }, Qt::QueuedConnection);
            else
                async_detail::onMainThread([waiter]() { waiter.resume(); });
        }
    }

    std::shared_ptr<Keeper> m_keeper;
    std::shared_ptr<State> m_state;
};
