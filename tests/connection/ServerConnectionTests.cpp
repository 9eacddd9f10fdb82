// The connection's state machine on the manual clock, with fake sessions.

#include "testing/ConnectionFakes.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/vault/KeyringState.h"
#include "core/vault/SecretStore.h"
#include "connection/ConnectionChats.h"
#include "connection/ConnectionLogin.h"
#include "connection/ServerConnection.h"
#include "connection/wire/Replies.h"

#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Kind = ServerConnection::State::Kind;
using CK = CoreError::ConnectionKind;

// A test scripts the login through `app.onLogIn`, starts a connect, moves the clock, then compares
// `conn`'s state with what `app` recorded, such as logins, sessions and dropped keys. `conn` comes
// after the clock, the app and the record and is destroyed before them. `record` is a copy, so a
// test that changes the server writes to `app.servers[record.id]`.
class ConnectionTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    FakeApp app;
    const Server record = app.add(QStringLiteral("box"));
    std::unique_ptr<ServerConnection> conn = std::make_unique<ServerConnection>(record.id, &app);

    // Draining after the clock moves lets the work behind the expired timers run before the next
    // check. One long step still runs each timer at its own due time, which is how advance(200)
    // can record logins at 2, 6 and 14 s.
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
    // Seconds of virtual time at which each login happened.
    std::vector<double> loginTimes;
    // Takes the place of `app.onLogIn` and passes each login on to `inner`. Times count from this
    // call, so it has to come right before the connect that should read as 0.
    void recordLoginTimes(std::function<QCoro::Task<KeyLoginSuccess>(QList<ManagedKey>, std::optional<QString>, Server)> inner)
    {
        const Date start = time.clock.now();
        app.onLogIn = [this, start, inner](QList<ManagedKey> k, std::optional<QString> p, Server s) {
            loginTimes.push_back(time.clock.now().secondsSince(start));
            return inner(k, p, s);
        };
    }
    // A login that waits for the test to fulfil the promise.
    Promise<KeyLoginSuccess> pendingLogin()
    {
        // Copies of a promise share one outcome: the lambda waits on its copy and the test fulfils
        // the returned one. Each login made while this handler is installed waits on the same
        // promise.
        Promise<KeyLoginSuccess> promise;
        app.onLogIn = [promise](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
            co_return co_await promise;
        };
        return promise;
    }
    // Returns once the attempt has ended, whether it worked or not. A failed attempt doesn't throw
    // here; it shows in state().
    void connectNow(bool force = true) { testing_support::wait(conn->connect(force)); }
};
} // namespace

TEST_F(ConnectionTest, NewConnectionDefaults)
{
    EXPECT_EQ(conn->state().kind, Kind::idle);
    EXPECT_FALSE(conn->ssh());
    // Later tests step the clock to just before and then onto these limits, so changing a default
    // means changing their numbers as well.
    EXPECT_EQ(toSeconds(conn->connectionLogin().noticeLasts), 20);
    EXPECT_EQ(toSeconds(conn->refreshInterval), 10);
    EXPECT_EQ(toSeconds(conn->aliveTimeout), 5);
    EXPECT_EQ(toSeconds(conn->attemptDeadline), 30);
    EXPECT_EQ(conn->lastedLongEnough, 30.0);
    EXPECT_EQ(conn->lastUsed, time.clock.now());
}

TEST_F(ConnectionTest, ConnectsWithKeyAndOpensTheDaemon)
{
    QSignalSpy stateSpy(conn.get(), &ServerConnection::stateChanged);
    // An unforced connect is enough for an idle connection that no server has refused yet.
    connectNow(false);
    ASSERT_EQ(app.sessions.size(), 1);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_EQ(conn->ssh(), app.sessions[0]);
    EXPECT_EQ(conn->daemon(), app.sessions[0]->daemon);
    ASSERT_TRUE(conn->hello());
    EXPECT_EQ(conn->hello()->daemon.version, QStringLiteral("0.9.0"));
    EXPECT_EQ(conn->home(), QStringLiteral("/home/ann"));
    EXPECT_EQ(conn->login(), ServerConnection::Login::key(QStringLiteral("SHA256:device")));
    EXPECT_EQ(conn->generation, 1);
    EXPECT_EQ(app.connectedCalls, 1);
    EXPECT_EQ(stateSpy.count(), 2); // connecting, connected
    EXPECT_FALSE(conn->loginNotice()) << "the remembered device key logged in";
}

TEST_F(ConnectionTest, TwoConnectsStartOneAttempt)
{
    auto login = pendingLogin();
    bool first = false, second = false;
    // The connection and the flag are passed as parameters because a coroutine copies its
    // parameters into its own frame. Captures would live in the lambda object instead.
    auto run = [](ServerConnection *c, bool *done) -> QCoro::Task<void> {
        co_await c->connect(false);
        *done = true;
    };
    run(conn.get(), &first);
    run(conn.get(), &second);
    // The second connect joined the first attempt. Both callers are still waiting for it, and the
    // one fulfilled login below releases both.
    EXPECT_EQ(app.logins, 1);
    EXPECT_FALSE(first || second);
    login.fulfil(KeyLoginSuccess{std::make_shared<FakeSsh>(), 0, {}});
    testing_support::drainEvents();
    EXPECT_TRUE(first && second);
    EXPECT_EQ(conn->state().kind, Kind::connected);
}

