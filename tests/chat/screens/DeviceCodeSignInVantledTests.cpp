// The device-code plan sign-in from the app against the real daemon over a real sshd: the scripted
// agent names a sign-in program that prints a web address and a code, the daemon reads them from
// the program's terminal, the app shows them, and once the person approves (here: a file
// appears) the daemon reports the agent signed in and its list says so.

#include "LiveConnectionFixture.h"

#include "DaemonControlLine.h"

#include "chat/screens/ConnectionPlanSignIn.h"
#include "chat/screens/DeviceCodeSignIn.h"
#include "connection/ServerConnection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using live_connection::describe;

QString madeDeviceHome(const QString &path)
{
    QDir().mkpath(path);
    return path;
}
using live_connection::eventually;

// The scripted agent needs a sign-in and offers a program for it; the program prints its address
// and code with the terminal's escapes, waits for the approval and then leaves the agent's mark.
struct DeviceScript {
    QTemporaryDir folder;
    // The agent keeps its sign-in in its home, as agents do.
    QString home = madeDeviceHome(folder.filePath(QStringLiteral("home")));
    QString mark = folder.filePath(QStringLiteral("home/signed-in"));
    QString approved = folder.filePath(QStringLiteral("approved"));
    QString path = folder.filePath(QStringLiteral("script.json"));

    DeviceScript()
    {
        const QString program = QStringLiteral("printf 'Open \\033[94mhttps://auth.example/codex/device\\033[0m\\r\\n'; "
                                               "echo 'Enter this one-time code: QRST-98765 (expires in 15 minutes)'; "
                                               "while [ ! -e '%1' ]; do sleep 0.05; done; touch '%2'")
                                    .arg(approved, mark);
        const QJsonObject how{{"command", "sh"}, {"args", QJsonArray{"-c", program}}};
        const QJsonObject script{
            {"new_session_error", QJsonObject{{"code", -32000}, {"message", "Authentication required"}}},
            {"signed_in_file", mark},
            {"auth_methods",
             QJsonArray{QJsonObject{{"id", "device-login"}, {"name", "Log in"}, {"_meta", QJsonObject{{"terminal-auth", how}}}}}},
            {"turns", QJsonObject{}}};
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
            throw std::runtime_error("the sign-in script could not be written");
    }
};

class DeviceVantled : public DeviceScript, public testing_support::VantledProcess {
public:
    explicit DeviceVantled(QString socket) : VantledProcess(std::move(socket), scriptedAgentArguments(path), home) {}
};

class DeviceCodeSignInVantledTest : public live_connection::Fixture<testing_support::LiveConnectionApp, DeviceVantled> {
protected:
    testing_support::ControlLine control;

    // The scripted agent, now with a plan that signs in by a device code and its mark as the
    // sign-in file the daemon reads.
    void givePlan()
    {
        control.open(sshd.daemonSocketPath());
        const QJsonObject plan{{"id", "chatgpt"}, {"name", "ChatGPT plan"}, {"replaces", QJsonArray{"OPENAI_API_KEY"}}};
        control.call(QStringLiteral("test.add_agent"),
                     QJsonObject{{"id", "scripted"},
                                 {"name", "Scripted"},
                                 {"command", QJsonArray{QStringLiteral(SCRIPTED_AGENT_PATH), daemon->path}},
                                 {"keys", QJsonArray{"OPENAI_API_KEY"}},
                                 {"plan", plan},
                                 {"sign_in_file", daemon->mark}});
    }
    const AgentInfo *scripted(const ServerConnection &c) const
    {
        for (const AgentInfo &a : c.agents())
            if (a.id == QLatin1String("scripted"))
                return &a;
        return nullptr;
    }
};

} // namespace

TEST_F(DeviceCodeSignInVantledTest, TheAddressAndCodeTheAgentsProgramPrintsSignItInOnceApproved)
{
    givePlan();
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && scripted(c); })) << describe(c);
    ASSERT_TRUE(scripted(c)->plan);
    EXPECT_FALSE(scripted(c)->plan->signedIn);
    EXPECT_EQ(scripted(c)->credential, QStringLiteral("missing"));

    PlanSignInRequest request;
    request.id = QUuid::createUuid();
    request.serverID = c.serverID;
    request.agent = *scripted(c);
    request.plan = *scripted(c)->plan;
    int signedIn = 0;
    request.onSignedIn = [&signedIn] { ++signedIn; };
    DeviceCodeSignIn flow(request, std::make_shared<ConnectionPlanSignIn>(c, QStringLiteral("box")));
    flow.start();
    ASSERT_TRUE(eventually([&] { return flow.phase() != DeviceCodeSignIn::Phase::starting; }));
    ASSERT_EQ(flow.phase(), DeviceCodeSignIn::Phase::waiting) << flow.failure().toStdString();
    EXPECT_EQ(flow.url(), QStringLiteral("https://auth.example/codex/device"));
    EXPECT_EQ(flow.code(), QStringLiteral("QRST-98765"));
    EXPECT_EQ(flow.expiryText(), QStringLiteral("Expires in 15:00"));

    // Back at the front before the approval: the same code, its countdown going on.
    advance(10);
    flow.becameActive();
    ASSERT_TRUE(eventually([&] { return flow.step().n == 1 && !flow.reconnecting(); }));
    EXPECT_EQ(flow.phase(), DeviceCodeSignIn::Phase::waiting);
    EXPECT_EQ(flow.code(), QStringLiteral("QRST-98765"));
    EXPECT_EQ(flow.expiryText(), QStringLiteral("Expires in 14:50"));

    QFile approval(daemon->approved);
    ASSERT_TRUE(approval.open(QIODevice::WriteOnly));
    approval.close();
    ASSERT_TRUE(eventually([&] { return flow.phase() == DeviceCodeSignIn::Phase::signedIn; })) << flow.failure().toStdString();
    EXPECT_EQ(signedIn, 1);
    ASSERT_TRUE(eventually([&] { return scripted(c) && scripted(c)->plan && scripted(c)->plan->signedIn; }));
    EXPECT_EQ(scripted(c)->credential, QStringLiteral("plan"));
}
