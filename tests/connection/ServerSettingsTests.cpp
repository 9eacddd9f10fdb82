// What a connection says about its server (Windows, AI, sandbox, SSH-key hiding, lingering), the
// sandbox switch, the browser follow report and the unlock step.

#include "OperationsFixture.h"

#include "core/Deadline.h"
#include "connection/BrowserFollow.h"
#include "connection/ConnectionPlatform.h"
#include "connection/wire/DaemonUpdate.h"
#include "servers/BundledDaemon.h"

#include <QSignalSpy>

using namespace ops_test;

namespace {
// Puts a fresh system value in the record, so only kind is set. The connection is not told, and
// the tests below still see the change at once, because it looks at the record when asked.
void setSystem(OpsApp &app, const QUuid &id, const QString &kind)
{
    ServerSystem system;
    system.kind = kind;
    app.servers[id].system = system;
}
} // namespace

// ---- Platform ----

TEST_F(OperationsTest, WindowsRecordWithoutHelloHasNoAgentsUntilAHelloArrives)
{
    setSystem(app, record.id, QStringLiteral("windows"));
    app.servers[record.id].storedAI = true;
    // The expectations below hold only for a build without that daemon, so the test ends here if
    // one is bundled.
    ASSERT_FALSE(BundledDaemon::hasWindows()); // this build carries no Windows daemon
    EXPECT_TRUE(conn.isWindowsWithoutAgents());
    EXPECT_TRUE(conn.aiOff()); // whatever the record says of AI
    EXPECT_TRUE(conn.isWindows());

    // Any hello ends it; a hello that says linux still leaves the record's Windows standing.
    conn.setHello(hello(QStringLiteral("0.9.0")));
    EXPECT_FALSE(conn.isWindowsWithoutAgents());
    // With the Windows case over, the record decides again, and its storedAI of true means AI is
    // on.
    EXPECT_FALSE(conn.aiOff());
    EXPECT_TRUE(conn.isWindows());

    setSystem(app, record.id, QStringLiteral("linux"));
    EXPECT_FALSE(conn.isWindows());
    // Either source is enough for isWindows: here the record says linux and the hello says
    // windows. Above it was the other way round, with the same result.
    conn.setHello(hello(QStringLiteral("0.9.0"), QStringLiteral("windows")));
    EXPECT_TRUE(conn.isWindows());
    conn.setHello(std::nullopt);
    EXPECT_FALSE(conn.isWindowsWithoutAgents()); // a Linux record
}

// Pins the order of the sources in aiOff. A hello counts only while the state is connected and
// only if it carries an ai object. Otherwise storedAI decides, and a missing value or a missing
// record reads as AI on.
TEST_F(OperationsTest, AiOffTrustsAConnectedHelloThenTheRecord)
{
    using State = ServerConnection::State;
    const QString aiOn = QStringLiteral(R"(,"ai":{"enabled":true})");
    const QString aiOffText = QStringLiteral(R"(,"ai":{"enabled":false})");
    const struct {
        State state;
        QString helloExtra;
        // Three states matter: true, false and never stored. The rows with nullopt show that never
        // stored does not turn AI off.
        std::optional<bool> storedAI;
        bool recordThere;
        bool off;
    } cases[] = {
        {State::connected(), aiOffText, true, true, true},
        {State::connected(), aiOn, false, true, false},
        {State::connected(), QString(), false, true, true}, // hello without ai: the record
        {State::connected(), QString(), std::nullopt, true, false},
        {State::idle(), aiOffText, std::nullopt, true, false}, // not connected: the record
        {State::failed(QStringLiteral("x")), aiOffText, true, true, false},
        {State::idle(), aiOn, false, true, true},
        {State::idle(), aiOffText, false, false, false}, // no record
    };
    for (const auto &c : cases) {
        // A row without a record removes it, so each round puts it back first.
        app.servers.insert(record.id, record);
        // This has to come before the remove, because indexing a Qt map with a missing key creates
        // the entry again.
        app.servers[record.id].storedAI = c.storedAI;
        if (!c.recordThere)
            app.servers.remove(record.id);
        conn.setHello(hello(QStringLiteral("0.9.0"), QStringLiteral("linux"), c.helloExtra));
        // Hello and state are set separately, which allows rows such as an idle connection that
        // still holds a hello. In the fifth row that hello says AI is off, but the state is idle
        // and nothing is stored, so aiOff is false.
        conn.setState(c.state);
        EXPECT_EQ(conn.aiOff(), c.off) << c.helloExtra.toStdString() << " stored " << c.storedAI.value_or(-1);
    }
}

