// Installing and updating the carried daemon over a real sshd on loopback: the program arrives
// whole, starts, and the app's connection ends up connected to it.

#include "LiveConnectionFixture.h"

#include "core/ssh/SshSession.h"
#include "daemon/ConnectionPlatform.h"
#include "servers/DaemonInstall.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace {
using Kind = ServerConnection::State::Kind;
// QStringLiteral needs a string literal, so the build must define the macro as a quoted path.
const QString carried = QStringLiteral(VANTLE_DAEMON_BUNDLE);

// A file that can't be opened reads as empty. The callers below build on that: a missing pid file
// becomes pid 0, and a missing /proc entry becomes "not running".
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process runs (a zombie that no one reaped yet has ended).
bool running(qint64 pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program's name stands in parentheses and may itself hold spaces or a ")", so the search
    // is from the end. In "42 (vantled) S 1" the last ")" is at 11 and the state letter at 13,
    // which is close + 2.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// An sshd whose login has no daemon yet, and the app's connection to it.
class DaemonInstallLive : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the app goes first, then the sshd it talks to, and
    // the clock last.
    ScopedManualClock time;
    testing_support::SshServer sshd;
    testing_support::LiveConnectionApp app;

    // This body runs before the members are destroyed, so the daemon's home can still be asked
    // for. The check for a pid above 0 matters: kill() with pid 0 would signal the test's own
    // process group.
    ~DaemonInstallLive() override
    {
        // The daemon the install started runs detached from the login: ended here, by its pid.
        if (const qint64 pid = daemonPid(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
    // The app's key is authorized before the server is added. Each call adds another server, so a
    // test calls this once and keeps the reference.
    ServerConnection &server()
    {
        sshd.authorize(app.key().publicLine);
        return app.connection(app.addServer(QStringLiteral("box"), sshd).id);
    }
    void connect(ServerConnection &c)
    {
        c.connect(true);
        // Waits for both: the state has left connecting and the connect task is cleared. A failed
        // ASSERT leaves just this helper, so the tests check the state again themselves.
        ASSERT_TRUE(live_connection::eventually([&] { return !c.state().is(Kind::connecting) && !c.connectTask; }));
    }
    QString program() const { return sshd.daemonHome() + QStringLiteral("/bin/vantled"); }
    // Gives 0 when the file is missing or doesn't hold a number.
    qint64 daemonPid() const { return readBytes(sshd.daemonHome() + QStringLiteral("/vantled.pid")).trimmed().toLongLong(); }
    QStringList leftovers() const
    {
        // The names start with a dot, so without QDir::Hidden the list would be empty whatever was
        // left behind.
        return QDir(sshd.daemonHome() + QStringLiteral("/bin")).entryList({QStringLiteral(".vantled-*")}, QDir::Files | QDir::Hidden);
    }
};
} // namespace

TEST_F(DaemonInstallLive, installsTheCarriedDaemonThenUpdatesItInPlaceAndReconnects)
{
    ServerConnection &c = server();
    connect(c);
    // The login itself worked, but no daemon answered: the starting point for a first install.
    ASSERT_EQ(c.state().kind, Kind::noDaemon) << live_connection::describe(c);

    // The same call serves the first install and the later update. It returns the release put in
    // place, whose version and platform are compared below.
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
    // A new pid shows that another daemon has started, but not that the old one ended, so that is
    // checked separately.
    EXPECT_NE(daemonPid(), before);
    EXPECT_FALSE(running(before)); // the old daemon is gone
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DaemonInstallLive, bytesThatDoNotHashToTheReleaseReplaceNothing)
{
    ServerConnection &c = server();
    connect(c);
    ASSERT_TRUE(c.ssh());
    const auto platform = live_connection::await(DaemonInstall::platform(c.ssh()));
    ASSERT_TRUE(platform);
    BundledDaemon::Release release = BundledDaemon::load(*platform, carried);
    // A different file stands in the daemon's place, so the comparison at the end can tell an
    // untouched program from a replaced one.
    QFile::copy(QStringLiteral("/bin/true"), program()); // what was installed before
    const QByteArray previous = readBytes(program());
    // Changed after loading, so the bytes no longer match the release's hash. XOR with a value
    // other than zero changes the byte whatever it was.
    release.binary[100] = char(release.binary[100] ^ 0x5a);
    try {
        live_connection::await(DaemonInstall::upload(c.ssh(), release));
        // Not fatal, so the checks of the installed file and the leftovers still run.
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
    // The newline that uname prints is dropped.
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux x86_64\n")), QStringLiteral("Linux x86_64"));
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux aarch64")), QStringLiteral("Linux aarch64"));
    // Both names for 64-bit ARM lead to the one carried build; on Darwin the same processor name
    // gives nothing.
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Linux arm64")), QStringLiteral("Linux aarch64"));
    EXPECT_EQ(DaemonInstall::platformName(QStringLiteral("Darwin arm64")), std::nullopt);
    EXPECT_EQ(DaemonInstall::platformName(QString()), std::nullopt);
}

namespace {
class ServerSwitchesLive : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::VantledProcess> {
protected:
    // Drops the link and connects again, so what a test reads next comes from a new hello and not
    // from what the app remembered. It returns a reference, so it can't use ASSERT, which needs a
    // void function.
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
    // The ai and ssh parts of the hello are optional, so both are checked before their switches
    // are used.
    ASSERT_TRUE(c.hello() && c.hello()->ai && c.hello()->ssh);
    EXPECT_FALSE(c.aiOff());

    live_connection::await(platform.turnOffAI());
    EXPECT_TRUE(c.aiOff());
    // The app's own server record changes together with the daemon.
    EXPECT_EQ(app.server(c.serverID)->storedAI, false);
    live_connection::await(platform.setSSHHidden(true));
    EXPECT_TRUE(c.sshHidden());
    live_connection::await(c.setSandbox(false));
    // Kept to compare with the hello after reconnecting.
    const auto sandboxAsked = c.hello()->host.agentSandbox;

    // The daemon kept all three: a new hello says the same.
    reconnected(c);
    EXPECT_TRUE(c.aiOff());
    EXPECT_TRUE(c.sshHidden());
    EXPECT_EQ(c.hello()->host.agentSandbox, sandboxAsked);

    // Everything is turned back, so the round trip is shown in both directions.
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
    EXPECT_TRUE(c.connectionPlatform().aiOffPending());
    ASSERT_TRUE(connect(c));
    ASSERT_EQ(c.state().kind, Kind::connected) << live_connection::describe(c);
    EXPECT_TRUE(c.aiOff());
    // Connecting delivered the waiting change, which clears the pending mark.
    EXPECT_FALSE(c.connectionPlatform().aiOffPending());
    // aiOff() could be answered from the app's record. A second hello shows what the daemon itself
    // has kept.
    reconnected(c);
    EXPECT_FALSE(c.hello()->ai->enabled); // the daemon itself has AI off now
    EXPECT_EQ(app.server(c.serverID)->storedAI, false);
}
