// Port forwards over a real session to the loopback sshd: a web server on loopback reached through
// a local forward, a SOCKS5 proxy and a remote forward; many connections at once; a server that
// closes mid-stream; stopping; a port that is taken; a session that ends; and the SOCKS5 reading.

#include "ClosedPort.h"
#include "LoopbackWeb.h"
#include "SshTestSupport.h"

#include "core/platform/PortBinding.h"
#include "core/ssh/Socks5.h"
#include "core/ssh/SshIo.h"
#include "forwards/PortInUse.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace ssh_tests;
using testing_support::LoopbackWeb;
using testing_support::SshServer;
using testing_support::WebReply;

namespace {

ForwardSetup forwardSetup(ForwardSetup::Kind kind, quint16 listenPort, quint16 targetPort,
                          QString targetHost = QStringLiteral("127.0.0.1"))
{
    return ForwardSetup{kind, QStringLiteral("localhost"), listenPort, std::move(targetHost), targetPort};
}

// Runs blocking client work off the main thread while the main thread's event loop turns.
template <typename F>
auto offMainThread(F work)
{
    auto future = QtConcurrent::run(std::move(work));
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 120000));
    return future.result();
}

// A listening socket on loopback; its port goes to `port`. A small `receiveBuffer` is inherited by
// the connections it accepts (the server's writes to them then back up soon).
int loopbackListener(int backlog, quint16 *port, int receiveBuffer = 0)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// A blocking read or write on `fd` gives up after 30 seconds: a stuck connection fails its test
// instead of hanging it.
void giveUpAfterAWhile(int fd)
{
    const timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// While it lives, a quiet I/O thread does not step its jobs anyway after a second: only what is
// reported moves a job.
struct QuietPollFarOff {
    QuietPollFarOff() { SshIo::setQuietPoll(600000); }
    ~QuietPollFarOff() { SshIo::setQuietPoll(1000); }
};

class SshForwardTest : public ::testing::Test {
protected:
    SshForwardTest() : key(authorizedKey(server)), session(logIn(server, key)) {}
    ~SshForwardTest() override
    {
        if (session)
            await(session->close());
    }

    std::shared_ptr<PortForward> open(const ForwardSetup &s) { return await(session->openForward(s)); }

    SshServer server;
    SshKey key;
    LoopbackWeb web;
    std::shared_ptr<SshSession> session;
};

} // namespace

TEST_F(SshForwardTest, ALocalForwardCarriesAWebPageAndCountsItsTraffic)
{
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const ForwardStatus opened = forward->status();
    ASSERT_TRUE(opened.running);
    ASSERT_NE(opened.port, 0);
    // It listens on loopback only.
    EXPECT_FALSE(port_binding::portIsFree(opened.port, QStringLiteral("localhost")));

    const WebReply reply = offMainThread([port = opened.port] { return testing_support::getThrough(port, "/bytes/3000000"); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.bodyBytes, 3000000);
    EXPECT_TRUE(reply.intact);

    ASSERT_TRUE(QTest::qWaitFor([&] { return forward->status().openConnections == 0; }, 60000));
    const ForwardStatus after = forward->status();
    EXPECT_EQ(after.totalConnections, 1u);
    EXPECT_GT(after.bytesReceived, 3000000u);
    EXPECT_GT(after.bytesSent, 0u);
}

TEST_F(SshForwardTest, ManyConnectionsAtOnceEachGetTheirOwnBytes)
{
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = forward->status().port;
    constexpr int connections = 40;
    const QList<WebReply> replies = offMainThread([port] {
        std::vector<std::thread> clients;
        QList<WebReply> out(connections);
        for (int i = 0; i < connections; ++i)
            clients.emplace_back([&out, i, port] {
                out[i] = testing_support::getThrough(port, "/bytes/" + QByteArray::number(100000 + i * 7919));
            });
        for (auto &c : clients)
            c.join();
        return out;
    });
    for (int i = 0; i < connections; ++i) {
        EXPECT_EQ(replies[i].bodyBytes, 100000 + i * 7919) << i;
        EXPECT_TRUE(replies[i].intact) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward->status().openConnections == 0; }, 60000));
    EXPECT_EQ(forward->status().totalConnections, quint64(connections));
}

