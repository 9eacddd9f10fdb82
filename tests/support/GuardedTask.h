#pragma once

// Waiting for tasks and conditions in integration tests whose timed rules run on the manual
// clock: the guards are real time (a hang fails the test instead of stopping it), and they bound
// only what takes real time (logins, daemon traffic).

#include <QTest>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace testing_support {
// A guard against a hang, not a timing.
constexpr int guardMs = 60000;

inline bool eventually(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, guardMs);
}

// A task started now whose end the test can wait for; what it leaves is shared, so a task that
// outlives a failed test writes nowhere it shouldn't.
template <typename T>
class Pending {
public:
    explicit Pending(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { run(std::move(task), m_state); }
    bool done() const { return m_state->done; }
    // Waits (guarded) for the end; returns the value or rethrows the error.
    T result()
    {
        if (!QTest::qWaitFor([this] { return m_state->done; }, guardMs))
            throw std::runtime_error("the task did not end within the guard");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        bool done = false;
        std::optional<Slot> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

// Runs the task to its end (guarded); returns its value or rethrows its error.
template <typename T>
T awaitGuarded(QCoro::Task<T> task)
{
    return Pending<T>(std::move(task)).result();
}
} // namespace testing_support
