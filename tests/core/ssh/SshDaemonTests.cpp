// Daemon sessions over SSH: a direct-streamlocal channel through a real sshd to the test daemon.

#include "SshTestSupport.h"
#include "RecordingListener.h"
#include "TestDaemonProcess.h"

#include "core/daemon/DaemonSessionProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>


using namespace ssh_tests;
using testing_support::RecordingListener;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;

namespace {
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

bool eventually(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 20000);
}

class SshDaemonTest : public ::testing::Test {
protected:
    SshDaemonTest() : daemon({}, server.daemonSocketPath()), session(logIn(server, authorizedKey(server))) {}

    std::shared_ptr<DaemonSessionProtocol> open()
    {
        return await(session->openDaemonSession(QStringLiteral("Vantle macOS 0.1.0"), {QStringLiteral("browser")}, listener));
    }

    SshServer server;
    TestDaemonProcess daemon;
    std::shared_ptr<SshSession> session;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};
} // namespace

TEST_F(SshDaemonTest, ConcurrentCallsAndTheStreamInOrder)
{
    auto daemonSession = open();
    EXPECT_TRUE(object(daemonSession->hello()).contains("daemon"));
    const QJsonObject client = object(await(daemonSession->call("test.client", "{}")));
    EXPECT_EQ(client.value("client").toString(), "Vantle macOS 0.1.0");
    EXPECT_EQ(client.value("features").toArray(), QJsonArray{"browser"});

    // Replies come back to their own callers whatever order the daemon answers in.
    std::vector<QCoro::Task<QString>> calls;
    for (int i = 0; i < 40; ++i)
        calls.push_back(daemonSession->call("test.delay", QStringLiteral(R"({"ms":%1,"result":%2})").arg((40 - i) * 5).arg(i)));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(await(std::move(calls[size_t(i)])), QString::number(i));

    constexpr int count = 500;
    await(daemonSession->call("test.emit", QStringLiteral(R"({"kind":"both","count":%1})").arg(count)));
    auto pending = daemonSession->call("test.hang", "{}");
    daemonSession->call("test.drop", "{}");
    EXPECT_EQ(coreErrorOf(std::move(pending)).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
    const auto entries = listener->entries();
    ASSERT_EQ(entries.size(), size_t(2 * count + 1));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(entries[size_t(2 * i)].kind, "event");
        EXPECT_EQ(object(entries[size_t(2 * i)].a).value("seq").toInt(), i + 1);
        ASSERT_EQ(entries[size_t(2 * i + 1)].kind, "notification");
        EXPECT_EQ(object(entries[size_t(2 * i + 1)].b).value("n").toInt(), i + 1);
    }
    // The SSH session itself is still fine.
    EXPECT_EQ(await(session->run(QStringLiteral("echo still"))).stdOut, "still\n");
}

// Requests as small as a keystroke's go out from the calling thread when the session's thread is
// idle, larger ones through that thread: either way they reach the daemon in the order they were
// made, also when they follow each other faster than the session's thread takes them.
TEST_F(SshDaemonTest, RequestsOfEverySizeKeepTheirOrder)
{
    auto daemonSession = open();
    const QString padding(8000, QLatin1Char('x'));
    std::vector<QCoro::Task<QString>> calls;
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        // Runs of small requests, a large one now and then, and pauses that let the thread go idle.
        const bool large = i % 7 == 3 || (i > 200 && i % 2 == 0);
        const QString pad = large ? padding : QString();
        calls.push_back(daemonSession->call(
            "test.notify", QStringLiteral(R"({"method":"test.order","params":{"i":%1,"pad":"%2"}})").arg(i).arg(pad)));
        if (i % 50 == 49)
            QThread::msleep(30);
    }
    for (auto &call : calls)
        EXPECT_EQ(object(await(std::move(call))).value("sent").toInt(), 1);
    const auto entries = listener->entries();
    std::vector<int> order;
    for (const auto &entry : entries)
        if (entry.kind == "notification" && entry.a == "test.order")
            order.push_back(object(entry.b).value("i").toInt());
    ASSERT_EQ(order.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(order[size_t(i)], i);
}

TEST_F(SshDaemonTest, ASideSessionCarriesItsOwnRequests)
{
    auto main = open();
    auto sideListener = std::make_shared<RecordingListener>();
    auto side = await(session->openSideDaemonSession(QStringLiteral("Vantle macOS 0.1.0"), sideListener));
    EXPECT_EQ(object(await(side->call("test.client", "{}"))).value("features").toArray(), QJsonArray{});
    EXPECT_EQ(await(side->call("test.echo", R"({"side":1})")), R"({"side":1})");
    side->close();
    ASSERT_TRUE(eventually([&] { return sideListener->disconnectedYet(); }));
    EXPECT_EQ(sideListener->entries().size(), 1u);
    // The main session goes on.
    EXPECT_EQ(await(main->call("test.echo", R"({"main":1})")), R"({"main":1})");
    EXPECT_TRUE(listener->entries().empty());
}

TEST_F(SshDaemonTest, TheDaemonDyingMidCall)
{
    auto daemonSession = open();
    auto hanging = daemonSession->call("test.hang", "{}");
    await(daemonSession->call("test.echo", "{}")); // the hanging call has reached the daemon
    daemon.kill();
    EXPECT_EQ(coreErrorOf(std::move(hanging)).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
    EXPECT_EQ(listener->entries().size(), 1u);
    EXPECT_EQ(coreErrorOf(daemonSession->call("test.echo", "{}")).kind(), CoreError::Kind::notConnected);
    // No daemon now: opening fails and findDaemon says so once the socket is gone.
    QFile::remove(server.daemonSocketPath());
    EXPECT_EQ(await(session->findDaemon()), std::nullopt);
    EXPECT_THROW(open(), CoreError);
}

TEST_F(SshDaemonTest, ClosingTheSshSessionEndsItsDaemonSessions)
{
    auto daemonSession = open();
    auto hanging = daemonSession->call("test.hang", "{}");
    await(daemonSession->call("test.echo", "{}"));
    await(session->close());
    EXPECT_EQ(coreErrorOf(std::move(hanging)).kind(), CoreError::Kind::notConnected);
    ASSERT_TRUE(eventually([&] { return listener->disconnectedYet(); }));
}
