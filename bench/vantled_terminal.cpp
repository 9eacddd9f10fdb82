// vantled's terminals through sshd: the output of `cat` of a 100 MB file in a daemon terminal,
// from the shell to a client of the daemon, against `ssh -tt host cat` of the same file by the
// OpenSSH client, which runs it in a pseudo-terminal on the server as a terminal's output goes,
// with output processing off as in the daemon's terminal (its login, measured by `ssh host true`,
// taken off; target: at least 0.7 of its throughput; plain `ssh host cat`, through no terminal,
// is given beside it); five rounds, ours and OpenSSH's one right after the other with the order
// alternating, each figure the median of the rounds' own ratios; and the echo of single keystrokes typed into the terminal (`cat` in the terminal's
// own line discipline echoes them), from the request leaving the client to the echo reaching it
// against those of `ssh -tt host 'stty -opost; cat'` typed the same way, in alternating rounds of
// 200 (target: p99 at most 1 ms above its). The pseudo-terminal alone (`cat` into one, a plain
// loop reading it, no daemon and no SSH) is given too: a terminal's output cannot pass faster than that.
// Run by hand: build/bench/bench_vantled_terminal [megabytes] [--busy N] [--rtt MS [--loss PERCENT]]
// (with --rtt, sshd is on the far side of bench/latency-rig's link; needs root). --busy N keeps N
// spinning processes on the benchmark's cores while the keystrokes of both are typed (BusyLoad).

#include "BusyLoad.h"
#include "LatencyRig.h"
#include "SshServer.h"
#include "VantledProcess.h"

#include "core/daemon/DaemonSessionProtocol.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"

#include "ProcessTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <cstdio>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Counts a terminal's output as it arrives (on the session's own thread) and wakes a waiter when
// what it waits for has come.
class TerminalListener : public DaemonListener {
public:
    std::atomic<qint64> bytes{0};
    std::mutex lock;
    std::condition_variable arrived;
    QByteArray tail; // the newest output, for markers
    QElapsedTimer clock;
    std::atomic<qint64> doneAt{0};

    void event(QString) override {}
    // Output in another form than the daemon's own, read as a JSON notification.
    void notification(QString method, QString params) override
    {
        if (method != QLatin1String("terminal.output"))
            return;
        const QJsonObject o = QJsonDocument::fromJson(params.toUtf8()).object();
        take(QByteArray::fromBase64(o.value(QLatin1String("data")).toString().toLatin1()));
    }
    // The daemon's output as the app takes it: decoded by the session on its way.
    void terminalOutput(QString, qint64, QByteArray data) override { take(data); }
    void take(const QByteArray &data)
    {
        std::lock_guard<std::mutex> hold(lock);
        bytes += data.size();
        tail += data;
        if (tail.size() > 4096)
            tail = tail.right(4096);
        if (!doneAt && tail.contains("@@END@@"))
            doneAt = clock.nsecsElapsed();
        arrived.notify_all();
    }
    void disconnected(QString) override {}

    // Waits (blocking this thread) until the tail holds `text`, at most `ms`.
    bool waitFor(const QByteArray &text, int ms)
    {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::milliseconds(ms), [&] { return tail.contains(text); });
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        tail.clear();
    }
};

QCoro::Task<QString> callTask(std::shared_ptr<DaemonSessionProtocol> session, QString method, QJsonObject params)
{
    co_return co_await session->call(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

QJsonObject inputParams(const QString &terminal, const QByteArray &bytes)
{
    return {{"terminal_id", terminal}, {"data", QString::fromLatin1(bytes.toBase64())}};
}

QJsonObject createParams()
{
    return {{"cols", 120}, {"rows", 40}};
}

QJsonObject attachParams(const QString &terminal)
{
    return {{"terminal_id", terminal}};
}

// `cat` of `file` into a fresh pseudo-terminal (no output processing, no echo) and a plain loop
// reading its master side until the end: the most any program gets out of a terminal here.
double ptyAloneMs(const QString &file)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return -1;
    termios modes{};
    ::tcgetattr(slave, &modes);
    modes.c_oflag &= ~tcflag_t(OPOST);
    modes.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(slave, TCSANOW, &modes);
    const QByteArray path = file.toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, 1);
        ::execlp("cat", "cat", path.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{master, POLLIN, 0};
            ::poll(&ready, 1, 1000);
            continue;
        }
        break; // EIO: cat has ended and closed its side
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ms;
}