TEST_F(ConnectionTest, NoDaemonKeepsTheSession)
{
    auto session = std::make_shared<FakeSsh>();
    // A session without a daemon path stands for a server on which no daemon is found. The login
    // still counts as a success, so the SSH session is kept and only the daemon part stays empty.
    session->daemonPath.reset();
    app.onLogIn = [session](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connectNow();
    EXPECT_EQ(conn->state().kind, Kind::noDaemon);
    EXPECT_EQ(conn->ssh(), session);
    EXPECT_FALSE(conn->daemon());
    EXPECT_FALSE(conn->supportsTerminals());
}

TEST_F(ConnectionTest, WindowsHomeAfterPrintfFails)
{
    auto session = std::make_shared<FakeSsh>();
    // Status 1 for printf makes the connection go on to PowerShell, whose answer ends in `\r\n`.
    // The expected home has no line end, so it must be trimmed off. Other commands succeed with
    // empty output.
    session->onRun = [](QString command) -> QCoro::Task<CommandResult> {
        CommandResult r;
        r.exitStatus = command.startsWith(QLatin1String("printf")) ? 1 : 0;
        r.stdOut = command.startsWith(QLatin1String("powershell")) ? "C:\\Users\\ann\r\n" : "";
        co_return r;
    };
    app.onLogIn = [session](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connectNow();
    EXPECT_EQ(conn->home(), QStringLiteral("C:\\Users\\ann"));
}

TEST_F(ConnectionTest, WatchdogFailsASlowAttemptAndItsLateSessionIsClosed)
{
    auto login = pendingLogin();
    // Not waited for: the login stays open, so waiting here would not come back before the
    // watchdog has fired.
    conn->connect(true);
    advance(29.9);
    EXPECT_EQ(conn->state().kind, Kind::connecting);
    advance(0.1);
    EXPECT_EQ(conn->state(),
              ServerConnection::State::failed(
                  QStringLiteral("box didn't answer. Check the address, and that this device is on the same network or VPN.")));
    EXPECT_TRUE(conn->reconnecting());
    // The attempt no longer counts as under way although its login is still pending. This leaves
    // room for the retry.
    EXPECT_FALSE(conn->connectTask);

    // The late login closes its session and changes nothing.
    auto late = std::make_shared<FakeSsh>();
    login.fulfil(KeyLoginSuccess{late, 0, {}});
    testing_support::drainEvents();
    // Nobody else owns a session that arrives after its attempt has ended, so it has to be closed
    // here or its link would stay open.
    EXPECT_EQ(late->closes, 1);
    EXPECT_EQ(conn->state().kind, Kind::failed);
    EXPECT_FALSE(conn->ssh());

    // A lost path: the retry comes after 2 seconds.
    app.onLogIn = nullptr;
    // The 2 s count from the watchdog's failure at 30 s, so the second login starts at 32 s. The
    // late session has no influence on that.
    advance(1.9);
    EXPECT_EQ(app.logins, 1);
    advance(0.1);
    EXPECT_EQ(app.logins, 2);
    EXPECT_EQ(conn->state().kind, Kind::connected);
}

TEST_F(ConnectionTest, WatchdogTextOnAPrivateHostNamesTheTimeOut)
{
    app.servers[record.id].host = QStringLiteral("100.101.2.3");
    pendingLogin();
    conn->connect(true);
    advance(30);
    EXPECT_EQ(
        conn->state().text,
        QStringLiteral(
            "Not reachable from this network: 100.101.2.3 is a private address. If it's behind a VPN or tunnel, turn that on."));
    // Quiet and reconnecting go together here: the failure is shown calmly while the retries go
    // on.
    EXPECT_TRUE(conn->quietFailure());
    EXPECT_TRUE(conn->reconnecting());
}

TEST_F(ConnectionTest, ARefusedConnectionToThisComputerOrTheNetworkIsNotCalledUnreachable)
{
    // Something answered (and refused): the address is reachable, whatever network this is.
    // This computer's own SSH server is a Linux one.
    // A server whose record knows its system is told only that system's switch.
    const struct {
        const char *host, *fix;
        std::optional<ServerSystem> system;
    } cases[] = {
        {"127.0.0.1", "Check that this computer's SSH server is running and listening on that port.", std::nullopt},
        {"192.168.1.20",
         "If it's a Mac, Remote Login is off. On Linux, check that its SSH server is running and listening on "
         "that port.",
         std::nullopt},
        {"192.168.1.20", "Check that its SSH server is running and listening on that port.", ServerSystem{"linux"}},
        {"192.168.1.20", "Remote Login is off on that Mac.", ServerSystem{"mac"}},
    };
    // The host and the system are both written in each round, so a system named by one row doesn't
    // leak into the next.
    for (const auto &[host, fix, system] : cases) {
        app.servers[record.id].host = QString::fromLatin1(host);
        app.servers[record.id].system = system;
        app.onLogIn = failingLogin(CoreError::connectionFailed(CK::connectionRefused, {}));
        connectNow();
        EXPECT_EQ(conn->state().text,
                  QStringLiteral("Nothing at box (%1:22) is accepting SSH connections. %2")
                      .arg(QString::fromLatin1(host), QString::fromLatin1(fix)));
        EXPECT_FALSE(conn->quietFailure()) << host;
        EXPECT_TRUE(conn->reconnecting()) << host;
        // While a retry is pending, the status line says so, and the longer explanation stays in
        // state().text.
        EXPECT_EQ(conn->statusLine(), std::optional<QString>(QStringLiteral("Reconnecting…"))) << host;
        // Ends the pending retry and clears the failure, so the next row starts from an idle
        // connection.
        conn->reset();
    }
}

TEST_F(ConnectionTest, LostPathBacksOff)
{
    recordLoginTimes(failingLogin(CoreError::connectionFailed(CK::connectionRefused, {})));
    conn->connect(true);
    advance(200);
    // The waits are 2, 4, 8, 15, 30, 60 and 60 s, each added to the login before it: 0 + 2 = 2, 2
    // + 4 = 6, 6 + 8 = 14 and so on up to 179. The next login would come at 239 s, after the 200 s
    // that were played.
    EXPECT_EQ(loginTimes, (std::vector<double>{0, 2, 6, 14, 29, 59, 119, 179}));
    EXPECT_TRUE(conn->reconnecting());
    EXPECT_EQ(conn->state().text,
              QStringLiteral("Nothing at box (example.com:22) is accepting SSH connections. If it's a Mac, "
                             "Remote Login is off. On Linux, check that its SSH server is "
                             "running and listening on that port."));
}

TEST_F(ConnectionTest, OtherFailuresWaitLonger)
{
    recordLoginTimes(failingLogin(CoreError::failed(QStringLiteral("The key vault is damaged."))));
    conn->connect(true);
    advance(500);
    // Failures that aren't a lost path wait 5, 15, 60 and then 120 s each time: 5, 20, 80, 200,
    // 320, 440. The next one would be at 560 s.
    EXPECT_EQ(loginTimes, (std::vector<double>{0, 5, 20, 80, 200, 320, 440}));
    // Retries are made all the same, but they aren't announced as reconnecting, so the user sees
    // the reason for the failure.
    EXPECT_FALSE(conn->reconnecting());
    EXPECT_EQ(conn->state().text, QStringLiteral("The key vault is damaged."));
}

TEST_F(ConnectionTest, PausedRetriesScheduleNothing)
{
    app.paused = true;
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::timedOut, {}));
    connectNow();
    // Pausing holds back the automatic retry, not the forced connect that has just run. Ten
    // minutes later there is still that one login.
    EXPECT_FALSE(conn->retryTask);
    advance(600);
    EXPECT_EQ(app.logins, 1);
}

TEST_F(ConnectionTest, DroppedLinksBackOffUntilOneLastsThirtySeconds)
{
    connectNow();
    std::vector<double> delays;
    // Each link drops 10 s after its hello: the back-off keeps counting.
    for (int i = 0; i < 7; ++i) {
        // Ten seconds are less than the 30 s a link must last, so a successful hello alone doesn't
        // set the back-off to zero.
        advance(10);
        const Date dropped = time.clock.now();
        const int before = app.logins;
        conn->disconnected(QStringLiteral("The daemon stopped."), false);
        EXPECT_EQ(conn->state().text, QStringLiteral("The daemon stopped."));
        EXPECT_TRUE(conn->reconnecting());
        // Steps of one second find the retry exactly, because the delays are whole seconds. The
        // loop ends when a new login has been counted.
        while (app.logins == before)
            advance(1);
        delays.push_back(time.clock.now().secondsSince(dropped));
        EXPECT_FALSE(conn->reconnecting()) << "the new hello clears it";
    }
    // The same series as for failed attempts, ending at 60 s: drops and failures share one
    // back-off.
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 15, 30, 60, 60}));

    // A link that lasted 30 s starts over at 2 s.
    advance(30);
    // The link has now been up for the full 30 s, so the count is back at zero before the drop.
    const int before = app.logins;
    conn->disconnected(QStringLiteral("gone"), false);
    advance(1.9);
    EXPECT_EQ(app.logins, before);
    advance(0.1);
    EXPECT_EQ(app.logins, before + 1);
}

TEST_F(ConnectionTest, BackOffStartsOverOnceALinkHasHeld)
{
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::connectionRefused, {}));
    conn->connect(true);
    advance(60); // tries at 0, 2, 6, 14, 29 and 59 s
    // The six tries at 0, 2, 6, 14, 29 and 59 s were all counted. The seventh is due 60 s after
    // the last one, at 119 s.
    EXPECT_EQ(conn->backoff.attempts, 6);
    app.onLogIn = nullptr;
    // Moves to 120 s. The login at 119 s succeeds, so the link is 1 s old here, 16 s old after the
    // next step and 31 s old after the one behind it, which takes it past the 30 s mark.
    advance(60);
    ASSERT_EQ(conn->state().kind, Kind::connected);
    const int counted = conn->backoff.attempts;
    EXPECT_GT(counted, 0);
    advance(15);
    EXPECT_EQ(conn->backoff.attempts, counted) << "not held yet";
    advance(15);
    EXPECT_EQ(conn->backoff.attempts, 0) << "held for 30 s: the back-off starts over while the link stays up";

    // The next drop waits 2 s, whatever ended the link.
    const int before = app.logins;
    // This drop is reported by the session's listener instead of a direct call to disconnected().
    // The report is handled through the event queue, hence the drain before the clock moves.
    app.sessions.last()->listener->disconnected(QStringLiteral("gone"));
    testing_support::drainEvents();
    advance(1.9);
    EXPECT_EQ(app.logins, before);
    advance(0.1);
    EXPECT_EQ(app.logins, before + 1);
}

