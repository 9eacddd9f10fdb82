/*
 * Wraps a body so that its end, by return or exception, settles a promise for each waiter, then
 * passes any failure on to startTask for logging. The waiters learn only that it ended.
 */
#include "core/TrackedTask.h"

#include "core/Async.h"
#include "core/Errors.h"

#include <exception>
#include <vector>

struct TrackedTask::State {
    bool ended = false;
    std::vector<Promise<void>> waiters;
    void end()
    {
        // Set before the waiters wake, so one that calls finished() again returns at once. A
        // waiter whose caller was cancelled is still listed but already settled, hence the check.
        ended = true;
        for (auto &waiter : std::exchange(waiters, {}))
            if (!waiter.isSettled())
                waiter.fulfil();
    }
};

TrackedTask TrackedTask::start(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body)
{
    TrackedTask task;
    task.m_state = std::make_shared<State>();
    task.m_handle = startTask(what, [state = task.m_state, body = std::move(body)](TaskHandle handle) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await body(handle);
        } catch (...) {
            failure = std::current_exception();
        }
        state->end();
        if (failure)
            std::rethrow_exception(failure);
    });
    return task;
}

bool TrackedTask::isFinished() const
{
    return !m_state || m_state->ended;
}

QCoro::Task<void> TrackedTask::finished(TaskHandle caller) const
{
    // Holds the state itself, so the wait doesn't depend on this object after suspending.
    const auto state = m_state;
    if (!state || state->ended)
        co_return;
    caller.throwIfCancelled();
    Promise<void> ended;
    state->waiters.push_back(ended);
    const quint64 hook = caller.onCancel([ended]() {
        if (!ended.isSettled())
            ended.failWith(TaskCancelled());
    });
    // Caught so that the hook is removed on both paths; a long-lived caller would otherwise gather
    // one per wait.
    std::exception_ptr failure;
    try {
        co_await std::move(ended);
    } catch (...) {
        failure = std::current_exception();
    }
    caller.removeOnCancel(hook);
    if (failure)
        std::rethrow_exception(failure);
}
