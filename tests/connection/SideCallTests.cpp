// Side calls: one request on a daemon session of its own, closed exactly once.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Deadline.h"
#include "connection/ServerConnection.h"
#include "connection/SideConnection.h"
#include "connection/wire/Replies.h"

#include <gtest/gtest.h>

namespace {
// Counts close() calls and ends nothing, so a test can tell a session closed once from one closed
// twice or never.
struct CountingDaemon : FakeDaemon {
    int closes = 0;
    void close() noexcept override { ++closes; }
};

// An SSH session whose side sessions open when the test says so.
class SideSsh : public FakeSsh {
public:
    std::shared_ptr<CountingDaemon> side = std::make_shared<CountingDaemon>();
    std::optional<Promise<void>> gate;
    std::exception_ptr openError;
    int opened = 0;
    // Counts the attempt before it can wait or throw, so opened includes attempts that fail. A set
    // gate holds the opening first and openError is thrown after it; with neither set the shared
    // side session is handed out without suspending.
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openSideDaemonSession(QString, std::shared_ptr<DaemonListener>) override
    {
        ++opened;
        if (gate)
            co_await *gate;
        if (openError)
            std::rethrow_exception(openError);
        co_return std::shared_ptr<DaemonSessionProtocol>(side);
    }
};

class SideCallTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    FakeApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<SideSsh> ssh = std::make_shared<SideSsh>();
    void SetUp() override { conn.setSsh(ssh); }
};
} // namespace

TEST_F(SideCallTest, AnsweredCallIsDecodedAndItsSessionClosed)
{
    ssh->side->onCall = [](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral(R"({"session":1})"); };
    const auto reply = testing_support::wait(
        conn.sideCall<NoResult>(QStringLiteral("links.deliver"), EmptyParams{}, seconds(10)));
    (void)reply;
    // EmptyParams goes out as "{}", and the list has one entry because the request is sent once.
    EXPECT_EQ(ssh->side->calls, QStringList{"links.deliver {}"});
    EXPECT_EQ(ssh->side->closes, 1);
}

TEST_F(SideCallTest, TimeLimitWhileOpeningClosesTheLateSessionAtOnce)
{
    Promise<void> gate;
    ssh->gate = gate;
    auto call = conn.sideCallText(QStringLiteral("agents.limits"), QStringLiteral("{}"), seconds(5));
    testing_support::drainEvents();
    // The five seconds pass on the manual clock while the opening still waits at the gate. The
    // caller gets its timeout, but no session exists yet, so closes is still 0.
    time.clock.advanceSeconds(5);
    EXPECT_THROW(testing_support::wait(std::move(call)), CallTimedOut);
    EXPECT_EQ(ssh->side->closes, 0);
    // Now the opening finishes with nobody waiting for it. The session it yields must still be
    // closed, or it would stay open with no owner.
    gate.fulfil();
    testing_support::drainEvents();
    EXPECT_EQ(ssh->side->closes, 1);
}

TEST_F(SideCallTest, OpeningErrorReachesTheCallerAndNothingIsClosed)
{
    ssh->openError = std::make_exception_ptr(CoreError::failed(QStringLiteral("no channel")));
    EXPECT_THROW(testing_support::wait(conn.sideCallText(QStringLiteral("agents.login"), QStringLiteral("{}"), seconds(5))),
                 CoreError);
    EXPECT_EQ(ssh->side->closes, 0);

    // Without an SSH session nothing is opened.
    conn.setSsh(nullptr);
    EXPECT_THROW(testing_support::wait(conn.sideCallText(QStringLiteral("agents.login"), QStringLiteral("{}"), seconds(5))),
                 CoreError);
    // The count is still 1 from the first call: the second one failed before it asked for a
    // session.
    EXPECT_EQ(ssh->opened, 1);
}

TEST(SideConnection, ClosesItsSessionOnceInEitherOrder)
{
    auto early = std::make_shared<CountingDaemon>();
    SideConnection first;
    first.attach(early);
    first.close();
    first.close();
    EXPECT_EQ(early->closes, 1);

    auto late = std::make_shared<CountingDaemon>();
    SideConnection second;
    // Closing before a session is attached finds nothing to close, so attach() has to close the
    // late session itself. The close() after it must not close it again.
    second.close();
    second.attach(late);
    second.close();
    EXPECT_EQ(late->closes, 1);
}
