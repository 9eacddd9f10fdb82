// Installing and updating the carried daemon over a real sshd on loopback: the program arrives
// whole, starts, and the app's connection ends up connected to it.

#include "LiveConnectionFixture.h"

#include "app/model/AppModel.h"
#include "app/model/VantleApp.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionPlatform.h"
#include "servers/DaemonInstall.h"
#include "servers/ServerStore.h"
#include "servers/screens/setup/ServerDaemonRowModel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {
using Kind = ServerConnection::State::Kind;
// The build supplies this folder. The tests hand it to the install calls and also load the
// expected version and bytes from it.
const QString carried = QStringLiteral(VANTLE_DAEMON_BUNDLE);

// A missing file gives empty bytes. `daemonPid` and `running` rely on this to report no process
// instead of failing.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process runs (a zombie that no one reaped yet has ended).
bool running(qint64 pid)
{
    // The program name in this file stands in parentheses and may itself contain spaces or
    // parentheses, so the search is for the last one. In `812 (vantled) S 1` the closing
    // parenthesis is at index 12 and the state letter at 14. A pid with no entry gives empty
    // bytes, index -1 and so false.
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// An sshd whose login has no daemon yet, and the app's connection to it.
class DaemonInstallLive : public ::testing::Test {
protected:
    ScopedManualClock time;
    testing_support::SshServer sshd;
    testing_support::LiveConnectionApp app;

    // The body runs before the members are destroyed, so the pid file can still be found through
    // `sshd`. A pid of 0 must be skipped, because kill with 0 signals the whole process group of
    // the test.
    ~DaemonInstallLive() override
    {
        // The daemon the install started runs detached from the login: ended here, by its pid.
        if (const qint64 pid = daemonPid(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
    ServerConnection &server()
    {
        sshd.authorize(app.key().publicLine);
        return app.connection(app.addServer(QStringLiteral("box"), sshd).id);
    }
    // Waits for the state to settle and for the connect task to be gone, so that a following call
    // doesn't overlap it. The outcome isn't judged here: callers check the kind, since noDaemon is
    // the expected result for a fresh login.
    void connect(ServerConnection &c)
    {
        c.connect(true);
        ASSERT_TRUE(live_connection::eventually([&] { return !c.state().is(Kind::connecting) && !c.connectTask; }));
    }
    QString program() const { return sshd.daemonHome() + QStringLiteral("/bin/vantled"); }
    // Without a pid file, or with text that isn't a number, this is 0.
    qint64 daemonPid() const { return readBytes(sshd.daemonHome() + QStringLiteral("/vantled.pid")).trimmed().toLongLong(); }
    // Names starting with a dot are left out of a listing unless the Hidden filter is given.
    QStringList leftovers() const
    {
        return QDir(sshd.daemonHome() + QStringLiteral("/bin"))
            .entryList({QStringLiteral(".vantled-*")}, QDir::Files | QDir::Hidden);
    }
};
} // namespace

TEST_F(DaemonInstallLive, installsTheCarriedDaemonThenUpdatesItInPlaceAndReconnects)
{
    ServerConnection &c = server();
    connect(c);
    ASSERT_EQ(c.state().kind, Kind::noDaemon) << live_connection::describe(c);

    // The same call serves the first install and the later update. It yields the release it
    // installed, whose version and platform the checks below compare with the running daemon and
    // the file on disk.
    const DaemonRelease first = live_connection::await(c.updateDaemon(carried));
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    ASSERT_TRUE(c.hello());
    EXPECT_EQ(c.hello()->daemon.version, first.version);
    EXPECT_EQ(BundledDaemon::versionIn(carried), first.version);
    EXPECT_EQ(readBytes(program()), BundledDaemon::load(first.platform, carried).binary);
    EXPECT_TRUE(QFileInfo(program()).permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    const qint64 before = daemonPid();
    ASSERT_GT(before, 0);

    // Over a running daemon: the program is replaced, the daemon restarted, the link made again.
    live_connection::await(c.updateDaemon(carried));
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    // Version and bytes are the same after this second install, so a changed pid is what shows
    // that the daemon was really restarted.
    EXPECT_NE(daemonPid(), before);
    EXPECT_FALSE(running(before)); // the old daemon is gone
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DaemonInstallLive, bytesThatDoNotHashToTheReleaseReplaceNothing)
{
    ServerConnection &c = server();
    connect(c);
    // The shell session stays open when no daemon is found, and the platform query and the upload
    // run over it.
    ASSERT_TRUE(c.ssh());
    const auto platform = live_connection::await(DaemonInstall::platform(c.ssh()));
    ASSERT_TRUE(platform);
    BundledDaemon::Release release = BundledDaemon::load(*platform, carried);
    QFile::copy(QStringLiteral("/bin/true"), program()); // what was installed before
    const QByteArray previous = readBytes(program());
    // XOR with a nonzero value is certain to change the byte, while the length stays the same. The
    // size recorded in the release therefore still fits, and only the hash can tell the
    // difference.
    release.binary[100] = char(release.binary[100] ^ 0x5a);
    try {
        live_connection::await(DaemonInstall::upload(c.ssh(), release));
        ADD_FAILURE() << "a damaged upload was put in place";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("The Vantle Daemon didn't arrive intact on the server, so nothing was changed. Try again."));
    }
    EXPECT_EQ(readBytes(program()), previous);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(DaemonInstallNames, unameNamesTheCarriedPlatforms)
{
    // The newline that uname prints is dropped, and `arm64` is mapped to the carried name
    // `aarch64`. Another system or empty output gives no platform.
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux x86_64\n")), QStringLiteral("Linux x86_64"));
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux aarch64")), QStringLiteral("Linux aarch64"));
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux arm64")), QStringLiteral("Linux aarch64"));
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Darwin arm64")), std::nullopt);
    EXPECT_EQ(DaemonInstall::platformName(QString()), std::nullopt);
}

// The folder script as the server's shell runs it, in a home of the test's own: the daemon goes
// only in folders no other account can write to, none of them a link.
TEST(DaemonInstallFolders, aFolderThatIsALinkOrOpenToOthersIsRefused)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.path() + QStringLiteral("/home");
    const QString shared = scratch.path() + QStringLiteral("/shared");
    // `arrange` runs after `home` and `shared` have been made anew, so it only adds what is
    // special to its case. An empty `daemonHome` leaves the variable unset and tests the default
    // folder.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString daemonHome; // VANTLED_HOME, when set
        bool accepted;
    };
    // An explicit chmod sets the exact bits, whereas the mode of a newly made folder depends on
    // the umask of whoever runs the tests.
    const auto mode = [](const QString &path, int bits) { ASSERT_EQ(::chmod(path.toUtf8().constData(), mode_t(bits)), 0); };
    const auto link = [](const QString &target, const QString &at) {
        ASSERT_EQ(::symlink(target.toUtf8().constData(), at.toUtf8().constData()), 0);
    };
    // The last two cases differ only in the mode of `apps`, 0770 against 0700, and the daemon's
    // own folder below it doesn't exist yet. That pins the result to the check of the folders on
    // the way.
    const std::vector<Case> cases{
        {"a fresh home", [] {}, {}, true},
        {"bin a link to a shared folder",
         [&] {
             QDir().mkpath(home + QStringLiteral("/.vantled"));
             link(shared, home + QStringLiteral("/.vantled/bin"));
         },
         {},
         false},
        {"the daemon's folder a link", [&] { link(shared, home + QStringLiteral("/.vantled")); }, {}, false},
        {"the daemon's folder open to all",
         [&] {
             QDir().mkpath(home + QStringLiteral("/.vantled"));
             mode(home + QStringLiteral("/.vantled"), 0777);
         },
         {},
         false},
        {"a folder on the way open to the group",
         [&] {
             QDir().mkpath(home + QStringLiteral("/apps"));
             mode(home + QStringLiteral("/apps"), 0770);
         },
         home + QStringLiteral("/apps/vantled"), false},
        {"a private folder on the way",
         [&] {
             QDir().mkpath(home + QStringLiteral("/apps"));
             mode(home + QStringLiteral("/apps"), 0700);
         },
         home + QStringLiteral("/apps/vantled"), true},
    };
    for (const Case &c : cases) {
        // Both folders are emptied for each case, otherwise a link or mode left by one case would
        // decide the next.
        QDir(home).removeRecursively();
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(shared));
        mode(home, 0700);
        mode(shared, 0777);
        c.arrange();
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // A value inherited from the environment of the test run would override HOME and send the
        // script to a folder outside the scratch directory.
        env.remove(QStringLiteral("VANTLED_HOME"));
        if (!c.daemonHome.isEmpty())
            env.insert(QStringLiteral("VANTLED_HOME"), c.daemonHome);
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(DaemonInstall::prepareScript())});
        ASSERT_TRUE(shell.waitForFinished(20000)) << c.name;
        // The script prints the folder it prepared: `home`/.vantled/bin by default, or
        // `home`/apps/vantled/bin when the variable names `home`/apps/vantled.
        const QString folder = (c.daemonHome.isEmpty() ? home + QStringLiteral("/.vantled") : c.daemonHome)
            + QStringLiteral("/bin");
        EXPECT_EQ(shell.exitCode() == 0, c.accepted) << c.name << ": " << shell.readAllStandardError().toStdString();
        if (c.accepted) {
            EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), folder) << c.name;
        }
        // This is checked for accepted and refused cases alike; a script that followed the link
        // first and refused afterwards would leave something behind here.
        EXPECT_TRUE(QDir(shared).isEmpty()) << c.name << ": nothing is made in the shared folder";
    }
}

