// Adding a server end to end: the real app model, its wizard and the access section against a
// real sshd on loopback with the test daemon behind it. The host identity is fetched and pinned, a
// login installs this device's key over SFTP (with a backup), the new server connects with that
// key, its key lines are listed and removed (the login's own key only after a second "yes"), a
// saved password is shown only after a PAM check, and a changed host key stops a login before
// anything is sent. Password logins need the throwaway account the rig makes as root under CI.

#include "GuardedTask.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "TestSupport.h"
#include "tests/servers/access/PamStandIn.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/keys/SshKeys.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/access/ServerPasswords.h"
#include "servers/screens/access/ServerAccessModel.h"
#include "servers/screens/setup/AddServerModel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ServerConnection::State::Kind;
using Step = AddServerModel::Step;
using testing_support::awaitGuarded;
using testing_support::eventually;
using testing_support::Pending;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AddServerLiveTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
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

    // Details, identity and "It Matches": waits for the login check.
    static void toLogin(AddServerModel &wizard, const SshServer &sshd, const QString &user)
    {
        wizard.details().setName(QStringLiteral("Loopback"));
        wizard.details().setHost(sshd.host());
        wizard.details().setPort(QString::number(sshd.port()));
        wizard.details().setUser(user);
        wizard.confirm();
        ASSERT_TRUE(eventually([&] { return !wizard.working(); }));
        ASSERT_EQ(wizard.step(), Step::identity) << wizard.problemText().toStdString();
        EXPECT_EQ(wizard.hostIdentity().fingerprint(), sshKeyFingerprint(sshd.hostKey()));
        wizard.confirm();
        ASSERT_TRUE(eventually([&] { return wizard.login().loginState().state != LoginCheckState::Case::checking; }));
    }
    static void run(AddServerModel &wizard)
    {
        wizard.confirm();
        ASSERT_TRUE(eventually([&] { return !wizard.working(); }));
        ASSERT_TRUE(wizard.problemText().isEmpty()) << wizard.problemText().toStdString();
    }
    ServerConnection &connectedWithThisDevicesKey(const QUuid &id)
    {
        ServerConnection &c = app->connection(id);
        EXPECT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << c.state().text.toStdString();
        EXPECT_EQ(c.login(), ServerConnection::Login::key(app->sshKeys().deviceKey()->fingerprint));
        return c;
    }
    static QStringList backups(const SshServer &sshd)
    {
        return QDir(sshd.homeFolder() + QStringLiteral("/.ssh")).entryList({QStringLiteral("authorized_keys.vantle-backup-*")});
    }
};

TEST_F(AddServerLiveTest, AKeyThatWorksThenThisDevicesKeyThenTheFilesLines)
{
    SshServer sshd;
    TestDaemonProcess daemon({}, sshd.daemonSocketPath());
    const SshKey made = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("Laptop"));
    const ManagedKey laptop = app->sshKeys().importKey(made.privateOpenssh, QString(), QStringLiteral("Laptop"));
    sshd.authorize(laptop.publicLine);
    const QString deviceLine = app->sshKeys().deviceKey()->publicLine;

    AddServerModel wizard(*app, QString());
    toLogin(wizard, sshd, SshServer::currentUser());
    ASSERT_EQ(wizard.login().loginState().state, LoginCheckState::Case::done);
    ASSERT_EQ(wizard.login().loginState().check.usable.size(), 1);
    EXPECT_EQ(wizard.login().loginState().check.usable.first().fingerprint, laptop.fingerprint);
    EXPECT_FALSE(wizard.login().loginState().check.takesPassword);

    // Logged in with the laptop key, the wizard offers this device's key, which goes in over SFTP.
    run(wizard);
    ASSERT_EQ(wizard.step(), Step::installDeviceKey);
    EXPECT_TRUE(app->store().servers().isEmpty());
    run(wizard);
    ASSERT_EQ(wizard.step(), Step::use);
    ASSERT_EQ(app->store().servers().size(), 1);
    const Server record = app->store().servers().first();
    EXPECT_EQ(record.hostKey, sshd.hostKey());
    EXPECT_EQ(record.storedAI, false);
    EXPECT_TRUE(fileText(sshd.authorizedKeysPath()).contains(deviceLine.section(QLatin1Char(' '), 0, 1).toUtf8()));
    EXPECT_EQ(backups(sshd).size(), 1);
    EXPECT_FALSE(app->sshKeys().loginMethods().contains(record.id));

    // The new server connects with this device's key.
    ServerConnection &c = connectedWithThisDevicesKey(record.id);

    // Its key lines, and removing them.
    ServerAccessModel section(*app, record.id);
    awaitGuarded(section.load());
    ASSERT_EQ(section.rows().size(), 2) << section.problemText().toStdString();
    EXPECT_EQ(section.rows()[0].title, QStringLiteral("Laptop"));
    EXPECT_TRUE(section.rows()[1].isThisDevice);
    awaitGuarded(section.remove(section.rows()[0].entry, false));
    ASSERT_EQ(section.rows().size(), 1);
    EXPECT_FALSE(fileText(sshd.authorizedKeysPath()).contains(made.publicLine.section(QLatin1Char(' '), 1, 1).toUtf8()));

    // The key this connection logged in with goes only after "Remove Anyway".
    const QByteArray before = fileText(sshd.authorizedKeysPath());
    awaitGuarded(section.remove(section.rows()[0].entry, false));
    ASSERT_TRUE(section.lockout());
    EXPECT_FALSE(section.problem());
    EXPECT_EQ(fileText(sshd.authorizedKeysPath()), before);
    section.removeAnyway();
    ASSERT_TRUE(eventually([&] { return section.hasEntries() && section.rows().isEmpty(); }));
    EXPECT_EQ(backups(sshd).size(), 3) << "a backup before every change";
    EXPECT_TRUE(c.state().is(Kind::connected)) << "the open session stays";
}

