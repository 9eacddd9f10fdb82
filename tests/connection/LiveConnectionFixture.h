#pragma once

// What the connection tests over a real sshd share: guarded waits for real I/O, a task whose end
// a test waits for, and a fixture with an sshd, the test daemon behind it and an app model built
// from the real key login, whose timed rules run on the manual clock.

#include "LiveConnectionApp.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "daemon/ServerConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace live_connection {
// A guard against a hang, not a timing.
constexpr int guardMs = 60000;

inline bool eventually(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, guardMs);
}

inline std::string describe(const ServerConnection &c)
{
    static const char *const kinds[] = {"failed", "idle", "connecting", "connected", "noDaemon"};
    return std::string(kinds[int(c.state().kind)]) + " " + c.state().text.toStdString();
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
    struct State {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

template <typename T>
T await(QCoro::Task<T> task)
{
    return Pending<T>(std::move(task)).result();
}

inline QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// An sshd on loopback, the test daemon on the socket its logins are pointed at, and the app model
// (LiveConnectionApp or a test's own kind of it).
template <typename App = testing_support::LiveConnectionApp>
class Fixture : public ::testing::Test {
protected:
    using Kind = ServerConnection::State::Kind;

    ScopedManualClock time;
    testing_support::SshServer sshd;
    std::unique_ptr<testing_support::TestDaemonProcess> daemon =
        std::make_unique<testing_support::TestDaemonProcess>(QStringList{}, sshd.daemonSocketPath());
    App app;

    // A saved server on `server` (the test's sshd by default) that knows the app's key.
    ServerConnection &authorizedServer(const QString &name = QStringLiteral("box"), testing_support::SshServer *server = nullptr,
                                       std::optional<QUuid> via = std::nullopt)
    {
        testing_support::SshServer &target = server ? *server : sshd;
        target.authorize(app.key().publicLine);
        return app.connection(app.addServer(name, target, via).id);
    }
    // Starts a connect with force and waits until the attempt has ended one way or the other.
    bool connect(ServerConnection &c)
    {
        c.connect(true);
        return eventually([&] { return !c.state().is(Kind::connecting) && !c.connectTask; });
    }
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};
} // namespace live_connection
