// The first whole exchange through the window, as a person has it: the real app starts with no
// saved servers, a server is added with the wizard against a loopback sshd with the test daemon
// behind it, and what each step leaves is read from the window itself.

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/keys/SshKeys.h"
#include "core/vault/SecretStore.h"
#include "daemon/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::eventually;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;
using testing_support::ThrowawayAccount;
using Kind = ServerConnection::State::Kind;

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FirstExchangeTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppShell> shell;
    WindowDriver main;

    void SetUp() override
    {
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        view_test::takeWarnings();
    }
    void TearDown() override
    {
        // A failed step leaves a picture of the window to look at.
        if ((HasFailure() || qEnvironmentVariableIsSet("VANTLE_E2E_PICTURE")) && main.window()) {
            const QString path = QDir::temp().filePath(QStringLiteral("vantle-e2e-%1.png").arg(QCoreApplication::applicationPid()));
            if (main.window()->grabWindow().save(path))
                std::fprintf(stderr, "the window at the end: %s\n", qPrintable(path));
        }
        shell.reset();
        view_test::drain();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
        const QStringList warnings = view_test::takeWarnings();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
    AppModel &app() const { return shell->model(); }

    // Starts the app as the program does and waits for its main window on screen.
    void start()
    {
        shell = std::make_unique<AppShell>(VantleApp::makeModel(), true);
        QQuickWindow *window = shell->openMain();
        ASSERT_NE(window, nullptr);
        main.setWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
};

// An sshd that takes the throwaway account's password, with the test daemon on the socket its
// logins are pointed at, reachable by that account.
struct PasswordRig {
    ThrowawayAccount account;
    std::unique_ptr<SshServer> sshd;
    std::unique_ptr<TestDaemonProcess> daemon;

    bool start()
    {
        if (!account.isReady())
            return false;
        SshServer::Options options;
        options.passwordLogins = true;
        sshd = std::make_unique<SshServer>(options);
        daemon = std::make_unique<TestDaemonProcess>(QStringList{}, sshd->daemonSocketPath());
        const uid_t uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
        return ::chmod(sshd->folder().toLocal8Bit().constData(), 0711) == 0
            && ::chmod(sshd->daemonSocketPath().toLocal8Bit().constData(), 0777) == 0
            && ::chown(sshd->homeFolder().toLocal8Bit().constData(), uid, 0) == 0
            && ::chown((sshd->homeFolder() + "/.ssh").toLocal8Bit().constData(), uid, 0) == 0
            && ::chown(sshd->authorizedKeysPath().toLocal8Bit().constData(), uid, 0) == 0;
    }
};

TEST_F(FirstExchangeTest, AServerAddedWithTheWizardShowsConnectedInTheSidebar)
{
    PasswordRig rig;
    if (!rig.start())
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    start();

    // No servers yet: the sidebar says so and offers to add one.
    ASSERT_NE(main.waitFor(QStringLiteral("addFirstServer")), nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("addFirstServer")));
    ASSERT_NE(main.waitFor(QStringLiteral("detailsStep")), nullptr);

    // The server's details, typed into the sheet.
    ASSERT_TRUE(main.type(QStringLiteral("nameField"), QStringLiteral("Loopback")));
    ASSERT_TRUE(main.type(QStringLiteral("hostField"), rig.sshd->host()));
    ASSERT_TRUE(main.type(QStringLiteral("portField"), QString::number(rig.sshd->port())));
    ASSERT_TRUE(main.type(QStringLiteral("userField"), rig.account.name()));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));

    // The host's identity is shown before anything is sent, and pinned once it matches.
    ASSERT_NE(main.waitFor(QStringLiteral("identityStep")), nullptr) << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    const QString fingerprint = *sshKeyFingerprint(rig.sshd->hostKey());
    EXPECT_TRUE(WindowDriver::allText(main.item(QStringLiteral("hostFingerprint"))).remove(QLatin1Char('\n')).contains(fingerprint))
        << WindowDriver::allText(main.item(QStringLiteral("hostFingerprint"))).toStdString();
    EXPECT_EQ(WindowDriver::textOf(main.item(QStringLiteral("confirm"))), QStringLiteral("It Matches"));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));

    // The server takes only the password: it is typed, and this device's key goes in.
    ASSERT_NE(main.waitFor(QStringLiteral("passwordField")), nullptr);
    ASSERT_TRUE(eventually([&] { return WindowDriver::textOf(main.item(QStringLiteral("confirm"))) == QStringLiteral("Install Key"); }));
    ASSERT_TRUE(main.type(QStringLiteral("passwordField"), rig.account.password()));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("confirm"))->isEnabled(); }));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_NE(main.waitFor(QStringLiteral("useStep"), 60000), nullptr)
        << WindowDriver::allText(main.item(QStringLiteral("addServer"))).toStdString();
    const QString progress = WindowDriver::allText(main.item(QStringLiteral("progress")));
    EXPECT_TRUE(progress.contains(QStringLiteral("Logged in with the password"))) << progress.toStdString();
    const ManagedKey device = *app().sshKeys().deviceKey();
    EXPECT_TRUE(progress.contains("Logged in with " + device.name)) << progress.toStdString();
    EXPECT_TRUE(fileText(rig.sshd->authorizedKeysPath()).contains(device.publicLine.section(QLatin1Char(' '), 1, 1).toUtf8()));

    // The server is for agents; the sheet closes.
    ASSERT_TRUE(main.click(QStringLiteral("useWithAI")));
    ASSERT_TRUE(main.click(QStringLiteral("confirm")));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("addServer")); }));

    // Saved with its host key pinned, and shown connected in the sidebar.
    ASSERT_EQ(app().store().servers().size(), 1);
    const Server server = app().store().servers().first();
    EXPECT_EQ(server.name, QStringLiteral("Loopback"));
    EXPECT_EQ(server.hostKey, rig.sshd->hostKey());
    EXPECT_TRUE(eventually([&] { return app().connection(server.id).state().is(Kind::connected); }))
        << app().connection(server.id).state().text.toStdString();
    EXPECT_NE(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Loopback")), nullptr);
    EXPECT_FALSE(main.isShown(QStringLiteral("addFirstServer")));
}

} // namespace
