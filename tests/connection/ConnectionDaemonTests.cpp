// The connection against the real test daemon (its own process, the real daemon session and
// channel). Timers of the connection run on the manual clock; the daemon's traffic is real.

#include "testing/ConnectionFakes.h"

#include "TestDaemonProcess.h"
#include "TestSupport.h"
#include "core/ConnectionLoss.h"
#include "core/Deadline.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "connection/ConnectionRules.h"
#include "connection/ServerConnection.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;

// Runs the event loop until `done` holds or 10 s of real time have passed.
bool pumpUntil(const std::function<bool()> &done)
{
    // The guard runs on the system's clock and not on the manual one, so it expires even while the
    // connection's own timers stand still.
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Handles what is pending for at most 20 ms, then `done` and the guard are looked at
        // again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Member order matters: the manual clock is in place before anything that could start a timer, and
// since members are destroyed in reverse, the connection goes before the app it points to and
// before the daemon and its folder.
class DaemonConnectionTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    QString socket = folder.filePath(QStringLiteral("vantled.sock"));
    std::unique_ptr<testing_support::TestDaemonProcess> daemon = std::make_unique<testing_support::TestDaemonProcess>(
        QStringList{}, socket);
    FakeApp app;
    const Server record = app.add(QStringLiteral("box"));
    std::unique_ptr<ServerConnection> conn = std::make_unique<ServerConnection>(record.id, &app);

    DaemonConnectionTest()
    {
        const QString path = socket;
        // Just the SSH login is faked. Each login hands out a new session whose daemon request
        // opens the local socket, so a reconnect reaches whichever daemon listens on that path at
        // that moment, and a failed connect travels to the caller as an exception.
        app.onLogIn = [this, path](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            auto session = std::make_shared<FakeSsh>();
            session->daemonPath = path;
            session->onOpenDaemon =
                [path](QString client, QStringList features,
                       std::shared_ptr<DaemonListener> listener) -> QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> {
                auto channel = co_await LocalDaemonChannel::connect(path);
                auto opened = co_await DaemonSession::open(channel, client, features, listener);
                co_return std::shared_ptr<DaemonSessionProtocol>(opened);
            };
            app.sessions << session;
            co_return KeyLoginSuccess{session, 0, {}};
        };
    }
    void advance(double s)
    {
        // The clock moves first, so that whatever became due runs while the events are drained.
        // Socket traffic set off by it may take longer, which is why callers follow up with
        // pumpUntil.
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};
} // namespace

TEST_F(DaemonConnectionTest, DaemonKilledBacksOffAndReconnectsWhenItReturns)
{
    conn->connect(true);
    ASSERT_TRUE(pumpUntil([&] { return conn->state().is(Kind::connected); })) << conn->state().text.toStdString();
    EXPECT_EQ(conn->hello()->host.os, QStringLiteral("linux"));

    daemon->kill();
    ASSERT_TRUE(pumpUntil([&] { return conn->state().is(Kind::failed); }));
    EXPECT_TRUE(conn->reconnecting());
    EXPECT_FALSE(conn->daemon());
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Reconnecting…"));
    // The retry waits on the manual clock, so it cannot start before the test advances it.
    EXPECT_TRUE(conn->retryTask);

    // Nothing listens yet: the retry after 2 s fails and the next waits 4 s.
    advance(2);
    // The state is already failed from the kill, so the login count is what shows that the retry
    // really ran.
    ASSERT_TRUE(pumpUntil([&] { return app.logins == 2 && conn->state().is(Kind::failed); }));
    EXPECT_TRUE(conn->reconnecting());
    daemon = std::make_unique<testing_support::TestDaemonProcess>(QStringList{}, socket);
    // 3.9 s and then 0.1 s bracket the 4 s delay: a third login now would mean the retry came
    // early.
    advance(3.9);
    EXPECT_EQ(app.logins, 2);
    advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return conn->state().is(Kind::connected); })) << conn->state().text.toStdString();
    EXPECT_EQ(app.logins, 3);
    EXPECT_FALSE(conn->reconnecting());
}

TEST_F(DaemonConnectionTest, UnansweredCallTimesOut)
{
    conn->connect(true);
    ASSERT_TRUE(pumpUntil([&] { return conn->state().is(Kind::connected); }));

    bool done = false;
    std::exception_ptr failure;
    // The pointers are parameters and not captures because a coroutine copies its parameters into
    // its frame, while captures would die with this temporary lambda at the end of the statement.
    [](ServerConnection *c, bool *done, std::exception_ptr *failure) -> QCoro::Task<void> {
        try {
            co_await withDeadline(seconds(5), c->sendText(QStringLiteral("test.hang"), QStringLiteral("{}")));
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
    }(conn.get(), &done, &failure);
    // Lets the request go out in real time; none of the 5 s on the manual clock is used up.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    advance(4.9);
    EXPECT_FALSE(done);
    advance(0.1);
    ASSERT_TRUE(done);
    try {
        std::rethrow_exception(failure);
    } catch (const CallTimedOut &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The server didn't answer in time. Check the connection, then try again."));
    }
    EXPECT_TRUE(isDaemonUnreachable(failure));
    // The link itself is fine.
    const QString echoed = testing_support::wait(conn->sendText(QStringLiteral("test.echo"), QStringLiteral("{\"a\":1}")));
    EXPECT_EQ(echoed, QStringLiteral("{\"a\":1}"));
}
