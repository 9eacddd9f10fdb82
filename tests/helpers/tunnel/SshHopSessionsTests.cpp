// Hop chains over real sshd servers on loopback: two hops, the second reached through the first,
// logged in with the handed keys and pinned to their host keys; a hop that takes only a key the
// app holds, logged in with the app's signature or refused with the app's reason, or let go when
// the helper stops or ends before the app answers; and TCP connections carried over a chain to
// their ends.

#include "SshServer.h"
#include "TestSupport.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"
#include "helpers/tunnel/control/AppSignAgent.h"
#include "helpers/tunnel/control/SshHopSessions.h"
#include "helpers/tunnel/control/TunnelLogins.h"
#include "tunnel/TunnelSigning.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

namespace tunnel_test {
namespace {

using testing_support::SshServer;

template <typename T>
T await(QCoro::Task<T> task)
{
    return testing_support::wait(withDeadline(std::chrono::seconds(120), std::move(task)));
}

TunnelPlan::Hop hopTo(const SshServer &server, const QString &name)
{
    return TunnelPlan::Hop{.id = QUuid::createUuid(),
                           .name = name,
                           .host = server.host(),
                           .port = server.port(),
                           .user = SshServer::currentUser(),
                           .hostKey = server.hostKey()};
}

TEST(SshHopSessions, OpensAChainOfTwoServersWithTheHandedLoginsOnly)
{
    SshServer first, second;
    const SshKey firstKey = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("first"));
    const SshKey secondKey = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("second"));
    first.authorize(firstKey.publicLine);
    second.authorize(secondKey.publicLine);
    const auto hop1 = hopTo(first, QStringLiteral("First"));
    const auto hop2 = hopTo(second, QStringLiteral("Second"));

    TunnelLogins logins;
    SshHopSessions sessions([&](const QUuid &id) { return logins.login(id); });
    try {
        await(sessions.open({hop1, hop2}));
        ADD_FAILURE() << "opened without logins";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Vantle gave the tunnel no login for First."));
    }

    logins.hand({{hop1.id, HandedLogin{firstKey.privateOpenssh, {}}}, {hop2.id, HandedLogin{secondKey.privateOpenssh, {}}}});
    const TunnelSessionRef chain = await(sessions.open({hop1, hop2}));
    const auto *end = dynamic_cast<SshHopSession *>(chain.get());
    ASSERT_TRUE(end);
    // The end of the chain is the second server, reached through the first.
    const CommandResult result = await(end->session()->run(QStringLiteral("echo $SSH_CONNECTION")));
    EXPECT_TRUE(result.stdOut.trimmed().endsWith(" " + QByteArray::number(second.port()))) << result.stdOut.toStdString();

    // A host key other than the pinned one ends the chain at that hop.
    auto wrongKey = hop2;
    wrongKey.hostKey = first.hostKey();
    EXPECT_THROW(await(sessions.open({hop1, wrongKey})), std::exception);
    // A hop without a recorded key is refused before anything is sent, never trusted on sight.
    auto unpinned = hop2;
    unpinned.hostKey.clear();
    try {
        await(sessions.open({hop1, unpinned}));
        ADD_FAILURE() << "opened a hop without a pinned host key";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Second has no recorded host key. Check its identity in Vantle first."));
    }

    // The chain runs through the first server: with it gone, the end is gone too.
    first.stop();
    EXPECT_THROW(await(end->session()->run(QStringLiteral("true"))), std::exception);
}

// The app's side of the sign requests: each one it is told of answered with its own checks
// against the work it carries and the key this device holds.
QCoro::Task<void> answerAsTheApp(TunnelLogins *logins, TunnelWork work, TunnelSecrets secrets)
{
    for (const TunnelSignRequest &request : logins->pendingRequests())
        logins->answer(co_await TunnelSigning::signTunnelRequest(request, work, secrets));
}