TEST_F(SshForwardTest, SlowReadersHoldTheServerBackAndStillGetEveryByteInOrder)
{
    // Readers that stop for a while, beside a fast one on the same session: the forward's socket
    // fills, then what waits for it, then the channel's window, and each is taken up again when
    // they read on.
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = forward->status().port;
    constexpr int slow = 3;
    constexpr qint64 bytes = 7 * 1024 * 1024 + 123;
    const QList<WebReply> replies = offMainThread([port] {
        std::vector<std::thread> clients;
        QList<WebReply> out(slow + 1);
        for (int i = 0; i <= slow; ++i)
            clients.emplace_back([&out, i, port] {
                const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
                out[i] = testing_support::httpGet(fd, "/bytes/" + QByteArray::number(bytes), i < slow ? 150 : 0);
            });
        for (auto &c : clients)
            c.join();
        return out;
    });
    for (int i = 0; i <= slow; ++i) {
        EXPECT_EQ(replies[i].bodyBytes, bytes) << i;
        EXPECT_TRUE(replies[i].intact) << i;
    }
}

TEST_F(SshForwardTest, ASenderGoesOnAsSoonAsTheServerReopensItsWindow)
{
    // A target that reads nothing for a while: the server stops taking the channel's bytes and its
    // window shuts. Once the target reads on, the server reopens the window, and the connection
    // must go on at that word alone: the quiet poll that would look again anyway is set far off.
    SshIo::setQuietPoll(600000);
    quint16 targetPort = 0;
    const int listener = loopbackListener(1, &targetPort);
    ASSERT_GE(listener, 0);
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, targetPort));
    const quint16 port = forward->status().port;

    constexpr std::size_t bytes = 48u << 20;
    std::atomic<std::size_t> received{0};
    std::atomic<bool> inOrder{true};
    std::atomic<int> finished{0};
    const auto at = [](std::size_t i) { return char(i * 7 + (i >> 16)); };
    std::thread target([&] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::vector<char> buffer(1 << 16);
        std::size_t count = 0;
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[std::size_t(i)] != at(count + std::size_t(i)))
                    inOrder = false;
            count += std::size_t(n);
        }
        received = count;
        if (fd >= 0)
            ::close(fd);
        ++finished;
    });
    std::thread client([&] {
        const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
        std::vector<char> block(1 << 20);
        for (std::size_t sent = 0; fd >= 0 && sent < bytes;) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = at(sent + i);
            std::size_t offset = 0;
            while (offset < block.size()) {
                const ssize_t n = ::send(fd, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                offset += std::size_t(n);
            }
            if (offset < block.size())
                break;
            sent += block.size();
        }
        if (fd >= 0) {
            ::shutdown(fd, SHUT_WR);
            char byte;
            while (::read(fd, &byte, 1) > 0) {
            }
            ::close(fd);
        }
        ++finished;
    });
    const bool done = QTest::qWaitFor([&] { return finished == 2; }, 60000);
    SshIo::setQuietPoll(1000);
    if (!done) {
        // Ending the session lets the stuck connection go, and the threads end.
        ADD_FAILURE() << "the connection stopped with the window shut; " << received << " bytes arrived";
        await(session->close());
        session.reset();
        ::shutdown(listener, SHUT_RDWR);
    }
    client.join();
    target.join();
    ::close(listener);
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(inOrder);
}

