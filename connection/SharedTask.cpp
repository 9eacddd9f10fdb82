/*
 * Runs one coroutine body for several waiters: the frame of run() holds the task alive, failures
 * stop there, and finish() then resumes everyone waiting.
 */
#include "connection/SharedTask.h"

#include "core/Errors.h"
#include "core/Log.h"

std::shared_ptr<SharedTask> SharedTask::start(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body)
{
    auto task = std::shared_ptr<SharedTask>(new SharedTask());
    run(task, what, std::move(body));
    return task;
}

QCoro::Task<void> SharedTask::run(std::shared_ptr<SharedTask> self, const char *what,
                                  std::function<QCoro::Task<void>(TaskHandle)> body)
{
    try {
        co_await body(self->m_handle);
    } catch (const TaskCancelled &) {
    } catch (const std::exception &e) {
        qCWarning(lcConnections, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(lcConnections, "%s failed", what);
    }
    self->finish();
}

void SharedTask::finish()
{
    // Set before resuming, so a waiter that waits again goes straight through instead of joining a
    // list nobody will resume.
    m_finished = true;
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto waiter : waiters)
        waiter.resume();
}
