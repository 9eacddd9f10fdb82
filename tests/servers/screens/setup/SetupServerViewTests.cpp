// The Set Up sheet loaded offscreen over an app model whose logins reach a scripted server: the
// plan that replaces the daemon while a chat works asks first, and the run ends with the Admin
// step left for later and the sheet's buttons changed.

#include "GuardedTask.h"
#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/Json.h"
#include "servers/screens/setup/SetupServerModel.h"
#include "servers/views/EngineApp.h"
#include "testing/ConnectionFakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using testing_support::eventually;

class SetupServerViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // What the server's probe reads: Debian, reached as ann, with Claude installed.
    QByteArray probe = "kernel=Linux\nmachine=x86_64\nos_name=Debian GNU/Linux 12\nuser=ann\nuid=1000\n"
                       "home=/home/ann\ndir=/home/ann/.vantled\npm=apt-get\nhas=npm\nhas=git\nhas=bwrap\nhas=sudo\n"
                       "sudo=password\nhas=systemctl\nhas=loginctl\nuser_manager=1\nunit_file=1\nunit_enabled=1\n"
                       "linger=no\nfree_kib=9000000\nagent=claude @zed-industries/claude-code-acp@0.16.2\n";

    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
        // A daemon with one chat working and Claude installed.
        daemon->onCall = [](QString method, QString params) -> QCoro::Task<QString> {
            if (method == QLatin1String("sessions.list") && !params.contains(QLatin1String("archived")))
                co_return QString::fromUtf8(
                    QJsonDocument(QJsonObject{{"sessions",
                                               QJsonArray{QJsonObject{{"id", "c1"},
                                                                      {"agent", "claude"},
                                                                      {"cwd", "/home/ann"},
                                                                      {"status", "working"},
                                                                      {"createdAt", "2024-05-01T10:00:00Z"},
                                                                      {"updatedAt", "2024-05-01T10:00:00Z"},
                                                                      {"lastSeq", 0},
                                                                      {"pendingApprovals", 0},
                                                                      {"queuedPrompts", 0},
                                                                      {"config", QJsonArray()}}}},
                                              {"watching", true}})
                        .toJson(QJsonDocument::Compact));
            if (method == QLatin1String("agents.available"))
                co_return QStringLiteral(
                    R"({"agents":[{"id":"claude","name":"Claude","installed":true,"ready":true}],"watching":true})");
            if (method == QLatin1String("terminals.list"))
                co_return QStringLiteral(R"({"terminals":[]})");
            co_return FakeDaemon::defaultReply(method);
        };
        // The server needs the daemon and lingering, which sudo turns on with a password.
        t->app->keyLogin = [this](QList<ManagedKey>, std::optional<QString>, Server,
                                  std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
            auto session = std::make_shared<FakeSsh>();
            session->daemon = daemon;
            FakeSsh *raw = session.get();
            session->onRun = [this, raw](QString command) -> QCoro::Task<CommandResult> {
                CommandResult result;
                result.exitStatus = 0;
                if (command == QLatin1String("uname -s -m"))
                    result.stdOut = "Linux x86_64\n";
                else if (command == QLatin1String("sh -s") && raw->inputs.last().contains("kernel="))
                    result.stdOut = probe;
                else if (command.startsWith(QLatin1String("printf")))
                    result.stdOut = "/home/ann";
                co_return result;
            };
            co_return KeyLoginSuccess{session, 0, {}};
        };
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
    }
};