// The request used is setSandbox, which has nothing to do with AI. The error code alone flips
// aiOff, and the caller still gets the exception.
TEST_F(OperationsTest, AiOffErrorOfAnyRequestTurnsAiOffWhileConnected)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32008, QStringLiteral("AI is off on this server"), QStringLiteral("x"));
        // Never reached, but needed: a co_return makes the lambda a coroutine. Without it the
        // throw would leave the plain call instead of arriving through the awaited task.
        co_return QString();
    };
    EXPECT_FALSE(conn.aiOff());
    EXPECT_THROW(testing_support::wait(conn.setSandbox(true)), CoreError);
    EXPECT_TRUE(conn.aiOff());
}

TEST_F(OperationsTest, SandboxOfferedFromDaemon0517OffMacs)
{
    const QString on = QStringLiteral(R"(,"agent_sandbox":{"enabled":true})");
    // Three conditions must hold together: version 0.5.17 or later, an os other than macos, and an
    // agent_sandbox object with enabled or off set to true. So 0.6.0 with enabled false is offered
    // if off is true and not offered without it. A suffix does not lower the version: 0.5.17-beta
    // passes.
    const struct {
        std::optional<QString> version;
        QString os;
        QString sandbox;
        bool offered;
    } cases[] = {
        {QStringLiteral("0.5.16"), QStringLiteral("linux"), on, false},
        {QStringLiteral("0.5.17"), QStringLiteral("macos"), on, false},
        {QStringLiteral("0.5.17"), QStringLiteral("linux"), on, true},
        {QStringLiteral("0.5.17-beta"), QStringLiteral("windows"), on, true},
        {QStringLiteral("0.6.0"), QStringLiteral("linux"), QStringLiteral(R"(,"agent_sandbox":{"enabled":false,"off":true})"),
         true},
        {QStringLiteral("0.6.0"), QStringLiteral("linux"), QStringLiteral(R"(,"agent_sandbox":{"enabled":false})"), false},
        {QStringLiteral("0.6.0"), QStringLiteral("linux"), QString(), false},
        {std::nullopt, QStringLiteral("linux"), on, false},
    };
    for (const auto &c : cases) {
        // A row without a version means no hello at all, so its os and sandbox text are not used.
        if (c.version)
            conn.setHello(hello(*c.version, c.os, QString(), c.sandbox));
        else
            conn.setHello(std::nullopt);
        EXPECT_EQ(conn.canSandbox(), c.offered)
            << c.version.value_or("no hello").toStdString() << ' ' << c.os.toStdString() << c.sandbox.toStdString();
    }
}

TEST_F(OperationsTest, SshHiddenOnlyWhenTheHelloSaysSo)
{
    // No hello and a hello without an ssh object both read as not hidden.
    EXPECT_FALSE(conn.sshHidden());
    conn.setHello(hello(QStringLiteral("0.9.0")));
    EXPECT_FALSE(conn.sshHidden());
    conn.setHello(hello(QStringLiteral("0.9.0"), QStringLiteral("linux"), QStringLiteral(R"(,"ssh":{"hidden":true})")));
    EXPECT_TRUE(conn.sshHidden());
}

