// The connection over a real sshd to vantled, logging in through the real key login with keys from
// the vault. The connection's timed rules run on the manual clock; logins and daemon
// traffic are real and take real time, bounded by guards.

#include "LiveConnectionFixture.h"

#include "core/Deadline.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshLogins.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionLogin.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
using Kind = ServerConnection::State::Kind;
using Login = ServerConnection::Login;
using live_connection::await;
using live_connection::describe;
using live_connection::eventually;
using live_connection::object;
using live_connection::Pending;
using testing_support::LiveConnectionApp;
using testing_support::SshServer;
using testing_support::TestDaemonProcess;

// The connection against vantled; the test daemon plays a daemon that never answers a request.
template <typename Daemon>
class ConnectionSshOn : public live_connection::Fixture<testing_support::LiveConnectionApp, Daemon> {
    using Base = live_connection::Fixture<testing_support::LiveConnectionApp, Daemon>;

public:
    using Kind = typename Base::Kind;

protected:
    // Steps the clock to just before `delay` (nothing is tried yet), then to it: the retry starts.
    void stepThroughWait(double delay)
    {
        const int before = this->app.logins;
        this->advance(delay - 0.1);
        EXPECT_EQ(this->app.logins, before) << "tried again before " << delay << " s";
        this->advance(0.1);
    }
    // Waits for the retry that made login number `logins` to fail.
    bool retryFailed(ServerConnection &c, int logins)
    {
        return eventually([&] { return this->app.logins == logins && c.state().is(Kind::failed) && !c.connectTask; });
    }
    // The link came back with login number `logins`, and the daemon answers on it.
    void expectReconnected(ServerConnection &c, int logins)
    {
        ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected); })) << describe(c);
        EXPECT_EQ(this->app.logins, logins);
        EXPECT_FALSE(c.reconnecting());
        EXPECT_FALSE(c.quietFailure());
        EXPECT_EQ(await(c.sendText(QStringLiteral("test.echo"), QStringLiteral("{}"))), QStringLiteral("{}"));
    }
};

using ConnectionSshTest = ConnectionSshOn<testing_support::VantledProcess>;
using ConnectionSshOnTheTestDaemon = ConnectionSshOn<testing_support::TestDaemonProcess>;
} // namespace

TEST_F(ConnectionSshTest, KeyLoginReachesTheDaemon)
{
    // This device's key comes first and is refused here; the generated key logs in.
    app.addDeviceKey();
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_EQ(c.login(), Login::key(app.key().fingerprint));
    EXPECT_FALSE(c.keyOutcome());
    EXPECT_EQ(c.hello()->host.os, QStringLiteral("linux"));
    EXPECT_TRUE(c.home().has_value());
    EXPECT_EQ(app.connected, QList<QUuid>{c.serverID});

    // The key that worked is saved for the server, and the person is told once.
    EXPECT_EQ(app.keyLibrary().loginMethodFor(c.serverID), LoginMethod::key(app.key().fingerprint));
    EXPECT_EQ(c.loginNotice(), QStringLiteral("Logged in with test key; saved for next time."));

    // The daemon session introduced this client and carries requests both ways.
    const QJsonObject client = object(await(c.sendText(QStringLiteral("test.client"), QStringLiteral("{}"))));
    EXPECT_TRUE(client.value("client").toString().startsWith(QLatin1String("Vantle macOS ")));
    EXPECT_EQ(client.value("features").toArray(), (QJsonArray{"browser", "terminal_text", "links_paged"}));
    EXPECT_EQ(await(c.sendText(QStringLiteral("test.echo"), QStringLiteral(R"({"a":1})"))), QStringLiteral(R"({"a":1})"));

    // The login's authorized keys are read beside the link and recorded for the server.
    ASSERT_TRUE(eventually([&] {
        return app.keyLibrary().access().value(c.serverID).logins.value(SshServer::currentUser())
            == QStringList{app.key().fingerprint};
    }));
}

