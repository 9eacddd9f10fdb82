// The SSH layer side by side with the OpenSSH client on one loopback sshd, like with like: the
// server offers one cipher only (aes128-gcm@openssh.com unless another is named) and libssh's key
// exchange only (curve25519-sha256: OpenSSH's own default, a post-quantum hybrid, costs more), so
// both clients use them, and each figure sets whole programs against whole programs or a
// connected session against a connected session:
//   (a) a fresh connection, key login and one command (`true`): this layer in a program of its
//       own against `ssh ... true`, wall and CPU time (target: CPU at most OpenSSH's),
//       whole program against whole program. The program is bench_ssh_client (beside this one): an SSH client on this layer and the libraries it calls
//       only, as `ssh` is one on OpenSSH's, connecting as the app does. Each program's start
//       alone (bench_ssh_client --start-only, ssh -V) is given too, and the connection beyond it;
//   (b) bulk bytes from the server through one channel, `head -c` into nothing:
//       - on a connected session: a channel on this layer's session against a channel on an
//         OpenSSH master connection (the `ssh` client multiplexed through its control socket;
//         the master moves the bytes);
//       - whole programs: bench_ssh_client connecting, logging in and reading, against `ssh`
//         doing the same (target: at least 0.9 of OpenSSH's throughput);
//       wall time gives the throughput; CPU time of the client side is given beside it (for the
//       connected OpenSSH session, its master's and the multiplexing client's);
//   (c) daemon calls pipelined over one session to the test daemon (target: 10,000 calls/s).
// Rounds alternate between the two clients, so both see the same load on the machine.
// Run by hand: build/bench/bench_ssh_vs_openssh [rounds] [--cipher NAME] [--megabytes N] [--rtt MS [--loss PERCENT]]
// (over bench/latency-rig: sshd on the far side of a link with that round trip)

#include "LatencyRig.h"
#include "ProcessTimes.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"

#include "core/daemon/DaemonSessionProtocol.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/LibsshSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdio>
#include <vector>

using testing_support::SshServer;

