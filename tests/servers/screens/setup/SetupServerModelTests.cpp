// The Set Up sheet's model over the real app model, against a scripted server whose plan has one
// Admin step: the saved sudo password offered, refused, replaced by a typed one that is kept, and
// a run without a password that leaves the Admin step for later.

#include "tests/app/model/AppModelFixture.h"

#include "forwards/SavedForward.h"
#include "servers/ServiceInstall.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/setup/AccountServiceSetup.h"
#include "servers/screens/setup/SetupServerModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
using namespace app_model_test;

class SetupServerModelTest : public AppModelTest {
protected:
    QList<QByteArray> sudoInputs;

    // Every login reaches a Debian server that has all it needs but lingering, which sudo turns on
    // with the password "right".
    void scriptServer()
    {
        auto previous = app->keyLogin;
        app->keyLogin = [this, previous](QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                         std::shared_ptr<SshSession> via) -> QCoro::Task<KeyLoginSuccess> {
            KeyLoginSuccess success = co_await previous(keys, password, server, via);
            auto *session = static_cast<FakeSsh *>(success.session.get());
            session->onRun = [this, session](QString command) -> QCoro::Task<CommandResult> {
                CommandResult result;
                result.exitStatus = 0;
                if (command == QLatin1String("uname -s -m"))
                    result.stdOut = "Linux x86_64\n";
                else if (command == QLatin1String("sh -s") && session->inputs.last().contains("kernel="))
                    result.stdOut =
                        "kernel=Linux\nmachine=x86_64\nos_name=Debian GNU/Linux 12\nuser=ann\nuid=1000\nhome=/home/ann\n"
                        "dir=/home/ann/.vantled\npm=apt-get\nhas=npm\nhas=git\nhas=bwrap\nhas=sudo\nsudo=password\n"
                        "has=systemctl\nhas=loginctl\nuser_manager=1\nunit_file=1\nunit_enabled=1\nlinger=no\n"
                        "daemon_sha256=ab\nfree_kib=9000000\nagent=claude @zed-industries/claude-code-acp@0.16.2\n";
                else if (command.contains(QLatin1String("sudo -S"))) {
                    sudoInputs << session->inputs.last();
                    if (session->inputs.last() != "right\n") {
                        result.exitStatus = 1;
                        result.stdErr = "Sorry, try again.\nsudo: 1 incorrect password attempt\n";
                    }
                } else if (command.startsWith(QLatin1String("printf")))
                    result.stdOut = "/home/ann";
                co_return result;
            };
            co_return success;
        };
    }
};

TEST_F(SetupServerModelTest, TheSudoPasswordIsOfferedRefusedReplacedAndKept)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    app->passwords().save(QStringLiteral("ssh-pw"), QStringLiteral("saved-sudo"), s.id);
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});

    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    ASSERT_EQ(model.context()->plan.steps.size(), 1);
    EXPECT_EQ(model.context()->plan.steps[0].id, QStringLiteral("linger"));
    EXPECT_TRUE(model.needsPassword());
    EXPECT_TRUE(model.usingSaved());
    EXPECT_EQ(model.sudoPassword(), QStringLiteral("saved-sudo"));
    EXPECT_EQ(model.context()->daemonProblem, QStringLiteral("This build of Vantle doesn't include the Vantle Daemon."));
    // The sheet says so only under a plan that installs the daemon.
    EXPECT_TRUE(model.daemonProblem().isEmpty());
    // A plan that turns lingering on says it is off.
    EXPECT_TRUE(app->connection(s.id).lingerOff());

    // sudo refuses the saved password: nothing is saved, and the saved password is no longer used.
    testing_support::wait(model.run(*model.context()));
    ASSERT_EQ(model.phase(), QStringLiteral("finished")) << model.failure().toStdString();
    ASSERT_EQ(model.results().size(), 1);
    EXPECT_EQ(model.results()[0].status, QStringLiteral("password"));
    EXPECT_FALSE(model.usingSaved());
    EXPECT_TRUE(model.sudoPassword().isEmpty());
    EXPECT_EQ(app->passwords().read(s.id), (SavedPassword{"ssh-pw", "saved-sudo"}));

    // A typed password that sudo takes is kept beside the saved SSH password.
    model.setSudoPassword(QStringLiteral("right"));
    testing_support::wait(model.run(*model.context()));
    ASSERT_EQ(model.results().size(), 1);
    EXPECT_EQ(model.results()[0].status, QStringLiteral("done"));
    EXPECT_EQ(app->passwords().read(s.id), (SavedPassword{"ssh-pw", "right"}));
    EXPECT_FALSE(app->connection(s.id).lingerOff());
    EXPECT_EQ(sudoInputs, (QList<QByteArray>{"saved-sudo\n", "right\n"}));
    // The password went on standard input only: in no command and no text of the sheet.
    for (const auto &login : logins)
        for (const QString &command : login->commands)
            EXPECT_FALSE(command.contains(QLatin1String("right")) || command.contains(QLatin1String("saved-sudo")))
                << command.toStdString();
    EXPECT_FALSE(model.detailsText().contains(QLatin1String("right")));

    // Without a password the Admin step is left for later and listed as skipped.
    testing_support::wait(model.run(*model.context()));
    EXPECT_TRUE(model.skippedAdmin());
    EXPECT_TRUE(model.results().isEmpty());
    ASSERT_EQ(model.resultRows().size(), 1);
    EXPECT_EQ(model.resultRows()[0].toMap().value("status").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(sudoInputs.size(), 2);
}

