#pragma once

// A one-time answer for one waiting coroutine on the main thread: the first answer counts and
// resumes the waiter from the event loop (never inside the caller of answer()); later answers do
// nothing. A gate whose last copy goes unanswered is broken: its waiter ends with TaskCancelled,
// from the event loop, instead of waiting for ever (a card or tab that went can no longer answer).
// The copies share one Promise, which keeps the answer and breaks; an answer reaches it on a
// queued call, which holds a copy until it has come.

#include "core/Async.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

template <typename T>
class AnswerGate {
public:
    void answer(T value) const
    {
        auto *app = QCoreApplication::instance();
        if (!app) {
            m_promise.fulfil(std::move(value));
            return;
        }
        // Queued in the order given, so the first answer is the one the promise keeps.
        QMetaObject::invokeMethod(
            app, [promise = m_promise, value = std::move(value)]() mutable { promise.fulfil(std::move(value)); },
            Qt::QueuedConnection);
    }

    using Awaiter = typename Promise<T>::Awaiter;
    Awaiter operator co_await() const & { return m_promise.operator co_await(); }
    // The same, giving up this copy's share first: the coroutine that made the gate and handed
    // copies to whoever answers does not keep it from breaking when all of those go.
    Awaiter operator co_await() && { return std::move(m_promise).operator co_await(); }
    Awaiter operator co_await() const && = delete;

private:
    Promise<T> m_promise;
};
