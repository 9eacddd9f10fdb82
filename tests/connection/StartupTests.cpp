// The start-up of a daemon link after the greeting, in its order.

#include "testing/RecordingServices.h"

#include "GuardedTask.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "connection/ConnectionTerminals.h"
#include "connection/DeviceRegistration.h"
#include "connection/ServerConnection.h"

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;

// Gives the connection a device identity to register. Tests change key and push between calls, and
// the connection gets the current value each time it asks.
class KeyedApp : public ServicesApp {
public:
    std::optional<ApprovalKey> key = ApprovalKey{QStringLiteral("DEVICE-1"), QStringLiteral("PUB"), nullptr};
    // Empty by default, so the registration made while connecting carries no "push" member.
    std::optional<DevicePush> push;
    std::optional<ApprovalKey> approvalKey() override { return key; }
    std::optional<DevicePush> devicePush(const QUuid &) override { return push; }
    QString thisDeviceName() const override { return QStringLiteral("Ann's desk"); }
};

class StartupTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    KeyedApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    // What the daemon saw, with the connection's state at each request.
    QStringList seen;
    // Decides what the fake daemon replies. Tests replace it, often after connecting, to change
    // the replies of a session that is already live.
    std::function<QCoro::Task<QString>(QString, QString)> answer = [](QString method, QString) -> QCoro::Task<QString> {
        co_return FakeDaemon::defaultReply(method);
    };
    // Left empty, the fake's own greeting is used; a test that needs another one sets it before
    // connecting.
    QString helloText;

    void SetUp() override
    {
        // A new session is made for each login and added to app.sessions, so the size of that list
        // is the number of logins and its last entry is the current link.
        app.onLogIn = [this](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            auto session = std::make_shared<FakeSsh>();
            if (!helloText.isEmpty())
                session->daemon->helloText = helloText;
            session->daemon->onCall = [this](QString method, QString params) -> QCoro::Task<QString> {
                // Noted before the answer is awaited, so a refused request is listed too. The
                // three texts go into one arg() call because chained calls would also replace a
                // "%1" that happened to be inside the parameters.
                seen << QStringLiteral("%1 %2 [%3]")
                            .arg(method, params,
                                 conn.state().is(Kind::connected) ? QStringLiteral("connected") : QStringLiteral("connecting"));
                // The member is read at each request, which is why replacing answer also affects
                // sessions that are already open.
                co_return co_await answer(method, params);
            };
            app.sessions << session;
            co_return KeyLoginSuccess{session, 0, {}};
        };
    }
};
} // namespace

TEST_F(StartupTest, RegistersReadsTheListsThenDeclaresTheLinkAndListsTerminals)
{
    testing_support::wait(conn.connect(true));
    // Lets the work that connect() leaves behind run, so the terminal request is in the list
    // before it is compared.
    testing_support::drainEvents();
    EXPECT_EQ(conn.state().kind, Kind::connected);
    // The whole list is compared, so an added, dropped or moved request fails the test. The tag
    // shows that the lists are read before the link counts as connected, and the terminals after.
    EXPECT_EQ(seen,
              (QStringList{
                  R"(devices.register {"device_id":"DEVICE-1","name":"Ann's desk","public_key":"PUB"} [connecting])",
                  R"(sessions.list {"watch":true} [connecting])",
                  R"(agents.available {"watch":true} [connecting])",
                  R"(schedules.list {"watch":true} [connecting])",
                  R"(sessions.list {"archived":true} [connecting])",
                  R"(terminals.list {} [connected])",
              }));
    EXPECT_TRUE(conn.approvalKey().has_value());
    EXPECT_EQ(app.recorder.with("listOpenings").size(), 1);
    EXPECT_EQ(app.recorder.with("serverReady").size(), 1);
    // The default fake answers "{}" to terminals.list, which is no terminal list.
    EXPECT_FALSE(conn.supportsTerminals());
}

