// The plan sign-in in a terminal from the app against the real daemon over a real sshd: the
// scripted agent offers a sign-in program, the daemon runs it in one of its terminals, the app
// shows that terminal, finds the link it prints, types the pasted code into it, and the daemon
// reports the agent signed in once the program has ended; a refused code says so.

#include "testing/RecordingServices.h"

#include "LiveConnectionFixture.h"

#include "chat/screens/ConnectionPlanSignIn.h"
#include "chat/screens/TerminalSignIn.h"
#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using live_connection::describe;

QString madeSignInHome(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
using live_connection::eventually;

// The scripted agent's script, written before the daemon starts: it needs a sign-in, offers one
// that runs in a terminal, and is signed in once that program has left its mark. The program
// prints its link, reads a code and refuses any code but the good one.
struct SignInScript {
    QTemporaryDir folder;
    // The agent keeps its sign-in in its home, as agents do.
    QString home = madeSignInHome(folder.filePath(QStringLiteral("home")));
    QString mark = folder.filePath(QStringLiteral("home/signed-in"));
    QString path = folder.filePath(QStringLiteral("script.json"));
    static constexpr const char *goodCode = "GoodCode-0123456789abc";

    SignInScript()
    {
        const QString program = QStringLiteral("echo 'To sign in, open https://auth.example/oauth?step=1'; "
                                               "while read code; do if [ \"$code\" = %1 ]; then touch '%2'; exit 0; fi; "
                                               "echo 'Invalid code, try again'; done")
                                    .arg(QString::fromLatin1(goodCode), mark);
        const QJsonObject how{{"command", "sh"}, {"args", QJsonArray{"-c", program}}};
        const QJsonObject script{
            {"new_session_error", QJsonObject{{"code", -32000}, {"message", "Authentication required"}}},
            {"signed_in_file", mark},
            {"auth_methods",
             QJsonArray{
                 QJsonObject{{"id", "terminal-login"}, {"name", "Log in"}, {"_meta", QJsonObject{{"terminal-auth", how}}}}}},
            {"turns", QJsonObject{}}};
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
            throw std::runtime_error("the sign-in script could not be written");
    }
};

class SignInVantled : private SignInScript, public testing_support::VantledProcess {
public:
    explicit SignInVantled(QString socket) : VantledProcess(std::move(socket), scriptedAgentArguments(path), home) {}
    using SignInScript::goodCode;
};

class TerminalSignInVantledTest : public live_connection::Fixture<testing_support::LiveConnectionApp, SignInVantled> {};

PlanSignInRequest scriptedRequest(const QUuid &serverID, int *signedIn)
{
    PlanSignInRequest request;
    request.id = QUuid::createUuid();
    request.serverID = serverID;
    request.agent.id = QStringLiteral("scripted");
    request.agent.name = QStringLiteral("Scripted");
    request.plan.id = QStringLiteral("claude");
    request.plan.name = QStringLiteral("Claude Pro");
    request.plan.signIn = QStringLiteral("terminal");
    request.onSignedIn = [signedIn] { ++*signedIn; };
    return request;
}

} // namespace

TEST_F(TerminalSignInVantledTest, TheAgentsOwnProgramSignsItInThroughTheDaemonsTerminal)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.supportsTerminals(); })) << describe(c);

    int signedIn = 0;
    auto server = std::make_shared<ConnectionPlanSignIn>(c, QStringLiteral("box"));
    TerminalSignIn flow(scriptedRequest(c.serverID, &signedIn), server);
    flow.start();
    ASSERT_TRUE(eventually([&] { return flow.phase() == TerminalSignIn::Phase::running; })) << flow.failure().toStdString();
    const auto model = flow.terminal();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->backend.isDaemon());
    EXPECT_EQ(model->info().signIn, QStringLiteral("scripted"));

    // The view shows the program; its link can be opened.
    RecordingScreen screen;
    model->addScreen(&screen);
    ASSERT_TRUE(eventually([&] { return flow.canOpenPage(); })) << screen.shown.toStdString();
    EXPECT_EQ(flow.signInLink().toString(), QStringLiteral("https://auth.example/oauth?step=1"));

    // A wrong code is refused by the program.
    flow.paste(QStringLiteral("WrongCode-0123456789abc"));
    EXPECT_TRUE(flow.checkingCode());
    ASSERT_TRUE(eventually([&] { return flow.hasCodeProblem(); })) << screen.shown.toStdString();
    EXPECT_EQ(flow.codeNote(), QStringLiteral("That code didn't work. Copy it again from the sign-in page and click Paste."));
    EXPECT_FALSE(flow.checkingCode());

    // The good one signs the agent in.
    flow.paste(QStringLiteral(" %1\n").arg(QString::fromLatin1(SignInVantled::goodCode)));
    ASSERT_TRUE(eventually([&] { return flow.phase() == TerminalSignIn::Phase::signedIn; }))
        << flow.failure().toStdString() << " / " << screen.shown.toStdString();
    EXPECT_EQ(signedIn, 1);
    model->removeScreen(&screen);
}

TEST_F(TerminalSignInVantledTest, CancellingEndsTheProgramOnTheServer)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.supportsTerminals(); })) << describe(c);

    int signedIn = 0;
    auto server = std::make_shared<ConnectionPlanSignIn>(c, QStringLiteral("box"));
    TerminalSignIn flow(scriptedRequest(c.serverID, &signedIn), server);
    flow.start();
    ASSERT_TRUE(eventually([&] { return flow.phase() == TerminalSignIn::Phase::running; })) << flow.failure().toStdString();
    const QString id = flow.terminal()->info().id;
    ASSERT_TRUE(eventually([&] {
        const auto &list = c.signInTerminals();
        return std::any_of(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == id; });
    }));
    flow.close();
    ASSERT_TRUE(eventually([&] {
        const auto &list = c.signInTerminals();
        return std::none_of(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == id && !t.isEnded(); });
    }));
    EXPECT_EQ(signedIn, 0);
}
