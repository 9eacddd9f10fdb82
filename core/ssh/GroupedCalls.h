#pragma once

// Calls of one kind made at about the same time, answered together: the first call waits for the
// event loop's next turn, and every call made until then (and every call made while a group is on
// its way) goes in one group, which a single batch answers. A files window that copies a hundred
// chosen files starts a hundred copies at once; each asking the server alone would wait out a
// round trip of its own, one after another on the session's one channel. Main thread only.

#include "core/Async.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <utility>

template <typename Request, typename Answer>
class GroupedCalls {
public:
    // Answers a group, an answer for each request in its order.
    using Run = std::function<QCoro::Task<QList<Answer>>(QList<Request>)>;

    explicit GroupedCalls(Run run) : m_state(std::make_shared<State>()) { m_state->run = std::move(run); }

    QCoro::Task<Answer> call(Request request)
    {
        Promise<Answer> promise;
        m_state->waiting.append({std::move(request), promise});
        if (!m_state->running) {
            m_state->running = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [state = m_state] { runGroups(state); }, Qt::QueuedConnection);
        }
        return awaitAnswer(std::move(promise));
    }

private:
    struct State {
        Run run;
        QList<std::pair<Request, Promise<Answer>>> waiting;
        bool running = false;
    };

    static QCoro::Task<Answer> awaitAnswer(Promise<Answer> promise) { co_return co_await std::move(promise); }

    // Runs on by itself: its task is let go, and it ends once no call waits.
    static QCoro::Task<void> runGroups(std::shared_ptr<State> state)
    {
        while (!state->waiting.isEmpty()) {
            const QList<std::pair<Request, Promise<Answer>>> group = std::exchange(state->waiting, {});
            QList<Request> requests;
            requests.reserve(group.size());
            for (const auto &[request, promise] : group)
                requests.append(request);
            try {
                auto running = state->run(std::move(requests));
                const QList<Answer> answers = co_await std::move(running);
                for (qsizetype i = 0; i < group.size(); ++i) {
                    if (i < answers.size())
                        group[i].second.fulfil(answers[i]);
                    else
                        group[i].second.failWith(CoreError::failed(
                            QCoreApplication::translate("GroupedCalls", "The server's file service gave no answer.")));
                }
            } catch (...) {
                for (const auto &[request, promise] : group)
                    promise.fail(std::current_exception());
            }
        }
        state->running = false;
    }

    std::shared_ptr<State> m_state;
};
