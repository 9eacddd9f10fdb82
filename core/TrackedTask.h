#pragma once

// A task started under a handle whose end others can wait for: a chain of tasks where each waits
// for the one before it, or a caller that needs a running task's work done first.

#include "core/TaskHandle.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class TrackedTask {
public:
    // Starts `body` as startTask does.
    static TrackedTask start(const char *what, std::function<QCoro::Task<void>(TaskHandle)> body);

    const TaskHandle &handle() const { return m_handle; }
    void cancel() const { m_handle.cancel(); }
    bool isCancelled() const { return m_handle.isCancelled(); }
    // The body has ended, however it ended.
    bool isFinished() const;
    // Waits until the body has ended. Throws TaskCancelled when `caller` is cancelled first; the
    // task itself goes on.
    QCoro::Task<void> finished(TaskHandle caller = {}) const;

private:
    struct State;
    TaskHandle m_handle;
    std::shared_ptr<State> m_state;
};