TEST_F(ConnectionTest, KeepalivesFindAStalledLink)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    auto session = app.sessions[0];
    advance(15);
    // One keepalive is sent per 15 s, and the fake answers it at once.
    EXPECT_EQ(session->keepalives, 1);
    EXPECT_EQ(conn->state().kind, Kind::connected);

    // The server stops answering (stopped, or the network dropped without a word).
    Promise<void> never;
    session->onKeepAlive = [never]() -> QCoro::Task<void> { co_await never; };
    // With the reconnect held open, the state stays at "connecting" and can be checked; a login
    // that succeeded would move it on to "connected" at once.
    auto login = pendingLogin(); // the reconnect stays pending
    QStringList texts;
    QObject::connect(conn.get(), &ServerConnection::stateChanged, [&]() { texts << conn->state().text; });
    // Starting at 15 s, this goes up to 74.9 s. Keepalives went out at 15, 30, 45 and 60 s, and
    // the last three have no answer. The one sent at 60 s counts as missed at 75 s, which the next
    // 0.1 s reaches.
    advance(15 + 15 + 15 + 14.9); // one sent at 30 s, then one at each missed answer
    EXPECT_EQ(conn->state().kind, Kind::connected) << "two missed answers are not enough";
    EXPECT_EQ(session->keepalives, 4);
    advance(0.1);
    // The first change after the stall carries the reason; the reconnect then replaces it, so the
    // texts are collected as they come. value(0) gives an empty string, not a crash, when nothing
    // was recorded.
    EXPECT_EQ(texts.value(0), QStringLiteral("box stopped answering."));
    EXPECT_EQ(conn->state().kind, Kind::connecting) << "lost after the third missed answer, and connecting again";
    EXPECT_EQ(app.logins, 2);
    EXPECT_EQ(session->closes, 1);
}

TEST_F(ConnectionTest, KeepalivesToleratesAShortStall)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    auto session = app.sessions[0];
    // Two keepalives go unanswered, then the server answers again.
    auto stalled = std::make_shared<int>(2);
    Promise<void> never;
    // The count drops on each call: at 2 and 1 the call hangs, from 0 on it returns. It sits
    // behind a shared pointer, so copies of the handler count together.
    session->onKeepAlive = [stalled, never]() -> QCoro::Task<void> {
        if ((*stalled)-- > 0)
            co_await never;
    };
    advance(300);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_EQ(app.logins, 1);
    // 300 s hold 20 intervals of 15 s, so more than 15 keepalives shows that sending went on after
    // the two missed answers.
    EXPECT_GT(session->keepalives, 15);
}

TEST_F(ConnectionTest, TwoDropsLeaveOnePendingRetry)
{
    connectNow();
    conn->disconnected(QStringLiteral("a"), false); // 2 s
    conn->disconnected(QStringLiteral("b"), false); // replaces it: 4 s
    // Both drops count for the back-off, so the second waits 4 s. Had the retry of "a" survived, a
    // login would have happened at 2 s.
    advance(3.9);
    EXPECT_EQ(app.logins, 1);
    advance(0.1);
    EXPECT_EQ(app.logins, 2);
    // A long wait on a healthy link brings no further login, so no forgotten retry is left behind.
    advance(100);
    EXPECT_EQ(app.logins, 2);
}

TEST_F(ConnectionTest, DaemonEndReportedByItsListener)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    // The session is held on to, so that its listener can still be called after the connection has
    // moved on to a new one.
    auto session = app.sessions[0];
    session->listener->disconnected(QStringLiteral("The server closed the connection."));
    testing_support::drainEvents();
    EXPECT_EQ(conn->state().text, QStringLiteral("The server closed the connection."));
    EXPECT_FALSE(conn->ssh());
    // The app hears of the loss under the server's name, once for this drop.
    EXPECT_EQ(app.disconnectedNames, QStringList{QStringLiteral("box")});
    advance(2);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    // A listener of the old session is no longer heard.
    session->listener->disconnected(QStringLiteral("late"));
    // The connection has to ignore a report from a session it no longer uses, or a late message
    // would tear down the new link.
    testing_support::drainEvents();
    EXPECT_EQ(conn->state().kind, Kind::connected);
}

TEST_F(ConnectionTest, RefusedLoginWaitsForTheUser)
{
    app.password = QStringLiteral("hunter2");
    // Two keys and a saved password are offered, so the refusal covers both kinds, and the message
    // names both.
    app.keys = {testKey(QStringLiteral("a")), testKey(QStringLiteral("b"), true)};
    app.onLogIn = failingLogin(CoreError::authenticationFailed());
    connectNow();
    EXPECT_EQ(conn->state().text, QStringLiteral("box didn't accept any of this computer's keys or the saved password."));
    EXPECT_TRUE(conn->needsLogin());
    EXPECT_TRUE(conn->loginRefused());
    ASSERT_TRUE(conn->keyOutcome());
    // A plain authentication failure doesn't say which keys were tried, so the outcome lists the
    // whole offer, and both fingerprints are dropped below.
    EXPECT_EQ(conn->keyOutcome()->refused, app.keys);
    EXPECT_TRUE(conn->keyOutcome()->passwordRefused);
    EXPECT_EQ(app.dropped, (QStringList{QStringLiteral("SHA256:a"), QStringLiteral("SHA256:b")}));
    // Trying the same keys again would give the same answer, and repeated refusals can get an
    // address blocked, so no retry is scheduled.
    EXPECT_FALSE(conn->retryTask);

    // Automatic connects are held back; a forced one goes.
    connectNow(false);
    EXPECT_EQ(app.logins, 1);
    advance(600);
    EXPECT_EQ(app.logins, 1);
    connectNow(true);
    EXPECT_EQ(app.logins, 2);
}

TEST_F(ConnectionTest, RefusedLoginRetryTiming)
{
    app.onLogIn = failingLogin(CoreError::authenticationFailed());
    connectNow();
    advance(2);
    // Retried 6 s after the last attempt; a second retry joins the first.
    conn->retryRefused(ServerConnection::RetryReason::reconnect);
    conn->retryRefused(ServerConnection::RetryReason::serverChanged);
    advance(3.9);
    EXPECT_EQ(app.logins, 1);
    advance(0.1);
    EXPECT_EQ(app.logins, 2);
    EXPECT_FALSE(conn->checkingLogin());
    // The retried login was refused too, and a minute later nothing has followed it: each further
    // try needs a new request.
    advance(60);
    EXPECT_EQ(app.logins, 2);

    // A wake retry happens at most once a minute.
    conn->retryRefused(ServerConnection::RetryReason::wake);
    advance(6);
    EXPECT_EQ(app.logins, 3);
    advance(30);
    // The last wake retry is 36 s old, less than a minute, so this one is dropped and the count
    // stays at 3.
    conn->retryRefused(ServerConnection::RetryReason::wake);
    advance(10);
    EXPECT_EQ(app.logins, 3);
    // The once-a-minute limit applies to the wake reason alone; a reconnect asked for at the same
    // moment goes through.
    conn->retryRefused(ServerConnection::RetryReason::reconnect);
    advance(6);
    EXPECT_EQ(app.logins, 4);
}