TEST_F(StartupTest, FailedRegistrationAndUnknownTerminalsDoNotStopTheLink)
{
    // Three faults in one start-up: a refused registration, an unknown terminal method and, below,
    // a greeting that cannot be parsed. None of them may stop the link.
    answer = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("devices.register"))
            throw CoreError::daemonError(-32603, QStringLiteral("no"));
        if (method == QLatin1String("terminals.list"))
            throw CoreError::daemonError(-32601, QStringLiteral("Method not found"));
        co_return FakeDaemon::defaultReply(method);
    };
    helloText = QStringLiteral("not json");
    testing_support::wait(conn.connect(true));
    EXPECT_EQ(conn.state().kind, Kind::connected);
    EXPECT_FALSE(conn.hello().has_value());
    // The app still has a key, but the connection reports one only after the daemon has accepted
    // the registration.
    EXPECT_FALSE(conn.approvalKey().has_value());
    EXPECT_FALSE(conn.supportsTerminals());
}

TEST_F(StartupTest, TerminalsListedAndShownDaemonTerminalsReattached)
{
    TerminalInfo info;
    info.id = QStringLiteral("t1");
    auto shown = std::make_shared<TerminalModel>(info, conn.terminalConnection());
    RecordingScreen screen;
    // One model has a screen and the other none. That is the difference the connection must use to
    // choose what to attach again.
    shown->screens << &screen;
    info.id = QStringLiteral("t2");
    auto hidden = std::make_shared<TerminalModel>(info, conn.terminalConnection());
    // Placed before connecting, as if both were left over from an earlier link.
    conn.connectionTerminals().models.insert("t1", shown);
    conn.connectionTerminals().models.insert("t2", hidden);
    answer = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("terminals.list"))
            co_return QStringLiteral(
                R"({"terminals":[{"id":"t1","title":"a","cols":80,"rows":24,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","status":"running"},)"
                R"({"id":"t2","title":"b","cols":80,"rows":24,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","status":"running"}]})");
        if (method == QLatin1String("terminal.attach"))
            co_return QStringLiteral(
                R"({"terminal":{"id":"t1","title":"a","cols":80,"rows":24,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","status":"running"},)"
                R"("offset":0,"replay":"aGk=","truncated":false})");
        co_return FakeDaemon::defaultReply(method);
    };
    testing_support::wait(conn.connect(true));
    EXPECT_TRUE(conn.supportsTerminals());
    // Both terminals are listed, also the one without a screen; being listed does not mean being
    // attached.
    EXPECT_EQ(conn.terminals().size(), 2);
    QStringList attaches;
    for (const auto &line : seen)
        if (line.startsWith("terminal.attach"))
            attaches << line;
    // One request, for the shown terminal, and sent after the link counts as connected.
    EXPECT_EQ(attaches, QStringList{R"(terminal.attach {"terminal_id":"t1"} [connected])"});
    EXPECT_TRUE(shown->isAttached);
    // The replay in the attach reply has reached the screen that was registered on the model.
    EXPECT_EQ(screen.shown, "hi");
    EXPECT_FALSE(hidden->isAttached);
}

TEST_F(StartupTest, HelloLeavesASystemTheLoginFoundAndAnEmptyHome)
{
    // The os given here differs from what the login found, and home is empty, so a greeting that
    // wrongly replaced either value would show below.
    helloText = QStringLiteral(
        R"({"protocol_version":1,"daemon":{"version":"0.9.0"},"host":{"hostname":"box","os":"macos","arch":"arm64","home":""}})");
    testing_support::wait(conn.connect(true));
    // The login's own system step answered first: its description wins over the hello's.
    ASSERT_TRUE(app.servers[record.id].system);
    EXPECT_EQ(app.servers[record.id].system->kind, "other");
    EXPECT_EQ(conn.home(), "/home/ann"); // an empty home in the hello keeps the login's
}

