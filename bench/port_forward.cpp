// Port forwards over one loopback sshd, to a web server on loopback, against `ssh -N -L` on the
// same bytes, like with like: the server offers one cipher and libssh's key exchange only, both
// forwards are up before anything is timed, and the rounds alternate which side goes first:
//   (a) one local forward carrying 1 GB (target: at least OpenSSH's throughput, at no more CPU a GB);
//   (b) 200 connections at once through one forward, every byte delivered and checked (target:
//       no longer than OpenSSH's).
// Wall time gives the figures; the CPU time of both sides is given beside it, for (a) each part's
// too (the forwarder, the web server, the reader and sshd), since how one forwarder moves the
// bytes changes what the others spend.
// Run by hand: build/bench/bench_port_forward [megabytes] [--rounds N] [--cipher NAME] [--each BYTES]
// [--rtt MS [--loss PERCENT]] (over bench/latency-rig, the web server beside sshd)
// (--each: what each of the 200 connections carries, 1 MB by default; a few bytes time their
// opening and closing alone).

#include "ChildProcesses.h"
#include "LatencyRig.h"
#include "LoopbackWeb.h"
#include "ProcessTimes.h"
#include "SshServer.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/SshIo.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTask>

#include <QDir>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>
#include <thread>
#include <vector>

using testing_support::LoopbackWeb;
using testing_support::SshServer;
using testing_support::WebReply;

namespace {
template <typename T>
T benchWait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

// Blocking client work on another thread while this thread's event loop waits for events (it
// does not spin, which would cost both sides' CPU figures alike).
template <typename F>
auto offMain(F work)
{
    auto future = QtConcurrent::run(std::move(work));
    QFutureWatcher<decltype(work())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

// A port nothing listens on now.
quint16 freePort()
{
    // The kernel picks a port no one holds (from its ephemeral range, which other benchmarks' own
    // picks keep clear of), freed again for ssh to take.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The time the sessions' I/O threads of this process have run so far, in seconds (the
// scheduler's own count, in nanoseconds, of each thread named so).
double ioThreadCpu()
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ssh io")
            continue;
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            total += double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e9;
    }
    return total;
}

// How often a task has waited so far (its voluntary context switches).
qint64 waitsOfTask(const QString &statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return 0;
}

// The same for every thread of a process.
qint64 waitsOfProcess(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += waitsOfTask(tasks.filePath(tid + QStringLiteral("/status")));
    return total;
}

qint64 ioThreadWaits()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ssh io")
            total += waitsOfTask(tasks.filePath(tid + QStringLiteral("/status")));
    }
    return total;
}

qint64 sshdSessionsWaits(qint64 listener)
{
    qint64 total = 0;
    for (const pid_t pid : bench_children::descendants(pid_t(listener)))
        total += waitsOfProcess(pid);
    return total;
}

