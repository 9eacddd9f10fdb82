// SSH sessions against a real sshd on 127.0.0.1, through the real libssh layer.

#include "ClosedPort.h"
#include "SshTestSupport.h"

#include "core/keys/HardwareSigner.h"
#include "core/Clock.h"
#include "core/ssh/AcceptedKeys.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/KeyLockout.h"
#include "core/ssh/LibsshSession.h"
#include "core/ssh/NameLookup.h"
#include "core/ssh/SshLogins.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

using namespace ssh_tests;
using testing_support::SshServer;

namespace {
// Takes the value of the first line that begins with ID=, without quotes and in lower case, so
// ID="Alpha" gives alpha. The match is anchored at the line's start, so VERSION_ID= does not
// count. A file without such a line gives an empty string.
QString osReleaseId()
{
    for (const QString &line : QString::fromUtf8(readFile(QStringLiteral("/etc/os-release"))).split('\n'))
        if (line.startsWith(QLatin1String("ID=")))
            return line.mid(3).remove(QLatin1Char('"')).toLower();
    return {};
}

QString localOutput(const QString &program, const QStringList &arguments)
{
    // Waits up to ten seconds and looks only at standard output, not at the exit status. A program
    // that cannot start gives an empty string, and the trimming takes off the final newline so
    // that the text compares with a plain value.
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The sockets this process holds open.
int openSockets()
{
    int sockets = 0;
    // A socket's entry is a link to a text like socket:[123], which names no file. QDir sees a
    // broken link there and lists it only with the System filter.
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink writes no terminator, so the buffer starts zeroed and the call gets 63 of its
        // 64 bytes. A longer target is cut, which does no harm because only the first seven
        // characters are compared.
        char target[64] = {};
        const QByteArray path = QStringLiteral("/proc/self/fd/%1").arg(fd).toLocal8Bit();
        // A descriptor that is gone by now, such as the one that read this very folder, makes
        // readlink return -1 and is not counted.
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && !std::strncmp(target, "socket:", 7))
            ++sockets;
    }
    return sockets;
}
} // namespace

TEST(SshSession, KeyLoginRunsCommands)
{
    SshServer server;
    const SshKey key = authorizedKey(server);
    auto session = logIn(server, key);
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->user(), SshServer::currentUser());

    // Each part of the command feeds one field of the result. A non-zero exit status comes back as
    // a value and is not thrown as an error.
    CommandResult result = await(session->run(QStringLiteral("echo out; echo err >&2; exit 3")));
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.stdOut, "out\n");
    EXPECT_EQ(result.stdErr, "err\n");

    // Several commands at once on the one session, each with its own output.
    std::vector<QCoro::Task<CommandResult>> running;
    // The sleeps shrink as i grows: command 0 sleeps 0.8 s and command 7 only 0.1 s. The commands
    // so tend to finish in the reverse of their starting order, and an output given to the wrong
    // command shows as a wrong digit.
    for (int i = 0; i < 8; ++i)
        running.push_back(session->run(QStringLiteral("sleep 0.%1; echo %2").arg(8 - i).arg(i)));
    // Awaited in starting order, whichever finishes first. A task can only be moved, not copied,
    // hence the std::move out of the vector.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(await(std::move(running[size_t(i)])).stdOut, QByteArray::number(i) + "\n");

    // Larger output arrives whole.
    result = await(session->run(QStringLiteral("head -c 3000000 /dev/zero")));
    EXPECT_EQ(result.stdOut.size(), 3000000);

    await(session->close());
    EXPECT_FALSE(session->isOpen());
    // A command on a closed session must fail with a kind of its own and not wait for an answer
    // that cannot come.
    EXPECT_EQ(coreErrorOf(session->run(QStringLiteral("true"))).kind(), CoreError::Kind::notConnected);
}

TEST(SshSession, AClosedSessionEndsOnBothSides)
{
    SshServer server;
    const SshKey key = authorizedKey(server);
    // Counted once, with the server already running and before any login, so sockets the test
    // support holds are part of the number. Both rounds compare with this same count, so a socket
    // left over from the first round fails the second as well.
    const int before = openSockets();
    // Once with a command's channel, once with the file browser's, both closed before the session.
    for (const bool files : {false, true}) {
        auto session = logIn(server, key);
        if (files) {
            // The browser lives in this inner block only, so it is destroyed before the session is
            // closed below.
            auto browser = await(session->openFileBrowser());
            EXPECT_FALSE(await(browser->list(server.homeFolder())).isEmpty());
        } else {
            EXPECT_EQ(await(session->run(QStringLiteral("echo here"))).stdOut, "here\n");
        }
        // The session object is still in scope while the sockets are counted, so close() itself
        // has to release the connection; the destructor has not run yet.
        await(session->close());
        // Its connection is gone from this process, and the server's login for it ends.
        EXPECT_EQ(openSockets(), before) << (files ? "with files" : "with a command");
        // The server's side ends in another process and in its own time, so it is polled every 20
        // ms for up to ten seconds. This process's own sockets are checked at once, without such a
        // grace.
        QDeadlineTimer ending(10000);
        while (server.sessionProcesses() > 0 && !ending.hasExpired())
            QThread::msleep(20);
        EXPECT_EQ(server.sessionProcesses(), 0) << (files ? "with files" : "with a command");
    }
}

