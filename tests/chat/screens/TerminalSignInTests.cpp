// The plan sign-in in a terminal, over a scripted server on the manual clock: the terminal comes
// up and stays across a new attempt, a pasted code goes in with Return and a refusal says so, the
// outcome and its texts, lost links while the terminal runs, closing, and the chats offer.

#include "chat/screens/PlanSignInServer.h"
#include "chat/screens/TerminalSignIn.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "connection/ServerConnection.h"
#include "testing/ConnectionFakes.h"
#include "testing/RecordingServices.h"

#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

namespace {

// Runs the event loop for a fixed number of rounds, because a resumed coroutine may post further
// events that a single round would miss. It doesn't move the manual clock, so anything that waits
// on a deadline stays asleep until a test advances the time.
void drainSignIn()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// The 80 by 16 size matches the one that loginInTerminal below expects the flow to ask for. The id
// is the part that varies: two answers with the same id mean the same terminal, another id means a
// new one.
TerminalInfo signInTerminalInfo(const QString &id)
{
    TerminalInfo info;
    info.id = id;
    info.title = QStringLiteral("Sign-in");
    info.cols = 80;
    info.rows = 16;
    info.status = QStringLiteral("running");
    info.signIn = QStringLiteral("claude");
    return info;
}

// Answers "agents.login" and "agents.login_wait" from scripts; a wait beyond its script runs until
// the clock passes its deadline. Terminal models are real, over a connection to a fake daemon
// that notes what is typed.
class TerminalServer : public PlanSignInServer {
public:
    using Login = std::variant<AgentLogin, std::exception_ptr>;
    using Wait = std::variant<AgentLoginResult, std::exception_ptr>;
    // Answers are taken from the front. The two scripts run dry in different ways: a missing login
    // answer fails the test, while a missing wait answer is the normal way to keep a flow in its
    // running phase.
    std::deque<Login> logins;
    std::deque<Wait> waits;
    // The name of each call in the order it came, noted before the outcome is known, so failed
    // attempts are counted as well.
    QStringList calls;
    std::optional<QString> name = QStringLiteral("box");
    QList<SessionInfo> chats;
    // Kept by terminal id and not emptied on release, so a test can put in a model of its own
    // beforehand and look at it afterwards.
    QHash<QString, std::shared_ptr<TerminalModel>> models;
    QStringList released;
    // Not owned. The fixture sets it in SetUp, and it must be set before signInTerminal makes a
    // model.
    ServerConnection *link = nullptr;