TEST_F(ConnectionTest, OnlyAServerThatTurnsTheConnectionAwayAfterARefusedLoginIsSaidToCountFailedLogins)
{
    // A handshake that failed, or a relay on the way that couldn't be reached, is no refusal.
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::otherFailure, QStringLiteral("Couldn't reach the relay jump.")));
    connectNow();
    // The cases here run on one connection, since what the server did before decides how a later
    // failure is worded.
    EXPECT_FALSE(conn->refusingNetwork());
    EXPECT_TRUE(conn->reconnecting());
    EXPECT_EQ(conn->state().text, QStringLiteral("Couldn't reach the relay jump."));

    // Turned away before the greeting with no login refused: what happened, not a guess.
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::turnedAway, {}));
    connectNow();
    // Being turned away is enough to set the flag. The wording about failed logins needs a refused
    // login before it, and there is none yet.
    EXPECT_TRUE(conn->refusingNetwork());
    EXPECT_FALSE(conn->state().text.contains(QStringLiteral("too many failed logins"))) << conn->state().text.toStdString();
    EXPECT_TRUE(conn->state().text.startsWith(QStringLiteral("box closed the connection before the login began")));

    // After a login it refused, it is.
    app.onLogIn = failingLogin(CoreError::authenticationFailed());
    // This refused login is the history that the next attempt needs: the same failure as before is
    // now explained by too many failed logins.
    connectNow();
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::turnedAway, {}));
    connectNow();
    EXPECT_TRUE(conn->refusingNetwork());
    EXPECT_EQ(conn->state().text,
              QStringLiteral("box is refusing connections from this network for now (too many failed logins)."));
    // Unless the server said it has too many logins under way.
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::turnedAway, QStringLiteral("Exceeded MaxStartups")));
    // MaxStartups is OpenSSH's limit on connections that haven't logged in yet. When the server
    // names it, that reason wins over the login refused earlier.
    connectNow();
    EXPECT_TRUE(conn->refusingNetwork());
    EXPECT_TRUE(conn->state().text.startsWith(QStringLiteral("box is turning new connections away for now")))
        << conn->state().text.toStdString();
}

TEST_F(ConnectionTest, NetworkRefusalRetryWaitsLonger)
{
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::turnedAway, {}));
    connectNow();
    EXPECT_TRUE(conn->refusingNetwork());
    // As after a refused login, nothing is tried again unless somebody asks.
    EXPECT_FALSE(conn->retryTask);
    // Set by hand instead of being turned away three times. With this count the retry is due 80 s
    // after the last attempt: 50 s pass first, then 29.9 and 0.1.
    conn->refusalsInARow = 3;
    advance(50);
    bool done = false;
    // Called on the spot, with its inputs as parameters so that they live in the coroutine's
    // frame. `done` turns true when the retry has ended, not when it was asked for.
    [](ServerConnection *c, bool *d) -> QCoro::Task<void> {
        co_await c->retryRefused(ServerConnection::RetryReason::reconnect);
        *d = true;
    }(conn.get(), &done);
    advance(29.9);
    EXPECT_EQ(app.logins, 1);
    EXPECT_FALSE(done);
    advance(0.1);
    EXPECT_EQ(app.logins, 2);
    EXPECT_TRUE(done);
    // The retried login was turned away as well, so the count goes from 3 to 4.
    EXPECT_EQ(conn->refusalsInARow, 4);
}

TEST_F(ConnectionTest, LockedDeviceWaitsForUnlock)
{
    app.locked = true;
    connectNow();
    // The lock is noticed before a login starts, so the server sees no connection at all.
    EXPECT_EQ(app.logins, 0);
    EXPECT_EQ(conn->state().text, QStringLiteral("Waiting for the keyring to be unlocked."));
    EXPECT_TRUE(conn->waitingForUnlock());
    EXPECT_FALSE(conn->statusLine());
    // The try at 0 s is followed by one at 5 s. The next 59 s end at 64 s, just short of the third
    // try at 65 s.
    advance(5);
    advance(59);
    EXPECT_EQ(conn->lockedTries, 2) << "retried after 5 s";
    advance(1);
    EXPECT_EQ(conn->lockedTries, 3) << "then every 60 s";
    app.locked = false;
    // The unlock itself triggers nothing here; the next try, 60 s after the third, finds the
    // keyring open, connects and sets the count back to 0.
    advance(60);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_EQ(conn->lockedTries, 0);
    EXPECT_FALSE(conn->waitingForUnlock());
}

TEST_F(ConnectionTest, LockedKeyringWhileReadingThePassword)
{
    // With no keys left, the password is what remains to be offered, and reading it fails. The app
    // doesn't report itself as locked here, so it is the failed read that has to be understood as
    // a locked keyring.
    app.keys.clear();
    app.passwordError = std::make_exception_ptr(VaultError::unavailable());
    connectNow();
    EXPECT_TRUE(conn->waitingForUnlock());
    EXPECT_EQ(conn->state().text, QStringLiteral("Waiting for the keyring to be unlocked."));
    EXPECT_EQ(app.logins, 0);
}

// At start the keyring is read on a worker while its unlock prompt is up: a server with no key
// held yet waits for it, and connects once the keys are known.
TEST_F(ConnectionTest, NoKeysYetWhileTheKeyringIsReadWaitsForIt)
{
    const QList<ManagedKey> held = app.keys;
    app.keys.clear();
    app.keyringReading = true;
    // An empty key list normally fails at once and asks for a login. While the keyring is still
    // being read, the emptiness means nothing yet, so the connection waits instead.
    connectNow();
    EXPECT_EQ(app.logins, 0);
    EXPECT_TRUE(conn->waitingForUnlock());
    EXPECT_FALSE(conn->needsLogin());
    EXPECT_EQ(conn->state().text, QStringLiteral("Waiting for the keyring to be unlocked."));
    app.keys = held;
    app.keyringReading = false;
    // Reaches the first retry after a wait for the keyring, which comes 5 s after the try that
    // found no keys.
    advance(5);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_FALSE(conn->waitingForUnlock());
}

// A locked keyring kept its keys from being offered: the refusal of the rest is no refusal of this
// computer's keys, and nothing offers a key from another device.
TEST_F(ConnectionTest, ARefusalWhileTheKeyringIsLockedOrMissingWaitsForTheKeyring)
{
    const struct {
        KeyringState::Status keyring;
        const char *text;
    } cases[] = {
        {KeyringState::Status::locked, "Waiting for the keyring to be unlocked."},
        {KeyringState::Status::absent,
         "No keyring is running, so this computer's keys can't be read. Install one, such as "
         "GNOME Keyring (the gnome-keyring package), then log out and back in."},
    };
    for (const auto &c : cases) {
        // This state is shared by the whole process, so each round sets it before connecting and
        // resets it afterwards; otherwise it would carry over into the next round and into other
        // tests.
        KeyringState::shared().refused(c.keyring);
        app.onLogIn = failingLogin(CoreError::authenticationFailed());
        connectNow();
        EXPECT_EQ(conn->state().text, QString::fromUtf8(c.text));
        // The remaining checks read what the connection and the app have kept, so they hold after
        // the shared state is reset.
        KeyringState::shared().reset();
        EXPECT_TRUE(conn->waitingForUnlock()) << c.text;
        EXPECT_FALSE(conn->needsLogin()) << c.text;
        EXPECT_FALSE(conn->keyOutcome()) << c.text;
        // In contrast to an ordinary refusal, no key is forgotten: the server may never have been
        // shown the right one.
        EXPECT_TRUE(app.dropped.isEmpty()) << c.text;
    }
}