TEST_F(SshForwardTest, ManyUploadsGoOnThroughShutWindowsAndPassOnTheirEnds)
{
    // Several connections at once each send more than the server's window to a target that reads
    // nothing at first: every window shuts with bytes waiting here. Each connection must go on
    // when its window reopens and pass on its end of file after its last byte, moved by what
    // the session reports alone (nothing marks a job with bytes waiting when the session's
    // socket turns writable).
    const QuietPollFarOff farOff;
    quint16 targetPort = 0;
    const int listener = loopbackListener(16, &targetPort, 32 * 1024);
    ASSERT_GE(listener, 0);
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, targetPort));
    const quint16 port = forward->status().port;
    constexpr int connections = 8;
    constexpr std::size_t bytes = 5u << 20;
    const auto fold = [](quint64 hash, const char *data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ quint8(data[i])) * 1099511628211ull;
        return hash;
    };
    // Each accepted connection: wait, read to the end, answer with what arrived, close.
    std::thread target([&] {
        std::vector<std::thread> readers;
        for (int i = 0; i < connections; ++i) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            readers.emplace_back([fd, fold] {
                giveUpAfterAWhile(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                std::vector<char> buffer(1 << 16);
                std::size_t count = 0;
                quint64 hash = 14695981039346656037ull;
                for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
                    hash = fold(hash, buffer.data(), std::size_t(n));
                    count += std::size_t(n);
                }
                const QByteArray answer = QByteArray::number(qulonglong(count)) + ' ' + QByteArray::number(hash);
                ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
                ::close(fd);
            });
        }
        for (auto &r : readers)
            r.join();
    });
    const QList<QByteArray> answers = offMainThread([port] {
        std::vector<std::thread> clients;
        QList<QByteArray> out(connections);
        for (int c = 0; c < connections; ++c)
            clients.emplace_back([&out, c, port] {
                const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
                if (fd < 0)
                    return;
                giveUpAfterAWhile(fd);
                std::vector<char> block(bytes);
                for (std::size_t i = 0; i < bytes; ++i)
                    block[i] = char(i * 7 + std::size_t(c) * 13 + (i >> 12));
                std::size_t sent = 0;
                for (ssize_t n; sent < bytes && (n = ::send(fd, block.data() + sent, bytes - sent, MSG_NOSIGNAL)) > 0;)
                    sent += std::size_t(n);
                ::shutdown(fd, SHUT_WR);
                char reply[64];
                for (ssize_t n; (n = ::read(fd, reply, sizeof reply)) > 0;)
                    out[c].append(reply, n);
                ::close(fd);
            });
        for (auto &c : clients)
            c.join();
        return out;
    });
    ::shutdown(listener, SHUT_RDWR);
    target.join();
    ::close(listener);
    for (int c = 0; c < connections; ++c) {
        std::vector<char> block(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            block[i] = char(i * 7 + std::size_t(c) * 13 + (i >> 12));
        const QByteArray expected = QByteArray::number(qulonglong(bytes)) + ' '
            + QByteArray::number(fold(14695981039346656037ull, block.data(), bytes));
        EXPECT_EQ(answers[c], expected) << c;
    }
}

TEST_F(SshForwardTest, ARoundTripStepsOnlyTheConnectionItConcerns)
{
    // A hundred quiet connections beside one busy one on the same session. libssh tells every
    // channel whenever the session's socket turns writable, after each of its writes: that must
    // not step every connection at each of the busy one's round trips.
    const QuietPollFarOff farOff;
    quint16 quietPort = 0, echoPort = 0;
    // The server's connections to the quiet target wait in its backlog, open and idle.
    const int quietTarget = loopbackListener(256, &quietPort);
    const int echoTarget = loopbackListener(1, &echoPort);
    ASSERT_GE(quietTarget, 0);
    ASSERT_GE(echoTarget, 0);
    const auto quietForward = open(forwardSetup(ForwardSetup::Kind::local, 0, quietPort));
    const auto echoForward = open(forwardSetup(ForwardSetup::Kind::local, 0, echoPort));
    const quint16 quiet = quietForward->status().port;
    const quint16 echo = echoForward->status().port;
    std::thread echoing([echoTarget] {
        const int fd = ::accept4(echoTarget, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            giveUpAfterAWhile(fd);
        char byte;
        while (fd >= 0 && ::read(fd, &byte, 1) == 1 && ::write(fd, &byte, 1) == 1) {
        }
        if (fd >= 0)
            ::close(fd);
    });
    constexpr int idle = 100;
    constexpr int rounds = 200;
    const auto [echoed, steps] = offMainThread([quiet, echo] {
        std::vector<int> idlers;
        for (int i = 0; i < idle; ++i)
            idlers.push_back(testing_support::connectTcp(QStringLiteral("127.0.0.1"), quiet));
        const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), echo);
        if (fd >= 0)
            giveUpAfterAWhile(fd);
        int count = 0;
        const auto roundTrip = [fd, &count](int i) {
            char byte = char('a' + i % 26);
            if (fd < 0 || ::write(fd, &byte, 1) != 1 || ::read(fd, &byte, 1) != 1 || byte != char('a' + i % 26))
                return false;
            ++count;
            return true;
        };
        // Every channel is open and the session quiet: the jobs are stepped no more.
        for (int i = 0; i < 10; ++i)
            roundTrip(i);
        for (quint64 last = ~0ull, i = 0; last != SshIo::stepCount() && i < 50; ++i) {
            last = SshIo::stepCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const quint64 before = SshIo::stepCount();
        for (int i = 0; i < rounds && roundTrip(i); ++i) {
        }
        const quint64 steps = SshIo::stepCount() - before;
        if (fd >= 0)
            ::close(fd);
        for (const int idler : idlers)
            if (idler >= 0)
                ::close(idler);
        return std::pair{count, steps};
    });
    ::shutdown(echoTarget, SHUT_RDWR); // the echo target's accept gives up if nobody came
    echoing.join();
    ::close(quietTarget);
    ::close(echoTarget);
    ASSERT_EQ(echoed, rounds + 10);
    // A round trip steps the busy connection a few times; stepping all took over a hundred.
    EXPECT_LT(steps, quint64(rounds) * 10) << steps << " job steps for " << rounds << " round trips";
}