    std::optional<QString> serverName() const override { return name; }
    QCoro::Task<void> connect() override
    {
        calls.append(QStringLiteral("connect"));
        co_return;
    }
    QCoro::Task<void> checkAlive() override
    {
        calls.append(QStringLiteral("alive"));
        co_return;
    }
    QCoro::Task<void> refresh() override
    {
        calls.append(QStringLiteral("refresh"));
        co_return;
    }
    // The device-code sign-in is the other way in, and a plan that signs in through a terminal
    // must not reach it.
    QCoro::Task<AgentLogin> login(QString, Duration, int, std::function<void()>, TaskHandle) override
    {
        ADD_FAILURE() << "the terminal flow asked for a device code";
        co_return AgentLogin();
    }
    QCoro::Task<AgentLogin> loginInTerminal(QString agent, int cols, int rows, Duration limit, int attempts,
                                            std::function<void()>, TaskHandle) override
    {
        calls.append(QStringLiteral("login"));
        EXPECT_EQ(agent, QStringLiteral("claude"));
        EXPECT_EQ(cols, 80);
        EXPECT_EQ(rows, 16);
        // Starting is short and may be tried again: 30 seconds and three attempts, against 1020
        // seconds and one attempt for the wait.
        EXPECT_EQ(limit, seconds(30));
        EXPECT_EQ(attempts, 3);
        if (logins.empty()) {
            ADD_FAILURE() << "no login answer left";
            throw CoreError::failed(QStringLiteral("no answer"));
        }
        // Copied out before the pop, since a reference to the front element would be left
        // dangling.
        const Login answer = logins.front();
        logins.pop_front();
        // Thrown inside the coroutine, so the flow meets the error where it awaits the task, as it
        // would with a real lost link.
        if (const auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<AgentLogin>(answer);
    }
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration limit, int attempts, std::function<void()>,
                                            TaskHandle handle) override
    {
        calls.append(QStringLiteral("wait"));
        EXPECT_EQ(limit, seconds(1020));
        // A single attempt, so a lost wait comes straight back to the flow, which then reconnects
        // and asks for the login again itself.
        EXPECT_EQ(attempts, 1);
        if (waits.empty()) {
            // Sleeps on the manual clock, so this wait stays open until a test moves the time past
            // the limit; it then ends in the same error as a call that got no answer.
            co_await sleep(limit, handle);
            throw CallTimedOut();
        }
        const Wait answer = waits.front();
        waits.pop_front();
        if (const auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<AgentLoginResult>(answer);
    }
    void cancelLogin(QString) override { calls.append(QStringLiteral("cancel")); }
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &info) override
    {
        // The lookup adds an empty entry for a new id, and the reference lets the lines below fill
        // it in. For a known id the same model comes back, so a second login that answers "t-1"
        // keeps the terminal already on screen.
        auto &model = models[info.id];
        if (!model) {
            model = std::make_shared<TerminalModel>(info, link->terminalConnection());
            // Puts the model in the state of an attached terminal that expects output from offset
            // 0, so that output can be fed to it without a real attach.
            model->isAttached = true;
            model->expected = 0;
        }
        return model;
    }
    // Only notes the id. The tests read this list to see when the flow let a terminal go, and how
    // many times.
    void releaseSignInTerminal(const QString &id) override { released.append(id); }
    QList<SessionInfo> sessions() const override { return chats; }
};

// Not signed in, but with a terminal: the answer that takes a flow from starting to running.
AgentLogin inTerminal(const QString &id)
{
    AgentLogin login;
    login.signedIn = false;
    login.terminal = signInTerminalInfo(id);
    return login;
}

// Without a message the flow falls back on its own sentence; with one it shows the daemon's words.
AgentLoginResult waited(bool signedIn, std::optional<QString> message = std::nullopt)
{
    AgentLoginResult result;
    result.signedIn = signedIn;
    result.message = message;
    return result;
}

// An exception pointer fits both scripts, so the same lost link can stand for a failed login or a
// failed wait.
std::exception_ptr lostLink()
{
    return std::make_exception_ptr(CoreError::notConnected());
}

class TerminalSignInTest : public ::testing::Test {
protected:
    // Declared first so that the manual clock is in place before the app and the connection are
    // built, and is taken down after them.
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    std::shared_ptr<TerminalServer> server = std::make_shared<TerminalServer>();
    // Counts the calls to onSignedIn, so a test can tell one report from none or from two.
    int signedIn = 0;

