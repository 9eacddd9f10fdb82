/*
 * Copies of a handle share one state, so cancelling through one is seen by the coroutine holding
 * another. Cancelling only sets a flag and runs the callbacks; the body ends when it notices.
 */
#include "core/TaskHandle.h"

#include "core/Errors.h"
#include "core/Log.h"

TaskHandle::TaskHandle() : m_state(std::make_shared<State>()) {}

void TaskHandle::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Taken out of the shared state first, so a callback may call removeOnCancel without
    // disturbing this loop.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (auto &[id, callback] : callbacks)
        callback();
}

bool TaskHandle::isFinished() const
{
    return m_state->finished;
}

void TaskHandle::markFinished() const
{
    m_state->finished = true;
}

bool TaskHandle::isCancelled() const
{
    return m_state->cancelled;
}

void TaskHandle::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw TaskCancelled();
}

quint64 TaskHandle::onCancel(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void TaskHandle::removeOnCancel(quint64 id) const
{
    m_state->callbacks.erase(id);
}

namespace {
// The body is taken by value: the coroutine's frame then keeps the callable and its captures alive
// across suspensions.
QCoro::Task<void> runGuarded(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body, TaskHandle handle)
{
    try {
        co_await body(handle);
    } catch (const TaskCancelled &) {
    } catch (const std::exception &e) {
        qCWarning(lcApp, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(lcApp, "%s failed", what);
    }
    handle.markFinished();
}
} // namespace

TaskHandle startTask(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body)
{
    TaskHandle handle;
    // Runs up to the first suspension before returning, so the handle may already be finished.
    runGuarded(what, std::move(body), handle);
    return handle;
}