TEST_F(SshForwardTest, AConnectionsBytesAreTakenAtTheFirstPollThatReportsThem)
{
    // One byte at a time through a forward to an echo target: each round trip needs a few polls of
    // the session. A connection whose socket is ready must be stepped at once, not after the loop
    // has polled on for more of the server's bytes (it did so up to 32 times per wake).
    quint16 targetPort = 0;
    const int listener = loopbackListener(1, &targetPort);
    ASSERT_GE(listener, 0);
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, targetPort));
    const quint16 port = forward->status().port;
    std::thread echo([listener] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        char byte;
        while (fd >= 0 && ::read(fd, &byte, 1) == 1 && ::write(fd, &byte, 1) == 1) {
        }
        if (fd >= 0)
            ::close(fd);
    });
    constexpr int rounds = 200;
    const auto [echoed, polls] = offMainThread([port] {
        const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
        int count = 0;
        quint64 before = 0;
        for (int i = 0; fd >= 0 && i < rounds + 10; ++i) {
            if (i == 10) // the channel is open and settled
                before = SshIo::pollCount();
            char byte = char('a' + i % 26);
            if (::write(fd, &byte, 1) != 1 || ::read(fd, &byte, 1) != 1 || byte != char('a' + i % 26))
                break;
            ++count;
        }
        const quint64 polls = SshIo::pollCount() - before;
        if (fd >= 0)
            ::close(fd);
        return std::pair{count, polls};
    });
    echo.join();
    ::close(listener);
    ASSERT_EQ(echoed, rounds + 10);
    EXPECT_LT(polls, quint64(rounds) * 12) << polls << " polls for " << rounds << " round trips";
}

TEST_F(SshForwardTest, TheServersBytesAreReadOnWhileTheyComeBeforeTheJobsAreSteppedAgain)
{
    // libssh reads at most 64 KiB of the session's socket per poll, and a read often ends inside a
    // packet: such a poll calls nothing back. Reading must go on through them while bytes keep
    // coming, not end at each and look at every job of the session (with 200 connections at once
    // that cost the I/O thread a tenth to a fifth more work).
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = forward->status().port;
    constexpr qint64 bytes = 16000000;
    const auto [reply, polls, rounds] = offMainThread([port] {
        const quint64 pollsBefore = SshIo::pollCount();
        const quint64 roundsBefore = SshIo::roundCount();
        const WebReply r = testing_support::getThrough(port, "/bytes/" + QByteArray::number(bytes));
        return std::tuple{r, SshIo::pollCount() - pollsBefore, SshIo::roundCount() - roundsBefore};
    });
    ASSERT_EQ(reply.bodyBytes, bytes);
    EXPECT_TRUE(reply.intact);
    // Reading on takes 5 to 10 polls a round here (under a busy machine's load, about 3, as the
    // reads catch up with the bytes); ending at each poll takes a round for every one.
    EXPECT_LT(rounds * 2, polls) << rounds << " rounds of stepping for " << polls << " polls";
}