namespace {
class ServerSwitchesLive : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess> {
protected:
    // Dropping the connection and making it again brings a fresh hello, so what is read afterwards
    // comes from the daemon's answer and not from values the app changed locally. The reference
    // returned is the one passed in.
    ServerConnection &reconnected(ServerConnection &c)
    {
        c.reset();
        connect(c);
        EXPECT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
        return c;
    }
};
} // namespace

TEST_F(ServerSwitchesLive, aiSandboxAndKeyHidingRoundTripThroughVantled)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c));
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    ConnectionPlatform &platform = c.connectionPlatform();
    // The later lines read through these optional parts of the hello, so the test stops here if
    // one is absent.
    ASSERT_TRUE(c.hello() && c.hello()->ai && c.hello()->ssh);
    EXPECT_FALSE(c.aiOff());

    live_connection::await(platform.turnOffAI());
    EXPECT_TRUE(c.aiOff());
    EXPECT_EQ(app.server(c.serverID)->storedAI, false);
    live_connection::await(platform.setSSHHidden(true));
    EXPECT_TRUE(c.sshHidden());
    live_connection::await(c.setSandbox(false));
    // The value held after the change is kept for comparison, so the check after reconnecting is
    // that the daemon reports the same setting again.
    const auto sandboxAsked = c.hello()->host.agentSandbox;

    // The daemon kept all three: a new hello says the same.
    reconnected(c);
    EXPECT_TRUE(c.aiOff());
    EXPECT_TRUE(c.sshHidden());
    EXPECT_EQ(c.hello()->host.agentSandbox, sandboxAsked);

    // The switches are turned back the other way, which shows that the daemon stores both values
    // and doesn't merely keep the first change.
    EXPECT_TRUE(live_connection::await(platform.setAIEnabled(true)));
    live_connection::await(platform.setSSHHidden(false));
    live_connection::await(c.setSandbox(true));
    reconnected(c);
    EXPECT_FALSE(c.aiOff());
    EXPECT_FALSE(c.sshHidden());
    EXPECT_EQ(app.server(c.serverID)->storedAI, true);
}

