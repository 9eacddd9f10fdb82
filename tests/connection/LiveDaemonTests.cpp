// A connection's daemon session on the test daemon (over a local socket): what the daemon pushes
// reaches its consumers on the main thread, in order, and the end of the session ends the stream.

#include "testing/RecordingServices.h"

#include "TestDaemonProcess.h"
#include "TestSupport.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "connection/ConnectionTerminals.h"
#include "connection/ServerConnection.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;

// An SSH session whose daemon session is a real one on the test daemon's socket.
class LocalSsh : public FakeSsh {
public:
    // Runs a ServerConnection against a test daemon process and checks that pushes, the end of the
    // link, chat replies and terminal calls reach the connection and its models. The faked login
    // returns a LocalSsh, which opens a real DaemonSession on the daemon's socket with the
    // listener it was given; calls then go out through sendText and pushes come back through that
    // listener. The fixture connects before each test. The "test.*" methods make the daemon push,
    // drop or fail on demand, and tests wait for pushed effects with the event loop running.
    explicit LocalSsh(QString socket) : m_socket(std::move(socket)) {}
    QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString client, QStringList features,
                                                                          std::shared_ptr<DaemonListener> l) override
    {
        // The listener is kept on the fake as well as passed to the session, and is set before the
        // first suspension.
        listener = l;
        auto channel = co_await LocalDaemonChannel::connect(m_socket);
        auto session = co_await DaemonSession::open(channel, client, features, l);
        co_return std::shared_ptr<DaemonSessionProtocol>(session);
    }

private:
    QString m_socket;
};

// Destruction runs in reverse order, so the connection goes before the app it points to, and the
// daemon process outlives both.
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
        // This must be set before connect, which logs in through it. The socket path is captured
        // by value because the local in SetUp is gone when a later login runs.
        app.onLogIn = [socket](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            co_return KeyLoginSuccess{std::make_shared<LocalSsh>(socket), 0, {}};
        };
        testing_support::wait(conn->connect(true));
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a
        // connected session.
        ASSERT_EQ(conn->state().kind, Kind::connected) << conn->state().text.toStdString();
    }
    // Blocks until the daemon has answered. An error reply comes out of the wait as an exception,
    // and a reply that is no JSON object gives an empty object.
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
    auto model = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t1")}, conn->terminalConnection());
    // The model is entered by hand under the id the pushes name, so output finds it without a
    // terminal being created on the daemon.
    conn->connectionTerminals().models.insert(QStringLiteral("t1"), model);
    constexpr int count = 3000;
    // The daemon repeats one notification 3000 times and writes a running number, from 1, into
    // "offset"; that number is what shows loss or reordering.
    call("test.notify",
         {{"method", "terminal.output"},
          {"params", QJsonObject{{"terminal_id", "t1"}, {"data", ""}}},
          {"counter", "offset"},
          {"count", count}});
    // The model is not attached: it keeps each output, in the order it came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->early.size() >= count; }, 20000));
    // Handles anything still queued, so a surplus output would also break the comparison.
    testing_support::drainEvents();
    QList<qint64> offsets, expected;
    for (const auto &output : std::as_const(model->early))
        offsets << output.offset;
    for (int i = 1; i <= count; ++i)
        expected << i;
    EXPECT_EQ(offsets, expected);

    call("test.notify", {{"method", "links.requested"}, {"params", QJsonObject{{"session_id", "s"}, {"request_id", "q"}}}});
    // A second kind of push, which ends in the app's recorder and not in a terminal model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.recorder.requests.isEmpty(); }, 10000));
}

TEST_F(LiveDaemonTest, TheEndOfTheSessionComesAfterEverythingSentBeforeIt)
{
    auto model = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t1")}, conn->terminalConnection());
    conn->connectionTerminals().models.insert(QStringLiteral("t1"), model);
    // The daemon pushes, then drops the link; the connection handles all of it, then the end.
    testing_support::wait(conn->sendText(
        QStringLiteral("test.notify"),
        QStringLiteral(R"({"method":"terminal.output","params":{"terminal_id":"t1","data":""},"counter":"offset","count":50})")));
    // The daemon drops the link without answering.
    EXPECT_THROW(testing_support::wait(conn->sendText(QStringLiteral("test.drop"), QStringLiteral("{}"))), CoreError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return conn->state().kind == Kind::failed; }, 10000));
    // Nothing is waited for between the failed state and this check, so all 50 outputs must have
    // been handled before the end was.
    EXPECT_EQ(model->early.size(), 50);
    EXPECT_TRUE(conn->reconnecting());
    // The event task object is still held after the failure, but cancelled. The assertion guards
    // the dereference below.
    ASSERT_TRUE(conn->eventTask);
    EXPECT_TRUE(conn->eventTask->isCancelled());
}