// The CPU time so far of the processes sshd runs for its connections (every session's).
double sshdSessionsCpu(qint64 listener)
{
    double total = 0;
    for (const pid_t pid : bench_children::descendants(pid_t(listener)))
        total += bench_times::cpuOfProcess(pid);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = bench_rig::withoutRigOptions(app.arguments().mid(1));
    qint64 megabytes = 1000;
    int rounds = 3;
    QString cipher = QStringLiteral("aes128-gcm@openssh.com");
    qint64 each = 1000 * 1000;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cipher") && i + 1 < args.size())
            cipher = args[++i];
        else if (args[i] == QLatin1String("--each") && i + 1 < args.size())
            each = std::max<qint64>(1, args[++i].toLongLong());
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else
            megabytes = std::max(1, args[i].toInt());
    }
    const qint64 bytes = megabytes * 1000 * 1000;
    const QByteArray path = "/bytes/" + QByteArray::number(bytes);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer::Options serverOptions;
    serverOptions.extraConfig = bench_times::likeForLikeServer(cipher);
    SshServer server(serverOptions);
    // The web server stands beside sshd: on the far side of the rig's link, where there is one.
    std::optional<bench_rig::ServerSide> serverSide(std::in_place);
    LoopbackWeb web;
    serverSide.reset();
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    const QString keyPath = home.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    std::printf("cipher %s and key exchange curve25519-sha256 on both sides (the only ones the server offers); %d rounds, "
                "the order alternating; over %s; load %s\n",
                qPrintable(cipher), rounds, bench_rig::link().constData(), bench_times::machineLoad().constData());

    // Both forwards are up before anything is timed: neither side's login is counted.
    auto session = benchWait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(),
                                                               SshServer::currentUser(), key.privateOpenssh));
    auto forward = benchWait(session->openForward(
        ForwardSetup{ForwardSetup::Kind::local, QStringLiteral("localhost"), 0, QStringLiteral("127.0.0.1"), web.port()}));
    const quint16 ours = forward->status().port;
    const quint16 theirs = freePort();
    QProcess ssh;
    ssh.start(QStringLiteral("ssh"),
              bench_times::opensshOptions(keyPath)
                  + QStringList{"-N", "-o", "ExitOnForwardFailure=yes", "-p", QString::number(server.port()), "-L",
                                QStringLiteral("%1:127.0.0.1:%2").arg(theirs).arg(web.port()),
                                SshServer::currentUser() + "@" + server.host()});
    for (int i = 0; i < 200; ++i) {
        const int probe = testing_support::connectTcp(QStringLiteral("127.0.0.1"), theirs);
        if (probe >= 0) {
            ::close(probe);
            break;
        }
        QThread::msleep(50);
    }
    const qint64 sshPid = ssh.processId();

    // One measurement: wall time, and the CPU of this process (client, web server and, for ours,
    // the forward) plus, for OpenSSH's, that of its client; beside it each part's own: the
    // forwarder (our I/O thread, OpenSSH's client), the web server's threads, the reader's and
    // sshd's for the session (the two sessions' processes; only the side being timed moves bytes).
    struct Tally {
        double wall = 0, cpu = 0;
        double thread = 0; // ours: the I/O thread's; OpenSSH's: its client's
        double sshd = 0, web = 0, reader = 0;
        qint64 reads = 0; // the reader's reads of its socket
        qint64 forwarderWaits = 0, webWaits = 0, readerWaits = 0, sshdWaits = 0;
        int bad = 0;
        std::vector<double> walls; // each round's
    };
    const auto timed = [&](bool mine, Tally &tally, const auto &work) {
        const double wall = bench_times::wallNow();
        const double cpu = bench_times::processCpu() + (mine ? 0 : bench_times::cpuOfProcess(sshPid));
        const auto threadCpu = [&] { return mine ? ioThreadCpu() : bench_times::cpuOfProcess(sshPid); };
        const double thread = threadCpu();
        const double sshd = sshdSessionsCpu(server.pid());
        const double webCpu = web.servingCpu();
        const auto forwarderWaits = [&] { return mine ? ioThreadWaits() : waitsOfProcess(sshPid); };
        const qint64 waits[] = {forwarderWaits(), web.servingWaits(), sshdSessionsWaits(server.pid())};
        const WebReply read = work(mine ? ours : theirs);
        tally.walls.push_back(bench_times::wallNow() - wall);
        tally.thread += threadCpu() - thread;
        tally.wall += tally.walls.back();
        tally.cpu += bench_times::processCpu() + (mine ? 0 : bench_times::cpuOfProcess(sshPid)) - cpu;
        tally.sshd += sshdSessionsCpu(server.pid()) - sshd;
        tally.web += web.servingCpu() - webCpu;
        tally.reader += read.cpu;
        tally.reads += read.reads;
        tally.forwarderWaits += forwarderWaits() - waits[0];
        tally.webWaits += web.servingWaits() - waits[1];
        tally.sshdWaits += sshdSessionsWaits(server.pid()) - waits[2];
        tally.readerWaits += read.waits;
        tally.bad += read.intact ? 0 : 1;
    };

    // (a) one connection carrying `bytes`.
    const auto one = [path, bytes](quint16 port) {
        WebReply reply = offMain([port, path] { return testing_support::getThrough(port, path); });
        reply.intact = reply.intact && reply.bodyBytes == bytes;
        return reply;
    };
    // (b) 200 connections at once, `each` bytes each (1 MB), every byte checked.
    constexpr int connections = 200;
    const auto crowd = [each](quint16 port) {
        return offMain([port, each] {
            std::vector<std::thread> clients;
            std::vector<WebReply> replies(connections);
            for (int i = 0; i < connections; ++i)
                clients.emplace_back([&replies, i, port, each] {
                    replies[size_t(i)] = testing_support::getThrough(port, "/bytes/" + QByteArray::number(each));
                });
            for (auto &c : clients)
                c.join();
            WebReply all;
            all.intact = true;
            for (const WebReply &r : replies) {
                all.intact = all.intact && r.bodyBytes == each && r.intact;
                all.bodyBytes += r.bodyBytes;
                all.reads += r.reads;
                all.cpu += r.cpu;
                all.waits += r.waits;
            }
            return all;
        });
    };
    Tally oneOurs, oneTheirs, crowdOurs, crowdTheirs;
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        timed(oursFirst, oursFirst ? oneOurs : oneTheirs, one);
        timed(!oursFirst, oursFirst ? oneTheirs : oneOurs, one);
    }
    // Our session's I/O thread alone polls for this process (OpenSSH's turns leave it quiet).
    const quint64 pollsBefore = SshIo::pollCount(), roundsBefore = SshIo::roundCount(), stepsBefore = SshIo::stepCount();
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        timed(oursFirst, oursFirst ? crowdOurs : crowdTheirs, crowd);
        timed(!oursFirst, oursFirst ? crowdTheirs : crowdOurs, crowd);
    }
    const double crowdPolls = double(SshIo::pollCount() - pollsBefore) / rounds;
    const double crowdRounds = double(SshIo::roundCount() - roundsBefore) / rounds;
    const double crowdSteps = double(SshIo::stepCount() - stepsBefore) / rounds;
    ssh.terminate();
    ssh.waitForFinished(5000);

    const double mb = double(bytes) * rounds / 1e6;
    std::printf("(a) %lld MB through one local forward, x %d: %.0f MB/s (CPU %.2f s per GB) against ssh -L %.0f MB/s "
                "(CPU %.2f s per GB), ratio %.2f (target >= 1.0)%s%s\n",
                qlonglong(megabytes), rounds, mb / oneOurs.wall, oneOurs.cpu / mb * 1000, mb / oneTheirs.wall,
                oneTheirs.cpu / mb * 1000, oneTheirs.wall / oneOurs.wall, oneOurs.bad ? " — our bytes were short or wrong" : "",
                oneTheirs.bad ? " — OpenSSH's bytes were short or wrong" : "");
    // The CPU above is this process's (its web server and reader, and for ours the forwarder) and
    // OpenSSH's client's; the forwarder's own is our I/O thread's against OpenSSH's client's.
    std::printf("    the forwarder alone: our I/O thread CPU %.2f s per GB against OpenSSH's client %.2f s per GB, ratio %.2f\n",
                oneOurs.thread / mb * 1000, oneTheirs.thread / mb * 1000, oneOurs.thread / oneTheirs.thread);
    // What the bytes cost all that moved them: the forwarder, the web server sending them, the
    // reader taking them and sshd, a GB each; how the forwarder writes to the reader's socket
    // shows in the reads it takes.
    const auto parts = [mb](const Tally &t) {
        char text[200];
        std::snprintf(
            text, sizeof text, "%.2f s (forwarder %.2f, web server %.2f, reader %.2f in %.0f reads of %.1f KB, sshd %.2f)",
            (t.thread + t.web + t.reader + t.sshd) / mb * 1000, t.thread / mb * 1000, t.web / mb * 1000, t.reader / mb * 1000,
            double(t.reads) / mb * 1000, t.reads ? mb * 1e3 / double(t.reads) : 0.0, t.sshd / mb * 1000);
        return QByteArray(text);
    };
    std::printf("    CPU a GB, every part: ours %s against ssh -L %s, ratio %.2f (target <= 1.0)\n", parts(oneOurs).constData(),
                parts(oneTheirs).constData(),
                (oneOurs.thread + oneOurs.web + oneOurs.reader + oneOurs.sshd)
                    / (oneTheirs.thread + oneTheirs.web + oneTheirs.reader + oneTheirs.sshd));
    // How often each part went to sleep a GB: a forwarder handing its reader small writes wakes
    // it for each.
    const auto waits = [mb](const Tally &t) {
        char text[200];
        std::snprintf(text, sizeof text, "forwarder %.0f, web server %.0f, reader %.0f, sshd %.0f",
                      double(t.forwarderWaits) / mb * 1000, double(t.webWaits) / mb * 1000, double(t.readerWaits) / mb * 1000,
                      double(t.sshdWaits) / mb * 1000);
        return QByteArray(text);
    };
    std::printf("    waits a GB: ours %s; ssh -L %s\n", waits(oneOurs).constData(), waits(oneTheirs).constData());
    std::printf("(b) %d connections of %lld bytes at once through one forward, x %d: %.3f s each (CPU %.3f s) against ssh -L "
                "%.3f s (CPU %.3f s), time ratio %.2f (target <= 1.0)%s%s\n",
                connections, qlonglong(each), rounds, crowdOurs.wall / rounds, crowdOurs.cpu / rounds, crowdTheirs.wall / rounds,
                crowdTheirs.cpu / rounds, crowdOurs.wall / crowdTheirs.wall, crowdOurs.bad ? " — some of ours lost bytes" : "",
                crowdTheirs.bad ? " — some of OpenSSH's lost bytes" : "");
    std::printf(
        "    our I/O thread per crowd: %.0f polls, %.0f rounds stepping %.0f jobs in all, CPU %.3f s (OpenSSH's client %.3f s)\n",
        crowdPolls, crowdRounds, crowdSteps, crowdOurs.thread / rounds, crowdTheirs.thread / rounds);
    // The load of a shared machine swings from one run to the next: each round's pair, run one
    // right after the other, gives a ratio of its own, and their median is the steadier figure.
    std::printf("    medians of the rounds' own ratios: (a) %.2f, (b) %.2f\n",
                bench_times::pairedRatio(oneTheirs.walls, oneOurs.walls),
                bench_times::pairedRatio(crowdOurs.walls, crowdTheirs.walls));
    std::printf("load at the end %s\n", bench_times::machineLoad().constData());

    benchWait([](std::shared_ptr<PortForward> f) -> QCoro::Task<bool> {
        co_await f->stop();
        co_return true;
    }(forward));
    benchWait([](std::shared_ptr<SshSession> s) -> QCoro::Task<bool> {
        co_await s->close();
        co_return true;
    }(session));
    return oneOurs.bad == 0 && crowdOurs.bad == 0 ? 0 : 1;
}
