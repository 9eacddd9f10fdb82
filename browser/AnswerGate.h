#pragma once

// A one-time answer for one waiting coroutine on the main thread: the first answer counts and
// resumes the waiter from the event loop (never inside the caller of answer()); later answers do
// nothing. A gate whose last copy goes unanswered is broken: its waiter ends with TaskCancelled,
// from the event loop, instead of waiting for ever (a card or tab that went can no longer answer).

#include "core/Errors.h"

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
        bool broken = false;
        std::coroutine_handle<> waiter;
    };
    static void resumeLater(std::coroutine_handle<> waiter)
    {
        if (!waiter)
            return;
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        else
            waiter.resume();
    }
    // Shared by the copies of one gate (not by its awaiter); the last copy to go breaks it.
    struct Keeper {
        std::shared_ptr<State> state = std::make_shared<State>();
        ~Keeper()
        {
            if (state->value || state->broken)
                return;
            state->broken = true;
            resumeLater(std::exchange(state->waiter, {}));
        }
    };

public:
    void answer(T value) const
    {
        if (m_state->value || m_state->broken)
            return;
        m_state->value = std::move(value);
        resumeLater(std::exchange(m_state->waiter, {}));
    }
    bool isAnswered() const { return m_state->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->value || state->broken; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiter = waiter; }
        T await_resume() const
        {
            if (!state->value)
                throw TaskCancelled();
            return *state->value;
        }
    };
    Awaiter operator co_await() const & { return Awaiter{m_state}; }
    // The same, giving up this copy's share first: the coroutine that made the gate and handed
    // copies to whoever answers does not keep it from breaking when all of those go.
    Awaiter operator co_await() &&
    {
        auto state = m_state;
        m_keeper.reset();
        return Awaiter{std::move(state)};
    }
    Awaiter operator co_await() const && = delete;

private:
    std::shared_ptr<Keeper> m_keeper = std::make_shared<Keeper>();
    std::shared_ptr<State> m_state = m_keeper->state;
};