TEST_F(OperationsTest, SandboxSwitchWritesTheReportedStatusIntoTheHello)
{
    // Starts from a sandbox that is off, so that enabled and kind can both be seen to change.
    linkWith(hello(QStringLiteral("0.6.0"), QStringLiteral("linux"), QString(),
                   QStringLiteral(R"(,"agent_sandbox":{"enabled":false,"off":true})")));
    QSignalSpy changes(&conn, &ServerConnection::helloChanged);
    QString reply = QStringLiteral(R"({"enabled":true,"status":{"enabled":true,"kind":"bwrap"}})");
    // The reply is captured by reference, so assigning to it later changes what the next request
    // gets.
    answer = [&reply](QString, QString) -> QCoro::Task<QString> { co_return reply; };

    testing_support::wait(conn.setSandbox(true));
    EXPECT_EQ(sent("sandbox.set"), QStringList{R"({"enabled":true})"});
    // Has to stop the test when empty, since the next lines dereference the value.
    ASSERT_TRUE(conn.hello()->host.agentSandbox);
    EXPECT_TRUE(conn.hello()->host.agentSandbox->enabled);
    EXPECT_EQ(conn.hello()->host.agentSandbox->kind, QStringLiteral("bwrap"));
    EXPECT_EQ(changes.size(), 1);

    // No status in the reply: the hello stays as it is, whatever "enabled" says.
    reply = QStringLiteral(R"({"enabled":false})");
    testing_support::wait(conn.setSandbox(false));
    // Still true from the first switch, although the request and the reply both said false. The
    // signal count stays at 1 too, so listeners are not woken for nothing.
    EXPECT_TRUE(conn.hello()->host.agentSandbox->enabled);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(OperationsTest, RememberAiSavesOnlyAChange)
{
    app.servers[record.id].storedAI = true;
    conn.connectionPlatform().rememberAI(true);
    EXPECT_EQ(app.saves, 0);
    conn.connectionPlatform().rememberAI(false);
    EXPECT_EQ(app.saves, 1);
    EXPECT_EQ(app.servers[record.id].storedAI, false);
    // Cleared directly in the record, which saves nothing. An unset value and true read alike in
    // aiOff, yet going from unset to true counts as a change and is saved.
    app.servers[record.id].storedAI.reset();
    conn.connectionPlatform().rememberAI(true);
    EXPECT_EQ(app.saves, 2);
}

TEST_F(OperationsTest, LingerOffIsAFlagUnderTheServersUppercaseId)
{
    // Only the id is put in upper case; the prefix keeps its mixed case. Stored flags are found by
    // this exact text, so another spelling would lose them.
    const QString key = QStringLiteral("setup.lingerOff.") + record.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(ServerConnection::lingerOffKey(record.id), key);
    QSignalSpy changes(&conn, &ServerConnection::lingerOffChanged);
    EXPECT_FALSE(conn.lingerOff());

    conn.setLingerOff(true);
    EXPECT_TRUE(conn.lingerOff());
    EXPECT_EQ(defaults.value(key), QJsonValue(true));
    EXPECT_EQ(changes.size(), 1);

    conn.setLingerOff(false);
    EXPECT_FALSE(conn.lingerOff());
    EXPECT_FALSE(defaults.contains(key)); // removed, not stored false
    EXPECT_EQ(changes.size(), 2);

    // Read on every use, not cached; a value of another type reads false and writing false clears it.
    defaults.setValue(key, QStringLiteral("yes"));
    EXPECT_FALSE(conn.lingerOff());
    // The flag already reads false here, so a setter that returned early on an unchanged value
    // would leave the odd entry behind.
    conn.setLingerOff(false);
    EXPECT_FALSE(defaults.contains(key));
}

// ---- Browser follow ----

TEST_F(OperationsTest, BrowserReportGoesOnlyToDaemonsThatFollow)
{
    // A features list, when present, decides alone: 0.7.1 with an empty list gets no report, while
    // 0.6.22 with browser_follow does. Without a list the version decides: 0.6.22 is too old and
    // 0.6.23 is enough. Without a hello nothing is sent.
    const struct {
        std::optional<QString> version;
        QString features;
        bool sent;
    } cases[] = {
        {QStringLiteral("0.6.22"), QStringLiteral(R"(,"features":["browser_follow"])"), true},
        {QStringLiteral("0.6.22"), QStringLiteral(R"(,"features":["other"])"), false},
        {QStringLiteral("0.6.22"), QString(), false},
        {QStringLiteral("0.6.23"), QString(), true},
        {QStringLiteral("0.7.1"), QStringLiteral(R"(,"features":["browser_follow"])"), true},
        {QStringLiteral("0.7.1"), QStringLiteral(R"(,"features":[])"), false},
        {std::nullopt, QString(), false},
    };
    for (const auto &c : cases) {
        daemon->calls.clear();
        linkWith(hello(c.version.value_or(QStringLiteral("0.9.0")), QStringLiteral("linux"), c.features));
        if (!c.version)
            conn.setHello(std::nullopt);
        testing_support::wait(conn.reportBrowserActive(QStringLiteral("chat-1")));
        EXPECT_EQ(sent("browser.active"), c.sent ? QStringList{R"({"session_id":"chat-1"})"} : QStringList{})
            << c.version.value_or("none").toStdString() << c.features.toStdString();
    }
}

TEST_F(OperationsTest, UnknownMethodStopsBrowserReportsUntilTheNextConnect)
{
    // Captured by reference below, so the test can change the error between two reports.
    int code = -32603;
    answer = [&code](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("browser.active"))
            throw CoreError::daemonError(code, QStringLiteral("no"));
        // The connect sends requests of its own, which need usable answers; only the browser
        // report is refused.
        co_return FakeDaemon::defaultReply(method);
    };
    connectWith(helloText(QStringLiteral("0.6.23")));

    // Another error code: reports go on.
    testing_support::wait(conn.reportBrowserActive(QStringLiteral("a")));
    EXPECT_FALSE(conn.browserFollow().refused);
    code = -32601;
    testing_support::wait(conn.reportBrowserActive(QStringLiteral("a")));
    EXPECT_TRUE(conn.browserFollow().refused);
    testing_support::wait(conn.reportBrowserActive(QStringLiteral("b")));
    // The two reports for "a" were sent, the same id twice included. The one for "b" never left.
    EXPECT_EQ(sent("browser.active").size(), 2);

    // The error code is still the refusing one, so the third call counted below proves that
    // connecting anew cleared the mark, not that the daemon changed its answer.
    conn.reset();
    testing_support::wait(conn.connect(false));
    ASSERT_EQ(conn.state().kind, Kind::connected);
    EXPECT_FALSE(conn.browserFollow().refused);
    testing_support::wait(conn.reportBrowserActive(QStringLiteral("c")));
    EXPECT_EQ(sent("browser.active").size(), 3);
}

