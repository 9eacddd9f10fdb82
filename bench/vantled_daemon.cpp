// vantled's figures: events from a chat's agent to a client through sshd (a million of them, the
// rate of the first and the last hundred thousand), an attach with a tail of 200 to a chat of a
// million events, the daemon's memory with 100 chats of 10,000 events, the time from start to
// accepting clients, and the size of the executable.
//
// The "agent" is the test hooks' burst (vantled --test-hooks): events made in the daemon, stored,
// and sent as the agent layer's would be.
//
//   bench_vantled_daemon [--attach-only] [--events N] [--rounds N] [--rtt MS [--loss PERCENT]]
//
// With --rtt (bench/latency-rig, needs root) sshd runs on the far side of the link and only the
// figures that cross it are taken: an attach with a tail of 200 to a chat of --events events
// (default a million, stored by the test hooks without sending them), in --rounds rounds (default
// 20), each on a new side session. On loopback these rounds run with --attach-only, in place of
// the other figures.

#include "LatencyRig.h"
#include "ProcessTimes.h"
#include "SshServer.h"
#include "VantledProcess.h"

#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cstdio>
#include <vector>

namespace {

// Counts the events it hears and when the marks were passed, on the session's own thread.
class CountingListener : public DaemonListener {
public:
    std::atomic<qint64> events{0};
    std::atomic<qint64> lastSeq{0};
    std::atomic<bool> outOfOrder{false};
    QElapsedTimer clock;
    std::atomic<qint64> firstAt{0}, at100k{0}, at900k{0}, atEnd{0};
    qint64 total = 0;