TEST_F(StartupTest, PushCheckRegistersAgainOnlyWhenTheTargetChanged)
{
    testing_support::wait(conn.connect(true));
    seen.clear();
    // There was no push target at registration and there is none now, so nothing is sent.
    testing_support::wait(conn.registerPushIfChanged());
    EXPECT_TRUE(seen.isEmpty());
    app.push = DevicePush{"gw", "target", "secret", "key"};
    testing_support::wait(conn.registerPushIfChanged());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(R"("push":{)")) << seen[0].toStdString();
    // The target is remembered once it is registered, which gives a later check something to
    // compare with.
    EXPECT_EQ(conn.deviceRegistration().registeredPush, app.push);
}

// ---- Schedule requests ----

TEST_F(StartupTest, SavedScheduleIsReportedSavedWhenTheRefreshAfterItFails)
{
    testing_support::wait(conn.connect(true));
    int lists = 0;
    // Counts only the watched session list: the archived one has no "watch" in its parameters. The
    // order of the conditions matters, since lists grows only when the first two hold. Refresh 1
    // is refused and refresh 2 gets an answer.
    answer = [&lists](QString method, QString params) -> QCoro::Task<QString> {
        if (method == QLatin1String("sessions.list") && params.contains(QLatin1String("watch")) && ++lists == 1)
            throw CoreError::daemonError(-32603, QStringLiteral("busy"));
        co_return FakeDaemon::defaultReply(method);
    };
    seen.clear();
    ScheduleParams params;
    params.name = QStringLiteral("nightly");
    // The schedule was stored before the refresh failed. Throwing here would tell the caller the
    // save had failed and invite a second, duplicate schedule.
    EXPECT_NO_THROW(testing_support::wait(conn.saveSchedule(params)));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen[0].startsWith(QLatin1String("schedules.create {")));
    EXPECT_FALSE(seen[0].contains(QLatin1String("schedule_id")));
    // The one refresh so far is the refused one that belongs to the save.
    EXPECT_EQ(lists, 1);
    time.clock.advanceSeconds(2);
    testing_support::drainEvents();
    EXPECT_EQ(lists, 2) << "the lists are read again in the background";

    // The daemon's refusal is the caller's.
    answer = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("schedules.update"))
            throw CoreError::daemonError(-32602, QStringLiteral("bad"));
        co_return FakeDaemon::defaultReply(method);
    };
    // With an id set, saving sends schedules.update instead of schedules.create. This time the
    // save itself is refused, so the error must reach the caller.
    params.scheduleId = QStringLiteral("sch-1");
    EXPECT_THROW(testing_support::wait(conn.saveSchedule(params)), CoreError);
}

TEST_F(StartupTest, CreatedRepeatIsListedOnceAtTheEnd)
{
    testing_support::wait(conn.connect(true));
    // This one belongs to chat c1, while the next has no chat_id. The lookup by chat at the end
    // depends on that.
    const QByteArray one =
        R"({"id":"r1","name":"n","agent":"a","cwd":"/","prompt":"p","every":{"kind":"daily","time":"09:00"},"time_zone":"UTC","enabled":true,"chat_id":"c1"})";
    const QByteArray two =
        R"({"id":"r0","name":"n","agent":"a","cwd":"/","prompt":"p","every":{"kind":"daily","time":"09:00"},"time_zone":"UTC","enabled":true})";
    // The change notification comes first.
    conn.handleNotification("schedules.changed", "{\"schedules\":[" + one + "," + two + "]}");
    ASSERT_EQ(conn.schedules().size(), 2);
    answer = [one](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("schedules.create"))
            co_return QString::fromUtf8("{\"schedule\":" + one + "}");
        co_return FakeDaemon::defaultReply(method);
    };
    // The reply carries r1, which the notification has already listed. It must replace that entry,
    // not add to it: r1 came before r0 in the notification, and afterwards the size is still 2
    // with r1 at index 1.
    const auto created = testing_support::wait(conn.createRepeat("c1", "p", conn.schedules()[0].every, false));
    EXPECT_EQ(created.id, "r1");
    ASSERT_EQ(conn.schedules().size(), 2);
    EXPECT_EQ(conn.schedules()[1].id, "r1");
    // The lookup takes a chat's id, not a schedule's: "c1" finds r1, and "c2", which no schedule
    // names, finds nothing.
    ASSERT_TRUE(conn.schedule("c1"));
    EXPECT_EQ(conn.schedule("c1")->id, "r1");
    EXPECT_FALSE(conn.schedule("c2"));
}

