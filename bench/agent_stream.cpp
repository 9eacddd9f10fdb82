// An agent streaming 100,000 reply chunks through vantled: the daemon's CPU time per chunk, and the
// latency from the agent writing a chunk to the client hearing its event (median and p99), through
// sshd and over the daemon's local socket; against the same agent read over a bare pipe.
//
// The agent is the scripted ACP agent: each chunk's text is the monotonic time it was written at,
// which the client (on the same machine) compares with its own clock.

#include "SshServer.h"
#include "VantledProcess.h"

#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// The same stream of stamped chunks is timed over three paths, and the two through the daemon are
// divided by the bare pipe's time. run() takes barePipe() first, then streamThrough() twice
// against one daemon, over its socket and then over SSH. Chunks read from the pipe or delivered as
// events go through stampsOf() into a Latencies, which measures each one on arrival. The measuring
// loops watch its count to learn when a run is complete, and a time limit ends them if chunks stay
// away.
constexpr qint64 chunks = 100'000;
// Chunks written 200 µs apart: the latency of one chunk when nothing queues before it.
constexpr qint64 pacedChunks = 5'000;

// Steady clock readings compare across processes here because on Linux the clock is
// CLOCK_MONOTONIC, which the whole machine shares; a wall clock could be stepped in the middle of
// a run.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The agents' write times in a line holding `"text":"<ns>;<ns>;..."` (the daemon joins the chunks
// that arrive together into one event); none for other lines.
std::vector<qint64> stampsOf(QStringView line)
{
    std::vector<qint64> stamps;
    const qsizetype at = line.indexOf(QLatin1String("\"text\":\""));
    if (at < 0)
        return stamps;
    // Skips the 8 characters of `"text":"`. The search matches the key without spaces, and the
    // first one in the line is used.
    qsizetype start = at + 8;
    // Each stamp must end in ';', so `100;250;"` gives 100 and 250 and the closing quote ends the
    // loop. A 64-bit number has at most 19 digits; the bound of 24 keeps a ';' further along the
    // JSON from being taken for the end of a stamp.
    for (qsizetype end; (end = line.indexOf(QLatin1Char(';'), start)) >= 0 && end - start < 24; start = end + 1)
        stamps.push_back(line.mid(start, end - start).toLongLong());
    return stamps;
}

// Each method takes the lock, so chunks can be added on one thread while another polls count().
struct Latencies {
    std::mutex lock;
    std::vector<qint64> ns;
    qint64 firstAt = 0, lastAt = 0;
    qint64 events = 0; // events (or lines) that carried them

    void add(qint64 stamp)
    {
        // Read before the lock is taken, so that waiting for the lock does not count as latency.
        const qint64 now = nowNs();
        std::lock_guard guard(lock);
        if (ns.empty())
            firstAt = now;
        lastAt = now;
        ns.push_back(now - stamp);
    }
    size_t count()
    {
        std::lock_guard guard(lock);
        return ns.size();
    }
    void addEvent()
    {
        std::lock_guard guard(lock);
        ++events;
    }
    // Sorts the latencies in place, which loses their order of arrival but leaves count() and
    // seconds() unchanged.
    void print(const char *what)
    {
        std::lock_guard guard(lock);
        std::sort(ns.begin(), ns.end());
        // Takes the rank rounded down, without interpolating: of 100,000 values the median is
        // index 49,999 and p99 is index 98,999. With no values it gives 0.
        const auto at = [&](double q) { return ns.empty() ? 0.0 : double(ns[size_t(q * double(ns.size() - 1))]) / 1e6; };
        std::printf("%s: %zu chunks (in %lld events) in %.0f ms (%.0f chunks/s); latency median %.2f ms, p99 %.2f ms\n", what,
                    ns.size(), qlonglong(events), double(lastAt - firstAt) / 1e6,
                    double(ns.size()) / (double(lastAt - firstAt) / 1e9), at(0.5), at(0.99));
    }
    // Runs from the first arrival to the last, so the agent's start and the wait for the first
    // chunk are left out.
    double seconds()
    {
        std::lock_guard guard(lock);
        return double(lastAt - firstAt) / 1e9;
    }
};

