// The plan sign-in by code, over a scripted server on the manual clock: asking first whether a
// sign-in finished, the code and its countdown, the outcome, a lost link while the code is on show,
// failures and their sentences, closing; and the presenter that holds one request at a time.

#include "chat/screens/DeviceCodeSignIn.h"
#include "chat/screens/PlanSignInAction.h"
#include "chat/screens/PlanSignInServer.h"
#include "core/Deadline.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

namespace {

void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Answers the sign-in calls from a script, in order; an exception in the script is thrown. A call
// beyond the script waits until the test answers it (`pending`).
class ScriptedServer : public PlanSignInServer {
public:
    using Answer = std::variant<AgentLogin, AgentLoginResult, std::exception_ptr>;
    std::deque<Answer> script;
    QStringList calls; // "login", "check", "wait", "cancel", "refresh", "alive", "connect"
    std::optional<QString> name = QStringLiteral("box");
    int retriesToReport = 0; // onRetry calls made before the next login or check answers
    bool holdLogin = false;  // the code request answers only by running out of time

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
    QCoro::Task<AgentLogin> login(QString, Duration limit, int attempts, std::function<void()> onRetry,
                                  TaskHandle handle) override
    {
        calls.append(QStringLiteral("login"));
        EXPECT_EQ(limit, seconds(75));
        EXPECT_EQ(attempts, 3);
        report(onRetry);
        if (holdLogin) {
            co_await sleep(limit, handle);
            throw CallTimedOut();
        }
        const Answer answer = next();
        if (const auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<AgentLogin>(answer);
    }
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration limit, int attempts, std::function<void()> onRetry,
                                            TaskHandle handle) override
    {
        const bool check = limit == seconds(4);
        calls.append(check ? QStringLiteral("check") : QStringLiteral("wait"));
        EXPECT_EQ(attempts, check ? 3 : 1);
        if (check)
            report(onRetry);
        if (script.empty()) {
            // Waits for the person's approval until the test's clock passes or the task is cancelled.
            co_await sleep(limit, handle);
            throw CallTimedOut();
        }
        const Answer answer = next();
        if (const auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<AgentLoginResult>(answer);
    }
    void cancelLogin(QString) override { calls.append(QStringLiteral("cancel")); }
    // The terminal flow's calls: this server serves the device-code flow only.
    QCoro::Task<AgentLogin> loginInTerminal(QString, int, int, Duration, int, std::function<void()>, TaskHandle) override
    {
        calls.append(QStringLiteral("terminal login"));
        throw CoreError::failed(QStringLiteral("no terminal sign-in here"));
        co_return AgentLogin();
    }
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &) override { return nullptr; }
    void releaseSignInTerminal(const QString &) override {}
    QList<SessionInfo> sessions() const override { return {}; }

private:
    void report(const std::function<void()> &onRetry)
    {
        for (; retriesToReport > 0; --retriesToReport)
            if (onRetry)
                onRetry();
    }
    Answer next()
    {
        if (script.empty()) {
            ADD_FAILURE() << "the script ran out";
            return std::make_exception_ptr(CoreError::failed(QStringLiteral("no answer")));
        }
        Answer answer = script.front();
        script.pop_front();
        return answer;
    }
};

AgentLogin code(const QString &value, std::optional<qint64> expiresIn = std::nullopt)
{
    AgentLogin login;
    login.url = QStringLiteral("https://auth.example/device");
    login.code = value;
    login.expiresIn = expiresIn;
    return login;
}

AgentLoginResult result(bool signedIn, std::optional<QString> message = std::nullopt)
{
    return AgentLoginResult{signedIn, std::move(message)};
}

PlanSignInRequest request(int *signedIn)
{
    AgentInfo agent;
    agent.id = QStringLiteral("codex");
    agent.name = QStringLiteral("Codex");
    AgentPlan plan;
    plan.id = QStringLiteral("chatgpt");
    plan.name = QStringLiteral("ChatGPT Plus");
    return PlanSignInRequest{QUuid::createUuid(), QUuid::createUuid(), agent, plan, [signedIn] { ++*signedIn; }};
}

struct SignIn : ::testing::Test {
    ScopedManualClock time;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    int signedIn = 0;
    std::unique_ptr<DeviceCodeSignIn> flow;

    DeviceCodeSignIn &start()
    {
        flow = std::make_unique<DeviceCodeSignIn>(request(&signedIn), server);
        flow->start();
        drain();
        return *flow;
    }
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        drain();
    }
};

using Phase = DeviceCodeSignIn::Phase;