// The echo of single keystrokes through `ssh -tt host 'stty -opost; cat'` (as `expect(i)` gives
// them, from `first` to before `last`; the negative ones warm up and are not counted): the
// server's own line discipline echoes them, as in the daemon's terminal. Times in ms, sorted.
std::vector<double> sshTtyEcho(const QStringList &sshOptions, int first, int last, const std::function<QByteArray(int)> &expect)
{
    std::vector<double> samples;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return samples;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return samples;
    }
    std::vector<QByteArray> words{"ssh", "-tt"};
    for (const QString &option : sshOptions)
        words.push_back(option.toLocal8Bit());
    words.push_back("stty -opost; cat");
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execvp("ssh", argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    const int keys = in[1], echoes = out[0];
    ::fcntl(echoes, F_SETFL, ::fcntl(echoes, F_GETFL) | O_NONBLOCK);
    QByteArray seen;
    // Reads until `text` came, at most `ms`.
    const auto waitFor = [&](const QByteArray &text, int ms) {
        QElapsedTimer waited;
        waited.start();
        char buffer[4096];
        while (!seen.contains(text)) {
            const qint64 left = ms - waited.elapsed();
            if (left <= 0)
                return false;
            pollfd ready{echoes, POLLIN, 0};
            if (::poll(&ready, 1, int(left)) <= 0)
                continue;
            const ssize_t n = ::read(echoes, buffer, sizeof buffer);
            if (n == 0)
                return false;
            if (n > 0)
                seen.append(buffer, int(n));
        }
        return true;
    };
    // Until the terminal echoes: the login and `stty` are over.
    bool ready = false;
    for (int tries = 0; tries < 20 && !ready && pid > 0; ++tries) {
        ::write(keys, "zq", 2);
        ready = waitFor("zq", 500);
    }
    for (int i = first; ready && i < last; ++i) {
        const QByteArray text = expect(i);
        seen.clear();
        QElapsedTimer t;
        t.start();
        if (::write(keys, text.constData(), size_t(text.size())) != text.size() || !waitFor(text, 5000)) {
            std::printf("  ssh -tt: keystroke %d was never echoed\n", i);
            continue;
        }
        if (i >= 0)
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ::close(keys);
    ::close(echoes);
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

double percentile(const std::vector<double> &sorted, int p)
{
    return sorted.empty() ? 0 : sorted[sorted.size() * size_t(p) / 100];
}

double wallMs(const QStringList &arguments)
{
    QElapsedTimer t;
    t.start();
    QProcess ssh;
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start(QStringLiteral("ssh"), arguments);
    ssh.waitForFinished(600000);
    return double(t.nsecsElapsed()) / 1e6;
}

QCoro::Task<bool> measure(qint64 megabytes, int busy)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("data"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(32 + (i * 7 + i / 97) % 95);
        for (qint64 i = 0; i < megabytes; ++i)
            out.write(block);
    }
    const qint64 size = megabytes << 20;

    testing_support::SshServer server;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    testing_support::VantledProcess daemon(server.daemonSocketPath());
    const QString keyPath = folder.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString user = testing_support::SshServer::currentUser();
    auto ssh = co_await SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user,
                                                          key.privateOpenssh);
    auto listener = std::make_shared<TerminalListener>();
    // As the app's session asks: output that is text comes as text, not Base64 (VANTLE_BENCH_BASE64
    // leaves the feature out, for the figures of a client that does not ask).
    const QStringList features = qEnvironmentVariableIsSet("VANTLE_BENCH_BASE64") ? QStringList()
                                                                                  : QStringList{QStringLiteral("terminal_text")};
    std::shared_ptr<DaemonSessionProtocol> session = co_await ssh->openDaemonSession(QStringLiteral("Vantle bench"), features,
                                                                                     listener);
    const QString terminal = QJsonDocument::fromJson(
                                 (co_await callTask(session, QStringLiteral("terminal.create"), createParams())).toUtf8())
                                 .object()
                                 .value("terminal")
                                 .toObject()
                                 .value("id")
                                 .toString();
    co_await callTask(session, QStringLiteral("terminal.attach"), attachParams(terminal));
    co_await callTask(session, QStringLiteral("terminal.input"), inputParams(terminal, "stty -echo -opost; PS1='$ '\n"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));

    // (a) Throughput: rounds of ours and OpenSSH's, one right after the other, the order
    // alternating, so that a swing of the link's rate or the machine's load between rounds falls
    // on neither side alone.
    const QStringList sshOptions = {"-o",
                                    "BatchMode=yes",
                                    "-o",
                                    "StrictHostKeyChecking=no",
                                    "-o",
                                    "UserKnownHostsFile=/dev/null",
                                    "-o",
                                    "LogLevel=ERROR",
                                    "-i",
                                    keyPath,
                                    "-p",
                                    QString::number(server.port()),
                                    user + "@" + server.host()};
    constexpr int throughputRounds = 5;
    std::vector<double> oursMs, theirsMs, ttyMs, ptyMs;
    for (int round = 0; round < throughputRounds; ++round) {
        const auto openssh = [&] {
            const double login = wallMs(sshOptions + QStringList{QStringLiteral("true")});
            const double cat = wallMs(sshOptions + QStringList{QStringLiteral("cat ") + file});
            theirsMs.push_back(cat - login);
            // The same through a pseudo-terminal on the server, as a terminal's output goes.
            const double tty = wallMs(QStringList{QStringLiteral("-tt")} + sshOptions
                                      + QStringList{QStringLiteral("stty -opost; cat ") + file});
            ttyMs.push_back(tty - login);
        };
        if (round % 2 == 1)
            openssh();
        listener->doneAt = 0;
        listener->clear();
        const qint64 before = listener->bytes;
        listener->clock.start();
        co_await callTask(session, QStringLiteral("terminal.input"),
                          inputParams(terminal, "cat " + file.toUtf8() + "; printf '@@%s@@' END\n"));
        QElapsedTimer guard;
        guard.start();
        while (!listener->doneAt && guard.elapsed() < 600000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (listener->bytes - before < size)
            std::printf("  round %d: only %lld of %lld bytes arrived\n", round, qlonglong(listener->bytes - before),
                        qlonglong(size));
        oursMs.push_back(listener->bytes - before < size ? 0 : double(listener->doneAt) / 1e6);
        if (round % 2 == 0)
            openssh();
        ptyMs.push_back(ptyAloneMs(file));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const auto rate = [&](double ms) { return double(size) / (1 << 20) / (ms / 1000); };
    // Their time over ours: above 1, ours is faster.
    const double ttyRatio = bench_times::pairedRatio(ttyMs, oursMs);
    std::printf("%lld MB from a daemon terminal's shell to a client through sshd: %.0f ms, %.0f MB/s (median of %d rounds; load "
                "%s)\n",
                qlonglong(megabytes), median(oursMs), rate(median(oursMs)), throughputRounds,
                bench_times::machineLoad().constData());
    std::printf("`ssh -tt host cat` of the same file through a pseudo-terminal (login taken off): %.0f ms, %.0f MB/s\n",
                median(ttyMs), rate(median(ttyMs)));
    std::printf("  median of the rounds' ratios %.2f (target >= 0.7) %s\n", ttyRatio, bench_times::verdict(ttyRatio >= 0.7));
    std::printf("`ssh host cat` through no terminal (login taken off): %.0f ms, %.0f MB/s; median of the rounds' ratios %.2f\n",
                median(theirsMs), rate(median(theirsMs)), bench_times::pairedRatio(theirsMs, oursMs));
    std::printf("the pseudo-terminal alone (`cat` into it, a plain loop reading it): %.0f ms, %.0f MB/s; ours %.2f of it\n",
                median(ptyMs), rate(median(ptyMs)), median(ptyMs) / median(oursMs));

    // (b) Echo: one keystroke at a time into `cat`, whose terminal echoes it.
    co_await callTask(session, QStringLiteral("terminal.input"), inputParams(terminal, "stty echo; cat\n"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    std::vector<double> samples, theirs;
    const auto keystroke = [](int i) { return QByteArray(1, char('a' + (i + 50) % 26)) + QByteArray::number((i + 50) % 10); };
    // Rounds that alternate with ssh -tt's, so that both see the same load; the first keystrokes
    // of each warm the path up and are not counted.
    constexpr int rounds = 5, perRound = 200;
    const bench_load::BusyLoad load(busy);
    for (int round = 0; round < rounds; ++round) {
        for (int i = round == 0 ? -50 : -10; i < perRound; ++i) {
            const QByteArray expect = keystroke(i);
            listener->clear();
            QElapsedTimer t;
            t.start();
            auto sent = callTask(session, QStringLiteral("terminal.input"), inputParams(terminal, expect));
            if (!listener->waitFor(expect, 5000)) {
                std::printf("  keystroke %d was never echoed\n", i);
                co_await std::move(sent);
                continue;
            }
            if (i >= 0)
                samples.push_back(double(t.nsecsElapsed()) / 1e6);
            co_await std::move(sent);
        }
        const std::vector<double> theirRound = sshTtyEcho(sshOptions, -10, perRound, keystroke);
        theirs.insert(theirs.end(), theirRound.begin(), theirRound.end());
    }
    std::sort(samples.begin(), samples.end());
    std::sort(theirs.begin(), theirs.end());
    if (!samples.empty() && !theirs.empty()) {
        const auto over = [](const std::vector<double> &sorted, double ms) {
            return sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), ms);
        };
        std::printf("keystroke echo through sshd, %zu samples: p50 %.2f ms, p99 %.2f ms, max %.2f ms, %td over 1 ms; "
                    "load %s; %d spinning processes on the benchmark's cores meanwhile\n",
                    samples.size(), percentile(samples, 50), percentile(samples, 99), samples.back(), over(samples, 1),
                    bench_times::machineLoad().constData(), load.processes());
        std::printf(
            "`ssh -tt host 'stty -opost; cat'`, the same keystrokes in alternating rounds: p50 %.2f ms, p99 %.2f ms, max %.2f ms, %td over"
            " 1 ms\n",
            percentile(theirs, 50), percentile(theirs, 99), theirs.back(), over(theirs, 1));
        std::printf("  p99 %.2f ms beside ssh -tt's (target: at most 1 ms more) %s\n",
                    percentile(samples, 99) - percentile(theirs, 99),
                    bench_times::verdict(percentile(samples, 99) <= percentile(theirs, 99) + 1));
    }
    co_await callTask(session, QStringLiteral("terminal.close"), attachParams(terminal));
    session->close();
    co_await ssh->close();
    co_return median(oursMs) > 0 && !samples.empty();
}

} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    QStringList args = bench_rig::withoutRigOptions(application.arguments().mid(1));
    int busy = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--busy")); at >= 0 && at + 1 < args.size()) {
        busy = std::max(0, args[at + 1].toInt());
        args.remove(at, 2);
    }
    const qint64 megabytes = args.isEmpty() ? 100 : args[0].toLongLong();
    std::printf("over %s\n", bench_rig::link().constData());
    int status = 0;
    QTimer::singleShot(0, [&] {
        [&]() -> QCoro::Task<void> {
            try {
                if (!co_await measure(std::max<qint64>(megabytes, 1), busy))
                    status = 1;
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