TEST_F(ConnectionTest, HostKeyChanged)
{
    app.onLogIn = failingLogin(CoreError::hostKeyChanged(QStringLiteral("old"), QStringLiteral("new")));
    connectNow();
    EXPECT_TRUE(conn->identityChanged());
    EXPECT_EQ(conn->state().text,
              QStringLiteral("box's identity has changed, so Vantle stopped before sending anything. "
                             "If the server was rebuilt, check its new identity and pin it again."));
    // A changed identity is left for the user to decide, so no retry is scheduled and the
    // connection doesn't claim to be reconnecting.
    EXPECT_FALSE(conn->retryTask);
    EXPECT_FALSE(conn->reconnecting());

    // On a .local host it is something else on this network; the next network change retries.
    app.servers[record.id].host = QStringLiteral("nas.local");
    // A .local name is resolved on the local network, so on another network the same name can
    // belong to another machine. The same error therefore counts as a quiet failure and not as a
    // changed identity.
    connectNow();
    EXPECT_FALSE(conn->identityChanged());
    EXPECT_TRUE(conn->quietFailure());
    EXPECT_EQ(conn->state().text,
              QStringLiteral("Something else answers at nas.local on this network, so Vantle didn't log in."));
    app.onLogIn = nullptr;
    // The next network may hold the right machine, so a network change is enough to log in again
    // without the user.
    testing_support::wait(conn->networkChanged(true, false));
    EXPECT_EQ(conn->state().kind, Kind::connected);
}

TEST_F(ConnectionTest, LocalNetworkBlocked)
{
    app.servers[record.id].host = QStringLiteral("mini.local");
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::networkUnreachable, {}));
    connectNow();
    // An unreachable network on a .local host sets this flag as well as the message for private
    // addresses.
    EXPECT_TRUE(conn->localNetworkBlocked());
    EXPECT_EQ(conn->state().text,
              QStringLiteral("Not reachable from this network: mini.local is a private address. If it's behind a VPN or tunnel, "
                             "turn that on."));
}

TEST_F(ConnectionTest, SharedAddressSpaceBoundary)
{
    app.onLogIn = failingLogin(CoreError::connectionFailed(CK::timedOut, {}));
    for (const auto &host : {QStringLiteral("100.20.1.1"), QStringLiteral("100.200.1.1")}) {
        app.servers[record.id].host = host;
        connectNow();
        EXPECT_FALSE(conn->quietFailure()) << host.toStdString();
        EXPECT_EQ(conn->state().text,
                  QStringLiteral("box didn't answer. Check the address, and that this device is on the same network or VPN."));
    }
}

TEST_F(ConnectionTest, RelayLoopFailsWithoutConnecting)
{
    const QUuid relay = app.add(QStringLiteral("jump")).id;
    // Each server is reached through the other. Following the records from box leads to jump and
    // back to box, which is the path the message spells out.
    app.servers[record.id].viaID = relay;
    app.servers[relay].viaID = record.id;
    connectNow();
    // The loop is found in the records alone, before a login or a relay connect starts.
    EXPECT_EQ(app.logins, 0);
    EXPECT_TRUE(app.relayConnects.isEmpty());
    EXPECT_EQ(conn->state().text,
              ServerConnection::relayLoopText({QStringLiteral("box"), QStringLiteral("jump"), QStringLiteral("box")}));
    EXPECT_TRUE(conn->state().text.contains(QStringLiteral("box → jump → box")));
    // Waiting can't undo a loop in the records, so no retry is scheduled.
    EXPECT_FALSE(conn->retryTask);
    EXPECT_FALSE(conn->reconnecting());
}

TEST_F(ConnectionTest, RelayAndSelfRelay)
{
    const QUuid relay = app.add(QStringLiteral("jump")).id;
    app.servers[record.id].viaID = relay;
    connectNow();
    // The relay is connected on the way to the server, and the connect then ends like a direct
    // one.
    EXPECT_EQ(app.relayConnects, QList<QUuid>{relay});
    EXPECT_EQ(conn->state().kind, Kind::connected);

    conn->reset();
    app.relayConnects.clear();
    // A server that names itself as its relay is treated as having none: it connects directly and
    // isn't reported as a loop.
    app.servers[record.id].viaID = record.id;
    connectNow();
    EXPECT_TRUE(app.relayConnects.isEmpty());
    EXPECT_EQ(conn->state().kind, Kind::connected);
}

TEST_F(ConnectionTest, AliveCheckTimesOutAndReconnects)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    auto session = app.sessions[0];
    Promise<CommandResult> never;
    // The link looks open but the command doesn't come back, which leaves the time limit as the
    // way out.
    session->onRun = [never](QString) -> QCoro::Task<CommandResult> { co_return co_await never; };
    conn->checkAlive();
    // The second check joins the one under way, so "true" is run once and one time limit applies.
    conn->checkAlive();
    EXPECT_EQ(session->commands.count(QStringLiteral("true")), 1);
    advance(4.9);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    advance(0.1);
    // Failed with the server's name, then a new connect at once.
    EXPECT_EQ(app.logins, 2);
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_TRUE(session->daemon->closed);
    EXPECT_EQ(session->closes, 1);
}

TEST_F(ConnectionTest, AliveCheckFailureText)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    app.sessions[0]->onRun = [](QString) -> QCoro::Task<CommandResult> {
        // The co_return after the throw isn't reached, but it makes the lambda a coroutine, so the
        // error appears when the result is awaited and not while the call is being made.
        throw CoreError::notConnected();
        co_return CommandResult{};
    };
    QStringList texts;
    QObject::connect(conn.get(), &ServerConnection::stateChanged, [&]() { texts << conn->state().text; });
    auto login = pendingLogin(); // the reconnect stays pending
    conn->checkAlive();
    testing_support::drainEvents();
    // Two changes: the failure with its text, then the new attempt, whose state has none. A
    // pending login keeps a third change from following.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("box stopped answering."), QString()}));
    EXPECT_EQ(conn->state().kind, Kind::connecting);
    EXPECT_TRUE(conn->reconnecting());
}

TEST_F(ConnectionTest, AliveCheckKeepsTheLinkOnOtherErrors)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    app.sessions[0]->onRun = [](QString) -> QCoro::Task<CommandResult> {
        // An error of another kind doesn't show that the link is gone. Compared with notConnected
        // above, this one leaves the session in place and causes no login.
        throw CoreError::failed(QStringLiteral("permission denied"));
        co_return CommandResult{};
    };
    testing_support::wait(conn->checkAlive());
    EXPECT_EQ(conn->state().kind, Kind::connected);
    EXPECT_EQ(app.logins, 1);
}

TEST_F(ConnectionTest, RestAndWake)
{
    // Called while idle, this changes nothing: there is no link to give up.
    conn->rest();
    EXPECT_FALSE(conn->resting()) << "only a linked connection rests";
    connectNow();
    advance(5);
    conn->rest();
    EXPECT_EQ(conn->state().kind, Kind::idle);
    EXPECT_TRUE(conn->resting());
    // Resting records the moment at which the link was last known to be good, here the current
    // time of the clock.
    EXPECT_EQ(conn->checkedAt(), time.clock.now());
    EXPECT_FALSE(conn->retryTask);
    // Network changes leave a resting link alone.
    testing_support::wait(conn->networkChanged(true, true));
    EXPECT_EQ(app.logins, 1);
    // A new user ends the rest and connects at once. The second beginUse() finds the connection
    // awake, so it adds a user and no login.
    conn->beginUse();
    testing_support::drainEvents();
    EXPECT_EQ(app.logins, 2);
    EXPECT_FALSE(conn->resting());
    conn->beginUse();
    EXPECT_EQ(app.logins, 2);
    EXPECT_EQ(conn->users, 2);
}