TEST_F(SignIn, ACodeIsShownWithItsCountdownAndTheApprovalSignsIn)
{
    server->script = {result(false), code(QStringLiteral("ABCD-EFGH"))};
    DeviceCodeSignIn &f = start();
    EXPECT_EQ(server->calls, QStringList({"connect", "check", "refresh", "login", "wait"}));
    ASSERT_EQ(f.phase(), Phase::waiting);
    EXPECT_EQ(f.title(), QStringLiteral("Sign in to ChatGPT for Codex"));
    EXPECT_EQ(f.code(), QStringLiteral("ABCD-EFGH"));
    EXPECT_EQ(f.codeAccessibleName(), QStringLiteral("Code A B C D - E F G H"));
    // No expiry from the daemon: 900 s.
    EXPECT_EQ(f.expiryText(), QStringLiteral("Expires in 15:00"));
    advance(899.5);
    EXPECT_EQ(f.expiryText(), QStringLiteral("This code has expired"));
    EXPECT_TRUE(f.expired());
    EXPECT_EQ(f.closeTitle(), QStringLiteral("Cancel"));

    // The approval arrives with the wait's answer (scripted after the fact).
    QSignalSpy dismissed(&f, &DeviceCodeSignIn::dismissRequested);
    server->script = {result(true)};
    f.becameActive(); // back to the front: the check finds the sign-in done
    drain();
    EXPECT_EQ(f.phase(), Phase::signedIn);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(f.signedInText(), QStringLiteral("Codex is signed in with your ChatGPT Plus"));
    EXPECT_EQ(f.closeTitle(), QStringLiteral("Done"));
    advance(1.4);
    EXPECT_EQ(dismissed.count(), 0);
    advance(0.2);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(signedIn, 1);
}

TEST_F(SignIn, AlreadySignedInGoesStraightToTheLabel)
{
    AgentLogin done;
    done.signedIn = true;
    server->script = {result(false), done};
    DeviceCodeSignIn &f = start();
    EXPECT_EQ(f.phase(), Phase::signedIn);
    EXPECT_TRUE(f.code().isEmpty());
    EXPECT_EQ(signedIn, 1);
}

TEST_F(SignIn, BackAtTheFrontTheSameCodeKeepsItsCountdownAndANewOneRestartsIt)
{
    server->script = {result(false), code(QStringLiteral("AAAA"), 600)};
    DeviceCodeSignIn &f = start();
    advance(100);
    EXPECT_EQ(f.expiryText(), QStringLiteral("Expires in 8:20"));
    // Still pending: the check times out, and the daemon hands back the same code.
    server->script = {std::make_exception_ptr(CallTimedOut()), code(QStringLiteral("AAAA"), 600)};
    f.becameActive();
    drain();
    EXPECT_EQ(f.phase(), Phase::waiting);
    EXPECT_EQ(f.expiryText(), QStringLiteral("Expires in 8:20"));
    server->script = {result(false), code(QStringLiteral("BBBB"), 600)};
    f.becameActive();
    drain();
    EXPECT_EQ(f.code(), QStringLiteral("BBBB"));
    EXPECT_EQ(f.expiryText(), QStringLiteral("Expires in 10:00"));
}

TEST_F(SignIn, OutcomesAndFailuresHaveTheirSentences)
{
    struct Case {
        const char *name;
        std::deque<ScriptedServer::Answer> script;
        const char *failure;
    };
    const Case cases[] = {
        {"no code", {result(false), AgentLogin{}, result(false)}, "Codex on box didn't give a sign-in code. Try again."},
        // The sign-in that gave no code ended on the server's network: its outcome names it.
        {"no code, then why",
         {result(false), AgentLogin{}, result(false, QStringLiteral("error sending request for url (https://auth.openai.com/)"))},
         "Codex on box didn't give a sign-in code: error sending request for url (https://auth.openai.com/)"},
        {"not finished", {result(false), code("C"), result(false)}, "The sign-in didn't finish."},
        {"daemon's message",
         {result(false), code("C"), result(false, QStringLiteral("Denied by the provider."))},
         "Denied by the provider."},
        {"unreachable",
         {result(false), std::make_exception_ptr(CallTimedOut())},
         "Couldn't reach box to start the sign-in. Try again."},
    };
    for (const auto &c : cases) {
        server = std::make_shared<ScriptedServer>();
        server->script = c.script;
        DeviceCodeSignIn &f = start();
        EXPECT_EQ(f.phase(), Phase::failed) << c.name;
        EXPECT_EQ(f.failure(), QString::fromUtf8(c.failure)) << c.name;
    }

    // A daemon's error reply is worded for the server; "Try Again" asks for a code at once and
    // keeps the old sentence until the new answer.
    server = std::make_shared<ScriptedServer>();
    server->name = std::nullopt;
    server->script = {result(false), std::make_exception_ptr(CoreError::daemonError(-32000, QStringLiteral("Busy.")))};
    DeviceCodeSignIn &f = start();
    ASSERT_EQ(f.phase(), Phase::failed);
    EXPECT_FALSE(f.failure().isEmpty());
    EXPECT_TRUE(f.footer().contains(QStringLiteral("Codex on this server.")));
    server->calls.clear();
    server->script = {code(QStringLiteral("NEW"))};
    f.tryAgain();
    drain();
    EXPECT_EQ(server->calls, QStringList({"connect", "login", "wait"}));
    EXPECT_EQ(f.phase(), Phase::waiting);
}