TEST(SshSession, DeviceKeyLogsInWithItsSigner)
{
    SshServer server;
    // The signer makes the key, and only its public line leaves it: that line is authorized on the
    // server, and the login gets the signer itself where other logins pass private text.
    auto signer = SecureEnclaveSigner::generate();
    const QString line = signer->publicKeyLine(QStringLiteral("desk"));
    server.authorize(line);
    auto session = await(SshSession::connectWithHardwareKey(server.host(), server.port(), server.hostKey(),
                                                            SshServer::currentUser(), line, signer));
    EXPECT_EQ(await(session->run(QStringLiteral("echo ok"))).stdOut, "ok\n");
    // A public line that is not the signer's key is not offered with it.
    const QString other = SecureEnclaveSigner::generate()->publicKeyLine();
    // The type of the exception matters. This other line was never authorized, so the server would
    // refuse it too; SignerError shows that the mismatch with the signer was what ended the login.
    EXPECT_THROW(await(SshSession::connectWithHardwareKey(server.host(), server.port(), server.hostKey(),
                                                          SshServer::currentUser(), other, signer)),
                 SignerError);
}

TEST(SshSession, RefusedLoginsReportEachKey)
{
    SshServer server;
    const SshKey accepted = authorizedKey(server);
    const SshKey stranger = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("stranger"));
    const SshKey later = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("later"));
    const QString user = SshServer::currentUser();

    // Refused, unusable (unreadable text), accepted, then one never reached.
    LoginReport report = await(sshLogIn(server.host(), server.port(), server.hostKey(), user,
                                        {{stranger.publicLine, stranger.privateOpenssh},
                                         {later.publicLine, QStringLiteral("not a private key")},
                                         {accepted.publicLine, accepted.privateOpenssh},
                                         {later.publicLine, later.privateOpenssh}},
                                        nullptr, std::nullopt));
    ASSERT_TRUE(report.session);
    // The numbers in a report are positions in the list of keys that was passed in. Here 0 is the
    // stranger, 1 the unreadable text, 2 the key that logs in and 3 the one behind it. The login
    // stops at the first key taken, so each key lands in exactly one place.
    EXPECT_EQ(report.used, 2u);
    EXPECT_EQ(report.refused, QList<quint32>{0});
    EXPECT_EQ(report.unusable, QList<quint32>{1});
    EXPECT_EQ(report.untried, QList<quint32>{3});
    EXPECT_EQ(await(report.session->run(QStringLiteral("echo in"))).stdOut, "in\n");
    await(report.session->close());

    // Nothing accepted: no session, every key refused, the password refused too (the server takes none).
    report = await(sshLogIn(server.host(), server.port(), server.hostKey(), user,
                            {{stranger.publicLine, stranger.privateOpenssh}, {later.publicLine, later.privateOpenssh}}, nullptr,
                            QStringLiteral("guess")));
    EXPECT_FALSE(report.session);
    // Both keys got an answer, so neither counts as untried, and the password had its turn
    // although the keys had failed.
    EXPECT_EQ(report.refused, (QList<quint32>{0, 1}));
    EXPECT_TRUE(report.passwordRefused);
    EXPECT_TRUE(report.untried.isEmpty());
    // A key without private text and no signer can't be used.
    report = await(sshLogIn(server.host(), server.port(), server.hostKey(), user, {{accepted.publicLine, std::nullopt}}, nullptr,
                            std::nullopt));
    EXPECT_FALSE(report.session);
    // The public line is authorized on the server, yet the key counts as unusable, not refused:
    // there is nothing here to sign with, so the server's opinion does not come into it.
    EXPECT_EQ(report.unusable, QList<quint32>{0});
}

TEST(SshSession, AKeyTakenMomentsAgoSignsAtOnceAndIsStillRefusedOnceRemoved)
{
    // Set up before the first login, so that the time noted for an accepted key comes from this
    // clock and the test can move past it without waiting.
    ScopedManualClock time;
    SshServer server;
    const SshKey first = authorizedKey(server, QStringLiteral("first"));
    const SshKey second = authorizedKey(server, QStringLiteral("second"));
    const QString user = SshServer::currentUser();
    // A place is made of host, port and user together. The check with the user "other" below shows
    // that a key taken for one login says nothing about another login on the same server.
    const QString place = accepted_keys::placeOf(server.host(), server.port(), user);
    LoginReport report = await(sshLogIn(server.host(), server.port(), server.hostKey(), user,
                                        {{first.publicLine, first.privateOpenssh}}, nullptr, std::nullopt));
    ASSERT_TRUE(report.session);
    await(report.session->close());
    EXPECT_TRUE(accepted_keys::recently(place, first.publicLine));
    // The second key is authorized as well, but it was not offered in this login. Only a key that
    // really logged in is remembered.
    EXPECT_FALSE(accepted_keys::recently(place, second.publicLine));
    EXPECT_FALSE(
        accepted_keys::recently(accepted_keys::placeOf(server.host(), server.port(), QStringLiteral("other")), first.publicLine));

    // The key left the server since: signed at once, it is refused as it is when asked first, and
    // the next key logs in.
    QFile file(server.authorizedKeysPath());
    // Truncating drops the first key's line, and only the second is written back. The server and
    // the remembered state now disagree about the first key, which is the case the next login has
    // to cope with.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(second.publicLine.toUtf8() + "\n");
    file.close();
    report = await(sshLogIn(server.host(), server.port(), server.hostKey(), user,
                            {{first.publicLine, first.privateOpenssh}, {second.publicLine, second.privateOpenssh}}, nullptr,
                            std::nullopt));
    ASSERT_TRUE(report.session);
    // The remembered key fails at position 0 and the login still goes on to position 1, so a stale
    // memory costs one refusal and not the whole login.
    EXPECT_EQ(report.used, 1u);
    EXPECT_EQ(report.refused, QList<quint32>{0});
    EXPECT_EQ(await(report.session->run(QStringLiteral("echo in"))).stdOut, "in\n");
    await(report.session->close());

    // A key counts as taken only for a while.
    EXPECT_TRUE(accepted_keys::recently(place, second.publicLine));
    // One second more than the time a key is kept, so the result does not depend on how the exact
    // limit itself is treated.
    time.clock.advanceSeconds(accepted_keys::keepSeconds + 1);
    EXPECT_FALSE(accepted_keys::recently(place, second.publicLine));
}

