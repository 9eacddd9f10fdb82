#pragma once

// A one-time answer for one waiting coroutine on the main thread: the first answer counts and
// resumes the waiter from the event loop (never inside the caller of answer()); later answers do
// nothing.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

template <typename T>
class AnswerGate {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    void answer(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        if (const auto waiter = std::exchange(m_state->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    bool isAnswered() const { return m_state->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