TEST_F(ConnectionSshTest, SavedPasswordLogsIn)
{
    testing_support::ThrowawayAccount account;
    if (!account.isReady())
        GTEST_SKIP() << account.reason().toStdString();
    SshServer::Options options;
    options.passwordLogins = true;
    SshServer passwordSshd(options);
    testing_support::VantledProcess passwordDaemon(passwordSshd.daemonSocketPath());
    // The account may reach the daemon's socket in the rig's folder.
    ASSERT_EQ(::chmod(passwordSshd.folder().toLocal8Bit().constData(), 0711), 0);
    ASSERT_EQ(::chmod(passwordSshd.daemonSocketPath().toLocal8Bit().constData(), 0777), 0);

    Server record = app.addServer(QStringLiteral("shared box"), passwordSshd);
    record.user = account.name();
    app.saveServer(record);
    app.setPassword(record.id, account.password());
    ServerConnection &c = app.connection(record.id);

    // The generated key is refused (this login does not know it), then the password logs in.
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_EQ(c.login(), Login::password());
    EXPECT_TRUE(c.connectionLogin().passwordOffered);
    EXPECT_FALSE(c.loginNotice());
    EXPECT_EQ(app.keyLibrary().loginMethodFor(record.id), LoginMethod::deviceKey());
    EXPECT_EQ(await(c.sendText(QStringLiteral("test.echo"), QStringLiteral("{}"))), QStringLiteral("{}"));

    // A wrong password is refused like the keys, and no retry follows.
    c.reset();
    app.setPassword(record.id, QStringLiteral("wrong"));
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::failed)) << describe(c);
    EXPECT_EQ(c.state().text, QStringLiteral("shared box didn't accept any of this computer's keys or the saved password."));
    EXPECT_TRUE(c.needsLogin());
    ASSERT_TRUE(c.keyOutcome());
    EXPECT_TRUE(c.keyOutcome()->passwordRefused);
    EXPECT_EQ(c.keyOutcome()->refused, QList<ManagedKey>{app.key()});
    EXPECT_FALSE(c.retryTask);
}

TEST_F(ConnectionSshTest, ThroughARelayThatRunsNoDaemon)
{
    SshServer relaySshd;
    ServerConnection &relay = authorizedServer(QStringLiteral("relay"), &relaySshd);
    ServerConnection &c = authorizedServer(QStringLiteral("inner"), &sshd, relay.serverID);

    // Connecting the inner server connects its relay first, which has no daemon of its own.
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    EXPECT_EQ(app.relayConnects, QList<QUuid>{relay.serverID});
    EXPECT_TRUE(relay.state().is(Kind::noDaemon)) << describe(relay);
    EXPECT_TRUE(relay.ssh());
    EXPECT_FALSE(relay.daemon());
    EXPECT_FALSE(relay.supportsTerminals());
    EXPECT_TRUE(relay.home().has_value());
    EXPECT_EQ(app.connected, (QList<QUuid>{relay.serverID, c.serverID}));
    EXPECT_EQ(await(c.sendText(QStringLiteral("test.echo"), QStringLiteral("{}"))), QStringLiteral("{}"));

    // The inner link runs inside the relay's: the relay's sshd going away takes it down.
    relaySshd.stop();
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::failed); })) << describe(c);
    EXPECT_TRUE(c.reconnecting());
    EXPECT_FALSE(c.ssh());
}

TEST_F(ConnectionSshTest, AChangedHostKeyStopsBeforeTheLogin)
{
    sshd.authorize(app.key().publicLine);
    const QString otherKey = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine.section(QLatin1Char(' '), 0, 1);
    const auto connectPinned = [&](const QString &host) -> ServerConnection & {
        Server record = app.addServer(QStringLiteral("box at ") + host, sshd, std::nullopt, host);
        record.hostKey = otherKey;
        app.saveServer(record);
        ServerConnection &c = app.connection(record.id);
        EXPECT_TRUE(connect(c));
        EXPECT_TRUE(c.state().is(Kind::failed)) << describe(c);
        // No retry: the person has to look at the new identity.
        EXPECT_FALSE(c.reconnecting());
        EXPECT_FALSE(c.retryTask);
        EXPECT_FALSE(c.ssh());
        return c;
    };

    // On a private address something else may answer: said quietly, tried again on a network change.
    ServerConnection &local = connectPinned(sshd.host());
    EXPECT_EQ(local.state().text,
              QStringLiteral("Something else answers at 127.0.0.1 on this network, so Vantle didn't log in."));
    EXPECT_TRUE(local.quietFailure());
    EXPECT_FALSE(local.identityChanged());

    // The same sshd by an address that is not a private one: the identity changed.
    const QString mapped = QStringLiteral("::ffff:127.0.0.1");
    try {
        await(fetchHostKey(mapped, sshd.port()));
    } catch (const std::exception &e) {
        GTEST_SKIP() << "this machine can't reach 127.0.0.1 by its IPv4-mapped IPv6 address: " << e.what();
    }
    ServerConnection &remote = connectPinned(mapped);
    EXPECT_TRUE(remote.identityChanged());
    EXPECT_FALSE(remote.quietFailure());
    const auto expected = std::make_exception_ptr(CoreError::hostKeyChanged(otherKey, sshd.hostKey()));
    EXPECT_EQ(remote.state().text, describeConnectionError(expected, QStringLiteral("box at ") + mapped, mapped));

    // Nothing was sent: the server never saw a login.
    EXPECT_EQ(app.logins, 2);
    EXPECT_FALSE(sshd.log().contains(QLatin1String("Accepted"))) << sshd.log().toStdString();
    EXPECT_FALSE(sshd.log().contains(QLatin1String("Failed"))) << sshd.log().toStdString();
}