TEST(SshSession, AServerThatStopsTheLoginLeavesTheRestUntried)
{
    SshServer::Options options;
    // Two attempts against five keys: the server ends the login before it gets to the accepted
    // key, which stands last at position 4.
    options.maxAuthTries = 2;
    SshServer server(options);
    const SshKey accepted = authorizedKey(server);
    QList<LoginKey> keys;
    for (int i = 0; i < 4; ++i) {
        const SshKey k = generateSshKey(QStringLiteral("ed25519"), QString());
        keys.append({k.publicLine, k.privateOpenssh});
    }
    keys.append({accepted.publicLine, accepted.privateOpenssh});
    const LoginReport report = await(
        sshLogIn(server.host(), server.port(), server.hostKey(), SshServer::currentUser(), keys, nullptr, std::nullopt));
    EXPECT_FALSE(report.session);
    // This value tells a login that the server cut short from one in which every key was asked and
    // refused. In the second case there would be nothing left worth trying.
    ASSERT_TRUE(report.stopped.has_value());
    EXPECT_FALSE(report.refused.isEmpty());
    EXPECT_TRUE(report.untried.contains(4u));
    // Where exactly the cut falls is left open; two refused and three untried would do, for
    // example. What has to hold is that none of the five keys is lost or counted twice.
    EXPECT_EQ(report.refused.size() + report.untried.size(), 5);

    // Login options ask again past the limit and still find the key it would accept.
    QStringList lines;
    for (const auto &k : keys)
        lines.append(k.publicLine);
    // Only public lines are passed here, so the question which keys the server would accept is
    // answered without any private key.
    const LoginOptions options2 = await(
        loginOptions(server.host(), server.port(), server.hostKey(), SshServer::currentUser(), lines));
    EXPECT_EQ(options2.accepted, QStringList{accepted.publicLine});
}