// Leaving the Admin steps for later is the person's choice: no password goes to sudo, saved or
// not, and "Check Again" keeps the choice until it is turned off.
TEST_F(SetupServerModelTest, LeavingTheAdminStepsForLaterIsKeptUntilTurnedOff)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    app->passwords().save(QStringLiteral("ssh-pw"), QStringLiteral("right"), s.id);
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});
    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    ASSERT_TRUE(model.usingSaved());
    EXPECT_FALSE(model.leavingAdminForLater());

    model.setLeavingAdminForLater(true);
    for (int round = 0; round < 2; ++round) {
        testing_support::wait(model.run(*model.context()));
        EXPECT_TRUE(model.skippedAdmin()) << round;
        EXPECT_TRUE(sudoInputs.isEmpty()) << round;
        // "Check Again" offers the saved password once more, and the choice stays.
        testing_support::wait(model.check());
        ASSERT_EQ(model.phase(), QStringLiteral("ready"));
        EXPECT_TRUE(model.leavingAdminForLater()) << round;
    }

    model.setLeavingAdminForLater(false);
    testing_support::wait(model.run(*model.context()));
    EXPECT_FALSE(model.skippedAdmin());
    EXPECT_EQ(sudoInputs, QList<QByteArray>{"right\n"});
}

} // namespace

// Installing the account service is the person's choice, offered only when the app carries one;
// its outcome is a result row of its own after the plan's, and a server the app carries no
// service for is told so before anything is sent.
TEST_F(SetupServerModelTest, TheAccountServiceIsInstalledOnlyByChoiceWithARowOfItsOwn)
{
    start();
    scriptServer();
    const Server s = add(QStringLiteral("Box"));
    SetupServerModel model(*app, s.id, {QStringLiteral("claude")});
    // Nothing is carried beside the test program.
    EXPECT_FALSE(model.serviceOffered());
    model.setInstallingService(true);
    EXPECT_FALSE(model.installingService());

    QTemporaryDir carried;
    model.setServiceFolder(carried.path());
    EXPECT_TRUE(model.serviceOffered());
    EXPECT_FALSE(model.installingService());
    testing_support::wait(model.check());
    ASSERT_EQ(model.phase(), QStringLiteral("ready")) << model.failure().toStdString();
    const auto footer = [&](const char *key) { return model.words().value(QString::fromLatin1(key)).toString(); };
    EXPECT_TRUE(footer("planFooter").endsWith(QStringLiteral(". Nothing else on the server changes.")))
        << footer("planFooter").toStdString();
    QSignalSpy wordsChanged(&model, &SetupServerModel::serverChanged);
    model.setInstallingService(true);
    EXPECT_TRUE(model.installingService());
    // Installing the service changes the server too: the footers say so, and the sheet hears of it.
    EXPECT_GE(wordsChanged.count(), 1);
    EXPECT_TRUE(footer("planFooter")
                    .endsWith(QStringLiteral("Apart from the account service below, nothing else on the server changes.")))
        << footer("planFooter").toStdString();
    EXPECT_FALSE(footer("agentsFooter").contains(QStringLiteral("nothing else"))) << footer("agentsFooter").toStdString();
    model.setLeavingAdminForLater(true);
    testing_support::wait(model.run(*model.context()));
    ASSERT_EQ(model.phase(), QStringLiteral("finished")) << model.failure().toStdString();
    const QVariantList rows = model.resultRows();
    ASSERT_EQ(rows.size(), 2); // the skipped Admin step, then the service
    const QVariantMap service = rows[1].toMap();
    EXPECT_EQ(service.value("id").toString(), QStringLiteral("accountService"));
    EXPECT_EQ(service.value("title").toString(), QStringLiteral("Account service"));
    EXPECT_EQ(service.value("status").toString(), QStringLiteral("failed"));
    EXPECT_EQ(service.value("message").toString(), QStringLiteral("Vantle carries no account service for this server's system."));
    for (const auto &login : logins)
        for (const QString &command : login->commands)
            EXPECT_FALSE(command.contains(QLatin1String("vantle-service-install"))) << command.toStdString();
}