// ---- Chat management ----

TEST_F(StartupTest, ConfigureFallsBackToSingleRequestsOnAnOlderDaemon)
{
    testing_support::wait(conn.connect(true));
    const QString chatReply = QStringLiteral(
        R"({"session":{"id":"c1","agent":"claude","cwd":"/w","status":"idle","created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","last_seq":1,"pending_approvals":0,"queued_prompts":0,"config":[]}})");
    answer = [chatReply](QString method, QString) -> QCoro::Task<QString> {
        // "Method not found" is the answer that sends configure() to the single requests.
        if (method == QLatin1String("session.configure"))
            throw CoreError::daemonError(-32601, QStringLiteral("Method not found"));
        if (method == QLatin1String("session.set_keys") || method == QLatin1String("session.set_agent"))
            co_return chatReply;
        co_return QStringLiteral("{}");
    };
    struct Case {
        std::optional<QString> agent;
        std::optional<StringMap> keys;
        std::optional<StringMap> config;
        QStringList methods;
    };
    const StringMap settings{{"model", "big"}, {"effort", "high"}};
    // With an agent given, one set_agent follows and neither the keys nor the settings get a
    // request of their own. Without an agent the keys go first, if there are any, and then one
    // set_config for each setting: two settings make two requests.
    const Case cases[] = {
        {QStringLiteral("codex"), StringMap{{"K", "v"}}, settings, {"session.configure", "session.set_agent"}},
        {std::nullopt,
         StringMap{{"K", "v"}},
         settings,
         {"session.configure", "session.set_keys", "session.set_config", "session.set_config"}},
        {std::nullopt, std::nullopt, settings, {"session.configure", "session.set_config", "session.set_config"}},
    };
    for (const auto &c : cases) {
        // Each case tries session.configure again, so an earlier refusal is not remembered.
        seen.clear();
        testing_support::wait(conn.configure("c1", c.agent, c.keys, c.config));
        QStringList methods;
        // A noted line reads "method params [state]", so the part before the first space is the
        // method.
        for (const auto &line : seen)
            methods << line.section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(methods, c.methods);
    }
    // Settings go one by one in the order of their ids.
    ASSERT_EQ(seen.size(), 3);
    // These are still the requests of the last case, and index 0 is the refused configure.
    // "effort" comes first although the settings were written with "model" first.
    EXPECT_TRUE(seen[1].contains(QLatin1String(R"("option_id":"effort")")));
    EXPECT_TRUE(seen[2].contains(QLatin1String(R"("option_id":"model")")));

    // Any other refusal is the caller's, with nothing sent after it.
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32004, QStringLiteral("No such chat"));
        // Never reached, but it makes the lambda a coroutine. Without it the body would run as a
        // plain function and throw out of the call itself instead of through the task.
        co_return QString();
    };
    seen.clear();
    EXPECT_THROW(testing_support::wait(conn.configure("c1", std::nullopt, std::nullopt, settings)), CoreError);
    // The refused configure is the one request: a different error code must not start the
    // fallback, or settings would be sent for a chat that does not exist.
    EXPECT_EQ(seen.size(), 1);
}

// ---- Retrying across reconnects ----

