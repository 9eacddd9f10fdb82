#pragma once

// A one-shot result handed from any thread to a coroutine on the main thread.
//
// The core layer's I/O threads fulfil a Promise; the main thread awaits it. The waiter is always
// resumed on the main thread through a queued call, never on the I/O thread.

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
        std::coroutine_handle<> waiter;
    };

public:
    Promise() : m_state(std::make_shared<State>()) {}

    // Offers the result; only the first offer counts. Any thread.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    void fulfil(U value) const
    {
        settle(Value(std::move(value)));
    }
    void fulfil() const
        requires std::is_void_v<T>
    {
        settle(std::monostate{});
    }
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
            state->waiter = h;
            return true;
        }
        T await_resume()
        {
            std::lock_guard guard(state->lock);
            auto &r = *state->result;
            if (auto *error = std::get_if<std::exception_ptr>(&r))
                std::rethrow_exception(*error);
            if constexpr (!std::is_void_v<T>)
                return std::move(std::get<0>(r));
        }
    };
    // Await on the main thread.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void settle(std::variant<Value, std::exception_ptr> offered) const
    {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->result)
                return;
            m_state->result = std::move(offered);
            waiter = std::exchange(m_state->waiter, nullptr);
        }
        if (waiter)
            async_detail::onMainThread([waiter]() { waiter.resume(); });
    }

    std::shared_ptr<State> m_state;
};