TEST(SshSession, AChangedHostKeyStopsBeforeTheLogin)
{
    SshServer server;
    const SshKey key = authorizedKey(server);
    // Keeps the first two fields of the public line, the key type and the key itself, and drops
    // the name. The pin so has the same form as server.hostKey() and even the same type; only the
    // key differs.
    const QString pinned = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine.section(' ', 0, 1);
    const QString user = SshServer::currentUser();

    CoreError error = coreErrorOf(
        SshSession::connectWithPrivateKey(server.host(), server.port(), pinned, user, key.privateOpenssh));
    EXPECT_EQ(error.kind(), CoreError::Kind::hostKeyChanged);
    // The error carries both sides of the mismatch: expected() is the pin that was passed in,
    // detail() is the key the server really showed.
    EXPECT_EQ(error.expected(), pinned);
    EXPECT_EQ(error.detail(), server.hostKey());
    // A key and a password are both given, so a login that went ahead too early would leave a
    // trace of either in the server's log, which is read at the end.
    EXPECT_EQ(coreErrorOf(sshLogIn(server.host(), server.port(), pinned, user, {{key.publicLine, key.privateOpenssh}}, nullptr,
                                   QStringLiteral("pw")))
                  .kind(),
              CoreError::Kind::hostKeyChanged);
    EXPECT_EQ(coreErrorOf(loginOptions(server.host(), server.port(), pinned, user, {key.publicLine})).kind(),
              CoreError::Kind::hostKeyChanged);
    // An empty pin trusts nothing.
    EXPECT_EQ(
        coreErrorOf(SshSession::connectWithPrivateKey(server.host(), server.port(), QString(), user, key.privateOpenssh)).kind(),
        CoreError::Kind::hostKeyChanged);

    // The server saw connections but no login attempt at all.
    const QString log = server.log();
    // This check carries the three after it. It proves that the log records these connections at
    // all; with an empty log, the absence of the other words would mean nothing.
    EXPECT_TRUE(log.contains(QLatin1String("Connection from 127.0.0.1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("publickey"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("password"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("Accepted"))) << log.toStdString();
}

TEST(SshSession, HostKeyAndLoginOptions)
{
    SshServer server;
    const SshKey key = authorizedKey(server);
    const HostIdentity identity = await(fetchHostKey(server.host(), server.port()));
    EXPECT_EQ(identity.hostKey, server.hostKey());
    EXPECT_EQ(identity.keyType, QStringLiteral("ssh-ed25519"));
    // ssh-keygen -l prints the key's size, fingerprint, name and type with spaces between them, so
    // section 1 is the fingerprint, with its SHA256: prefix. The expected value so comes from a
    // second implementation.
    EXPECT_EQ(identity.fingerprint,
              localOutput(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", server.folder() + "/host_ed25519.pub"})
                  .section(' ', 1, 1));

    const QString other = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine;
    // One key the server does not know, one it does, and one text that is no key. The last must
    // neither throw nor keep the others from being asked, and the accepted line comes back just as
    // it was passed in.
    const LoginOptions options = await(loginOptions(server.host(), server.port(), server.hostKey(), SshServer::currentUser(),
                                                    {other, key.publicLine, QStringLiteral("garbage")}));
    EXPECT_TRUE(options.methods.contains(QStringLiteral("publickey")));
    EXPECT_FALSE(options.password);
    EXPECT_EQ(options.accepted, QStringList{key.publicLine});
    // The server's greeting, which tells its system.
    EXPECT_TRUE(options.greeting.startsWith(QStringLiteral("SSH-2.0-OpenSSH_"))) << options.greeting.toStdString();
}

TEST(SshSession, ConnectFailuresHaveTheirKinds)
{
    const testing_support::ClosedPort closed; // nothing listens there
    const quint16 closedPort = closed.port();
    // The host key "x y" is no key at all. The connection fails before there is a host key to
    // compare, so the error has to be about the connection and not about the pin.
    const CoreError error = coreErrorOf(SshSession::connectWithPassword(
        QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("x y"), QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_EQ(error.kind(), CoreError::Kind::connectionFailed);
    EXPECT_EQ(error.connectionKind(), CoreError::ConnectionKind::connectionRefused);
    EXPECT_EQ(coreErrorOf(fetchHostKey(QStringLiteral("127.0.0.1"), closedPort)).connectionKind(),
              CoreError::ConnectionKind::connectionRefused);
    // Names under "invalid" never exist: not found at once, no resolver asked.
    EXPECT_EQ(coreErrorOf(fetchHostKey(QStringLiteral("box.invalid"), closedPort)).connectionKind(),
              CoreError::ConnectionKind::hostNotFound);
}

TEST(SshSession, ReservedInvalidNames)
{
    // The last label decides, in upper or lower case, alone or after other labels, and with or
    // without the closing dot of a full name.
    for (const char *name : {"invalid", "box.invalid", "Alpha.Invalid", "web.invalid."})
        EXPECT_TRUE(sshlink::isReservedInvalidName(name)) << name;
    // The near misses: the word as the first label, the word as the end of a longer label,
    // ordinary names and addresses, and the empty name.
    for (const char *name : {"invalid.example.com", "myinvalid", "localhost", "127.0.0.1", ""})
        EXPECT_FALSE(sshlink::isReservedInvalidName(name)) << name;
}

TEST(SshSession, LoginThroughARelay)
{
    SshServer relay;
    SshServer target;
    const SshKey relayKey = authorizedKey(relay);
    const SshKey targetKey = authorizedKey(target);
    // This one relay session carries all that follows: the host key fetch, two logins and an
    // attempt on a closed port. It therefore has to stay open until the last step.
    auto via = logIn(relay, relayKey);

    // The target is reached from the relay; its host key is checked as usual.
    EXPECT_EQ(await(fetchHostKey(target.host(), target.port(), via)).hostKey, target.hostKey());
    auto session = logIn(target, targetKey, via);
    EXPECT_EQ(await(session->run(QStringLiteral("echo through"))).stdOut, "through\n");
    const CommandResult big = await(session->run(QStringLiteral("head -c 2000000 /dev/zero")));
    EXPECT_EQ(big.stdOut.size(), 2000000);
    const LoginReport report = await(sshLogIn(target.host(), target.port(), target.hostKey(), SshServer::currentUser(),
                                              {{targetKey.publicLine, targetKey.privateOpenssh}}, nullptr, std::nullopt, via));
    ASSERT_TRUE(report.session);
    // Only the second relayed session is closed here. The first stays open, because the end of the
    // test needs a live one to see it fall with the relay.
    await(report.session->close());

    // Nothing listening behind the relay.
    quint16 closedPort;
    {
        // The server runs just long enough to get a port and is gone at the closing brace, so
        // nothing of this test listens there when the relay tries it.
        SshServer gone;
        closedPort = gone.port();
    }
    const CoreError refused = coreErrorOf(SshSession::connectWithPrivateKey(
        target.host(), closedPort, target.hostKey(), SshServer::currentUser(), targetKey.privateOpenssh, via));
    EXPECT_EQ(refused.kind(), CoreError::Kind::connectionFailed);

    // The relay going away takes the relayed session with it.
    await(via->close());
    // The end of the relay reaches the relayed session a little later, not within close(). The
    // wait keeps the event loop running and asks again for up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isOpen(); }, 10000));
    EXPECT_EQ(coreErrorOf(session->run(QStringLiteral("true"))).kind(), CoreError::Kind::notConnected);
}

TEST(SshSession, PasswordLogin)
{
    testing_support::ThrowawayAccount account;
    // Where no extra account can be had, the test is skipped with the reason and does not fail,
    // since that says nothing about the login code.
    if (!account.isReady())
        GTEST_SKIP() << account.reason().toStdString();
    SshServer::Options options;
    options.passwordLogins = true;
    SshServer server(options);
    auto session = await(
        SshSession::connectWithPassword(server.host(), server.port(), server.hostKey(), account.name(), account.password()));
    // Asks the server who is logged in. That the login succeeded does not yet show that it was for
    // this account and not for the user running the tests.
    EXPECT_EQ(await(session->run(QStringLiteral("id -un"))).stdOut.trimmed(), account.name().toUtf8());
    await(session->close());
    EXPECT_EQ(coreErrorOf(SshSession::connectWithPassword(server.host(), server.port(), server.hostKey(), account.name(),
                                                          QStringLiteral("wrong")))
                  .kind(),
              CoreError::Kind::authenticationFailed);
    // The key login falls back to the password and reports it used.
    const SshKey stranger = generateSshKey(QStringLiteral("ed25519"), QString());
    const LoginReport report = await(sshLogIn(server.host(), server.port(), server.hostKey(), account.name(),
                                              {{stranger.publicLine, stranger.privateOpenssh}}, nullptr, account.password()));
    ASSERT_TRUE(report.session);
    // The password counts as the position after the last key. With one key, at position 0, a
    // password login gives 1; with three keys it would be 3.
    EXPECT_EQ(report.used, 1u);
    EXPECT_EQ(report.refused, QList<quint32>{0});
    // An empty list of keys is allowed: the answer then tells only what the server offers for this
    // user.
    const LoginOptions login = await(loginOptions(server.host(), server.port(), server.hostKey(), account.name(), {}));
    EXPECT_TRUE(login.password);
}

TEST(SshSession, IdentityAndDaemonSocket)
{
    SshServer server;
    auto session = logIn(server, authorizedKey(server));
    const ServerIdentity identity = await(session->describeSystem());
    // The server is this machine.
    EXPECT_EQ(identity.distro, osReleaseId());
    EXPECT_EQ(identity.arch, localOutput(QStringLiteral("uname"), {"-m"}));
    EXPECT_TRUE(identity.kind == ServerIdentity::Kind::linux || identity.kind == ServerIdentity::Kind::container
                || identity.kind == ServerIdentity::Kind::virtualMachine || identity.kind == ServerIdentity::Kind::raspberryPi);
    EXPECT_TRUE(identity.name.has_value());

    // No socket there yet, then a socket at $VANTLED_SOCKET.
    EXPECT_EQ(await(session->findDaemon()), std::nullopt);
    // An ordinary file at the right path must not pass for the daemon, so being there is not
    // enough. It is removed again below because a local server cannot listen on a path that is
    // already taken.
    writeFile(server.daemonSocketPath(), "not a socket");
    EXPECT_EQ(await(session->findDaemon()), std::nullopt);
    QFile::remove(server.daemonSocketPath());
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(server.daemonSocketPath()));
    EXPECT_EQ(await(session->findDaemon()), server.daemonSocketPath());

    const ServerAccounts accounts = await(session->accounts());
    EXPECT_EQ(accounts.uid, quint32(getuid()));
    bool found = false;
    for (const auto &user : accounts.users)
        found = found || (user.name == SshServer::currentUser() && user.id == getuid());
    EXPECT_TRUE(found);
    EXPECT_FALSE(accounts.groups.isEmpty());
}

TEST(SshSession, AStreamKeepsWhatArrivesBeforeItsReceiverHoweverMuch)
{
    // More than the channel keeps for a receiver that is not there yet: the rest waits on the
    // server (the window) and comes, all of it and in order, once the receiver takes it.
    SshServer server;
    // The stream is opened through the concrete session class. The check after the cast ends the
    // test here if logIn gave another kind of session, before a null pointer is used.
    auto session = std::dynamic_pointer_cast<LibsshSession>(logIn(server, authorizedKey(server)));
    ASSERT_TRUE(session);
    // The channel's window is 2 MiB, and the server's and the sockets' buffers hold about one more.
    QByteArray sent(8 * 1024 * 1024, Qt::Uninitialized);
    // The second term shifts the pattern by one every 4093 bytes, so it does not simply repeat
    // every 256. At i = 4093 the byte is 236 where the plain pattern would give 235. A block that
    // is lost, doubled or swapped therefore shows in the comparison.
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char((i * 7 + i / 4093) & 0xff);
    const QString path = server.folder() + QStringLiteral("/stream.sock");
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(path));
    qint64 written = 0;
    // These handlers run on the test's own thread, from its event loop, so data flows only while
    // the test waits through that loop. They hold references to local variables, which live until
    // the test ends.
    QObject::connect(&listener, &QLocalServer::newConnection, [&] {
        QLocalSocket *peer = listener.nextPendingConnection();
        // write() only puts the bytes in Qt's own buffer. bytesWritten reports what the system's
        // socket has really taken, and that is the number that stands still when the other side
        // stops reading.
        QObject::connect(peer, &QLocalSocket::bytesWritten, [&written](qint64 n) { written += n; });
        peer->write(sent);
    });
    auto channel = await(session->openStream(path));

    // Until the flow stops: the server has written what the channel and the sockets hold.
    qint64 seen = -1;
    // Stopped means 50 waits of 20 ms in a row, about a second, without a byte written; any
    // progress sets the count back to zero. Since seen starts at -1, the first wait ends at once
    // and only notes the current number.
    for (int still = 0; still < 50;) {
        [[maybe_unused]] const bool moved = QTest::qWaitFor([&] { return written != seen; }, 20);
        still = written == seen ? still + 1 : 0;
        seen = written;
    }
    ASSERT_GT(written, 1024 * 1024) << "more than the channel keeps for a receiver";
    // With all 8 MiB already written nothing would have been held back, and the test would pass
    // without touching the case it is for. Roughly 3 MiB fit on the way, so about 5 MiB should
    // still be waiting.
    ASSERT_LT(written, sent.size());

    struct Collect : DaemonChannel::Receiver {
        QByteArray bytes;
        // Lets received() add to the bytes on one thread while the test asks for their size on
        // another.
        std::mutex lock;
        void received(QByteArray chunk) override
        {
            std::lock_guard guard(lock);
            bytes += chunk;
        }
        void closed(QString) override {}
        qsizetype size()
        {
            std::lock_guard guard(lock);
            return bytes.size();
        }
    };
    auto collect = std::make_shared<Collect>();
    channel->start(collect);
    // Waits for at least the full length, not for exactly that length, so surplus bytes end the
    // wait too and are then caught by the comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return collect->size() >= sent.size(); }, int(std::chrono::milliseconds(guard).count())));
    EXPECT_TRUE(collect->bytes == sent);
    channel->close();
}

TEST(SshSession, ChannelsOpenedAtOnceGoOnAtTheirAnswersAlone)
{
    // A channel's opening and its command's request are answered in packets libssh takes in
    // without a word to the channel's job, and another job's call may be what reads them (libssh
    // reads the socket inside its calls). The job looks again after the poll that read its
    // answer, or after the round whose steps did. The quiet poll, which would look again after a
    // while anyway, is set far off: only the answers move the jobs.
    SshServer server;
    auto session = logIn(server, authorizedKey(server));
    struct QuietPollFarOff {
        // Set after the login, which so still runs with the usual value. The destructor puts 1000
        // back however the test is left, also by an exception; otherwise later tests in this
        // process would run with the far-off poll.
        QuietPollFarOff() { SshIo::setQuietPoll(600000); }
        ~QuietPollFarOff() { SshIo::setQuietPoll(1000); }
    } quietPollFarOff;
    // Four at a time: well within the sessions the test sshd lets a connection have open (its
    // MaxSessions, 10), which counts a round's sessions until it has ended their commands, a
    // moment after their answers came here.
    for (int round = 0; round < 30; ++round) {
        std::vector<QCoro::Task<CommandResult>> running;
        // The deadline turns an answer that nobody noticed into a failure after 20 seconds, naming
        // the round, where the test would otherwise hang.
        for (int i = 0; i < 4; ++i)
            running.push_back(withDeadline(std::chrono::seconds(20), session->run(QStringLiteral("echo %1").arg(i))));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(testing_support::wait(std::move(running[size_t(i)])).stdOut, QByteArray::number(i) + "\n")
                << "round " << round;
    }
}

TEST(SshSession, ShellRoundTrip)
{
    SshServer server;
    auto session = logIn(server, authorizedKey(server));
    auto shell = await(session->openShell(100, 30));
    // The shell works out the sum, so only its output can contain mark-42. The terminal may echo
    // the typed line, but that reads mark-$((40+2)) and does not end the loop early.
    await(shell->write("stty size; echo mark-$((40+2))\n"));
    QByteArray seen;
    // Output comes in pieces cut anywhere, perhaps "mark-" and then "42", so the search runs over
    // everything seen so far. A read without a value means the shell has ended, and the assertion
    // stops a loop that could not finish any more.
    while (!seen.contains("mark-42")) {
        const auto chunk = await(shell->read());
        ASSERT_TRUE(chunk.has_value()) << seen.constData();
        seen += *chunk;
    }
    // openShell and resize take columns before rows, while stty size prints rows first: 100 by 30
    // reads as "30 100", and 120 by 40 as "40 120".
    EXPECT_TRUE(seen.contains("30 100")) << seen.constData();
    await(shell->resize(120, 40));
    await(shell->write("stty size\n"));
    while (!seen.contains("40 120")) {
        const auto chunk = await(shell->read());
        ASSERT_TRUE(chunk.has_value()) << seen.constData();
        seen += *chunk;
    }
    await(shell->write("exit\n"));
    // Reads until there is no more, which is the sign that the shell has ended. Without this the
    // write below could still reach a shell that is just about to exit.
    while (await(shell->read()).has_value()) {
    }
    EXPECT_THROW(await(shell->write("x")), CoreError);
}

TEST(SshSession, SudoGetsThePasswordOnStandardInputOnly)
{
    SshServer server;
    auto session = logIn(server, authorizedKey(server));
    // A stand-in for sudo in the login's PATH: it keeps its arguments and what came on its
    // standard input, checks the password like sudo and runs the command.
    const QString folder = server.folder();
    // The script keeps its notes one folder above its own, where the test reads them. It asks for
    // a password only if sudo.password exists, and reads it with IFS= and -r so that spaces and
    // backslashes survive. Everything up to and including -- is dropped and the rest is run as the
    // command.
    writeFile(server.binFolder() + "/sudo", R"SH(#!/bin/sh
dir="$(dirname "$0")/.."
printf '%s\n' "$@" > "$dir/sudo.args"
case " $* " in *" -S "*) asks=1 ;; *) asks=0 ;; esac
if [ -f "$dir/sudo.password" ]; then
  if [ "$asks" = 0 ]; then echo "sudo: a password is required" >&2; exit 1; fi
  IFS= read -r given
  printf '%s' "$given" > "$dir/sudo.stdin"
  if [ "$given" != "$(cat "$dir/sudo.password")" ]; then
    echo "Sorry, try again." >&2; echo "sudo: 1 incorrect password attempt" >&2; exit 1
  fi
fi
while [ $# -gt 0 ]; do case "$1" in --) shift; break ;; *) shift ;; esac; done
exec "$@"
)SH",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther);
    // Quotes, a space and a command substitution: if a shell ever took this text as code, the
    // bytes kept in sudo.stdin would differ from it.
    const QString password = QStringLiteral("s3cret 'pass' $(reboot)");
    writeFile(folder + "/sudo.password", password.toUtf8());
    // The path holds an apostrophe, double quotes, spaces and a $HOME that is part of the name.
    // Any missing layer of quoting on the way would split or expand it, and the file would not be
    // found.
    const QString target = folder + "/it's a \"file\" $HOME";
    writeFile(target, "admin bytes");

    AdminFileRead read = await(session->adminRead(target, password));
    ASSERT_EQ(read.kind, AdminFileRead::Kind::bytes) << read.text.toStdString();
    EXPECT_EQ(read.data, "admin bytes");
    const QByteArray args = readFile(folder + "/sudo.args");
    EXPECT_FALSE(args.contains("s3cret")) << args.constData();
    // The path arrived as one word: the argument of the script that reads it.
    EXPECT_TRUE(args.endsWith("\nsh\n" + target.toUtf8() + "\n")) << args.constData();
    EXPECT_EQ(readFile(folder + "/sudo.stdin"), password.toUtf8());

    // The script fails in two ways, and each has its own kind: a wrong password gives the message
    // about an incorrect attempt, a call without -S the one that a password is required.
    EXPECT_EQ(await(session->adminRead(target, QStringLiteral("wrong"))).kind, AdminFileRead::Kind::passwordRefused);
    EXPECT_EQ(await(session->adminRead(target, std::nullopt)).kind, AdminFileRead::Kind::passwordNeeded);
    // Here the password is right and the command itself fails. Its error text has to come through
    // to the caller and must not be taken for a refused password.
    read = await(session->adminRead(folder + "/missing", password));
    EXPECT_EQ(read.kind, AdminFileRead::Kind::sudoText);
    EXPECT_TRUE(read.text.contains(QLatin1String("No such file"))) << read.text.toStdString();

    const AdminFileRead listing = await(session->adminList(folder, password));
    ASSERT_EQ(listing.kind, AdminFileRead::Kind::bytes) << listing.text.toStdString();
    EXPECT_TRUE(listing.data.contains("sudo.password"));

    // Without sudo at all.
    QFile::remove(server.binFolder() + "/sudo");
    // With the script gone, a sudo installed on this machine could be found in its place, so the
    // check runs only where there is none.
    if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty()) {
        EXPECT_EQ(await(session->adminRead(target, password)).kind, AdminFileRead::Kind::noSudo);
    }
}

TEST(SshSession, AuthorizedKeysChangeOverSftpWithABackup)
{
    SshServer server;
    const SshKey login = authorizedKey(server, QStringLiteral("login"));
    // An entry with options, a comment and a blank line stay as they are.
    const SshKey restricted = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("restricted"));
    server.authorize(QStringLiteral("# managed by hand"));
    server.authorize(QStringLiteral("command=\"echo hi there\",no-pty ") + restricted.publicLine);
    // Taken after all the lines are in place. The later comparisons are made against these exact
    // bytes, so the hand-written comment and the options may not change even by a space.
    const QByteArray before = readFile(server.authorizedKeysPath());
    auto session = logIn(server, login);

    QList<AuthorizedKey> keys = await(session->authorizedKeys());
    // Two keys from three lines: the hand-written comment stays in the file but is not listed as a
    // key.
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].fingerprint, login.fingerprint);
    EXPECT_EQ(keys[1].fingerprint, restricted.fingerprint);

    const SshKey added = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("new laptop"));
    AuthorizedKeyChange change = await(session->addAuthorizedKey(added.publicLine));
    EXPECT_EQ(change.status, QStringLiteral("added"));
    ASSERT_TRUE(change.backup.has_value());
    // The backup's path is relative to the login's home folder, and the backup holds the file as
    // it was before the change.
    EXPECT_EQ(readFile(server.homeFolder() + "/" + *change.backup), before);
    EXPECT_EQ(readFile(server.authorizedKeysPath()), before + added.publicLine.toUtf8() + "\n");
    EXPECT_EQ(await(session->authorizedKeys()).size(), 3);
    // The same line is there already; the same key under another name renames its line in place,
    // and a restricted line of a key keeps its restrictions.
    EXPECT_EQ(await(session->addAuthorizedKey(added.publicLine)).status, QStringLiteral("already_present"));
    const QString renamed = sshPublicKeyWithName(added.publicLine, QStringLiteral("other"));
    EXPECT_EQ(await(session->addAuthorizedKey(renamed)).status, QStringLiteral("replaced"));
    EXPECT_EQ(readFile(server.authorizedKeysPath()), before + renamed.toUtf8() + "\n");
    keys = await(session->authorizedKeys());
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[2].comment, QStringLiteral("other"));
    EXPECT_EQ(keys[2].keyType, QStringLiteral("ssh-ed25519"));
    EXPECT_FALSE(keys[2].options);
    EXPECT_EQ(keys[1].options, QStringLiteral("command=\"echo hi there\",no-pty"));
    EXPECT_EQ(keys[1].comment, QStringLiteral("restricted"));
    // The key is offered without its options but counts as present. Adding the plain line would
    // give the key back what its options take away.
    EXPECT_EQ(await(session->addAuthorizedKey(restricted.publicLine)).status, QStringLiteral("already_present"));
    // Takes the key back to its first name. Removing its line further down then has to leave
    // exactly the bytes of before.
    EXPECT_EQ(await(session->addAuthorizedKey(added.publicLine)).status, QStringLiteral("replaced"));

    // Lines that are not one plain public key never reach the file.
    const QByteArray now = readFile(server.authorizedKeysPath());
    const SshKey sneaky = generateSshKey(QStringLiteral("ed25519"), QString());
    // In turn: a second line hidden behind a line break, options in front of the key, a key that
    // cannot be read, and nothing at all. Each must throw, and the comparison after the loop shows
    // that none was written even in part.
    for (const QString &bad :
         {sneaky.publicLine + QStringLiteral("\nssh-ed25519 AAAA evil"), QStringLiteral("command=\"sh\" ") + sneaky.publicLine,
          QStringLiteral("ssh-ed25519 garbage"), QString()})
        EXPECT_THROW(await(session->addAuthorizedKey(bad)), CoreError) << bad.toStdString();
    EXPECT_EQ(readFile(server.authorizedKeysPath()), now);

    // Removing the key this session logged in with needs `anyway`.
    try {
        // Written as try and catch because the reason inside the refusal is checked too. The
        // failure after the call is reached only if nothing was thrown.
        await(session->removeAuthorizedKey(login.publicLine, false));
        ADD_FAILURE() << "the login's own key was removed";
    } catch (const KeyLockout &refusal) {
        EXPECT_EQ(refusal.reason(), KeyLockout::Reason::loginKey);
    }
    change = await(session->removeAuthorizedKey(added.publicLine, false));
    EXPECT_EQ(change.status, QStringLiteral("removed"));
    EXPECT_EQ(readFile(server.authorizedKeysPath()), before);
    // Removing a key that is not there is an answer and not an error, so the same removal can be
    // repeated.
    EXPECT_EQ(await(session->removeAuthorizedKey(added.publicLine, false)).status, QStringLiteral("not_present"));
    // The login's last key line goes only with `anyway`, also when it is not the login's key.
    EXPECT_EQ(await(session->removeAuthorizedKey(login.publicLine, true)).status, QStringLiteral("removed"));
    try {
        await(session->removeAuthorizedKey(restricted.publicLine, false));
        ADD_FAILURE() << "the last key line was removed";
    } catch (const KeyLockout &refusal) {
        EXPECT_EQ(refusal.reason(), KeyLockout::Reason::lastKey);
    }
    EXPECT_EQ(await(session->removeAuthorizedKey(restricted.publicLine, true)).status, QStringLiteral("removed"));
    EXPECT_EQ(await(session->authorizedKeys()), QList<AuthorizedKey>{});

    // A missing .ssh folder is made.
    QDir(server.homeFolder() + "/.ssh").removeRecursively();
    EXPECT_EQ(await(session->addAuthorizedKey(added.publicLine)).status, QStringLiteral("added"));
    EXPECT_EQ(readFile(server.homeFolder() + "/.ssh/authorized_keys"), added.publicLine.toUtf8() + "\n");
}