TEST_F(StartupTest, CallRetriedAfterTheLinkWasLost)
{
    testing_support::wait(conn.connect(true));
    int calls = 0, retries = 0;
    // Fails twice with notConnected and answers on the third try, which is the last one allowed by
    // the 3 below.
    std::function<QCoro::Task<int>()> call = [&calls]() -> QCoro::Task<int> {
        if (++calls < 3)
            throw CoreError::notConnected();
        co_return 42;
    };
    auto running = conn.retrying<int>(
        3, [&retries] { ++retries; }, call);
    // The clock has not moved, so what runs here needs no pause: the first try and the second. The
    // third waits for the second that is added below.
    testing_support::drainEvents();
    EXPECT_EQ(calls, 2) << "no pause before the second try";
    time.clock.advanceSeconds(1);
    EXPECT_EQ(testing_support::wait(std::move(running)), 42);
    EXPECT_EQ(calls, 3);
    // The callback runs once for each repeat and not for the first try: three calls, two retries.
    EXPECT_EQ(retries, 2);

    // Any other error is thrown at once.
    calls = 0;
    std::function<QCoro::Task<int>()> refused = [&calls]() -> QCoro::Task<int> {
        ++calls;
        throw CoreError::daemonError(-32004, QStringLiteral("No such chat"));
        co_return 0;
    };
    // An empty callback will do, as this error leads to no retry.
    EXPECT_THROW(testing_support::wait(conn.retrying<int>(3, {}, refused)), CoreError);
    EXPECT_EQ(calls, 1);
}

TEST_F(StartupTest, ARetryWaitsUntilTheConnectionHasHeardItsLineEnded)
{
    testing_support::wait(conn.connect(true));
    testing_support::drainEvents();
    ASSERT_EQ(conn.state().kind, Kind::connected);
    ASSERT_EQ(app.sessions.size(), 1);
    // Held here because the test later speaks to this session's listener itself, when the
    // connection may have moved on to another session.
    const std::shared_ptr<FakeSsh> first = app.sessions[0];
    // The daemon ends the first line under the call. The call's failure comes first; the news of
    // the line's end is held back, as a busy machine can hold it, while the link itself still
    // answers.
    answer = [this](QString method, QString) -> QCoro::Task<QString> {
        // Fails only while there is a single login. After the reconnect the size is 2 and the same
        // method gets its default reply.
        if (method == QLatin1String("agents.options") && app.sessions.size() == 1) {
            // Marks the line as ended without telling the listener, so the connection still counts
            // as connected although a call on this line can no longer succeed.
            app.sessions[0]->daemon->ended = true;
            throw CoreError::notConnected();
        }
        co_return FakeDaemon::defaultReply(method);
    };
    int tries = 0, retries = 0;
    std::function<QCoro::Task<int>()> call = [this, &tries]() -> QCoro::Task<int> {
        ++tries;
        // The local pointer keeps the session alive across the co_await, even if the connection
        // lets go of it meanwhile.
        const std::shared_ptr<DaemonSessionProtocol> line = conn.daemon();
        if (!line)
            throw CoreError::notConnected();
        co_await line->call(QStringLiteral("agents.options"), QStringLiteral("{}"));
        // Returns the number of logins, so the result tells which link answered: 2 means the one
        // made after the first had ended.
        co_return int(app.sessions.size());
    };
    testing_support::Pending<int> running(conn.retrying<int>(
        3, [&retries] { ++retries; }, call));
    testing_support::drainEvents();
    EXPECT_EQ(tries, 1) << "the retry went out on the ended line";
    // The retry has been announced but not sent: the callback runs before the wait for the new
    // link, so retries is 1 while tries is still 1.
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(conn.state().is(Kind::connected));
    EXPECT_FALSE(running.done());

    // The connection hears of the end: the link is made again and the call goes out on it, at once.
    first->listener->disconnected(QStringLiteral("The daemon closed the session."));
    // The result arrives without the clock being moved, so the retry depends on the new link and
    // not on a pause.
    EXPECT_EQ(running.result(), 2);
    EXPECT_EQ(tries, 2);
    // Waiting for the link used up no further try: two tries and one retry in the end.
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(conn.state().is(Kind::connected));
}