TEST_F(OperationsTest, SilentDaemonReleasesTheBrowserReportAfterTwoSeconds)
{
    linkWith(hello(QStringLiteral("0.6.23")));
    Promise<QString> never;
    // The lambda holds a copy of the promise; failing the original further down still reaches the
    // waiting request.
    answer = [never](QString, QString) -> QCoro::Task<QString> { co_return co_await never; };

    bool done = false;
    std::exception_ptr error;
    // Kept in a variable because a coroutine lambda reaches its captures through the lambda
    // object, which must live until the coroutine ends. It runs beside the test, which has to move
    // the clock meanwhile.
    auto report = [&]() -> QCoro::Task<void> {
        try {
            co_await conn.reportBrowserActive(QStringLiteral("chat-1"));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = report();
    // Lets the report send its request and start its time limit before the clock moves. Otherwise
    // the two seconds would be counted from a later moment.
    testing_support::drainEvents();
    time.clock.advanceSeconds(1.999);
    testing_support::drainEvents();
    EXPECT_FALSE(done);
    // Together exactly 2 seconds: still waiting at 1.999, released at 2.000.
    time.clock.advanceSeconds(0.001);
    testing_support::drainEvents();
    EXPECT_TRUE(done);
    // Running out of time ends the report quietly. It is not taken as a refusal either, so later
    // reports would still go out.
    EXPECT_FALSE(error);
    EXPECT_FALSE(conn.browserFollow().refused);
    EXPECT_EQ(sent("browser.active").size(), 1);

    // A late refusal of the abandoned report marks nothing.
    never.failWith(CoreError::daemonError(-32601, QStringLiteral("late")));
    testing_support::drainEvents();
    EXPECT_FALSE(conn.browserFollow().refused);
}

// ---- Unlock ----

TEST_F(OperationsTest, UnlockConnectsALoginThatWaitedForIt)
{
    // Nothing waits: nothing happens.
    testing_support::wait(conn.macUnlocked());
    EXPECT_EQ(app.logins, 0);

    app.locked = true;
    testing_support::wait(conn.connect(true));
    ASSERT_TRUE(conn.waitingForUnlock());
    EXPECT_EQ(conn.lockedTries, 1);

    // A preview ignores the unlock but keeps waiting, which is why the same call logs in once
    // isPreview is false.
    conn.isPreview = true;
    app.locked = false;
    testing_support::wait(conn.macUnlocked());
    EXPECT_EQ(app.logins, 0);

    conn.isPreview = false;
    testing_support::wait(conn.macUnlocked());
    testing_support::drainEvents();
    EXPECT_EQ(app.logins, 1);
    EXPECT_EQ(conn.state().kind, Kind::connected);
    EXPECT_FALSE(conn.waitingForUnlock());
    // A successful login sets the count of locked attempts back from 1 to 0.
    EXPECT_EQ(conn.lockedTries, 0);
}

// ---- The daemon's self-update state ----

TEST_F(OperationsTest, TheUpdateStateIsReadWhileConnectedAndADaemonWithoutItSaysSo)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    answer = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("update.get"))
            co_return QStringLiteral(R"({"auto":true,"version":"0.9.0","available":"1.0.0"})");
        co_return FakeDaemon::defaultReply(method);
    };
    testing_support::wait(conn.loadDaemonUpdate());
    // Stops the test when empty, as the next line dereferences it.
    ASSERT_TRUE(conn.daemonUpdate().has_value());
    EXPECT_EQ(conn.daemonUpdate()->available, QStringLiteral("1.0.0"));
    EXPECT_FALSE(conn.daemonUpdateUnsupported());

    // Another failure keeps what was known; the method-not-found answer clears it.
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(-32000, QStringLiteral("busy"));
        co_return QString();
    };
    testing_support::wait(conn.loadDaemonUpdate());
    EXPECT_TRUE(conn.daemonUpdate().has_value());
    answer = [](QString, QString) -> QCoro::Task<QString> {
        throw CoreError::daemonError(ServerConnection::methodNotFoundCode, QStringLiteral("Method not found"));
        co_return QString();
    };
    testing_support::wait(conn.loadDaemonUpdate());
    EXPECT_FALSE(conn.daemonUpdate().has_value());
    EXPECT_TRUE(conn.daemonUpdateUnsupported());

    // Not connected: nothing is asked.
    conn.setState(ServerConnection::State::idle());
    // Cleared after the state change, so the check below covers every request and not just
    // update.get.
    daemon->calls.clear();
    testing_support::wait(conn.loadDaemonUpdate());
    EXPECT_TRUE(daemon->calls.isEmpty());
}