TEST_F(SetupServerViewTest, AskingBeforeTheDaemonIsReplacedThenLeavingTheAdminStepForLater)
{
    const Server s = t->add(QStringLiteral("Box"));
    ASSERT_TRUE(load(QStringLiteral("Vantle.ServerSetup"), QStringLiteral("SetupServerView"),
                     {{QStringLiteral("serverID"), uuidText(s.id)}}, QSize(600, 800)));
    auto *setup = qobject_cast<SetupServerModel *>(root()->property("setup").value<QObject *>());
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("planSection")); })) << setup->failure().toStdString();
    EXPECT_EQ(text(QStringLiteral("title")), QStringLiteral("Set Up Box"));
    EXPECT_TRUE(visible(QStringLiteral("daemonProblem")));
    EXPECT_TRUE(visible(QStringLiteral("sudoSection")));
    EXPECT_FALSE(visible(QStringLiteral("loginOfferSection"))) << "an ordinary login is offered no other";
    EXPECT_FALSE(enabled(QStringLiteral("agent-claude"))) << "an installed agent stays wanted";
    EXPECT_EQ(text(QStringLiteral("cancelButton")), QStringLiteral("Cancel"));
    EXPECT_EQ(text(QStringLiteral("confirmButton")), QStringLiteral("Set Up"));

    // The run replaces the daemon while a chat works: the question comes first.
    click(QStringLiteral("confirmButton"));
    QObject *question = find(QStringLiteral("updateQuestion"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(eventually([&] { return question->property("visible").toBool(); }));
    EXPECT_EQ(question->property("title").toString(), QStringLiteral("A chat is working on Box."));
    EXPECT_EQ(setup->phase(), QStringLiteral("ready"));
    click(QStringLiteral("updateNow"));

    // Without a password the Admin step is left for later, and the sheet can be closed with Done.
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("doneSection")); })) << setup->phase().toStdString();
    EXPECT_FALSE(question->property("visible").toBool());
    EXPECT_TRUE(visible(QStringLiteral("runLaterSection")));
    EXPECT_TRUE(visible(QStringLiteral("closingSection")));
    EXPECT_FALSE(visible(QStringLiteral("retryPasswordSection")));
    EXPECT_FALSE(visible(QStringLiteral("confirmButton")));
    EXPECT_EQ(text(QStringLiteral("cancelButton")), QStringLiteral("Done"));
    EXPECT_EQ(find(QStringLiteral("copyDetails"))->property("text").toString(), setup->detailsText());
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    click(QStringLiteral("cancelButton"));
    EXPECT_EQ(dismissed.count(), 1);
}

// The account service's switch shows only where the app carries the service, starts off, and
// turning it on is the model's choice.
TEST_F(SetupServerViewTest, TheAccountServiceIsOfferedOffAndTurnedOnByTheSwitch)
{
    const Server s = t->add(QStringLiteral("Box"));
    ASSERT_TRUE(load(QStringLiteral("Vantle.ServerSetup"), QStringLiteral("SetupServerView"),
                     {{QStringLiteral("serverID"), uuidText(s.id)}}, QSize(600, 800)));
    auto *setup = qobject_cast<SetupServerModel *>(root()->property("setup").value<QObject *>());
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("planSection")); })) << setup->failure().toStdString();
    EXPECT_FALSE(visible(QStringLiteral("accountServiceSection")));

    QTemporaryDir carried;
    setup->setServiceFolder(carried.path());
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("accountServiceSection")); }));
    EXPECT_FALSE(find(QStringLiteral("installAccountService"))->property("checked").toBool());
    click(QStringLiteral("installAccountService"));
    EXPECT_TRUE(setup->installingService());
    EXPECT_TRUE(find(QStringLiteral("installAccountService"))->property("checked").toBool());
}

// Reached as root where no sandbox can be had, the sheet says Claude won't run and offers the
// ordinary login for the agents, with the commands that make it; a name that is no plain login
// name gets no commands.
TEST_F(SetupServerViewTest, AsRootWithoutASandboxTheSheetOffersAnOrdinaryLoginForTheAgents)
{
    probe = "kernel=Linux\nmachine=x86_64\nos_id=gentoo\nuser=root\nuid=0\nhome=/root\ndir=/root/.vantled\nhas=npm\nhas=git\n"
            "free_kib=9000000\nagent=claude @zed-industries/claude-code-acp@0.16.2\n";
    const Server s = t->add(QStringLiteral("Box"));
    ASSERT_TRUE(load(QStringLiteral("Vantle.ServerSetup"), QStringLiteral("SetupServerView"),
                     {{QStringLiteral("serverID"), uuidText(s.id)}}, QSize(600, 800)));
    auto *setup = qobject_cast<SetupServerModel *>(root()->property("setup").value<QObject *>());
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("loginOfferSection")); })) << setup->phase().toStdString();
    EXPECT_TRUE(text(QStringLiteral("loginOfferExplanation")).contains(QStringLiteral("Claude won't run as root")));
    ASSERT_TRUE(visible(QStringLiteral("loginOfferCommands")));
    EXPECT_TRUE(setup->loginOffer()->commands().startsWith(QStringLiteral("useradd --create-home --home-dir /home/vantle ")));
    EXPECT_FALSE(visible(QStringLiteral("loginOfferProblem")));

    setup->loginOffer()->setLoginName(QStringLiteral("x; rm -rf /"));
    ASSERT_TRUE(eventually([&] { return visible(QStringLiteral("loginOfferProblem")); }));
    EXPECT_FALSE(visible(QStringLiteral("loginOfferCommands")));
}

} // namespace