TEST_F(SignIn, ALostLinkWhileTheCodeShowsChecksAgainAndAPassedCheckIsPending)
{
    server->script = {std::make_exception_ptr(CallTimedOut()), code(QStringLiteral("KEEP"))};
    server->retriesToReport = 1;
    DeviceCodeSignIn &f = start();
    ASSERT_EQ(f.phase(), Phase::waiting); // a passed check is "pending": a code was asked for
    EXPECT_FALSE(f.reconnecting());

    // The wait loses the link: alive check, reconnect, then a new task that checks first.
    server->calls.clear();
    server->script = {std::make_exception_ptr(CoreError::notConnected()), result(true)};
    f.becameActive();
    drain();
    EXPECT_EQ(server->calls, QStringList({"connect", "check", "alive", "connect", "connect", "check", "refresh"}));
    EXPECT_EQ(f.phase(), Phase::signedIn);
}

TEST_F(SignIn, ClosingCancelsOnTheDaemonOnlyWhileACodeShows)
{
    // The code request has not answered: closing while starting sends nothing.
    server->script = {result(false)};
    server->holdLogin = true;
    DeviceCodeSignIn &first = start();
    EXPECT_EQ(first.phase(), Phase::starting);
    QSignalSpy closed(&first, &DeviceCodeSignIn::dismissRequested);
    first.close();
    EXPECT_FALSE(server->calls.contains(QStringLiteral("cancel")));
    EXPECT_EQ(closed.count(), 1);

    server = std::make_shared<ScriptedServer>();
    server->script = {result(false), code(QStringLiteral("C"))};
    DeviceCodeSignIn &second = start();
    ASSERT_EQ(second.phase(), Phase::waiting);
    second.close();
    drain();
    EXPECT_EQ(server->calls.count(QStringLiteral("cancel")), 1);
    EXPECT_EQ(signedIn, 0);
}

TEST(PlanSignInAction, ANewRequestReplacesTheFlowAndTerminalPlansSayTheyCannotShow)
{
    ScopedManualClock time;
    auto server = std::make_shared<ScriptedServer>();
    server->script = {result(false), code(QStringLiteral("ONE"))};
    PlanSignInAction action([server](QUuid) { return server; });
    EXPECT_FALSE(action.showing());
    int signedIn = 0;
    action.show(request(&signedIn));
    drain();
    QPointer<DeviceCodeSignIn> first = action.flow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code(), QStringLiteral("ONE"));
    server->script = {result(false), code(QStringLiteral("TWO"))};
    action.show(request(&signedIn));
    drain();
    // The replaced flow's task ends at once: its wait running out later changes nothing.
    ASSERT_TRUE(first);
    time.clock.advanceSeconds(1100);
    drain();
    ASSERT_TRUE(first); // still waiting for its deferred deletion
    EXPECT_EQ(first->phase(), Phase::waiting);
    ASSERT_TRUE(action.flow());
    EXPECT_NE(action.flow(), first.data());
    EXPECT_EQ(action.flow()->code(), QStringLiteral("TWO"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // The flow's own close leaves the presenter ready for the next request.
    action.flow()->close();
    EXPECT_FALSE(action.showing());
    EXPECT_EQ(action.flow(), nullptr);

    PlanSignInRequest terminal = request(&signedIn);
    terminal.plan.signIn = QStringLiteral("terminal");
    action.show(terminal);
    EXPECT_TRUE(action.showing());
    EXPECT_TRUE(action.terminal());
    EXPECT_EQ(action.flow(), nullptr);
    ASSERT_NE(action.terminalFlow(), nullptr);
    drain();
    EXPECT_EQ(server->calls.last(), QStringLiteral("terminal login"));
    // Any other text, in another case too, signs in by code.
    terminal.plan.signIn = QStringLiteral("Terminal");
    server->script = {result(false), code(QStringLiteral("THREE"))};
    action.show(terminal);
    drain();
    EXPECT_FALSE(action.terminal());
    ASSERT_TRUE(action.flow());
    action.dismiss();
    EXPECT_FALSE(action.showing());
}

} // namespace