    void SetUp() override
    {
        conn.setDaemon(daemon);
        server->link = &conn;
    }
    PlanSignInRequest request(const QString &agentID = QStringLiteral("claude"))
    {
        PlanSignInRequest r;
        r.id = QUuid::createUuid();
        r.serverID = record.id;
        // The fake server checks for "claude" on each login, so a flow given another agent id
        // would fail there.
        r.agent.id = agentID;
        r.agent.name = QStringLiteral("Claude");
        r.plan.id = QStringLiteral("claude");
        r.plan.name = QStringLiteral("Claude Pro");
        r.plan.signIn = QStringLiteral("terminal");
        r.plan.replaces = {QStringLiteral("ANTHROPIC_API_KEY")};
        // Captures the fixture, so a flow made from this request must not outlive the test.
        r.onSignedIn = [this] { ++signedIn; };
        return r;
    }
    // Feeds output the way the daemon sends it, in base64 and at an offset. The offset is taken
    // from the model itself, so each piece joins on to the one before and is not taken for a gap
    // or a repeat.
    void show(const std::shared_ptr<TerminalModel> &model, const QByteArray &bytes)
    {
        model->receive(TerminalOutput{model->info().id, model->expected.value_or(0), QString::fromLatin1(bytes.toBase64())});
    }
};

using TerminalPhase = TerminalSignIn::Phase;

TEST_F(TerminalSignInTest, TheTerminalRunsTheCodeGoesInAndTheSignInFinishes)
{
    // No wait is scripted, so the flow stays running until it is made active again further down.
    server->logins = {inTerminal(QStringLiteral("t-1"))};
    TerminalSignIn flow(request(), server);
    EXPECT_EQ(flow.title(), QStringLiteral("Use your Claude Pro"));
    EXPECT_EQ(flow.startingText(), QStringLiteral("Starting Claude Code's sign-in on box…"));
    flow.start();
    drainSignIn();
    ASSERT_EQ(flow.phase(), TerminalPhase::running);
    ASSERT_TRUE(flow.terminal());
    // The flow connects first, then asks for the login, and starts the wait only once it has a
    // terminal.
    EXPECT_EQ(server->calls, (QStringList{"connect", "login", "wait"}));
    EXPECT_EQ(flow.instructions(), QStringLiteral("Open the link, sign in to Claude, copy the code it shows, then click Paste."));
    EXPECT_EQ(flow.status(), QStringLiteral("Waiting for the sign-in to finish…"));
    EXPECT_EQ(flow.explanation(),
              QStringLiteral("This is Claude Code's own sign-in, on box. Vantle passes on what you "
                             "type and keeps none of it, and never sees your Claude login."));

    // The link opens only once the program has shown one.
    EXPECT_FALSE(flow.canOpenPage());
    show(flow.terminal(), "Browse to https://claude.example/oauth?code=1 and sign in.\r\n");
    EXPECT_TRUE(flow.canOpenPage());
    // The words after the address are not part of the link: it ends at the space before "and sign
    // in".
    EXPECT_EQ(flow.signInLink().toString(), QStringLiteral("https://claude.example/oauth?code=1"));

    // Not a code: nothing typed. A code (trimmed) goes in with Return.
    for (const QString &bad : {QString(), QString(19, u'a'), QString(1025, u'a'), QStringLiteral("abc def ghi jkl mno pqr")}) {
        // The cases are empty, too short at 19 characters, too long at 1025, and one of 23 with
        // spaces inside. The code accepted below has 22, so the last case is turned down for its
        // spaces and not for its length.
        flow.paste(bad);
        EXPECT_EQ(flow.codeNote(), QStringLiteral("Copy the code from the sign-in page first.")) << bad.size();
    }
    EXPECT_FALSE(flow.checkingCode());
    const QString good = QStringLiteral("abcDEF0123456789_-#xyz");
    flow.paste(QStringLiteral("  ") + good + QStringLiteral("\n"));
    EXPECT_FALSE(flow.hasCodeProblem());
    // The status changes within paste() itself, before any event runs; the input reaches the
    // daemon only after the drain below.
    EXPECT_EQ(flow.status(), QStringLiteral("Checking the code…"));
    drainSignIn();
    ASSERT_TRUE(daemon->calls.size() >= 1);
    EXPECT_TRUE(daemon->calls.last().startsWith(QStringLiteral("terminal.input")));
    // The code and its Return travel in one input, and Return is "\r", not "\n". The spaces and
    // the line break around the pasted text are gone.
    EXPECT_TRUE(daemon->calls.last().contains(QString::fromLatin1((good.toUtf8() + "\r").toBase64())))
        << daemon->calls.last().toStdString();

    // The program refuses it.
    show(flow.terminal(), "Error: Invalid Code, try again\r\n");
    // The refusal is read from the terminal's output as it arrives, so no drain is needed. It also
    // ends the checking state, which lets the person paste again.
    EXPECT_FALSE(flow.checkingCode());
    EXPECT_EQ(flow.codeNote(), QStringLiteral("That code didn't work. Copy it again from the sign-in page and click Paste."));
    EXPECT_EQ(flow.status(), QStringLiteral("Waiting for the sign-in to finish…"));

    // Back to the front: asked again, the same terminal stays on screen.
    const auto shown = flow.terminal();
    server->logins = {inTerminal(QStringLiteral("t-1"))};
    server->waits = {waited(true)};
    // Drops the wait that is still open and asks for the login again. The answer names "t-1" once
    // more, so the terminal is kept, and the single entry in the released list below comes from
    // the end of the sign-in and not from this second request.
    flow.becameActive();
    drainSignIn();
    EXPECT_EQ(flow.phase(), TerminalPhase::signedIn);
    // Exactly one report, although two waits were started.
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(server->released, QStringList{QStringLiteral("t-1")}); // let go when it left running
    EXPECT_EQ(flow.closeTitle(), QStringLiteral("Done"));
    EXPECT_EQ(flow.signedInText(), QStringLiteral("Using your Claude Pro on box"));

    // Nothing to offer: the sheet closes 1.5 s later, and sends no cancel.
    QSignalSpy closed(&flow, &TerminalSignIn::dismissRequested);
    // Stops just short of the delay; the next step brings the total to 1.6 seconds, past 1.5.
    time.clock.advanceSeconds(1.4);
    drainSignIn();
    EXPECT_EQ(closed.count(), 0);
    time.clock.advanceSeconds(0.2);
    drainSignIn();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(server->calls.contains(QStringLiteral("cancel")));
    Q_UNUSED(shown);
}

TEST_F(TerminalSignInTest, OutcomesAndTheirSentences)
{
    struct Case {
        const char *what;
        std::deque<TerminalServer::Login> logins;
        std::deque<TerminalServer::Wait> waits;
        std::optional<QString> name;
        QString failure; // empty: signed in
    };
    // Signed in with no terminal: the flow finishes from the login answer alone, which is why
    // these cases also check that no wait was made.
    AgentLogin already;
    already.signedIn = true;
    // Neither signed in nor a terminal. The flow has nothing to show or wait for, so this counts
    // as a failed start.
    AgentLogin nothing;
    nothing.signedIn = false;
    const std::vector<Case> cases = {
        {"already signed in", {already}, {}, QStringLiteral("box"), QString()},
        {"no terminal",
         {nothing},
         {},
         QStringLiteral("box"),
         QStringLiteral("Claude on box didn't start its sign-in. Try again.")},
        {"server gone",
         {nothing},
         {},
         std::nullopt,
         QStringLiteral("Claude on this server didn't start its sign-in. Try again.")},
        {"not signed in",
         {inTerminal(QStringLiteral("t-1"))},
         {waited(false)},
         QStringLiteral("box"),
         QStringLiteral("The sign-in didn't finish. Try again for a new link.")},
        {"daemon's words",
         {inTerminal(QStringLiteral("t-1"))},
         {waited(false, QStringLiteral("Timed out."))},
         QStringLiteral("box"),
         QStringLiteral("Timed out.")},
        {"lost before a terminal",
         {lostLink()},
         {},
         QStringLiteral("box"),
         QStringLiteral("Couldn't reach box to start the sign-in. Try again.")},
    };
    // Each case gets a new flow on the same fake server, so scripts, name, calls and counter are
    // all set again. In the last case one lost login is the whole script: a link lost before there
    // is a terminal fails at once, and a second try would find the script empty and fail the test.
    for (const Case &c : cases) {
        server->logins = c.logins;
        server->waits = c.waits;
        server->name = c.name;
        server->calls.clear();
        signedIn = 0;
        TerminalSignIn flow(request(), server);
        flow.start();
        drainSignIn();
        if (c.failure.isEmpty()) {
            EXPECT_EQ(flow.phase(), TerminalPhase::signedIn) << c.what;
            EXPECT_EQ(signedIn, 1) << c.what;
            EXPECT_FALSE(server->calls.contains(QStringLiteral("wait"))) << c.what;
        } else {
            EXPECT_EQ(flow.phase(), TerminalPhase::failed) << c.what;
            // With no server name the sentence says "this server" in its place.
            EXPECT_EQ(flow.failure(), c.failure) << c.what;
            EXPECT_EQ(signedIn, 0) << c.what;
        }
    }

    // "Try Again" starts over from starting.
    server->name = QStringLiteral("box");
    // The first answer fails the flow and the second is used by tryAgain(), so both attempts run
    // through the same flow object.
    server->logins = {nothing, already};
    TerminalSignIn flow(request(), server);
    flow.start();
    drainSignIn();
    ASSERT_EQ(flow.phase(), TerminalPhase::failed);
    flow.tryAgain();
    drainSignIn();
    EXPECT_EQ(flow.phase(), TerminalPhase::signedIn);
}

// A sign-in program that stops on its own trouble (a provider it cannot reach) leaves its words on
// show under the failure, as the person last saw them in its terminal; a link it printed in
// passing is not offered as the sign-in page.
TEST_F(TerminalSignInTest, WhatTheProgramSaidStaysOnShowAfterItEnds)
{
    const TerminalInfo info = signInTerminalInfo(QStringLiteral("t-9"));
    auto model = std::make_shared<TerminalModel>(info, conn.terminalConnection());
    model->isAttached = true;
    model->expected = 0;
    // Put in under the id that the login will name, so signInTerminal hands out this model with
    // its output already in it and makes no new one.
    server->models.insert(info.id, model);
    // The expected text is what a screen would show, not the raw bytes. The bold codes vanish, and
    // "Checking" is overwritten from the start of its line by the longer "Connecting to the
    // provider...", so nothing of it remains. The last line break leaves no empty line behind.
    show(model,
         "\x1b[1mWelcome to Claude Code\x1b[0m\r\nChecking\rConnecting to the provider...\r\n"
         "Error: failed to reach api.example.com (ENOTFOUND).\r\n"
         "Check the supported countries at https://www.example.com/supported-countries\r\n");
    server->logins = {inTerminal(info.id)};
    server->waits = {waited(false, QStringLiteral("The sign-in program stopped (exit code 1)."))};
    TerminalSignIn flow(request(), server);
    // Empty before the start, although the model already holds output: the words belong to an
    // attempt that has ended.
    EXPECT_TRUE(flow.endedOutput().isEmpty());
    flow.start();
    drainSignIn();
    ASSERT_EQ(flow.phase(), TerminalPhase::failed);
    EXPECT_EQ(flow.failure(), QStringLiteral("The sign-in program stopped (exit code 1)."));
    EXPECT_EQ(flow.endedOutput(),
              QStringLiteral("Welcome to Claude Code\nConnecting to the provider...\n"
                             "Error: failed to reach api.example.com (ENOTFOUND).\n"
                             "Check the supported countries at https://www.example.com/supported-countries"));
    EXPECT_FALSE(model->signInLink());

    // A new attempt shows its own terminal, not the old words.
    server->logins = {inTerminal(QStringLiteral("t-10"))};
    // No wait is scripted for this attempt, so it stays running and the cleared text can be
    // checked.
    flow.tryAgain();
    drainSignIn();
    EXPECT_EQ(flow.phase(), TerminalPhase::running);
    EXPECT_TRUE(flow.endedOutput().isEmpty());
}

TEST_F(TerminalSignInTest, LostLinksWhileRunningReconnectThreeTimesInARow)
{
    // Each lost wait reconnects and asks again; a terminal handed back resets the count.
    server->logins = {inTerminal(QStringLiteral("t-1")), inTerminal(QStringLiteral("t-1")), inTerminal(QStringLiteral("t-1")),
                      inTerminal(QStringLiteral("t-1"))};
    // Three lost waits use up this script. The first login and the three that follow the losses
    // make four, with one "alive" check for each loss; the fourth wait finds the script empty and
    // stays open.
    server->waits = {lostLink(), lostLink(), lostLink()};
    TerminalSignIn flow(request(), server);
    flow.start();
    drainSignIn();
    EXPECT_EQ(flow.phase(), TerminalPhase::running);
    // Zero after three losses, because each of them was followed by a login that handed back a
    // terminal.
    EXPECT_EQ(flow.retries(), 0);
    EXPECT_EQ(server->calls.count(QStringLiteral("login")), 4);
    EXPECT_EQ(server->calls.count(QStringLiteral("alive")), 3);
    EXPECT_TRUE(server->released.isEmpty()); // the same terminal all along

    // The daemon's wait outlives its deadline: that too is a lost link.
    server->logins = {inTerminal(QStringLiteral("t-2"))};
    // One second past the wait's limit of 1020, so the open wait times out and the flow takes the
    // new login answer.
    time.clock.advanceSeconds(1021);
    drainSignIn();
    EXPECT_EQ(flow.phase(), TerminalPhase::running);
    EXPECT_EQ(flow.terminal()->info().id, QStringLiteral("t-2"));
    // The new login named another terminal, so the old one is let go when "t-2" takes its place.
    EXPECT_EQ(server->released, QStringList{QStringLiteral("t-1")});

    // Four lost links in a row with no terminal handed back in between: failed.
    server->logins = {lostLink(), lostLink(), lostLink()};
    server->waits = {lostLink()};
    TerminalSignIn lost(request(), server);
    // Goes in front of the three lost logins. The flow gets its terminal, loses the wait, then
    // loses three logins: four losses in a row with no terminal in between, one more than it puts
    // up with.
    server->logins.push_front(inTerminal(QStringLiteral("t-3")));
    lost.start();
    drainSignIn();
    EXPECT_EQ(lost.phase(), TerminalPhase::failed);
    EXPECT_EQ(lost.failure(), QStringLiteral("Couldn't reach box to start the sign-in. Try again."));
    // Giving up also ends the reconnecting state, so the failure isn't shown as a link still being
    // restored.
    EXPECT_FALSE(lost.reconnecting());
}

TEST_F(TerminalSignInTest, ClosingCancelsUnlessSignedInAndChatsAreOffered)
{
    server->logins = {inTerminal(QStringLiteral("t-1"))};
    {
        TerminalSignIn flow(request(), server);
        flow.start();
        drainSignIn();
        ASSERT_EQ(flow.phase(), TerminalPhase::running);
        EXPECT_EQ(flow.closeTitle(), QStringLiteral("Cancel"));
        // Closing a running flow lets its terminal go and tells the server to cancel, both before
        // close() returns, as there is no drain before the checks.
        flow.close();
        EXPECT_EQ(server->released, QStringList{QStringLiteral("t-1")});
        EXPECT_EQ(server->calls.count(QStringLiteral("cancel")), 1);
    }

    // Signed in with an idle chat of the agent on the server's key: the offer, and no closing.
    SessionInfo chat;
    // The chat uses the plan's agent and is idle, so the offer lists it as ready.
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    chat.status = SessionStatus::idle;
    server->chats = {chat};
    server->logins = {inTerminal(QStringLiteral("t-2"))};
    server->waits = {waited(true)};
    TerminalSignIn flow(request(), server);
    // Both spies must be in place before start(), as the offer is made during the drain that also
    // finishes the sign-in.
    QSignalSpy offered(&flow, &TerminalSignIn::offered);
    QSignalSpy closed(&flow, &TerminalSignIn::dismissRequested);
    flow.start();
    drainSignIn();
    ASSERT_EQ(flow.phase(), TerminalPhase::signedIn);
    EXPECT_EQ(offered.count(), 1);
    ASSERT_TRUE(flow.offer());
    EXPECT_EQ(flow.offer()->ready, QStringList{QStringLiteral("c1")});
    // Well past the 1.5 seconds after which a sheet with no offer closes by itself, so it is the
    // offer that keeps this one open.
    time.clock.advanceSeconds(5);
    drainSignIn();
    EXPECT_EQ(closed.count(), 0);
    flow.close();
    // The call list was not cleared, so the one cancel counted here is the first flow's. Neither
    // the end of that flow after its close() nor this second close added another.
    EXPECT_EQ(server->calls.count(QStringLiteral("cancel")), 1); // none for a signed-in close
}

} // namespace