TEST_F(ConnectionTest, ReconnectNowJoinsAYoungAttemptAndRestartsAnOldOne)
{
    auto login = pendingLogin();
    conn->connect(true);
    advance(10);
    // An attempt that is 10 s old is left to finish. The one below has run for 20 s and is
    // replaced, which shows as a second login.
    conn->reconnectNow();
    EXPECT_EQ(app.logins, 1);
    advance(10);
    conn->reconnectNow();
    EXPECT_EQ(app.logins, 2);
    EXPECT_EQ(conn->state().kind, Kind::connecting);
}

TEST_F(ConnectionTest, NetworkChangeAbandonsAStuckAttempt)
{
    pendingLogin();
    conn->connect(true);
    advance(14);
    // At 14 s the attempt still gets its chance. At 16 s the next network change gives it up and
    // starts another, well before the 30 s watchdog would.
    conn->networkChanged(true, false);
    EXPECT_EQ(app.logins, 1);
    advance(2);
    conn->networkChanged(true, false);
    EXPECT_EQ(app.logins, 2);
}

TEST_F(ConnectionTest, NetworkChangeOnAQuietIdleConnection)
{
    // With false as the first argument an idle connection stays idle; with true the same call logs
    // in.
    testing_support::wait(conn->networkChanged(false, false));
    EXPECT_EQ(app.logins, 0);
    testing_support::wait(conn->networkChanged(true, false));
    EXPECT_EQ(app.logins, 1);
}

TEST_F(ConnectionTest, KeyLoginNoticeAndOutcome)
{
    const ManagedKey other = testKey(QStringLiteral("laptop"));
    app.keys = {*app.device, other};
    app.onLogIn = [other](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        // The number is the position in the offered list of the key that worked: 1 is "laptop",
        // after "device" at 0 was refused. The refused keys come along in the last field.
        co_return KeyLoginSuccess{std::make_shared<FakeSsh>(), 1, {testKey(QStringLiteral("device"))}};
    };
    connectNow();
    EXPECT_EQ(conn->login(), ServerConnection::Login::key(other.fingerprint));
    EXPECT_EQ(app.noted, QStringList{QStringLiteral("laptop")});
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Logged in with laptop; saved for next time."));
    // The notice lasts 20 s from the login: it still stands at 19.9 s and is gone at 20.
    advance(19.9);
    EXPECT_TRUE(conn->loginNotice());
    advance(0.1);
    EXPECT_FALSE(conn->loginNotice());

    // The device key logging in while the remembered method was the password.
    conn->reset();
    // The notice compares the login with the remembered method. The first key works at once here,
    // yet it differs from the password noted before, so it is announced.
    app.method = LoginMethod::password();
    app.onLogIn = nullptr;
    connectNow();
    EXPECT_EQ(conn->loginNotice(), QStringLiteral("Logged in with this computer's key; saved for next time."));
}

TEST_F(ConnectionTest, PasswordOnlyLogin)
{
    app.keys.clear();
    app.password = QStringLiteral("pw");
    QSignalSpy trying(conn.get(), &ServerConnection::tryingKeysChanged);
    app.onLogIn = [](QList<ManagedKey> keys, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        // A position equal to the number of keys lies past the last key and means that the
        // password logged in. With no keys offered that position is 0.
        co_return KeyLoginSuccess{std::make_shared<FakeSsh>(), keys.size(), {}};
    };
    connectNow();
    EXPECT_EQ(conn->login(), ServerConnection::Login::password());
    // With no keys to try, the "trying keys" state isn't entered even for a moment.
    EXPECT_EQ(trying.count(), 0);
}

TEST_F(ConnectionTest, NothingToOfferFailsAtOnce)
{
    app.keys.clear();
    app.password = QString(); // an empty password counts as none
    connectNow();
    // With neither a key nor a password there is nothing to send, so the attempt fails without
    // reaching the server and asks for a login.
    EXPECT_EQ(app.logins, 0);
    EXPECT_TRUE(conn->needsLogin());
    EXPECT_EQ(conn->state().text, QStringLiteral("box didn't accept any of this computer's keys."));
}

TEST_F(ConnectionTest, TryingMoreKeysAfterSixSeconds)
{
    auto login = pendingLogin();
    conn->connect(true);
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Trying your keys…"));
    // The text changes after 6 s of the same login: no second attempt is involved, and the promise
    // is still open.
    advance(6);
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Trying more keys…"));
    login.fulfil(KeyLoginSuccess{std::make_shared<FakeSsh>(), 0, {}});
    testing_support::drainEvents();
    EXPECT_FALSE(conn->tryingKeys());
}

TEST_F(ConnectionTest, KeysOverrideServesOneLogin)
{
    app.password = QStringLiteral("pw");
    conn->connectionLogin().keysOverride = QList<ManagedKey>{testKey(QStringLiteral("chosen"))};
    connectNow();
    EXPECT_EQ(testing_support::lastOf(app.keysOffered), QList<ManagedKey>{testKey(QStringLiteral("chosen"))});
    // The saved password is held back while chosen keys are being tried, so a success can't be due
    // to anything but the chosen key.
    EXPECT_EQ(testing_support::lastOf(app.passwordsOffered), std::nullopt);
    // The override is used up by the login it served. The next connect offers the app's own keys
    // and the password again.
    EXPECT_FALSE(conn->connectionLogin().keysOverride);
    conn->reset();
    connectNow();
    EXPECT_EQ(testing_support::lastOf(app.keysOffered), app.keys);
    EXPECT_EQ(testing_support::lastOf(app.passwordsOffered), QStringLiteral("pw"));
}

TEST_F(ConnectionTest, KeysRefusedOutcomeIsKept)
{
    KeyLoginOutcome outcome;
    outcome.refused = {testKey(QStringLiteral("device"))};
    app.onLogIn = failingLogin(KeysRefused(outcome));
    connectNow();
    // This error already says which keys were refused, so its outcome is kept as it came instead
    // of being filled with all the keys on offer.
    EXPECT_EQ(conn->keyOutcome(), outcome);
    EXPECT_TRUE(conn->needsLogin());
    EXPECT_EQ(conn->state().text, QStringLiteral("box didn't accept any of this computer's keys."));
}

TEST_F(ConnectionTest, StatusLineOrder)
{
    EXPECT_FALSE(conn->statusLine());
    // From here on the flags are added and not cleared, so each step shows that the newer one
    // outranks those set before: failure text, reconnecting, quiet failure, checking.
    conn->setState(ServerConnection::State::failed(QStringLiteral("It broke.")));
    conn->setLoginNotice(QStringLiteral("notice"));
    EXPECT_EQ(conn->statusLine(), QStringLiteral("It broke.")) << "a notice shows only on a linked connection";
    conn->setReconnecting(true);
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Reconnecting…"));
    conn->setQuietFailure(true);
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Not reachable from this network"));
    conn->setCheckingLogin(true);
    EXPECT_EQ(conn->statusLine(), QStringLiteral("Checking…"));
    // Waiting for the keyring outranks all of them and leaves the line empty.
    conn->setWaitingForUnlock(true);
    EXPECT_FALSE(conn->statusLine());
}

TEST_F(ConnectionTest, ResetAndDropAttempt)
{
    QSignalSpy stateSpy(conn.get(), &ServerConnection::stateChanged);
    conn->reset();
    // The state was idle already, so no change is signalled, but the app is told of the disconnect
    // all the same.
    EXPECT_EQ(stateSpy.count(), 0);
    EXPECT_EQ(app.disconnectedNames, QStringList{QStringLiteral("box")});
    app.servers.clear();
    // With its record gone, the connection has no name to give and uses a general one.
    conn->reset();
    EXPECT_EQ(testing_support::lastOf(app.disconnectedNames), QStringLiteral("the server"));
    EXPECT_FALSE(conn->server());

    conn->attempt = 4;
    // The number names the attempt to be dropped. 3 is out of date and changes nothing; 4 is the
    // current one and moves the count to 5, so whatever still carries a 4 can be recognized as
    // old.
    conn->dropAttempt(3);
    EXPECT_EQ(conn->attempt, 4);
    conn->dropAttempt(4);
    EXPECT_EQ(conn->attempt, 5);
}