namespace {
template <typename T>
T wait(QCoro::Task<T> task)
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

void waitVoid(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    run();
    if (!done)
        loop.exec();
}

class QuietListener final : public DaemonListener {
public:
    void event(QString) override {}
    void notification(QString, QString) override {}
    void disconnected(QString) override {}
};

using bench_times::cpuOfProcess;
using bench_times::processCpu;
using bench_times::runProgram;
using bench_times::Timed;
using bench_times::utf8;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double sum(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}
} // namespace

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = bench_rig::withoutRigOptions(app.arguments().mid(1));

    QString cipher = QStringLiteral("aes128-gcm@openssh.com");
    qsizetype megabytes = 256;
    int rounds = 10;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cipher") && i + 1 < args.size())
            cipher = args[++i];
        else if (args[i] == QLatin1String("--megabytes") && i + 1 < args.size())
            megabytes = std::max<qsizetype>(1, args[++i].toLongLong());
        else
            rounds = std::max(1, args[i].toInt());
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer::Options options;
    options.extraConfig = bench_times::likeForLikeServer(cipher);
    SshServer server(options);
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    const QString keyPath = home.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString user = SshServer::currentUser();
    const QStringList sshOptions = bench_times::opensshOptions(keyPath) + QStringList{"-p", QString::number(server.port())};
    const QString target = user + "@" + server.host();
    const QByteArray client = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ssh_client"));
    const auto ourProgram = [&](const QString &command, qint64 expected) {
        return runProgram(client,
                          utf8({server.host(), QString::number(server.port()), server.hostKey(), user, keyPath, command,
                                QString::number(expected)}));
    };
    const auto sshProgram = [&](const QStringList &extra, const QString &command) {
        return runProgram("ssh", utf8(sshOptions + extra + QStringList{target, command}));
    };
    auto connect = [&] {
        return wait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user, key.privateOpenssh));
    };
    std::printf("cipher %s and key exchange curve25519-sha256 on both sides (the only ones the server offers); %d rounds, "
                "the order alternating; over %s; load %s\n",
                qPrintable(cipher), rounds, bench_rig::link().constData(), bench_times::machineLoad().constData());

    // (a)
    std::vector<double> oursProgram, oursProgramCpu, theirs, theirsCpu, ourStartCpu, theirStartCpu;
    for (int i = 0; i < rounds; ++i) {
        const auto program = [&] {
            const Timed run = ourProgram(QStringLiteral("true"), -1);
            oursProgram.push_back(run.wall);
            oursProgramCpu.push_back(run.cpu);
        };
        const auto openssh = [&] {
            const Timed run = sshProgram({}, QStringLiteral("true"));
            theirs.push_back(run.wall);
            theirsCpu.push_back(run.cpu);
        };
        // Each program's start alone.
        ourStartCpu.push_back(runProgram(client, {"--start-only"}).cpu);
        theirStartCpu.push_back(runProgram("ssh", {"-V"}, true).cpu);
        if (i % 2 == 0) {
            program();
            openssh();
        } else {
            openssh();
            program();
        }
    }
    const double connectCpuRatio = median(oursProgramCpu) / median(theirsCpu);
    std::printf("(a) connect + key login + one command, medians: whole programs %.1f ms (CPU %.1f ms) against OpenSSH %.1f ms "
                "(CPU %.1f ms), wall ratio %.2f, CPU ratio %.2f (target <= 1.0) %s\n",
                1000 * median(oursProgram), 1000 * median(oursProgramCpu), 1000 * median(theirs), 1000 * median(theirsCpu),
                median(oursProgram) / median(theirs), connectCpuRatio, bench_times::verdict(connectCpuRatio <= 1.0));
    const double ourConnectCpu = median(oursProgramCpu) - median(ourStartCpu);
    const double theirConnectCpu = median(theirsCpu) - median(theirStartCpu);
    std::printf(
        "    the programs' starts alone: CPU %.1f ms for bench_ssh_client, %.1f ms for ssh; beyond them, the connection costs CPU %.1f ms "
        "against %.1f ms, ratio %.2f\n",
        1000 * median(ourStartCpu), 1000 * median(theirStartCpu), 1000 * ourConnectCpu, 1000 * theirConnectCpu,
        ourConnectCpu / theirConnectCpu);

    // (b)
    const qsizetype bulk = megabytes * 1024 * 1024;
    const QString bulkCommand = QStringLiteral("head -c %1 /dev/zero").arg(bulk);
    auto session = std::dynamic_pointer_cast<LibsshSession>(connect());
    const QString control = home.filePath(QStringLiteral("control"));
    QProcess master;
    master.setProgram(QStringLiteral("ssh"));
    master.setArguments(sshOptions + QStringList{"-o", "ControlMaster=yes", "-o", "ControlPath=" + control, "-N", target});
    master.setStandardOutputFile(QProcess::nullDevice());
    master.start();
    master.waitForStarted();
    for (int i = 0; i < 200 && !QFileInfo::exists(control); ++i)
        QThread::msleep(50);
    const QStringList viaMaster = {"-o", "ControlMaster=no", "-o", "ControlPath=" + control};
    const int bulkRounds = std::max(1, rounds / 2);
    std::vector<double> ourSessionWall, ourSessionCpu, theirSessionWall, theirSessionCpu;
    std::vector<double> ourProgramWall, ourProgramCpu, theirProgramWall, theirProgramCpu;
    for (int i = 0; i < bulkRounds; ++i) {
        const auto ourSession = [&] {
            QElapsedTimer t;
            t.start();
            const double cpu = processCpu();
            auto received = std::make_shared<std::atomic<qint64>>(0);
            wait(session->execInto(bulkCommand.toUtf8(), [received](const char *, int size) {
                *received += size;
                return true;
            }));
            ourSessionCpu.push_back(processCpu() - cpu);
            ourSessionWall.push_back(double(t.nsecsElapsed()) / 1e9);
            if (*received != bulk)
                std::fprintf(stderr, "short read: %lld bytes\n", qlonglong(received->load()));
        };
        const auto theirSession = [&] {
            const double masterCpu = cpuOfProcess(master.processId());
            const Timed viaControl = sshProgram(viaMaster, bulkCommand);
            theirSessionWall.push_back(viaControl.wall);
            theirSessionCpu.push_back(viaControl.cpu + cpuOfProcess(master.processId()) - masterCpu);
        };
        const auto ourWhole = [&] {
            const Timed run = ourProgram(bulkCommand, bulk);
            ourProgramWall.push_back(run.wall);
            ourProgramCpu.push_back(run.cpu);
        };
        const auto theirWhole = [&] {
            const Timed run = sshProgram({}, bulkCommand);
            theirProgramWall.push_back(run.wall);
            theirProgramCpu.push_back(run.cpu);
        };
        if (i % 2 == 0) {
            ourSession();
            theirSession();
            ourWhole();
            theirWhole();
        } else {
            theirSession();
            ourSession();
            theirWhole();
            ourWhole();
        }
    }
    const double mb = double(bulk) * bulkRounds / 1e6;
    const auto rate = [mb](const std::vector<double> &wall) { return mb / sum(wall); };
    const auto perGB = [mb](const std::vector<double> &cpu) { return sum(cpu) / mb * 1000.0; };
    std::printf("(b) bulk from the server, %lld MB x %d, on a connected session: %.0f MB/s (CPU %.2f s per GB) against "
                "OpenSSH %.0f MB/s (CPU %.2f s per GB), ratio %.2f\n",
                qlonglong(megabytes), bulkRounds, rate(ourSessionWall), perGB(ourSessionCpu), rate(theirSessionWall),
                perGB(theirSessionCpu), rate(ourSessionWall) / rate(theirSessionWall));
    std::printf("    whole programs: %.0f MB/s (CPU %.2f s per GB) against OpenSSH %.0f MB/s (CPU %.2f s per GB), ratio "
                "%.2f (target >= 0.9) %s\n",
                rate(ourProgramWall), perGB(ourProgramCpu), rate(theirProgramWall), perGB(theirProgramCpu),
                rate(ourProgramWall) / rate(theirProgramWall),
                bench_times::verdict(rate(ourProgramWall) / rate(theirProgramWall) >= 0.9));
    std::printf("    medians of the rounds' own ratios (each round's runs one right after the other): connected %.2f, whole "
                "programs %.2f\n",
                bench_times::pairedRatio(theirSessionWall, ourSessionWall),
                bench_times::pairedRatio(theirProgramWall, ourProgramWall));
    runProgram("ssh", utf8(sshOptions + viaMaster + QStringList{"-O", "exit", target}));
    master.waitForFinished(5000);

    // (c)
    testing_support::TestDaemonProcess daemon({}, server.daemonSocketPath());
    auto daemonSession = wait(session->openDaemonSession(QStringLiteral("Vantle bench"), {QStringLiteral("browser")},
                                                         std::make_shared<QuietListener>()));
    constexpr int calls = 50000;
    std::vector<QCoro::Task<QString>> pending;
    pending.reserve(calls);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        pending.push_back(daemonSession->call(QStringLiteral("test.echo"), QStringLiteral("{\"i\":%1}").arg(i)));
    int wrong = 0;
    for (int i = 0; i < calls; ++i)
        if (wait(std::move(pending[size_t(i)])) != QStringLiteral("{\"i\":%1}").arg(i))
            ++wrong;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    std::printf("(c) pipelined daemon calls over one session: %.0f calls/s (target >= 10000) %s%s\n", calls / seconds,
                bench_times::verdict(calls / seconds >= 10000 && !wrong), wrong ? " — some replies were wrong" : "");
    daemonSession->close();
    waitVoid(session->close());
    std::printf("load at the end %s\n", bench_times::machineLoad().constData());
    return 0;
}