TEST_F(ConnectionSshTest, DaemonKilledBacksOffAndReconnectsWhenItReturns)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);

    daemon->kill();
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::failed); }));
    EXPECT_TRUE(c.reconnecting());
    EXPECT_FALSE(c.daemon());
    EXPECT_EQ(c.statusLine(), QStringLiteral("Reconnecting…"));
    EXPECT_TRUE(c.retryTask);

    // The retry after 2 s logs in, but nothing answers on the daemon's socket. The path to the
    // server is fine, so this is another kind of failure: it is shown as it is, and the next try
    // waits 15 s (the back-off count is 1 now).
    stepThroughWait(2);
    ASSERT_TRUE(retryFailed(c, 2)) << describe(c);
    EXPECT_FALSE(c.reconnecting());
    EXPECT_TRUE(c.state().text.startsWith(QLatin1String("The daemon's socket couldn't be reached"))) << describe(c);
    EXPECT_EQ(c.statusLine(), c.state().text);
    EXPECT_FALSE(c.ssh());

    // The daemon is back before the next try.
    daemon = live_connection::daemonOn<testing_support::VantledProcess>(sshd.daemonSocketPath());
    stepThroughWait(15);
    expectReconnected(c, 3);
}

TEST_F(ConnectionSshTest, SshdRestartedOnTheSamePortBacksOffAndReconnects)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);

    sshd.stop();
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::failed); }));
    EXPECT_TRUE(c.reconnecting());
    EXPECT_FALSE(c.ssh());

    // The retry after 2 s finds nothing listening: the connection was refused, so the address is
    // reachable and the text names the port tried.
    stepThroughWait(2);
    ASSERT_TRUE(retryFailed(c, 2)) << describe(c);
    EXPECT_TRUE(c.reconnecting());
    EXPECT_EQ(c.state().text,
              QStringLiteral("Nothing at box (127.0.0.1:%1) is accepting SSH connections. Check that this "
                             "computer's SSH server is running and listening on that port.")
                  .arg(sshd.port()));
    EXPECT_EQ(c.statusLine(), QStringLiteral("Reconnecting…"));

    // The next try waits 4 s; by then sshd is back on its port.
    sshd.restart();
    stepThroughWait(4);
    expectReconnected(c, 3);
}

TEST_F(ConnectionSshOnTheTestDaemon, AnUnansweredCallTimesOut)
{
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::connected)) << describe(c);
    await(c.sendText(QStringLiteral("test.fault"), QStringLiteral(R"({"method":"agents.available","action":"hang"})")));

    auto request = c.sendText(QStringLiteral("agents.available"), QStringLiteral("{}"));
    Pending<QString> call(withDeadline(seconds(5), std::move(request)));
    // The daemon answers in order: once this echo is back, it holds the request and keeps it.
    await(c.sendText(QStringLiteral("test.echo"), QStringLiteral("{}")));
    advance(4.9);
    EXPECT_FALSE(call.done());
    advance(0.1);
    ASSERT_TRUE(call.done());
    try {
        call.result();
        ADD_FAILURE() << "the call was answered";
    } catch (const CallTimedOut &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The server didn't answer in time. Check the connection, then try again."));
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
    }
    // The link itself is fine.
    EXPECT_TRUE(c.state().is(Kind::connected));
    EXPECT_EQ(await(c.sendText(QStringLiteral("test.echo"), QStringLiteral(R"({"b":2})"))), QStringLiteral(R"({"b":2})"));
}

TEST_F(ConnectionSshTest, AServerThatTurnsTheConnectionAwayIsNotSaidToCountFailedLogins)
{
    // An sshd that takes one login at a time (MaxStartups 1:100:1), while another connection waits
    // at its greeting: it turns ours away before its own greeting, in its words.
    SshServer::Options options;
    options.extraConfig = {QStringLiteral("MaxStartups 1:100:1")};
    SshServer busy(options);
    busy.authorize(app.key().publicLine);
    // The connection held open is one the server greeted (one made while its start-up check was
    // still counted is turned away itself).
    QTcpSocket held;
    ASSERT_TRUE(eventually([&] {
        held.abort();
        held.connectToHost(QStringLiteral("127.0.0.1"), busy.port());
        return held.waitForConnected(5000) && held.waitForReadyRead(5000) && held.readAll().startsWith("SSH-");
    }));
    ServerConnection &c = app.connection(app.addServer(QStringLiteral("busy"), busy).id);
    ASSERT_TRUE(connect(c));
    ASSERT_TRUE(c.state().is(Kind::failed)) << describe(c);
    EXPECT_EQ(c.state().text,
              QStringLiteral("busy is turning new connections away for now: too many logins are under way at "
                             "once (its SSH server said “Exceeded MaxStartups”)."));
    EXPECT_TRUE(c.refusingNetwork());
    EXPECT_FALSE(c.needsLogin());

    // Once the other connection is gone, Try Now logs in.
    held.abort();
    ASSERT_TRUE(eventually([&] { return busy.sessionProcesses() == 0; }));
    ASSERT_TRUE(connect(c));
    EXPECT_TRUE(c.state().isLinked()) << describe(c);
    EXPECT_FALSE(c.refusingNetwork());
}