TEST_F(ServerSwitchesLive, aiTurnedOffWhileDisconnectedReachesVantledWithTheNextHello)
{
    ServerConnection &c = authorizedServer();
    live_connection::await(c.connectionPlatform().turnOffAI()); // idle: only the record
    // With no link the choice can't be delivered yet, so it is held as pending. Connecting
    // delivers it, and the flag is expected to be clear once the state is connected.
    EXPECT_TRUE(c.connectionPlatform().aiOffPending());
    ASSERT_TRUE(connect(c));
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    EXPECT_TRUE(c.aiOff());
    EXPECT_FALSE(c.connectionPlatform().aiOffPending());
    reconnected(c);
    // `aiOff` was already true on the first connection, so the second hello is read directly to
    // see the daemon's own setting.
    EXPECT_FALSE(c.hello()->ai->enabled); // the daemon itself has AI off now
    EXPECT_EQ(app.server(c.serverID)->storedAI, false);
}

namespace {
// The app as the program makes it, with one saved server: the loopback sshd, whose login has an
// older vantled installed and running.
class DaemonRowUpdateLive : public DaemonInstallLive {
protected:
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets{secrets};
    std::unique_ptr<AppModel> model;
    Server record;

    void SetUp() override
    {
        time.clock.setNow(Date::fromUnix(double(QDateTime::currentSecsSinceEpoch())));
        Defaults::setShared(&defaults);
        QDir(AppPaths::appSupport()).removeRecursively();
        record.name = QStringLiteral("Loopback");
        record.host = sshd.host();
        record.port = sshd.port();
        record.user = testing_support::SshServer::currentUser();
        record.hostKey = sshd.hostKey();
        QDir().mkpath(AppPaths::appSupport());
        QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{record.toJson()}).toJson());
        file.close();
        model = VantleApp::makeModel();
        // The login must accept the model's own device key, which exists only after makeModel; the
        // key of the inherited `app` is a separate one.
        sshd.authorize(model->deviceKeyLine());
    }
    void TearDown() override
    {
        // TearDown runs before the base destructor, so the model and its connection are gone by
        // the time the daemon is ended by its pid.
        model.reset();
        testing_support::drainEvents();
        QDir(AppPaths::appSupport()).removeRecursively();
        Defaults::setShared(nullptr);
    }
    // Installs the older build the way the app installs any release, and starts it.
    void installOlder(ServerConnection &c)
    {
        const QByteArray binary = readBytes(QStringLiteral(VANTLED_OLDER_PATH));
        ASSERT_FALSE(binary.isEmpty());
        BundledDaemon::Release older;
        older.binary = binary;
        // The version is stated by hand and isn't read from the binary. The test later expects the
        // daemon's hello to say the same 0.6.0, so a different older build needs this text and
        // those checks changed together.
        older.release.version = QStringLiteral("0.6.0");
        older.release.platform = live_connection::await(DaemonInstall::platform(c.ssh())).value_or(QString());
        older.release.file = QStringLiteral("vantled");
        older.release.size = binary.size();
        // Size and hash are taken from the bytes being sent, so the upload's integrity check
        // passes for a build that isn't in the carried folder.
        older.release.sha256 = QCryptographicHash::hash(binary, QCryptographicHash::Sha256);
        live_connection::await(DaemonInstall::upload(c.ssh(), older));
        live_connection::await(DaemonInstall::restart(c.ssh()));
    }
};
} // namespace

