#pragma once

// Stand-ins for forwards opened on servers, for the forward runner's tests: a running forward
// whose status the test changes and ends, and a starter whose answers the test scripts (a forward,
// a failure, or an answer the test gives later).

#include "core/Async.h"
#include "core/ssh/PortForward.h"

#include <QList>
#include <QUuid>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class FakeForward final : public PortForward {
public:
    explicit FakeForward(quint16 port)
    {
        m_status.running = true;
        m_status.port = port;
        m_status.version = 1;
    }

    ForwardStatus status() const override { return m_status; }
    QCoro::Task<ForwardStatus> nextStatus(qint64 after) override
    {
        if (m_status.version != after)
            return ready(m_status);
        Promise<ForwardStatus> next;
        m_waiters.push_back(next);
        return waitFor(next, m_status);
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        if (stopGate)
            return gated(*stopGate, this);
        end(std::nullopt);
        return done();
    }

    // The test's side: a changed status (while running), and the end of the forward.
    void change(const std::function<void(ForwardStatus &)> &edit)
    {
        edit(m_status);
        bump();
    }
    // A change the forward does not announce (traffic and connection counts).
    void quietly(const std::function<void(ForwardStatus &)> &edit) { edit(m_status); }
    void end(std::optional<QString> problem)
    {
        if (!m_status.running)
            return;
        m_status.running = false;
        if (problem)
            m_status.problem = problem;
        bump();
    }

    int stops = 0;
    // When set, stop() ends only once the test keeps this promise.
    std::optional<Promise<void>> stopGate;

private:
    void bump()
    {
        ++m_status.version;
        for (auto &waiter : std::exchange(m_waiters, {}))
            waiter.fulfil(m_status);
    }
    static QCoro::Task<ForwardStatus> ready(ForwardStatus status) { co_return status; }
    static QCoro::Task<ForwardStatus> waitFor(Promise<ForwardStatus> next, ForwardStatus fallback)
    {
        try {
            co_return co_await std::move(next);
        } catch (const TaskCancelled &) {
            co_return fallback;
        }
    }
    static QCoro::Task<void> done() { co_return; }
    static QCoro::Task<void> gated(Promise<void> gate, FakeForward *self)
    {
        co_await std::move(gate);
        self->end(std::nullopt);
    }

    ForwardStatus m_status;
    std::vector<Promise<ForwardStatus>> m_waiters;
};

// The runner's starter, scripted: each call takes the next answer; with none left it opens a
// forward on the setup's listen port.
class FakeStarter {
public:
    struct Call {
        QUuid serverID;
        ForwardSetup setup;
    };
    using Answer = std::function<QCoro::Task<std::shared_ptr<PortForward>>(const Call &)>;

    QList<Call> calls;
    std::deque<Answer> answers;
    // Every forward handed out, in order.
    std::vector<std::shared_ptr<FakeForward>> opened;

    // A starter for ForwardRunner (holds this object by pointer: keep it alive).
    auto starter()
    {
        return [this](QUuid serverID, ForwardSetup setup) { return start(Call{serverID, setup}); };
    }

    // Answers: a forward now; a failure now; a forward once the test keeps `gate`.
    void openNext(quint16 port = 0)
    {
        answers.push_back([this, port](const Call &call) { return give(open(port ? port : call.setup.listenPort)); });
    }
    void failNext(std::exception_ptr error)
    {
        answers.push_back([error](const Call &) { return fail(error); });
    }
    template <typename E>
    void failNextWith(E error)
    {
        failNext(std::make_exception_ptr(std::move(error)));
    }
    void openLater(Promise<void> gate, quint16 port = 0)
    {
        answers.push_back(
            [this, gate, port](const Call &call) { return giveLater(gate, this, port ? port : call.setup.listenPort); });
    }

private:
    QCoro::Task<std::shared_ptr<PortForward>> start(Call call)
    {
        calls << call;
        if (answers.empty())
            return give(open(call.setup.listenPort));
        Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer(call);
    }
    std::shared_ptr<FakeForward> open(quint16 port)
    {
        auto forward = std::make_shared<FakeForward>(port);
        opened.push_back(forward);
        return forward;
    }
    static QCoro::Task<std::shared_ptr<PortForward>> give(std::shared_ptr<PortForward> forward) { co_return forward; }
    static QCoro::Task<std::shared_ptr<PortForward>> fail(std::exception_ptr error)
    {
        std::rethrow_exception(error);
        co_return std::shared_ptr<PortForward>();
    }
    static QCoro::Task<std::shared_ptr<PortForward>> giveLater(Promise<void> gate, FakeStarter *self, quint16 port)
    {
        co_await std::move(gate);
        co_return self->open(port);
    }
};