TEST_F(AddServerLiveTest, APasswordAddsTheServerWithThisDevicesKey)
{
    testing_support::ThrowawayAccount account;
    if (!account.isReady())
        GTEST_SKIP() << account.reason().toStdString();
    SshServer::Options options;
    options.passwordLogins = true;
    SshServer sshd(options);
    TestDaemonProcess daemon({}, sshd.daemonSocketPath());
    // The account reaches the rig's folder, owns the home SFTP starts in, and may use the daemon.
    ASSERT_EQ(::chmod(sshd.folder().toLocal8Bit().constData(), 0711), 0);
    ASSERT_EQ(::chmod(sshd.daemonSocketPath().toLocal8Bit().constData(), 0777), 0);
    const uid_t uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
    ASSERT_EQ(::chown(sshd.homeFolder().toLocal8Bit().constData(), uid, 0), 0);
    ASSERT_EQ(::chown((sshd.homeFolder() + "/.ssh").toLocal8Bit().constData(), uid, 0), 0);
    ASSERT_EQ(::chown(sshd.authorizedKeysPath().toLocal8Bit().constData(), uid, 0), 0);

    AddServerModel wizard(*app, QStringLiteral("Lab"));
    toLogin(wizard, sshd, account.name());
    ASSERT_EQ(wizard.login().loginState().state, LoginCheckState::Case::done);
    EXPECT_TRUE(wizard.login().loginState().check.takesPassword);
    EXPECT_TRUE(wizard.login().loginState().check.usable.isEmpty());
    EXPECT_EQ(wizard.confirmTitle(), QStringLiteral("Install Key"));
    EXPECT_FALSE(wizard.confirmEnabled());
    const QString password = account.password();
    wizard.login().setPassword(password);
    run(wizard);
    ASSERT_EQ(wizard.step(), Step::use);
    const QString device = app->sshKeys().deviceKey()->name;
    ASSERT_EQ(wizard.progress().size(), 3);
    EXPECT_EQ(wizard.progress()[0], QStringLiteral("Logged in with the password"));
    EXPECT_TRUE(wizard.progress()[1].startsWith("Added " + device + " to .ssh/authorized_keys"))
        << wizard.progress()[1].toStdString();
    EXPECT_EQ(wizard.progress()[2], "Logged in with " + device);

    const Server record = app->store().servers().first();
    EXPECT_EQ(record.group, QStringLiteral("Lab"));
    EXPECT_EQ(record.user, account.name());
    connectedWithThisDevicesKey(record.id);

    // The saved password shows only to the person who knows this device's login password.
    pam_stand_in::StandInService pam;
    DeviceOwnerCheck owner(pam.service());
    app->passwords().authenticate = [&owner](QString reason) { return owner.authenticate(std::move(reason)); };
    Pending<std::optional<SavedPassword>> wrong(app->passwords().reveal(record.id, record.name));
    owner.submit(QStringLiteral("a guess"));
    ASSERT_TRUE(eventually([&] { return !owner.mistake().isEmpty(); }));
    owner.cancel();
    EXPECT_EQ(wrong.result(), std::nullopt);
    Pending<std::optional<SavedPassword>> shown(app->passwords().reveal(record.id, record.name));
    EXPECT_EQ(owner.reason(), QStringLiteral("Show the saved password for Loopback."));
    owner.submit(pam_stand_in::rightPassword);
    const std::optional<SavedPassword> revealed = shown.result();
    ASSERT_TRUE(revealed);
    EXPECT_EQ(*revealed, (SavedPassword{password, password}));
}

TEST_F(AddServerLiveTest, AChangedHostKeyStopsTheLoginBeforeAnythingIsSent)
{
    SshServer pinned;
    SshServer other;
    other.authorize(app->sshKeys().deviceKey()->publicLine);

    // The identity pinned is the first server's; by the login, that address answers with another key.
    AddServerModel wizard(*app, QString());
    wizard.details().setHost(pinned.host());
    wizard.details().setPort(QString::number(pinned.port()));
    wizard.details().setUser(SshServer::currentUser());
    wizard.confirm();
    ASSERT_TRUE(eventually([&] { return !wizard.working(); }));
    ASSERT_EQ(wizard.step(), Step::identity);
    wizard.details().setPort(QString::number(other.port()));
    awaitGuarded(wizard.perform([&wizard]() -> QCoro::Task<void> {
        co_await wizard.login().addWithKeyLogin(*wizard.hostIdentity().identity(), std::nullopt);
    }));
    EXPECT_TRUE(wizard.problemText().contains(QStringLiteral("identity has changed, so Vantle stopped before sending anything")))
        << wizard.problemText().toStdString();
    EXPECT_TRUE(app->store().servers().isEmpty());
    EXPECT_FALSE(other.log().contains(QStringLiteral("Accepted publickey"))) << other.log().toStdString();

    // A saved server whose key changed is refused the same way, and says so.
    Server record;
    record.name = QStringLiteral("Rebuilt");
    record.host = other.host();
    record.port = other.port();
    record.user = SshServer::currentUser();
    record.hostKey = pinned.hostKey();
    app->addServer(record);
    ServerConnection &c = app->connection(record.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::failed); })) << c.state().text.toStdString();
    EXPECT_TRUE(c.state().text.startsWith(QStringLiteral("Something else answers at "))) << c.state().text.toStdString();
    EXPECT_FALSE(c.ssh());
}

} // namespace