// What a look at the server finds of the account service (no line "installed=1": none; values
// that are no port or address of Set Up's: not kept), and how one installed before its choices
// were kept was started, as this app reaches it.
TEST(AccountServiceLook, WhatTheServerSaysAndTheChoicesOfAnOlderInstall)
{
    EXPECT_FALSE(ServiceInstall::looked(""));
    EXPECT_FALSE(ServiceInstall::looked("running=1\nport=9000\n"));
    const auto kept = ServiceInstall::looked("installed=1\nhow=process\naddress=0.0.0.0\nport=9000\n");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->kept);
    EXPECT_FALSE(kept->running);
    EXPECT_FALSE(kept->systemd);
    EXPECT_EQ(kept->port, 9000);
    EXPECT_EQ(kept->listen, ServiceListen::everyAddress);
    for (const char *odd : {"installed=1\nrunning=1\n", "installed=1\naddress=0.0.0.0\nport=70000\n",
                            "installed=1\naddress=10.1.1.1\nport=9000\n", "installed=1\naddress=0.0.0.0\nport=9x\n"}) {
        const auto found = ServiceInstall::looked(odd);
        ASSERT_TRUE(found) << odd;
        EXPECT_FALSE(found->kept) << odd;
        EXPECT_EQ(found->port, ServiceInstall::defaultPort) << odd;
        EXPECT_EQ(found->listen, ServiceListen::loopback) << odd;
    }
    EXPECT_TRUE(ServiceInstall::looked("installed=1\nrunning=1\nhow=systemd\n")->running);

    const InstalledService older = *ServiceInstall::looked("installed=1\n");
    const QUuid server = QUuid::createUuid();
    const SavedForward forward = AccountServiceSetup::forwardFor({}, server, 9100, 40000);
    const auto choose = [&](const QString &address, QList<SavedForward> forwards) {
        const InstalledService c = AccountServiceSetup::choices(older, address, QStringLiteral("box.example"), forwards);
        return QStringLiteral("%1 %2")
            .arg(QLatin1String(c.listen == ServiceListen::everyAddress ? "every" : "loopback"))
            .arg(c.port);
    };
    EXPECT_EQ(choose(QStringLiteral("https://box.example:9200#sha256:ab"), {forward}), QStringLiteral("every 9200"));
    EXPECT_EQ(choose(QStringLiteral("https://127.0.0.1:40000#sha256:ab"), {forward}), QStringLiteral("loopback 9100"));
    EXPECT_EQ(choose(QStringLiteral("https://elsewhere.example:9200#sha256:ab"), {}), QStringLiteral("loopback 8443"));
    // Kept choices are the server's own.
    EXPECT_EQ(
        AccountServiceSetup::choices(*kept, QStringLiteral("https://box.example:9200"), QStringLiteral("box.example"), {}).port,
        9000);
}