class StampListener : public DaemonListener {
public:
    Latencies latencies;
    // Once set, the events go there (a second run on the same session).
    std::shared_ptr<StampListener> forward;
    void event(QString json) override
    {
        // The local copy keeps the second listener alive while this event is recorded, even if
        // `forward` changes meanwhile.
        auto to = std::atomic_load(&forward);
        Latencies &into = to ? to->latencies : latencies;
        const auto stamps = stampsOf(json);
        // Events without stamps are not counted, so the printed number covers those that carried
        // chunks.
        if (!stamps.empty())
            into.addEvent();
        for (const qint64 stamp : stamps)
            into.add(stamp);
    }
    void notification(QString, QString) override {}
    // A lost connection is not recorded; the loops in streamThrough() then run to their time
    // limits.
    void disconnected(QString) override {}
};

// The daemon's CPU time so far (user and system), in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name may itself hold spaces or ')', so the split starts after the last one.
    // Index 0 is then the state, and 11 and 12 are the user and system time in clock ticks: at 100
    // ticks a second, 250 and 50 make 3 s.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

QString writeScript(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("stream.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral(R"({"turns": {"stream": [{"flood": %1, "stamp": true}],
                                             "paced": [{"flood": %2, "stamp": true, "every_us": 200}]}})")
                   .arg(chunks)
                   .arg(pacedChunks)
                   .toUtf8());
    return path;
}

