// The tunnel's DNS relay against a resolver of the test's own at the other end of a socket pair:
// many queries share a connection or two and get their own answers back in any order; a cap on
// queries in flight answers the rest with "server failure" at once, and so does the timeout on
// the manual clock; a resolver that takes one query a connection is asked again; one that cannot
// be reached fails its queries. The rate per asker, on the manual clock.

#include "helpers/tunnel/engine/DnsRateLimit.h"
#include "helpers/tunnel/engine/DnsRelay.h"

#include "core/Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace tunnel_test {
namespace {

// A query for `name` (type A) with the id `id`.
QByteArray query(quint16 id, const QByteArray &name)
{
    QByteArray q;
    q.append(char(id >> 8)).append(char(id)).append("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    for (const QByteArray &label : name.split('.'))
        q.append(char(label.size())).append(label);
    q.append("\x00\x00\x01\x00\x01", 5);
    return q;
}

// The resolver: answers each query with its name's length in the last address byte, so every
// answer says which query it is for.
class Resolver : public QObject {
public:
    enum class Kind { pipelined, reversed, onePerConnection, silent, unreachable, otherQuestion };
    explicit Resolver(Kind kind) : kind(kind) {}

    DnsRelay::Opener opener()
    {
        return [this]() -> QCoro::Task<int> { return open(this); };
    }
    static QCoro::Task<int> open(Resolver *self)
    {
        ++self->connections;
        if (self->kind == Kind::unreachable)
            throw UserError(QStringLiteral("no resolver here"));
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw UserError(QStringLiteral("no socket pair"));
        auto *end = new QLocalSocket(self);
        end->setSocketDescriptor(pair[0]);
        QObject::connect(end, &QLocalSocket::readyRead, self, [self, end] { self->take(end); });
        co_return pair[1];
    }
    void take(QLocalSocket *end)
    {
        QByteArray &in = buffers[end];
        in.append(end->readAll());
        QList<QByteArray> replies;
        while (in.size() >= 2 && in.size() >= 2 + (quint8(in[0]) << 8 | quint8(in[1]))) {
            const int length = quint8(in[0]) << 8 | quint8(in[1]);
            QByteArray reply = in.mid(2, length);
            in.remove(0, 2 + length);
            ++asked;
            reply[2] = char(0x81);
            reply[3] = char(0x80);
            reply[7] = 1;
            reply.append("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a\x00\x00", 15).append(char(length));
            if (kind == Kind::otherQuestion)
                reply[13] = 'z';
            replies.append(QByteArray(1, char(reply.size() >> 8)) + char(reply.size()) + reply);
            if (kind == Kind::onePerConnection)
                break;
        }
        if (kind == Kind::silent)
            return;
        if (kind == Kind::reversed)
            std::reverse(replies.begin(), replies.end());
        for (const auto &reply : replies)
            end->write(reply);
        end->flush();
        if (kind == Kind::onePerConnection)
            end->disconnectFromServer();
    }

    Kind kind;
    int connections = 0;
    int asked = 0;
    QHash<QLocalSocket *, QByteArray> buffers;
};

struct Answers {
    QList<QByteArray> replies;
    DnsRelay::Answer to(int index)
    {
        return [this, index](const QByteArray &reply) { replies[index] = reply; };
    }
    int answered() const
    {
        return int(std::count_if(replies.begin(), replies.end(), [](const QByteArray &r) { return !r.isEmpty(); }));
    }
};

bool failure(const QByteArray &reply)
{
    return reply.size() >= 4 && (quint8(reply[3]) & 0x0f) == 2;
}

void runUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Asks `count` queries, each with the id 7000 + i for a name of i + 1 letters.
void askAll(DnsRelay &relay, Answers &answers, int count)
{
    answers.replies = QList<QByteArray>(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray q = query(quint16(7000 + i), QByteArray(i % 60 + 1, 'a') + ".example");
        relay.ask(q, *readDnsQuery(q), answers.to(i));
    }
}

TEST(DnsRelay, ManyQueriesShareAFewConnectionsAndEachGetsItsOwnAnswer)
{
    ScopedManualClock time;
    for (const auto kind : {Resolver::Kind::pipelined, Resolver::Kind::reversed, Resolver::Kind::onePerConnection}) {
        Resolver resolver(kind);
        DnsRelay relay(resolver.opener());
        Answers answers;
        const int count = kind == Resolver::Kind::onePerConnection ? 6 : 200;
        askAll(relay, answers, count);
        runUntil([&] { return answers.answered() == count; });
        ASSERT_EQ(answers.answered(), count) << int(kind);
        for (int i = 0; i < count; ++i) {
            const QByteArray &reply = answers.replies[i];
            ASSERT_FALSE(failure(reply)) << int(kind) << " " << i;
            EXPECT_EQ(quint16(quint8(reply[0]) << 8 | quint8(reply[1])), 7000 + i) << "the asker's own id comes back";
            EXPECT_EQ(int(quint8(reply.back())), i % 60 + 1 + 26) << "the answer is the one for this query";
        }
        if (kind == Resolver::Kind::onePerConnection)
            EXPECT_GE(resolver.connections, count);
        else
            EXPECT_LE(resolver.connections, 2) << "queries are carried over one or two connections";
        EXPECT_EQ(relay.inFlight(), 0);
    }
}

TEST(DnsRelay, PastTheCapOrTheTimeoutQueriesGetAServerFailure)
{
    ScopedManualClock time;
    Resolver resolver(Resolver::Kind::silent);
    DnsRelay relay(resolver.opener(), DnsRelay::Limits{.inFlight = 8, .timeout = 5s});
    Answers answers;
    askAll(relay, answers, 10);
    // The two past the cap are answered at once; the resolver sees only the eight.
    EXPECT_EQ(answers.answered(), 2);
    EXPECT_TRUE(failure(answers.replies[8]) && failure(answers.replies[9]));
    runUntil([&] { return resolver.asked == 8; });
    EXPECT_EQ(resolver.asked, 8);
    EXPECT_EQ(relay.inFlight(), 8);

    time.clock.advanceSeconds(4.9);
    EXPECT_EQ(answers.answered(), 2);
    time.clock.advanceSeconds(0.2);
    EXPECT_EQ(answers.answered(), 10);
    for (const auto &reply : answers.replies)
        EXPECT_TRUE(failure(reply));
    EXPECT_EQ(relay.inFlight(), 0);
}

TEST(DnsRelay, AnAnswerToAnotherQuestionIsNotTaken)
{
    ScopedManualClock time;
    Resolver resolver(Resolver::Kind::otherQuestion);
    DnsRelay relay(resolver.opener());
    Answers answers;
    askAll(relay, answers, 1);
    runUntil([&] { return resolver.asked == 1; });
    // Time for the resolver's answer to come back and be looked at.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(answers.answered(), 0);
    time.clock.advanceSeconds(6);
    ASSERT_EQ(answers.answered(), 1);
    EXPECT_TRUE(failure(answers.replies[0]));
}

TEST(DnsRelay, AnUnreachableResolverFailsItsQueriesAndIsNotTriedForEachOne)
{
    ScopedManualClock time;
    Resolver resolver(Resolver::Kind::unreachable);
    DnsRelay relay(resolver.opener());
    Answers answers;
    askAll(relay, answers, 3);
    runUntil([&] { return answers.answered() == 3; });
    ASSERT_EQ(answers.answered(), 3);
    for (const auto &reply : answers.replies)
        EXPECT_TRUE(failure(reply));
    EXPECT_EQ(resolver.connections, 1) << "no new connection for every query while the resolver is out of reach";
    EXPECT_EQ(relay.inFlight(), 0);

    // A second later it is tried again.
    time.clock.advanceSeconds(1.1);
    askAll(relay, answers, 1);
    runUntil([&] { return answers.answered() == 1; });
    EXPECT_TRUE(failure(answers.replies[0]));
    EXPECT_EQ(resolver.connections, 2);
}

TEST(DnsRateLimit, EachSourceHasItsBurstThenItsRate)
{
    ScopedManualClock time;
    DnsRateLimit limit(100, 50);
    const QByteArray one("\x0a\x00\x00\x01", 4), two("\x0a\x00\x00\x02", 4);
    int admitted = 0;
    for (int i = 0; i < 80; ++i)
        admitted += limit.admit(one);
    EXPECT_EQ(admitted, 50);
    EXPECT_TRUE(limit.admit(two)) << "another source has a bucket of its own";
    time.clock.advanceSeconds(0.1);
    admitted = 0;
    for (int i = 0; i < 80; ++i)
        admitted += limit.admit(one);
    EXPECT_EQ(admitted, 10);

    // Many sources at once: past the most it keeps, the newcomers share one bucket.
    admitted = 0;
    for (int i = 0; i < DnsRateLimit::kMaxSources + 200; ++i) {
        const quint32 address = 0x0b000000u + quint32(i);
        const char bytes[4] = {char(address >> 24), char(address >> 16), char(address >> 8), char(address)};
        admitted += limit.admit(QByteArray(bytes, 4));
    }
    EXPECT_LT(admitted, DnsRateLimit::kMaxSources + 60);
}

} // namespace
} // namespace tunnel_test