    void event(QString json) override
    {
        // The sequence number sits right after the chat id: read it without a full parse.
        const int at = json.indexOf(QLatin1String("\"seq\":"));
        const qint64 seq = json.mid(at + 6, 20).section(QLatin1Char(','), 0, 0).toLongLong();
        if (seq != lastSeq + 1)
            outOfOrder = true;
        lastSeq = seq;
        const qint64 n = ++events;
        const qint64 now = clock.nsecsElapsed();
        if (n == 1)
            firstAt = now;
        if (n == 100000)
            at100k = now;
        if (n == total - 100000)
            at900k = now;
        if (n == total)
            atEnd = now;
    }
    // A client that fell too far behind is detached from the chat and attaches again after the
    // events it has, as the app does.
    std::atomic<qint64> detaches{0};
    std::atomic<bool> detached{false};
    void notification(QString method, QString) override
    {
        if (method == QLatin1String("session.detached")) {
            ++detaches;
            detached = true;
        }
    }
    void disconnected(QString) override {}
};

QCoro::Task<QString> callTask(std::shared_ptr<DaemonSessionProtocol> session, QString method, QJsonObject params)
{
    co_return co_await session->call(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Call parameters, made outside the coroutines: GCC 12 cannot keep a braced list of literals
// across a co_await.
QJsonObject newChatParams()
{
    return {{"agent", "claude"}, {"cwd", "/tmp"}};
}

QJsonObject chatParams(const QString &chat, std::initializer_list<std::pair<QString, QJsonValue>> more = {})
{
    QJsonObject params;
    params.insert(QStringLiteral("session_id"), chat);
    for (const auto &[key, value] : more)
        params.insert(key, value);
    return params;
}

qint64 rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

constexpr qint64 burst = 1'000'000;

// The tests' sshd with the bench's key authorized and a test daemon behind it.
struct DaemonBehindSshd {
    DaemonBehindSshd() : key(generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench")))
    {
        server.authorize(key.publicLine);
        daemon.emplace(server.daemonSocketPath());
    }
    QCoro::Task<std::shared_ptr<SshSession>> logIn() const
    {
        return SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(),
                                                 testing_support::SshServer::currentUser(), key.privateOpenssh);
    }
    testing_support::SshServer server;
    SshKey key;
    std::optional<testing_support::VantledProcess> daemon;
};

// A new chat's id.
QCoro::Task<QString> newChat(std::shared_ptr<DaemonSessionProtocol> session)
{
    co_return object(co_await callTask(session, QStringLiteral("session.create"), newChatParams()))
        .value("session")
        .toObject()
        .value("id")
        .toString();
}

QCoro::Task<bool> eventsThroughSshd()
{
    DaemonBehindSshd link;
    testing_support::VantledProcess &daemon = *link.daemon;
    auto ssh = co_await link.logIn();
    auto listener = std::make_shared<CountingListener>();
    listener->total = burst;
    std::shared_ptr<DaemonSessionProtocol> session = co_await ssh->openDaemonSession(QStringLiteral("Vantle bench"), {},
                                                                                     listener);
    const QString chat = co_await newChat(session);
    co_await callTask(session, QStringLiteral("session.attach"), chatParams(chat));
    listener->clock.start();
    const QJsonObject burstParams = chatParams(chat, {{"count", burst}, {"per_turn", 2000}});
    co_await callTask(session, QStringLiteral("test.burst"), burstParams);
    QElapsedTimer guard;
    guard.start();
    qint64 peakKiB = 0;
    while (listener->events < burst && guard.elapsed() < 300000) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        peakKiB = std::max(peakKiB, rssKiB(daemon.pid()));
        if (listener->detached.exchange(false)) {
            QJsonObject again = chatParams(chat);
            again.insert(QStringLiteral("after_seq"), listener->lastSeq.load());
            co_await callTask(session, QStringLiteral("session.attach"), again);
        }
    }
    const double first = 100000 / (double(listener->at100k - listener->firstAt) / 1e9);
    const double last = 100000 / (double(listener->atEnd - listener->at900k) / 1e9);
    const double all = double(burst) / (double(listener->atEnd - listener->firstAt) / 1e9);
    std::printf("events from a chat's agent to a client through sshd: %lld of %lld, in order: %s\n",
                qlonglong(listener->events.load()), qlonglong(burst), listener->outOfOrder ? "no" : "yes");
    std::printf("  all: %.0f events/s; first 100k: %.0f events/s; last 100k: %.0f events/s (target >= 50000, flat)\n", all, first,
                last);
    std::printf("  daemon memory after the million: %lld KiB (at most %lld KiB on the way); the client was detached "
                "for falling behind %lld times\n",
                qlonglong(rssKiB(daemon.pid())), qlonglong(peakKiB), qlonglong(listener->detaches.load()));

    // The same chat, now a million events long: an attach with a tail of 200, through sshd.
    auto reader = std::make_shared<CountingListener>();
    std::shared_ptr<DaemonSessionProtocol> second = co_await ssh->openSideDaemonSession(QStringLiteral("Vantle bench"), reader);
    QElapsedTimer attach;
    attach.start();
    const QJsonObject attachParams = chatParams(chat, {{"after_seq", 0}, {"tail", 200}, {"light", true}});
    co_await callTask(second, QStringLiteral("session.attach"), attachParams);
    std::printf("attach with tail 200 to a chat of %lld events, through sshd: %.1f ms, %lld events replayed (target < 50 ms)\n",
                qlonglong(burst), double(attach.nsecsElapsed()) / 1e6, qlonglong(reader->events.load()));
    second->close();
    session->close();
    co_await ssh->close();
    co_return listener->events == burst && !listener->outOfOrder;
}

// Attaches, each on a new side session through sshd, with a tail of 200 to a chat the test hooks
// filled with `events` events: the time from the call to its answer with the tail heard.
QCoro::Task<bool> attachRounds(qint64 events, int rounds)
{
    DaemonBehindSshd link;
    auto ssh = co_await link.logIn();
    auto quiet = std::make_shared<CountingListener>();
    std::shared_ptr<DaemonSessionProtocol> session = co_await ssh->openDaemonSession(QStringLiteral("Vantle bench"), {}, quiet);
    const QString chat = co_await newChat(session);
    QElapsedTimer seeding;
    seeding.start();
    const QJsonObject seedParams = chatParams(chat, {{"count", events}});
    co_await callTask(session, QStringLiteral("test.seed_history"), seedParams);
    std::printf("a chat of %lld events stored by the test hooks in %.1f s\n", qlonglong(events),
                double(seeding.elapsed()) / 1000);
    std::fflush(stdout);

    const qint64 tail = std::min<qint64>(200, events);
    std::vector<double> took;
    bool whole = true;
    for (int round = 0; round < rounds; ++round) {
        auto reader = std::make_shared<CountingListener>();
        std::shared_ptr<DaemonSessionProtocol> side = co_await ssh->openSideDaemonSession(QStringLiteral("Vantle bench"), reader);
        QElapsedTimer attach;
        attach.start();
        const QJsonObject attachParams = chatParams(chat, {{"after_seq", 0}, {"tail", 200}, {"light", true}});
        co_await callTask(side, QStringLiteral("session.attach"), attachParams);
        while (reader->events < tail && attach.elapsed() < 30000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        took.push_back(double(attach.nsecsElapsed()) / 1e6);
        whole = whole && reader->events == tail;
        side->close();
    }
    session->close();
    co_await ssh->close();
    std::sort(took.begin(), took.end());
    const double median = took.size() % 2 ? took[took.size() / 2] : (took[took.size() / 2 - 1] + took[took.size() / 2]) / 2;
    const double rtt = qEnvironmentVariable("VANTLE_RIG_RTT").toDouble();
    const double target = 50 + rtt;
    std::printf(
        "attach with tail 200 to a chat of %lld events, through sshd, %d rounds: median %.1f ms, best %.1f ms, worst %.1f ms; "
        "every tail whole: %s; target < 50 ms + 1 round trip = %.0f ms: %s; over %s, load %s\n",
        qlonglong(events), rounds, median, took.front(), took.back(), whole ? "yes" : "no", target,
        bench_times::verdict(median < target && whole), bench_rig::link().constData(), bench_times::machineLoad().constData());
    co_return whole;
}

QCoro::Task<void> memoryAndStart()
{
    testing_support::VantledProcess daemon;
    auto channel = co_await LocalDaemonChannel::connect(daemon.socketPath());
    auto listener = std::make_shared<CountingListener>();
    std::shared_ptr<DaemonSessionProtocol> session = co_await DaemonSession::open(channel, QStringLiteral("bench"), {}, listener);
    for (int i = 0; i < 100; ++i) {
        const QString chat = co_await newChat(session);
        const QJsonObject seedParams = chatParams(chat, {{"count", 10000}});
        co_await callTask(session, QStringLiteral("test.seed_history"), seedParams);
        const QJsonObject attachParams = chatParams(chat, {{"after_seq", 0}, {"tail", 200}});
        co_await callTask(session, QStringLiteral("session.attach"), attachParams);
    }
    std::printf("daemon memory with 100 chats of 10,000 events, each attached: %lld KiB RSS (target < 60 MB)\n",
                qlonglong(rssKiB(daemon.pid())));
    session->close();

    // Start to accepting clients, with those 100 chats in its store: from the start of the process
    // to its "listening" line, after which it takes connections.
    daemon.kill();
    double best = 1e9, sum = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer start;
        start.start();
        daemon.restart();
        const double ms = double(start.nsecsElapsed()) / 1e6;
        best = std::min(best, ms);
        sum += ms;
        daemon.kill();
    }
    std::printf("start to accepting clients (100 chats kept): best %.1f ms, mean %.1f ms of 10 (target < 50 ms)\n", best,
                sum / 10);
    std::printf("executable: %lld bytes (target < 10 MB)\n",
                qlonglong(QFileInfo(testing_support::VantledProcess::binaryPath()).size()));
}

} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    QCoreApplication application(argc, argv);
    const QStringList args = bench_rig::withoutRigOptions(application.arguments().mid(1));
    const auto option = [&](const char *name, qint64 fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? std::max<qint64>(1, args[at + 1].toLongLong()) : fallback;
    };
    const qint64 events = option("--events", burst);
    const int rounds = int(option("--rounds", 20));
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    int status = 0;
    QTimer::singleShot(0, [&] {
        [&]() -> QCoro::Task<void> {
            try {
                if (bench_rig::inside() || args.contains(QLatin1String("--attach-only"))) {
                    if (!co_await attachRounds(events, rounds))
                        status = 1;
                } else {
                    if (!co_await eventsThroughSshd())
                        status = 1;
                    co_await memoryAndStart();
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "failed: %s\n", e.what());
                status = 1;
            }
            QCoreApplication::exit(status);
        }();
    });
    application.exec();
    return status;
}