// The parameters are taken by value so that they live in the coroutine's frame while the call is
// suspended.
QCoro::Task<QString> callTask(std::shared_ptr<DaemonSessionProtocol> session, QString method, QJsonObject params)
{
    co_return co_await session->call(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

QJsonObject newChatParams()
{
    return {{"agent", "scripted"}, {"cwd", "/tmp"}};
}

// `turn` is sent as the prompt's text and names one of the turns in writeScript()'s file.
QJsonObject promptParams(const QString &chat, const QString &turn)
{
    return {{"session_id", chat}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", turn}}}}};
}

QJsonObject attachParams(const QString &chat)
{
    return {{"session_id", chat}};
}

// One run through a daemon session: a chat of the scripted agent streams the chunks as fast as
// it can, then paced.
QCoro::Task<double> streamThrough(std::shared_ptr<DaemonSessionProtocol> session, std::shared_ptr<StampListener> listener,
                                  qint64 daemonPid, const char *what)
{
    const QString turn = QStringLiteral("stream");
    const QString chat = QJsonDocument::fromJson(
                             (co_await callTask(session, QStringLiteral("session.create"), newChatParams())).toUtf8())
                             .object()
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    co_await callTask(session, QStringLiteral("session.attach"), attachParams(chat));
    // Read after the chat is created and attached, so that the CPU this costs stays out of the
    // figure per chunk.
    const double cpuBefore = cpuSeconds(daemonPid);
    co_await callTask(session, QStringLiteral("session.prompt"), promptParams(chat, turn));
    QElapsedTimer guard;
    guard.start();
    // Polling every 20 ms does not blur the latencies, which are taken as each event arrives.
    // After 300 s the run is reported with what came.
    while (listener->latencies.count() < size_t(chunks) && guard.elapsed() < 300000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    const double cpu = cpuSeconds(daemonPid) - cpuBefore;
    listener->latencies.print(what);
    std::printf("  daemon CPU: %.1f µs per chunk\n", cpu / double(chunks) * 1e6);
    const double seconds = listener->latencies.seconds();

    co_await QCoro::sleepFor(std::chrono::milliseconds(300)); // the turn ends
    auto paced = std::make_shared<StampListener>();
    // The session keeps its first listener, so the paced chunks are redirected to a fresh one
    // before their prompt goes out. The flood's figures stay unmixed.
    std::atomic_store(&listener->forward, paced);
    const QString pacedTurn = QStringLiteral("paced");
    co_await callTask(session, QStringLiteral("session.prompt"), promptParams(chat, pacedTurn));
    guard.restart();
    while (paced->latencies.count() < size_t(pacedChunks) && guard.elapsed() < 60000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    paced->latencies.print("  paced, one chunk every 200 µs");
    co_return seconds;
}

// The agent alone, its output read over a pipe: the floor the daemon is measured against.
double barePipe(const QString &script)
{
    QProcess agent;
    agent.setProgram(QStringLiteral(SCRIPTED_AGENT_PATH));
    agent.setArguments({script});
    agent.start();
    agent.waitForStarted();
    // The three requests go out together without reading the answers, so the prompt names session
    // "x" rather than an id taken from a reply.
    agent.write(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"session/new","params":{"cwd":"/tmp","mcpServers":[]}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"session/prompt","params":{"sessionId":"x","prompt":[{"type":"text","text":"stream"}]}})"
        "\n");
    Latencies latencies;
    QByteArray pending;
    // Ends early if the agent stays silent for 10 s.
    while (latencies.count() < size_t(chunks) && agent.waitForReadyRead(10000)) {
        pending += agent.readAll();
        qsizetype start = 0;
        for (qsizetype nl; (nl = pending.indexOf('\n', start)) >= 0; start = nl + 1) {
            const QString line = QString::fromUtf8(pending.mid(start, nl - start));
            const auto stamps = stampsOf(line);
            if (!stamps.empty())
                latencies.addEvent();
            for (const qint64 stamp : stamps)
                latencies.add(stamp);
        }
        // Drops the complete lines in one go and keeps an unfinished one for the next read: after
        // "ab\nc", "c" remains.
        pending.remove(0, start);
    }
    latencies.print("the agent over a bare pipe");
    agent.kill();
    agent.waitForFinished();
    return latencies.seconds();
}

QCoro::Task<void> run()
{
    QTemporaryDir folder;
    const QString script = writeScript(folder);
    // Measured before the server and the daemon start, so neither takes CPU from the baseline.
    const double pipe = barePipe(script);

    testing_support::SshServer server;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    // Listens at the server's own socket path, where the local channel below connects too.
    testing_support::VantledProcess daemon(server.daemonSocketPath(),
                                           testing_support::VantledProcess::scriptedAgentArguments(script));

    auto local = std::make_shared<StampListener>();
    auto channel = co_await LocalDaemonChannel::connect(server.daemonSocketPath());
    std::shared_ptr<DaemonSessionProtocol> direct = co_await DaemonSession::open(channel, QStringLiteral("bench"), {}, local);
    const double socket = co_await streamThrough(direct, local, daemon.pid(), "through vantled, over its local socket");
    direct->close();
    std::printf("  the daemon over the bare pipe: %.2fx the time (target <= 2x)\n", socket / pipe);

    auto ssh = co_await SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(),
                                                          testing_support::SshServer::currentUser(), key.privateOpenssh);
    // A new listener, because the first already holds the local run's figures and forwards its
    // events.
    auto remote = std::make_shared<StampListener>();
    std::shared_ptr<DaemonSessionProtocol> session = co_await ssh->openDaemonSession(QStringLiteral("bench"), {}, remote);
    const double throughSsh = co_await streamThrough(session, remote, daemon.pid(), "through vantled and sshd");
    std::printf("  through sshd over the bare pipe: %.2fx the time\n", throughSsh / pipe);
    session->close();
    co_await ssh->close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    int status = 0;
    // Deferred until exec() is running, since QCoreApplication::exit() has no effect before the
    // event loop starts.
    QTimer::singleShot(0, [&] {
        [&]() -> QCoro::Task<void> {
            try {
                co_await run();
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