TEST(SshSession, ListingAuthorizedKeysLeavesTheOtherChannelsGoing)
{
    SshServer server;
    const SshKey login = authorizedKey(server, QStringLiteral("login"));
    auto session = logIn(server, login);
    // From here on the file is a pipe that this test writes: the listing waits on it meanwhile.
    const QString path = server.authorizedKeysPath();
    // Done only after the login, because the server has to read the real file to let the key in.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Started but not awaited. Opening a pipe to read blocks until someone opens it to write, so
    // the listing stays unfinished while the next command runs.
    auto listing = session->authorizedKeys();
    const CommandResult echo = testing_support::wait(
        withDeadline(std::chrono::seconds(20), session->run(QStringLiteral("echo going"))));
    EXPECT_EQ(echo.stdOut, "going\n");

    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
        // Opening a pipe to write with O_NONBLOCK fails as long as nobody has it open to read.
        // Success therefore proves that the listing has got to the file. With 500 tries 20 ms
        // apart this takes about ten seconds at most, and the event loop runs in between.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            QTest::qWait(20);
    }
    ASSERT_GE(fd, 0) << "the listing never opened the file";
    const SshKey restricted = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("restricted"));
    // The options contain spaces within quotes, so a reader that cut the line at its first space
    // would take part of the command for the key type.
    const QByteArray content = login.publicLine.toUtf8() + "\ncommand=\"rm -rf ~\",no-pty " + restricted.publicLine.toUtf8()
        + "\n";
    // A few hundred bytes fit into the pipe in one piece, so a single write is enough. Closing the
    // descriptor afterwards gives the reader its end of file; until then the listing would go on
    // waiting.
    EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    const QList<AuthorizedKey> keys = await(std::move(listing));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].fingerprint, login.fingerprint);
    EXPECT_EQ(keys[1].fingerprint, restricted.fingerprint);
    EXPECT_EQ(keys[1].options, QStringLiteral("command=\"rm -rf ~\",no-pty"));
}

