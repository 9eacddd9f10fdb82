// A connection's daemon session on the test daemon (over a local socket): what the daemon pushes
// reaches its consumers on the main thread, in order, and the end of the session ends the stream.

#include "RequestsFakes.h"

#include "TestDaemonProcess.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "daemon/ServerConnection.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;

// An SSH session whose daemon session is a real one on the test daemon's socket.
class LocalSsh : public FakeSsh {
public:
    explicit LocalSsh(QString socket) : m_socket(std::move(socket)) {}
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString client, QStringList features,
                                                                          std::shared_ptr<DaemonListener> l) override
    {
        listener = l;
        auto channel = co_await LocalDaemonChannel::connect(m_socket);
        auto session = co_await DaemonSession::open(channel, client, features, l);
        co_return std::shared_ptr<DaemonSessionProtocol>(session);
    }

private:
    QString m_socket;
};

class LiveDaemonTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    testing_support::TestDaemonProcess daemon;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    std::unique_ptr<ServerConnection> conn = std::make_unique<ServerConnection>(record.id, &app);

    void SetUp() override
    {
        const QString socket = daemon.socketPath();
        app.onLogIn = [socket](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            co_return KeyLoginSuccess{std::make_shared<LocalSsh>(socket), 0, {}};
        };
        testing_support::wait(conn->connect(true));
        ASSERT_EQ(conn->state().kind, Kind::connected) << conn->state().text.toStdString();
    }
    QJsonObject call(const char *method, QJsonObject params)
    {
        const QString reply = testing_support::wait(
            conn->sendText(QString::fromLatin1(method), QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))));
        return QJsonDocument::fromJson(reply.toUtf8()).object();
    }
};
} // namespace

TEST_F(LiveDaemonTest, PushedNotificationsReachTheirConsumerInTheDaemonsOrder)
{
    auto model = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t1")}, conn.get());
    conn->terminalModels.insert(QStringLiteral("t1"), model);
    constexpr int count = 3000;
    call("test.notify", {{"method", "terminal.output"},
                         {"params", QJsonObject{{"terminal_id", "t1"}, {"data", ""}}},
                         {"counter", "offset"},
                         {"count", count}});
    // The model is not attached: it keeps each output, in the order it came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->early.size() >= count; }, 20000));
    testing_support::drainEvents();
    QList<qint64> offsets, expected;
    for (const auto &output : std::as_const(model->early))
        offsets << output.offset;
    for (int i = 1; i <= count; ++i)
        expected << i;
    EXPECT_EQ(offsets, expected);

    call("test.notify", {{"method", "links.requested"}, {"params", QJsonObject{{"session_id", "s"}, {"request_id", "q"}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.recorder.requests.isEmpty(); }, 10000));
}

TEST_F(LiveDaemonTest, TheEndOfTheSessionComesAfterEverythingSentBeforeIt)
{
    auto model = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t1")}, conn.get());
    conn->terminalModels.insert(QStringLiteral("t1"), model);
    // The daemon pushes, then drops the link; the connection handles all of it, then the end.
    testing_support::wait(conn->sendText(
        QStringLiteral("test.notify"),
        QStringLiteral(R"({"method":"terminal.output","params":{"terminal_id":"t1","data":""},"counter":"offset","count":50})")));
    try {
        testing_support::wait(conn->sendText(QStringLiteral("test.drop"), QStringLiteral("{}")));
    } catch (...) {
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return conn->state().kind == Kind::failed; }, 10000));
    EXPECT_EQ(model->early.size(), 50);
    EXPECT_TRUE(conn->reconnecting());
    ASSERT_TRUE(conn->eventTask);
    EXPECT_TRUE(conn->eventTask->isCancelled());
}