TEST_F(ConnectionTest, RequestWithoutDaemonSendsNothing)
{
    EXPECT_THROW(testing_support::wait(conn->send(QStringLiteral("sessions.list"), EmptyParams{})), CoreError);
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    // Connecting has sent requests of its own, so they are cleared before the calls are compared.
    app.sessions[0]->daemon->calls.clear();
    const auto reply = testing_support::wait(conn->send(QStringLiteral("sessions.list"), EmptyParams{}));
    EXPECT_EQ(reply, QStringLiteral(R"({"sessions":[],"watching":true})"));
    EXPECT_EQ(app.sessions[0]->daemon->calls, QStringList{QStringLiteral("sessions.list {}")});

    // The daemon drops the session: a request outstanding ends with the session's error, a later
    // one gets "not connected" without reaching the session.
    app.sessions[0]->daemon->onCall = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::failed(QStringLiteral("The server closed the connection."));
        co_return QString();
    };
    try {
        testing_support::wait(conn->send(QStringLiteral("x.y"), EmptyParams{}));
        FAIL();
    } catch (const CoreError &e) {
        // The session's own error is passed through with its kind, so a caller can tell it from a
        // request made without a daemon.
        EXPECT_EQ(e.kind(), CoreError::Kind::failed);
    }
    conn->disconnected(QStringLiteral("gone"), false);
    try {
        testing_support::wait(conn->send(QStringLiteral("x.y"), EmptyParams{}));
        FAIL();
    } catch (const CoreError &e) {
        EXPECT_EQ(e.kind(), CoreError::Kind::notConnected);
    }
    // The two calls are sessions.list and the first x.y. The second x.y was turned down before it
    // could reach the old session.
    EXPECT_EQ(app.sessions[0]->daemon->calls.size(), 2);
}

TEST_F(ConnectionTest, RequestRepliesAndDecoding)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    auto daemon = app.sessions[0]->daemon;
    QString replyText;
    daemon->onCall = [&replyText](QString, QString) -> QCoro::Task<QString> { co_return QString(replyText); };
    // NoResult takes any valid JSON, whatever its type, since the content isn't used. An empty
    // reply isn't JSON, so it fails to decode below.
    for (const auto &text : {"null", "{}", "[]", "true", "7", "{\"unknown\":{\"a\":1}}"}) {
        replyText = QString::fromUtf8(text);
        EXPECT_NO_THROW(testing_support::wait(conn->request<NoResult>(QStringLiteral("a.b"), EmptyParams{}))) << text;
    }
    replyText.clear();
    EXPECT_THROW(testing_support::wait(conn->request<NoResult>(QStringLiteral("a.b"), EmptyParams{})), DecodeError);
    replyText = QStringLiteral("null");
    // For an optional type, null is a proper answer and means "none".
    EXPECT_EQ(testing_support::wait(conn->request<std::optional<DaemonHello>>(QStringLiteral("a.b"), EmptyParams{})),
              std::nullopt);
    // The object is valid JSON but the daemon's fields are missing, so a type that needs them
    // throws instead of returning a half-filled record.
    replyText = QStringLiteral("{\"daemon\":{}}");
    EXPECT_THROW(testing_support::wait(conn->request<DaemonHello>(QStringLiteral("a.b"), EmptyParams{})), DecodeError);
}

TEST_F(ConnectionTest, AiOffReplyMarksTheHello)
{
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    auto daemon = app.sessions[0]->daemon;
    // Captured by reference below, so the test switches to another error code later without
    // replacing the handler.
    int code = -32008;
    daemon->onCall = [&code](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(code, QStringLiteral("AI is off on this server."), QStringLiteral("detail"));
        co_return QString();
    };
    QSignalSpy helloSpy(conn.get(), &ServerConnection::helloChanged);
    auto expectError = [&](int expectedCode, const QString &expectedDetail) {
        try {
            testing_support::wait(conn->send(QStringLiteral("session.prompt"), EmptyParams{}));
            ADD_FAILURE();
        } catch (const CoreError &e) {
            EXPECT_EQ(e.code(), expectedCode);
            EXPECT_EQ(e.text(), QStringLiteral("AI is off on this server."));
            EXPECT_EQ(e.detail(), expectedDetail);
        }
    };
    // The daemon sent "detail", yet this code arrives without it, while -32004 keeps it. The same
    // reply also writes into the greeting that AI is off.
    expectError(-32008, QString());
    ASSERT_TRUE(conn->hello()->ai);
    EXPECT_FALSE(conn->hello()->ai->enabled);
    EXPECT_EQ(helloSpy.count(), 1);
    expectError(-32008, QString());
    EXPECT_EQ(helloSpy.count(), 1) << "already off: not written again";
    code = -32004;
    expectError(-32004, QStringLiteral("detail"));
}

TEST_F(ConnectionTest, SecretParamsNeverReachTheLog)
{
    // Any type with a toJson() can serve as params, so the secret takes the same way through
    // send() as real requests do.
    struct SecretParams {
        QString name;
        QString value;
        QJsonObject toJson() const { return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}}; }
    };
    connectNow();
    ASSERT_FALSE(app.sessions.isEmpty());
    // Static, so that the handler, which can't capture, is able to reach it. It outlives the test
    // and is therefore cleared first.
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
    testing_support::wait(
        conn->send(QStringLiteral("credentials.set"), SecretParams{QStringLiteral("OPENAI"), QStringLiteral("sk-secret-123")}));
    // Puts the old handler and the filter back before the checks, so their own output doesn't end
    // up in `logged`.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("credentials.set"))) << "the request itself is logged";
    EXPECT_FALSE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("sk-secret")));
    // The masking applies to the log alone: the daemon has to receive the real value.
    EXPECT_TRUE(testing_support::lastOf(app.sessions[0]->daemon->calls).contains(QStringLiteral("sk-secret-123")));
}

namespace {
// `updated` is the seconds part of a time within one minute, padded to two digits: 10 gives
// 00:00:10Z. It has to stay between 0 and 59 for the text to be a valid time.
QString chatJsonText(const QString &id, double updated, qint64 lastSeq, const QString &archived = {})
{
    QString text =
        QStringLiteral(
            R"({"id":"%1","agent":"claude","cwd":"/","status":"idle","created_at":"2026-01-01T00:00:00Z",)"
            R"("updated_at":"2026-01-01T00:00:%2Z","last_seq":%3,"pending_approvals":0,"queued_prompts":0,"config":[])")
            .arg(id)
            .arg(int(updated), 2, 10, QLatin1Char('0'))
            .arg(lastSeq);
    // The object is still open at this point, so the optional member can be appended before the
    // closing brace.
    if (!archived.isEmpty())
        text += QStringLiteral(R"(,"archived_at":"%1")").arg(archived);
    return text + QLatin1Char('}');
}
} // namespace