TEST(SshSession, WithoutAPosixShellTheListingGoesOverSftp)
{
    SshServer server;
    const SshKey login = authorizedKey(server, QStringLiteral("login"));
    auto session = logIn(server, login);
    // The login's `sh` answers as a shell that doesn't know the word would.
    writeFile(server.binFolder() + "/sh", "#!/bin/sh\necho \"'sh' is not recognized as a command\" >&2\nexit 127\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Makes sure that the replaced sh is the one the login finds. Otherwise the listing could
    // succeed the usual way and the test would show nothing about the way over SFTP.
    ASSERT_EQ(await(session->run(QStringLiteral("sh -c true"))).exitStatus, 127);
    const QList<AuthorizedKey> keys = await(session->authorizedKeys());
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].fingerprint, login.fingerprint);
}

TEST(SshSession, RemovingTheDaemonKeepsWhatItShould)
{
    SshServer server;
    auto session = logIn(server, authorizedKey(server));
    const QString dir = server.daemonHome();
    QDir(dir).mkpath(QStringLiteral("bin"));
    QDir(dir).mkpath(QStringLiteral("history"));
    writeFile(dir + "/bin/vantled", "program");
    writeFile(dir + "/history/chat.json", "{}");
    // An installed agent listed outside the home folder is never removed.
    const QString outside = server.folder() + "/agent-outside";
    writeFile(outside, "agent");
    // The list holds one path on each line. The file it names exists, so its survival shows that
    // it was spared and not merely missing.
    writeFile(dir + "/installed-agents", outside.toUtf8() + "\n");

    // With both arguments true the program goes and the chat history stays; the call with both
    // false below takes the history too.
    const DaemonUninstallReport report = await(session->removeDaemon(true, true));
    EXPECT_FALSE(QFile::exists(dir + "/bin/vantled"));
    EXPECT_TRUE(QFile::exists(dir + "/history/chat.json"));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(report.removed.contains(dir + "/bin")) << report.removed.join('|').toStdString();
    EXPECT_EQ(report.notes.size(), 2) << report.notes.join('|').toStdString();

    // Runs on a folder whose program is already gone, so removing in two steps has to work, and
    // the report names only what this second call removed.
    const DaemonUninstallReport second = await(session->removeDaemon(false, false));
    EXPECT_FALSE(QFile::exists(dir + "/history"));
    EXPECT_EQ(second.removed.size(), 1);
}