TEST_F(SshForwardTest, AServerClosingMidStreamEndsThatConnectionCleanlyOnly)
{
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = forward->status().port;
    const WebReply cut = offMainThread([port] { return testing_support::getThrough(port, "/cut/2000000"); });
    // The half that was sent arrives whole, then the connection ends.
    EXPECT_EQ(cut.bodyBytes, 1000000);
    EXPECT_TRUE(cut.intact);
    const WebReply next = offMainThread([port] { return testing_support::getThrough(port, "/bytes/5000"); });
    EXPECT_EQ(next.bodyBytes, 5000);
    EXPECT_TRUE(next.intact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward->status().openConnections == 0; }, 60000));
    EXPECT_TRUE(forward->status().running);
}

TEST_F(SshForwardTest, ATargetNothingListensOnIsReportedAsAProblem)
{
    // A port nothing listens on.
    const testing_support::ClosedPort refusing;
    const quint16 closed = refusing.port();

    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, closed));
    const ForwardStatus before = forward->status();
    const WebReply reply = offMainThread([port = before.port] { return testing_support::getThrough(port, "/bytes/10"); });
    EXPECT_EQ(reply.bodyBytes, 0);
    const ForwardStatus after = await(forward->nextStatus(before.version));
    ASSERT_TRUE(after.problem.has_value());
    EXPECT_TRUE(after.problem->contains(QString::number(closed))) << after.problem->toStdString();
    EXPECT_TRUE(after.running);
}

TEST_F(SshForwardTest, ASocksProxyConnectsByNameAndByAddress)
{
    const auto forward = open(ForwardSetup{ForwardSetup::Kind::dynamic, QStringLiteral("localhost"), 0, {}, 0});
    const quint16 proxy = forward->status().port;
    QStringList hosts = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
    if (web.hasIpv6())
        hosts << QStringLiteral("::1");
    for (const QString &host : hosts) {
        SCOPED_TRACE(host.toStdString());
        const auto result = offMainThread([proxy, host, target = web.port()] {
            const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), proxy);
            const int code = testing_support::socksConnect(fd, host, target);
            if (code != 0) {
                ::close(fd);
                return std::make_pair(code, WebReply());
            }
            return std::make_pair(code, testing_support::httpGet(fd, "/bytes/70000"));
        });
        EXPECT_EQ(result.first, 0);
        EXPECT_EQ(result.second.bodyBytes, 70000);
        EXPECT_TRUE(result.second.intact);
    }
}

TEST_F(SshForwardTest, ASocksProxyRefusesWhatItCannotDo)
{
    const auto forward = open(ForwardSetup{ForwardSetup::Kind::dynamic, QStringLiteral("localhost"), 0, {}, 0});
    const quint16 proxy = forward->status().port;
    auto ask = [proxy](quint16 port, quint8 command) {
        return offMainThread([proxy, port, command] {
            const int fd = testing_support::connectTcp(QStringLiteral("127.0.0.1"), proxy);
            const int code = testing_support::socksConnect(fd, QStringLiteral("127.0.0.1"), port, command);
            ::close(fd);
            return code;
        });
    };
    // BIND is not offered; a port nothing listens on is refused by the server's side.
    EXPECT_EQ(ask(web.port(), 2), int(socks5::Reply::commandNotSupported));
    EXPECT_EQ(ask(1, 1), int(socks5::Reply::connectionRefused));
}

TEST_F(SshForwardTest, ARemoteForwardLetsTheServerReachThisSide)
{
    const auto forward = open(
        ForwardSetup{ForwardSetup::Kind::remote, QStringLiteral("127.0.0.1"), 0, QStringLiteral("localhost"), web.port()});
    const quint16 onServer = forward->status().port;
    ASSERT_NE(onServer, 0);
    // The server is this machine: its listening port is reachable here too.
    const WebReply reply = offMainThread([onServer] { return testing_support::getThrough(onServer, "/bytes/2500000"); });
    EXPECT_EQ(reply.bodyBytes, 2500000);
    EXPECT_TRUE(reply.intact);

    await(forward->stop());
    EXPECT_FALSE(forward->status().running);
    const WebReply refused = offMainThread([onServer] { return testing_support::getThrough(onServer, "/bytes/1"); });
    EXPECT_FALSE(refused.connected);
}

