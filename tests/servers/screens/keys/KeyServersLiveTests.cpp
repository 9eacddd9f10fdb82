// Putting a key on servers and taking it off, end to end: the real app model against two real
// sshd on loopback (each with the test daemon behind it), through the key sheets' models. The
// lines go in and out of authorized_keys over SFTP, a rename rewrites the key's one line, and the
// removal of the key the session logged in with is refused until "Remove Anyway".

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/keys/SshKeys.h"
#include "core/vault/SecretStore.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyActions.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = KeyServersForm::Outcome;
using testing_support::eventually;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The key's base64 blob: how a line of it is found whatever its comment.
QString blob(const ManagedKey &key)
{
    return key.publicLine.section(QLatin1Char(' '), 1, 1);
}

class KeyServersLiveTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    SshServer one;
    SshServer two;
    TestDaemonProcess daemonOne{{}, one.daemonSocketPath()};
    TestDaemonProcess daemonTwo{{}, two.daemonSocketPath()};
    std::unique_ptr<AppModel> app;

    void SetUp() override
    {
        time.clock.setNow(Date::fromUnix(double(QDateTime::currentSecsSinceEpoch())));
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        app = VantleApp::makeModel();
    }
    void TearDown() override
    {
        app.reset();
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    // A saved server on `sshd` that lets this device's key in.
    Server saved(const QString &name, SshServer &sshd)
    {
        sshd.authorize(app->sshKeys().deviceKey()->publicLine);
        Server record;
        record.name = name;
        record.host = sshd.host();
        record.port = sshd.port();
        record.user = SshServer::currentUser();
        record.hostKey = sshd.hostKey();
        app->store().add(record);
        return record;
    }
    static void finish(KeyServersForm &form)
    {
        form.run();
        ASSERT_TRUE(eventually([&] { return !form.working(); }));
    }
};

TEST_F(KeyServersLiveTest, InstallOnTwoServersRenameThereAndRemoveWithTheLockoutAsked)
{
    const Server first = saved(QStringLiteral("First"), one);
    const Server second = saved(QStringLiteral("Second"), two);
    const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("Deploy"));
    const ManagedKey deploy = app->sshKeys().importKey(made.privateOpenssh, QString(), QStringLiteral("Deploy"));
    const KeyActions actions = KeyActions::of(*app);

    // Install on both: the lines go in, and the last checks now list the key.
    KeyServersForm install(&app->sshKeys(), &app->store(), actions, deploy, KeyServersForm::Mode::install);
    ASSERT_EQ(install.candidates().size(), 2);
    install.setChosen(uuidText(first.id), true);
    install.setChosen(uuidText(second.id), true);
    finish(install);
    EXPECT_EQ(install.results().value(first.id), (Outcome{Outcome::Kind::done, "Installed"}))
        << install.results().value(first.id).text.toStdString();
    EXPECT_EQ(install.results().value(second.id), (Outcome{Outcome::Kind::done, "Installed"}))
        << install.results().value(second.id).text.toStdString();
    EXPECT_TRUE(fileText(one.authorizedKeysPath()).contains(deploy.publicLine));
    EXPECT_TRUE(fileText(two.authorizedKeysPath()).contains(deploy.publicLine));
    EXPECT_EQ(app->sshKeys().serversWithKey(deploy.fingerprint).size(), 2);

    // A rename with a line separator in it rewrites the key's one line on each server.
    RenameKeyForm rename(&app->sshKeys(), &app->store(), actions, deploy);
    rename.setName(QStringLiteral("Deploy\u2028key\r\ncommand=\"x\""));
    rename.rename();
    ASSERT_TRUE(eventually([&] { return !rename.working(); }));
    EXPECT_EQ(rename.problems(), QStringList());
    for (const SshServer *sshd : {&one, &two}) {
        const QString text = fileText(sshd->authorizedKeysPath());
        EXPECT_EQ(text.count(blob(deploy)), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(blob(deploy) + QStringLiteral(" Deploy key command=\"x\"\n"))) << text.toStdString();
    }

    // Removing this device's own key from the first server is refused (the session logged in
    // with it) until "Remove Anyway".
    const ManagedKey device = *app->sshKeys().deviceKey();
    KeyServersForm removeDevice(&app->sshKeys(), &app->store(), actions, device, KeyServersForm::Mode::remove);
    ASSERT_TRUE(eventually([&] { return removeDevice.chosen().contains(first.id); }));
    removeDevice.setChosen(uuidText(second.id), false);
    finish(removeDevice);
    ASSERT_EQ(removeDevice.results().value(first.id).kind, Outcome::Kind::lockout)
        << removeDevice.results().value(first.id).text.toStdString();
    EXPECT_TRUE(fileText(one.authorizedKeysPath()).contains(blob(device)));
    removeDevice.removeAnyway(uuidText(first.id));
    ASSERT_TRUE(eventually([&] { return removeDevice.results().value(first.id).kind != Outcome::Kind::lockout; }));
    EXPECT_EQ(removeDevice.results().value(first.id), (Outcome{Outcome::Kind::done, "Removed"}))
        << removeDevice.results().value(first.id).text.toStdString();
    EXPECT_FALSE(fileText(one.authorizedKeysPath()).contains(blob(device)));
    EXPECT_TRUE(fileText(two.authorizedKeysPath()).contains(blob(device)));

    // Remove, then delete: the key is now the first server's last one, so that removal is refused
    // and nothing is deleted; once it is forced there, the key leaves the library.
    int deleted = 0;
    KeyServersForm removeDeploy(&app->sshKeys(), &app->store(), actions, *app->sshKeys().key(deploy.fingerprint),
                                KeyServersForm::Mode::remove, true, [&] { ++deleted; });
    EXPECT_EQ(removeDeploy.chosen().size(), 2);
    finish(removeDeploy);
    EXPECT_EQ(removeDeploy.results().value(second.id), (Outcome{Outcome::Kind::done, "Removed"}))
        << removeDeploy.results().value(second.id).text.toStdString();
    EXPECT_FALSE(fileText(two.authorizedKeysPath()).contains(blob(deploy)));
    EXPECT_EQ(removeDeploy.results().value(first.id).kind, Outcome::Kind::lockout)
        << removeDeploy.results().value(first.id).text.toStdString();
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(app->sshKeys().key(deploy.fingerprint));
    removeDeploy.removeAnyway(uuidText(first.id));
    ASSERT_TRUE(eventually([&] { return deleted == 1; }));
    EXPECT_FALSE(fileText(one.authorizedKeysPath()).contains(blob(deploy)));
    EXPECT_FALSE(app->sshKeys().key(deploy.fingerprint));
}

} // namespace