TEST_F(DaemonRowUpdateLive, anOlderDaemonOffersTheCarriedOneAndOneClickInstallsItAndReconnects)
{
    ServerConnection &c = model->connection(record.id);
    connect(c);
    ASSERT_EQ(c.state().kind, Kind::noDaemon) << live_connection::describe(c);
    installOlder(c);
    // The connection had settled on noDaemon before the older build was started, so it has to be
    // made again to get a hello from it.
    c.reset();
    connect(c);
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    ASSERT_EQ(c.hello()->daemon.version, QStringLiteral("0.6.0"));

    ServerDaemonRowModel row;
    row.bind(model.get(), record.id);
    row.setCarriedFolder(carried);
    const QString carriedVersion = BundledDaemon::versionIn(carried).value_or(QString());
    EXPECT_TRUE(row.shown());
    EXPECT_EQ(row.version(), QStringLiteral("0.6.0"));
    // An update is offered because the carried version is newer than 0.6.0. Once both are equal,
    // the title is expected to be empty.
    ASSERT_EQ(row.updateTitle(), QStringLiteral("Update to ") + carriedVersion);
    const qint64 olderPid = daemonPid();

    row.update();
    // The flag is already set when `update` returns, so the wait below can't end before the work
    // has begun.
    EXPECT_TRUE(row.updating());
    ASSERT_TRUE(live_connection::eventually([&] { return !row.updating(); }));
    EXPECT_EQ(row.problem(), QString());
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    EXPECT_EQ(c.hello()->daemon.version, carriedVersion);
    EXPECT_EQ(row.version(), carriedVersion);
    EXPECT_EQ(row.updateTitle(), QString()); // nothing newer to offer
    const QString platform = live_connection::await(DaemonInstall::platform(c.ssh())).value_or(QString());
    EXPECT_EQ(readBytes(program()), BundledDaemon::load(platform, carried).binary);
    // The pid was noted before the update, since the pid file names the new daemon afterwards.
    EXPECT_FALSE(running(olderPid)); // the older daemon is gone
}