TEST_F(ConnectionTest, RefreshMergesTheChatList)
{
    QString chats = QStringLiteral("[") + chatJsonText(QStringLiteral("a"), 10, 42) + QLatin1Char(',')
        + chatJsonText(QStringLiteral("b"), 20, 5) + QStringLiteral("]");
    bool schedulesFail = false;
    // `chats` and `schedulesFail` are captured by reference, so the test changes the daemon's
    // answers later by assigning them.
    auto install = [&](std::shared_ptr<FakeDaemon> daemon) {
        daemon->onCall = [&chats, &schedulesFail](QString method, QString) -> QCoro::Task<QString> {
            if (method == QLatin1String("sessions.list"))
                co_return QStringLiteral(R"({"sessions":%1,"watching":true})").arg(chats);
            if (method == QLatin1String("schedules.list") && schedulesFail)
                throw CoreError::daemonError(-32601, QStringLiteral("unknown method"));
            co_return FakeDaemon::defaultReply(method);
        };
    };
    app.onLogIn = [&](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        auto session = std::make_shared<FakeSsh>();
        install(session->daemon);
        // This handler replaces the fake's own login, so it has to add the session to the list
        // itself.
        app.sessions << session;
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connectNow();
    testing_support::drainEvents();
    ASSERT_EQ(conn->sessions().size(), 2);
    // b was updated at second 20 and a at second 10, so b comes first although the daemon listed a
    // before it.
    EXPECT_EQ(conn->sessions()[0].id, QStringLiteral("b")) << "newest first";
    EXPECT_TRUE(conn->connectionChats().chatsListed);
    EXPECT_TRUE(conn->watching);

    // The daemon lists chat a behind what the connection holds: the held record stays, with the
    // listed archive date.
    chats = QStringLiteral("[") + chatJsonText(QStringLiteral("a"), 30, 40, QStringLiteral("2026-02-01T00:00:00Z"))
        + QLatin1Char(',') + chatJsonText(QStringLiteral("b"), 20, 5) + QStringLiteral("]");
    testing_support::wait(conn->refresh());
    ASSERT_EQ(conn->sessions().size(), 2);
    // The listed record of a has last_seq 40, behind the held 42, so its update time of 30 isn't
    // taken over. The held time of 10 still sorts a after b at 20; the listed one would have put
    // it first.
    EXPECT_EQ(conn->sessions()[1].id, QStringLiteral("a"));
    EXPECT_EQ(conn->sessions()[1].lastSeq, 42);
    EXPECT_TRUE(conn->sessions()[1].archivedAt);

    // The same list again: no change is signalled.
    QSignalSpy spy(conn.get(), &ServerConnection::sessionsChanged);
    // The merge gives the same result as before, archive date included, and an equal list isn't
    // written again.
    testing_support::wait(conn->refresh());
    EXPECT_EQ(spy.count(), 0);

    // A failing schedule list counts as empty and not watching.
    schedulesFail = true;
    // The error of this one list doesn't reach the caller: the refresh succeeds, and the lack of a
    // watched list turns `watching` off for the whole connection.
    testing_support::wait(conn->refresh());
    EXPECT_TRUE(conn->schedules().isEmpty());
    EXPECT_FALSE(conn->watching);
}

TEST_F(ConnectionTest, RefreshAsksForTheThreeListsAtOnceAndTakesThemInOrder)
{
    std::shared_ptr<FakeDaemon> daemon;
    std::optional<Promise<QString>> chatList;
    bool withAgent = false;
    app.onLogIn = [&](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        auto session = std::make_shared<FakeSsh>();
        daemon = session->daemon;
        daemon->onCall = [&](QString method, QString) -> QCoro::Task<QString> {
            if (method == QLatin1String("sessions.list") && chatList) {
                // Waits on a copy, so that `chatList` can be reset later without touching an
                // answer that is on its way.
                Promise<QString> waiting = *chatList;
                co_return co_await std::move(waiting);
            }
            if (method == QLatin1String("agents.available") && withAgent)
                co_return QStringLiteral(
                    R"({"agents":[{"id":"claude","name":"Claude","installed":true,"ready":true}],"watching":true})");
            co_return FakeDaemon::defaultReply(method);
        };
        app.sessions << session;
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connectNow();
    testing_support::drainEvents();
    ASSERT_TRUE(daemon);
    ASSERT_TRUE(conn->agents().isEmpty());

    // The chat list is slow to come: the agents and schedules were asked for meanwhile, in order.
    chatList.emplace();
    withAgent = true;
    daemon->calls.clear();
    // Started but not waited for. The chat list is held back, so what was asked for in the
    // meantime can be read from the daemon's calls.
    auto refreshing = conn->refresh();
    testing_support::drainEvents();
    EXPECT_EQ(daemon->calls,
              (QStringList{R"(sessions.list {"watch":true})", R"(agents.available {"watch":true})",
                           R"(schedules.list {"watch":true})"}));
    // Nothing is taken before the chat list: when it fails, the agent list that came stays unused.
    EXPECT_TRUE(conn->agents().isEmpty());
    chatList->failWith(CoreError::daemonError(-32000, QStringLiteral("busy")));
    // The failed chat list fails the whole refresh, unlike a failed schedule list.
    EXPECT_THROW(testing_support::wait(std::move(refreshing)), CoreError);
    EXPECT_TRUE(conn->agents().isEmpty());

    // With no promise set, the daemon answers at once again, and now the agent list is taken.
    chatList.reset();
    testing_support::wait(conn->refresh());
    ASSERT_EQ(conn->agents().size(), 1);
    EXPECT_EQ(conn->agents()[0].id, QStringLiteral("claude"));
}

TEST_F(ConnectionTest, RefreshLoopOnlyWhileTheDaemonDoesNotWatch)
{
    int lists = 0;
    app.onLogIn = [&](QList<ManagedKey>, std::optional<QString>, Server) -> QCoro::Task<KeyLoginSuccess> {
        auto session = std::make_shared<FakeSsh>();
        session->daemon->onCall = [&lists](QString method, QString params) -> QCoro::Task<QString> {
            // The archived chats are read once per greeting, apart from the refresh.
            if (method == QLatin1String("sessions.list") && !params.contains(QLatin1String("archived"))) {
                ++lists;
                co_return QStringLiteral(R"({"sessions":[]})");
            }
            co_return FakeDaemon::defaultReply(method);
        };
        app.sessions << session;
        co_return KeyLoginSuccess{session, 0, {}};
    };
    connectNow();
    testing_support::drainEvents();
    EXPECT_EQ(lists, 1);
    EXPECT_FALSE(conn->watching) << "one reply without watching is enough";
    // The next refresh comes 10 s after the last one: none at 9.9 s, the second at 10 s, the third
    // at 20 s.
    advance(9.9);
    EXPECT_EQ(lists, 1);
    advance(0.1);
    EXPECT_EQ(lists, 2);
    advance(10);
    EXPECT_EQ(lists, 3);
    // Retries are paused first, since a reconnect would refresh again and raise the count for a
    // different reason.
    app.paused = true;
    conn->disconnected(QStringLiteral("gone"), false);
    advance(60);
    EXPECT_EQ(lists, 3) << "the loop ends with the link";
}

TEST_F(ConnectionTest, ReplaceSessionAndLinger)
{
    SessionInfo a, b;
    a.id = QStringLiteral("a");
    b.id = QStringLiteral("b");
    conn->setSessions({a, b});
    QSignalSpy spy(conn.get(), &ServerConnection::sessionsChanged);
    SessionInfo stranger;
    stranger.id = QStringLiteral("c");
    // A record with an unknown id isn't added: replacing works on listed chats, so the list keeps
    // its two entries and nothing is signalled.
    conn->replaceSession(stranger);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(conn->sessions().size(), 2);
    SessionInfo renamed = b;
    renamed.title = QStringLiteral("New title");
    // Found by its id, b is replaced in place and keeps its second position.
    conn->replaceSession(renamed);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(conn->sessions()[1].title, QStringLiteral("New title"));

    EXPECT_TRUE(conn->lingerApplies()) << "no greeting yet";
    connectNow();
    EXPECT_TRUE(conn->lingerApplies()) << "a linux host";
    // Works on a copy of the greeting and sets it back whole, so the host's system is the one
    // thing that differs when the answer turns to false.
    DaemonHello hello = *conn->hello();
    hello.host.os = QStringLiteral("macos");
    conn->setHello(hello);
    EXPECT_FALSE(conn->lingerApplies());
}
