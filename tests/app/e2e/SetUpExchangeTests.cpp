// Set Up through the window, as a person has it: the real app adds a server that has only sshd
// (a loopback sshd and a throwaway account), and from the wizard its Set Up sheet installs the
// daemon this build carries and an agent program (a scripted agent packed as npm packs one, so
// that nothing is fetched), leaves the Admin step for later, and a chat with the fresh agent works.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "SetUpRig.h"
#include "SshServer.h"
#include "VantledProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/setup/AgentPackages.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/DaemonReleaseSource.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickTextDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::eventually;
using testing_support::SshServer;
using testing_support::ThrowawayAccount;
using testing_support::VantledProcess;
using Kind = ServerConnection::State::Kind;

class SetUpExchangeTest : public AppWindowTest {
protected:
    QTemporaryDir packages;
    setup_rig::BareServer rig;

    void SetUp() override
    {
        AppWindowTest::SetUp();
        DaemonReleaseSource::setLoader(
            DaemonReleaseSource::fromFile(VantledProcess::binaryPath(), QStringLiteral("test"), {setup_rig::platform()}));
        AgentPackages::replace({{QStringLiteral("claude"), QStringLiteral("Claude"), setup_rig::packClaudeStandIn(packages),
                                 QStringLiteral("claude-stand-in")}});
    }
    void TearDown() override
    {
        pictureOnFailure("vantle-setup-e2e");
        closeApp();
        rig.stopDaemon();
        DaemonReleaseSource::setLoader({});
        AgentPackages::replace({});
        forgetProfile();
        expectNoWarnings();
    }
    QQuickItem *sheetItem(const QString &name) const
    {
        return WindowDriver::within(main.item(QStringLiteral("setUpSheet")), name);
    }
    QString sheetText(const QString &name) const
    {
        QQuickItem *item = sheetItem(name);
        return item ? WindowDriver::allText(item) : QString();
    }
};