TEST_F(SshForwardTest, StoppingFreesThePortAndClosesOpenConnections)
{
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = forward->status().port;
    // A connection that stays open: it asked for nothing yet.
    const int idle = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward->status().openConnections == 1; }, 60000));

    await(forward->stop());
    EXPECT_FALSE(forward->status().running);
    EXPECT_TRUE(port_binding::portIsFree(port, QStringLiteral("localhost")));
    char byte;
    EXPECT_EQ(::recv(idle, &byte, 1, 0), 0); // closed by the forward
    ::close(idle);
}

TEST_F(SshForwardTest, ATakenPortIsReportedAsSuch)
{
    const auto first = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const quint16 port = first->status().port;
    try {
        await(session->openForward(forwardSetup(ForwardSetup::Kind::local, port, web.port())));
        ADD_FAILURE() << "the second forward opened";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.kind(), CoreError::Kind::portTaken);
        EXPECT_EQ(PortInUse::portIn(std::make_exception_ptr(error)), qint64(port));
    }
}

TEST_F(SshForwardTest, AForwardEndsWithItsSession)
{
    const auto forward = open(forwardSetup(ForwardSetup::Kind::local, 0, web.port()));
    const ForwardStatus before = forward->status();
    server.stop();
    const ForwardStatus after = await(forward->nextStatus(before.version));
    EXPECT_FALSE(after.running);
    EXPECT_TRUE(after.problem.has_value());
    EXPECT_TRUE(port_binding::portIsFree(before.port, QStringLiteral("localhost")));
    session.reset();
}

TEST(Socks5Reading, GreetingsAndRequests)
{
    using Stage = socks5::Handshake::Stage;
    EXPECT_EQ(socks5::readGreeting(QByteArray("\x05", 1)).stage, Stage::incomplete);
    EXPECT_EQ(socks5::readGreeting(QByteArray("\x04\x01\x00", 3)).stage, Stage::invalid);
    const auto greeted = socks5::readGreeting(QByteArray("\x05\x02\x02\x00", 4));
    EXPECT_EQ(greeted.stage, Stage::greeted);
    EXPECT_EQ(greeted.consumed, 4);
    EXPECT_EQ(greeted.reply, QByteArray("\x05\x00", 2));
    EXPECT_EQ(socks5::readGreeting(QByteArray("\x05\x01\x02", 3)).reply, QByteArray("\x05\xFF", 2));

    struct Case {
        QByteArray bytes;
        Stage stage;
        QString host;
        quint16 port;
        quint8 reply;
    };
    const QList<Case> cases = {
        {QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x1f\x90", 10), Stage::connect, "127.0.0.1", 8080, 0},
        {QByteArray("\x05\x01\x00\x03\x09localhost\x00\x50", 16), Stage::connect, "localhost", 80, 0},
        {QByteArray("\x05\x01\x00\x04", 4) + QByteArray(15, '\0') + QByteArray("\x01\x01\xbb", 3), Stage::connect, "::1", 443, 0},
        {QByteArray("\x05\x01\x00\x04\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x08\x08\x00\x20\x0c\x41\x7a\x00\x16", 22),
         Stage::connect, "2001:db8::8:800:200c:417a", 22, 0},
        {QByteArray("\x05\x01\x00\x03\x09local", 10), Stage::incomplete, "", 0, 0},
        {QByteArray("\x05\x02\x00\x01\x7f\x00\x00\x01\x1f\x90", 10), Stage::refused, "", 0, 0x07},
        {QByteArray("\x05\x01\x00\x09\x00\x00", 6), Stage::refused, "", 0, 0x08},
        {QByteArray("\x05\x01\x00\x03\x03"
                    "a\nb\x00\x50",
                    10),
         Stage::refused, "", 0, 0x04},
    };
    for (const Case &c : cases) {
        const auto request = socks5::readRequest(c.bytes);
        EXPECT_EQ(request.stage, c.stage);
        if (c.stage == Stage::connect) {
            EXPECT_EQ(request.host, c.host);
            EXPECT_EQ(request.port, c.port);
            EXPECT_EQ(request.consumed, c.bytes.size());
        }
        if (c.stage == Stage::refused) {
            EXPECT_EQ(quint8(request.reply.at(1)), c.reply);
        }
    }
}
