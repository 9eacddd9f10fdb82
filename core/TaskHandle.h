#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

// The handle of a task a model starts, keeps and cancels. QCoro tasks have no cancellation of
// their own: a cancelled handle ends the task's sleeps and deadlines at once (they throw
// TaskCancelled), and the coroutine checks the handle after every other co_await.
class TaskHandle {
public:
    TaskHandle();

    void cancel() const;
    bool isCancelled() const;
    // Throws TaskCancelled when cancelled.
    void throwIfCancelled() const;

    // Runs `callback` once when the handle is cancelled (at once when it already is). Returns an
    // id for removeOnCancel.
    quint64 onCancel(std::function<void()> callback) const;
    void removeOnCancel(quint64 id) const;

    // Whether the task under this handle has ended (startTask marks it, however the body ends).
    bool isFinished() const;
    void markFinished() const;

    bool operator==(const TaskHandle &other) const { return m_state == other.m_state; }

private:
    struct State {
        bool cancelled = false;
        bool finished = false;
        quint64 nextId = 1;
        std::map<quint64, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> m_state;
};

// Starts a coroutine under a fresh handle and returns the handle. TaskCancelled ends it quietly;
// any other failure escaping the body is logged under `what`.
TaskHandle startTask(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body);

// A task keyed on a value: starting it with another key cancels the running one first; with the
// same key it is left running, and a finished one starts again.
class KeyedTask {
public:
    template <typename Key>
    void restart(const Key &key, const char *what, std::function<QCoro::Task<void>(TaskHandle)> body)
    {
        const auto hashed = std::hash<Key>{}(key);
        if (m_running && m_key == hashed && !m_handle.isFinished())
            return;
        cancel();
        m_key = hashed;
        m_running = true;
        m_handle = startTask(what, std::move(body));
    }
    void cancel()
    {
        if (m_running)
            m_handle.cancel();
        m_running = false;
    }
    ~KeyedTask() { cancel(); }

private:
    TaskHandle m_handle;
    size_t m_key = 0;
    bool m_running = false;
};