TEST_F(LiveDaemonTest, AChatModelOfTheConnectionAttachesAndItsStreamedReplyComesThroughTheConnection)
{
    const QString id =
        call("session.create", {{"agent", "claude"}, {"cwd", "/tmp"}}).value("session").toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    // The daemon pushes the new list ("sessions.changed"); the connection lists the chat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !conn->sessions().isEmpty() && conn->sessions().first().id == id; }, 10000));
    SessionModel *model = conn->model(id);
    ASSERT_NE(model, nullptr);
    // Attaching goes on in the background after model() returns, so the test waits for it before
    // sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isAttached(); }, 10000)) << model->problem().value_or("").toStdString();

    EXPECT_TRUE(testing_support::wait(model->send({Content::text(QStringLiteral("hello"))}, false)));
    const auto agentSaid = [&] {
        QStringList said;
        for (const auto &item : model->state.items)
            if (const auto *agent = item.as<AgentMessageItem>())
                said << agent->text;
        return said;
    };
    // Both conditions are needed: a partly streamed text does not match yet, and a full text can
    // be there before the turn has ended. Each check moves the manual clock on by a quarter
    // second, without which the batches would stay held back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            time.clock.advanceSeconds(0.25); // the model's batches of streamed events wait on the app clock
            return agentSaid() == QStringList{"You said: hello."} && !model->isWorking();
        },
        10000))
        << agentSaid().join('|').toStdString();
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_FALSE(model->problem());
}

TEST_F(LiveDaemonTest, ADaemonTerminalIsCreatedFollowedRenamedEndedAndClosed)
{
    ASSERT_TRUE(conn->supportsTerminals());
    const TerminalInfo made = testing_support::wait(
        conn->createTerminal(100, 30, QStringLiteral("/tmp"), QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789")));
    // The chat id was given in upper case and comes back in lower case, so comparisons with it
    // must use that form.
    EXPECT_EQ(made.fromChat, "0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    EXPECT_EQ(made.cwd, "/tmp");
    EXPECT_EQ(made.cols, 100);
    // The daemon told of the new list before it answered: the terminal is listed once.
    testing_support::drainEvents();
    ASSERT_EQ(conn->terminals().size(), 1);
    EXPECT_EQ(conn->terminals()[0].id, made.id);

    const auto model = conn->terminalModel(made.id);
    ASSERT_TRUE(model);
    RecordingScreen screen;
    model->screens << &screen;
    const QString id = made.id;
    // Sent before the model attaches, so this text can reach the screen only through the attach
    // itself.
    call("test.terminal_output", {{"terminal_id", id}, {"text", "before\r\n"}});
    testing_support::wait(model->attach(true));
    EXPECT_EQ(screen.shown, "before\r\n");
    EXPECT_TRUE(model->isAttached);

    // Output follows as it comes; a notification the daemon never sent is made up by attaching again.
    call("test.terminal_output", {{"terminal_id", id}, {"text", "one "}});
    // "quiet" adds the text without a notification. The model has 8 + 4 = 12 bytes and never hears
    // of the next 4, so "three" does not continue at 12 and the model attaches again to fill the
    // gap.
    call("test.terminal_output", {{"terminal_id", id}, {"text", "two "}, {"quiet", true}});
    call("test.terminal_output", {{"terminal_id", id}, {"text", "three"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shown.size() >= 21 && !model->attaching; }, 10000));
    EXPECT_EQ(screen.shown, "before\r\none two three");
    // The next position expected is the total received: 8 + 4 + 4 + 5 = 21.
    EXPECT_EQ(model->expected, 21);
    EXPECT_TRUE(model->isAttached);

    testing_support::wait(conn->renameTerminal(id, QStringLiteral("build")));
    // A rename must show in both places, the model's own info and the connection's list.
    EXPECT_EQ(model->info().title, "build");
    EXPECT_EQ(conn->terminals().value(0).title, "build");

    call("test.terminal_exit", {{"terminal_id", id}, {"code", 2}});
    // An ended terminal stays listed until it is closed. value(0) gives a default entry if the
    // list is empty, so polling cannot index out of range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conn->terminals().value(0).isEnded(); }, 10000));
    EXPECT_TRUE(model->info().isEnded());
    EXPECT_EQ(model->info().exitCode, 2);

    // A close the daemon refuses leaves the terminal listed.
    call("test.fault", {{"method", "terminal.close"}, {"action", "error"}, {"message", "Busy."}});
    EXPECT_THROW(testing_support::wait(conn->closeTerminal(id)), CoreError);
    EXPECT_EQ(conn->terminals().size(), 1);
    EXPECT_TRUE(conn->connectionTerminals().models.contains(id));
    testing_support::wait(conn->closeTerminal(id));
    EXPECT_TRUE(conn->terminals().isEmpty());
    EXPECT_FALSE(conn->connectionTerminals().models.contains(id));
}