TEST_F(SetUpExchangeTest, FromTheWizardThroughSetUpToAChatWithAFreshAgent)
{
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start());

    // The wizard hands over to the Set Up sheet, which finds what the bare server needs.
    ASSERT_TRUE(main.addServerUpToSetUp(QStringLiteral("Bare"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                        rig.account.password()));
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetItem(QStringLiteral("planSection")) != nullptr; }, 60000))
        << WindowDriver::allText(main.item(QStringLiteral("setUpSheet"))).toStdString();
    const QString plan = sheetText(QStringLiteral("planSection"));
    EXPECT_TRUE(plan.contains(QStringLiteral("Install the Vantle Daemon"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("Install Claude"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral(", as ") + rig.account.name())) << plan.toStdString();
    // bubblewrap needs sudo, which asks this account for its password: the one the wizard saved
    // is offered, and another can be typed instead. On a machine that has bubblewrap already the
    // plan has no Admin step, and nothing asks for a password.
    const bool adminStep = QStandardPaths::findExecutable(QStringLiteral("bwrap")).isEmpty();
    if (!adminStep) {
        EXPECT_EQ(sheetItem(QStringLiteral("sudoSection")), nullptr);
    }
    if (adminStep) {
        ASSERT_NE(sheetItem(QStringLiteral("sudoSection")), nullptr);
        EXPECT_NE(sheetItem(QStringLiteral("usingSaved")), nullptr);
        ASSERT_TRUE(main.click(sheetItem(QStringLiteral("useDifferentPassword"))));
        EXPECT_TRUE(
            sheetText(QStringLiteral("sudoPrompt")).startsWith(QStringLiteral("Your key logged you in. This step uses sudo")))
            << sheetText(QStringLiteral("sudoPrompt")).toStdString();
        ASSERT_TRUE(main.typeInto(sheetItem(QStringLiteral("sudoPasswordField")), QStringLiteral("typed-secret")));

        // Closed, the sheet takes the typed password with it.
        const std::function<int(QQuickItem *)> holding = [&](QQuickItem *item) {
            int count = item->objectName() == QLatin1String("sudoPasswordField")
                && item->property("text").toString() == QLatin1String("typed-secret");
            for (QQuickItem *child : item->childItems())
                count += holding(child);
            return count;
        };
        const auto holdingTyped = [&] { return holding(main.window()->contentItem()); };
        EXPECT_GT(holdingTyped(), 0);
        ASSERT_TRUE(main.click(sheetItem(QStringLiteral("cancelButton"))));
        ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));
        view_test::drain();
        EXPECT_EQ(holdingTyped(), 0);
    } else {
        ASSERT_TRUE(main.click(sheetItem(QStringLiteral("cancelButton"))));
        ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));
    }

    // A new chat on the server without its daemon asks for Set Up, whose sheet opens from the chat.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Bare")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:newChat")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isShown(QStringLiteral("draftBanner")); }, 30000));
    EXPECT_EQ(WindowDriver::textOf(main.item(QStringLiteral("draftMessage"))), QStringLiteral("Set up agents on Bare"));
    ASSERT_TRUE(main.click(QStringLiteral("draftAction")));
    ASSERT_NE(main.waitFor(QStringLiteral("setUpSheet")), nullptr);
    ASSERT_TRUE(main.click(sheetItem(QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    // Opened again from the server's menu in the sidebar, with the saved password offered again.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Bare")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:setUp")));
    ASSERT_NE(main.waitFor(QStringLiteral("setUpSheet")), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetItem(QStringLiteral("planSection")) != nullptr; }, 60000));
    if (adminStep) {
        ASSERT_TRUE(main.click(sheetItem(QStringLiteral("useDifferentPassword"))));
        EXPECT_TRUE(WindowDriver::textOf(sheetItem(QStringLiteral("sudoPasswordField"))).isEmpty());
    }

    // Set Up, with the field left empty: everything but the Admin step, which is left for later.
    ASSERT_TRUE(main.click(sheetItem(QStringLiteral("confirmButton"))));
    ASSERT_NE(main.waitFor(QStringLiteral("runningSection"), 10000), nullptr);
    EXPECT_FALSE(sheetItem(QStringLiteral("cancelButton"))->isEnabled());
    // Nor does Escape close it while the steps run.
    main.press(Qt::Key_Escape);
    ASSERT_TRUE(main.isShown(QStringLiteral("runningSection")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetItem(QStringLiteral("doneSection")) != nullptr; }, 240000))
        << WindowDriver::allText(main.item(QStringLiteral("setUpSheet"))).toStdString();
    const QString done = sheetText(QStringLiteral("doneSection"));
    QStringList symbols;
    for (QQuickItem *symbol : main.shown(QStringLiteral("resultSymbol")))
        symbols << symbol->property("name").toString();
    EXPECT_FALSE(symbols.isEmpty());
    EXPECT_FALSE(symbols.contains(QStringLiteral("xmark.octagon.fill"))) << done.toStdString();
    if (adminStep) {
        EXPECT_TRUE(
            done.contains(QStringLiteral("Skipped: it needs ") + rig.account.name() + QStringLiteral("'s password for sudo.")))
            << done.toStdString();
        EXPECT_NE(sheetItem(QStringLiteral("runLaterSection")), nullptr);
    }
    EXPECT_EQ(WindowDriver::textOf(sheetItem(QStringLiteral("cancelButton"))), QStringLiteral("Done"));

    // The new daemon answers and lists the agent installed.
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.state().is(Kind::connected); }, 30000)) << c.state().text.toStdString();
    ASSERT_TRUE(eventually([&] {
        return std::any_of(c.agents().begin(), c.agents().end(),
                           [](const AgentInfo &a) { return a.id == QLatin1String("claude") && a.installed; });
    }));
    ASSERT_TRUE(main.click(sheetItem(QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    // The server's page opens the sheet too; checked again, only the Admin step is left.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Bare"))));
    ASSERT_NE(main.waitFor(QStringLiteral("setUpAgents")), nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("setUpAgents")));
    ASSERT_NE(main.waitFor(QStringLiteral("setUpSheet")), nullptr);
    if (adminStep) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetItem(QStringLiteral("planSection")) != nullptr; }, 60000));
        EXPECT_EQ(sheetText(QStringLiteral("planSection")).count(QStringLiteral("Install ")), 1)
            << sheetText(QStringLiteral("planSection")).toStdString();
    }
    ASSERT_TRUE(main.click(sheetItem(QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    // A new chat from the server's menu: its first message makes the chat with the fresh agent,
    // and the answer comes back.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Bare")), Qt::RightButton));
    main.frame();
    ASSERT_TRUE(main.click(QStringLiteral("entry:newChat")));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))); }));
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("Hello from the sheet")));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("send")) && main.item(QStringLiteral("send"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("send")));
    QQuickItem *answer = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            answer = main.item(QStringLiteral("replyText"));
            return replyText(answer).contains(QStringLiteral("You said: Hello from the sheet."));
        },
        60000))
        << replyText(answer).toStdString();
}

} // namespace
