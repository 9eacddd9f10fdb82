#pragma once

#include "core/TaskHandle.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

// A task that several callers may wait for: the running connect, login retry or alive check
// that later callers join instead of starting a second one. Waiters resume when the body ends,
// however it ends; the body's failure stays inside (it is logged under `what`).
class SharedTask : public std::enable_shared_from_this<SharedTask> {
public:
    static std::shared_ptr<SharedTask> start(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body);

    const TaskHandle &handle() const { return m_handle; }
    bool isFinished() const { return m_finished; }
    void cancel() const { m_handle.cancel(); }

    struct Awaiter {
        std::shared_ptr<SharedTask> task;
        bool await_ready() const { return task->m_finished; }
        void await_suspend(std::coroutine_handle<> waiter) { task->m_waiters.push_back(waiter); }
        void await_resume() const {}
    };
    // Waits until the body has ended.
    Awaiter wait() { return Awaiter{shared_from_this()}; }

private:
    static QCoro::Task<void> run(std::shared_ptr<SharedTask> self, const char *what,
                                 std::function<QCoro::Task<void>(TaskHandle)> body);
    void finish();

    TaskHandle m_handle;
    bool m_finished = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