TEST(SshHopSessions, AHopThatTakesOnlyTheAppsKeyLogsInWithTheAppsSignature)
{
    SshServer server;
    const auto device = SecureEnclaveSigner::generate();
    const auto other = SecureEnclaveSigner::generate();
    server.authorize(device->publicKeyLine(QStringLiteral("device")));
    auto hop = hopTo(server, QStringLiteral("Exit"));
    hop.login = TunnelPlan::Login{TunnelPlan::Login::Kind::deviceKey, {}, device->publicKeyLine(QStringLiteral("device"))};

    TunnelLogins logins;
    TunnelWork carried{TunnelPlan{TunnelPlan::Mode::everything, {hop}}, {}};
    std::shared_ptr<HardwareSigner> held = device;
    int asked = 0;
    logins.signThroughApp([&] {
        ++asked;
        TunnelSecrets secrets;
        secrets.deviceSigner = [held] { return held; };
        startTask("answering as the app",
                  [&logins, carried, secrets](TaskHandle) { return answerAsTheApp(&logins, carried, secrets); });
    });
    SshHopSessions sessions([&](const QUuid &id) { return logins.login(id); },
                            [&](std::optional<QString> fingerprint, QByteArray data) {
                                EXPECT_FALSE(fingerprint) << "this device's key has no fingerprint in the request";
                                return logins.requestSignature(std::move(fingerprint), std::move(data));
                            });

    const TunnelSessionRef chain = await(sessions.open({hop}));
    const auto *end = dynamic_cast<SshHopSession *>(chain.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(await(end->session()->run(QStringLiteral("echo signed"))).stdOut.trimmed(), QByteArray("signed"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(logins.pendingRequests().isEmpty());

    // The app refuses a login it does not carry (another user on that server), and one for a key
    // other than the one it holds: the login fails with the app's reason.
    const QString refused = QStringLiteral(
        "Vantle didn't sign the login to Exit: Vantle signs only logins to the tunnel's own servers.");
    struct Case {
        const char *what;
        QString carriedUser;
        std::shared_ptr<HardwareSigner> held;
    };
    const Case cases[] = {{"a hop the work does not carry", QStringLiteral("somebody-else"), device},
                          {"a key other than the hop's", hop.user, other}};
    for (const Case &c : cases) {
        carried.plan->hops[0].user = c.carriedUser;
        held = c.held;
        try {
            await(sessions.open({hop}));
            ADD_FAILURE() << c.what << ": logged in";
        } catch (const UserError &e) {
            EXPECT_EQ(e.message(), refused) << c.what;
        }
    }
    EXPECT_EQ(asked, 3);
}

// A login waiting for the app's signature when the helper stops (the stop ends the waiting
// requests) or ends (its agents are closed) fails at once rather than keep its session's thread
// reading the agent: that thread is joined before the helper can end.
TEST(SshHopSessions, ALoginWaitingForTheAppsSignatureEndsWhenTheHelperStopsOrEnds)
{
    SshServer server;
    const auto device = SecureEnclaveSigner::generate();
    server.authorize(device->publicKeyLine(QStringLiteral("device")));
    auto hop = hopTo(server, QStringLiteral("Exit"));
    hop.login = TunnelPlan::Login{TunnelPlan::Login::Kind::deviceKey, {}, device->publicKeyLine(QStringLiteral("device"))};

    struct Case {
        const char *what;
        std::function<void(TunnelLogins &)> end;
    };
    const QList<Case> cases = {
        {"the stop", [](TunnelLogins &logins) { logins.close(QStringLiteral("The tunnel stopped.")); }},
        {"the end", [](TunnelLogins &) { AppSignAgent::endAll(); }},
    };
    for (const Case &c : cases) {
        const char *what = c.what;
        TunnelLogins logins;
        SshHopSessions sessions([&](const QUuid &id) { return logins.login(id); },
                                [&](std::optional<QString> fingerprint, QByteArray data) {
                                    return logins.requestSignature(std::move(fingerprint), std::move(data));
                                });
        auto outcome = std::make_shared<std::optional<QString>>();
        const QList<TunnelPlan::Hop> chain{hop};
        startTask("opening", [&sessions, chain, outcome](TaskHandle) -> QCoro::Task<void> {
            try {
                auto opening = sessions.open(chain);
                co_await std::move(opening);
                *outcome = QString::fromLatin1("logged in");
            } catch (const std::exception &e) {
                *outcome = QString::fromUtf8(e.what());
            }
        });
        const auto within = [](int ms, const std::function<bool()> &condition) {
            QElapsedTimer timer;
            timer.start();
            while (!condition() && timer.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        };
        ASSERT_TRUE(within(30000, [&] { return !logins.pendingRequests().isEmpty(); })) << what << ": no sign request came";
        c.end(logins);
        EXPECT_TRUE(within(15000, [&] { return outcome->has_value(); })) << what << ": the login still waits";
        EXPECT_NE(outcome->value_or(QString()), QStringLiteral("logged in")) << what;
        // Whatever still waits is let go before the next case.
        logins.close(QStringLiteral("The test ended."));
        within(15000, [&] { return outcome->has_value(); });
    }
}

// A listener on loopback whose one connection is handled by `serve` on a thread of its own.
struct OneConnection {
    int listener = -1;
    quint16 port = 0;
    std::thread thread;

    explicit OneConnection(std::function<void(int)> serve)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 && listen(listener, 1) == 0
            && getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) == 0)
            port = ntohs(at.sin_port);
        thread = std::thread([this, serve = std::move(serve)] {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                serve(fd);
                close(fd);
            }
        });
    }
    ~OneConnection()
    {
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
};

// Everything `fd` gives until its end, for at most `seconds`; a slow reader takes `piece` bytes
// at a time and pauses after each.
QByteArray readToEnd(int fd, int seconds = 10, std::size_t piece = 65536, std::chrono::microseconds pause = {})
{
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    std::vector<char> buffer(piece);
    while (!waited.hasExpired(seconds * 1000)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        out.append(buffer.data(), n);
        std::this_thread::sleep_for(pause);
    }
    return out;
}

// `size` bytes of a pattern that shows any byte lost, doubled or moved.
QByteArray patterned(qsizetype size, int step)
{
    QByteArray out(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(i * step % 251);
    return out;
}

// A target that sends `bytes` as fast as it is taken, then ends.
std::function<void(int)> sendsAll(const QByteArray &bytes)
{
    return [&bytes](int fd) {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    };
}

// A chain of one hop to a loopback sshd.
struct OneHop {
    SshServer server;
    TunnelLogins logins;
    TunnelSessionRef chain;

    OneHop()
    {
        const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("hop"));
        server.authorize(key.publicLine);
        const auto hop = hopTo(server, QStringLiteral("Exit"));
        logins.hand({{hop.id, HandedLogin{key.privateOpenssh, {}}}});
        SshHopSessions sessions([this](const QUuid &id) { return logins.login(id); });
        chain = await(sessions.open({hop}));
    }
};

TEST(SshHopSessions, AConnectionThatEndsItsSendingStillGetsTheAnswer)
{
    OneHop hop;
    OneConnection counting([](int fd) {
        const QByteArray request = readToEnd(fd);
        const QByteArray answer = "got " + QByteArray::number(request.size()) + "\n";
        [[maybe_unused]] const auto sent = send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    });
    const int fd = await(hop.chain->openTcp(QStringLiteral("127.0.0.1"), counting.port));
    ASSERT_EQ(send(fd, "hello", 5, MSG_NOSIGNAL), 5) << strerror(errno);
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(readToEnd(fd), QByteArray("got 5\n"));
    close(fd);
}

TEST(SshHopSessions, TheServersEndReachesALateReaderAfterEveryByte)
{
    // More than the local socket holds, then the end at once.
    OneHop hop;
    const QByteArray much = patterned(768 << 10, 7);
    OneConnection sending(sendsAll(much));
    const int fd = await(hop.chain->openTcp(QStringLiteral("127.0.0.1"), sending.port));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const QByteArray got = readToEnd(fd);
    EXPECT_EQ(got.size(), much.size());
    EXPECT_TRUE(got == much);
    close(fd);
}

TEST(SshHopSessions, ASlowReaderGetsALargeAnswerWholeAndInOrder)
{
    // Far more than the local socket and the hop's own buffer hold: the hop writes what waits as
    // the reader makes room, piece by piece, while the server's bytes keep coming behind it.
    OneHop hop;
    const QByteArray much = patterned(8 << 20, 13);
    OneConnection sending(sendsAll(much));
    const int fd = await(hop.chain->openTcp(QStringLiteral("127.0.0.1"), sending.port));
    const QByteArray got = readToEnd(fd, 60, 16384, std::chrono::microseconds(300));
    close(fd);
    ASSERT_EQ(got.size(), much.size());
    EXPECT_TRUE(got == much);
}

TEST(SshHopSessions, ReadsTheServersNetworksFromItsAddresses)
{
    const QString output = QStringLiteral(
        "2: eth0    inet 10.1.2.3/24 brd 10.1.2.255 scope global eth0\\       valid_lft forever\n"
        "3: wg0    inet 172.16.9.1/16 scope global wg0\n"
        "4: eth1    inet 10.1.2.9/24 scope global secondary eth1\n"
        "garbage\n");
    EXPECT_EQ(networksFromAddressList(output), (QStringList{QStringLiteral("10.1.2.0/24"), QStringLiteral("172.16.0.0/16")}));
}

} // namespace
} // namespace tunnel_test
