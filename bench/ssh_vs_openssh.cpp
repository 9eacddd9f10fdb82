// The SSH layer side by side with the OpenSSH client on one loopback sshd, like with like: the
// server offers one cipher only (aes128-gcm@openssh.com unless another is named), so both clients
// use it, and each figure sets whole programs against whole programs or a connected session
// against a connected session:
//   (a) a fresh connection, key login and one command (`true`): this layer in a program of its
//       own (this bench started again for one connection) against `ssh ... true`; and, as the app
//       connects, in this process against the `ssh` program (target: at most 1.5 times OpenSSH);
//   (b) bulk bytes from the server through one channel, `head -c` into nothing:
//       - on a connected session: a channel on this layer's session against a channel on an
//         OpenSSH master connection (the `ssh` client multiplexed through its control socket;
//         the master moves the bytes);
//       - whole programs: this bench started again to connect, log in and read, against `ssh`
//         doing the same (target: at least 0.9 of OpenSSH's throughput);
//       wall time gives the throughput; CPU time of the client side is given beside it (for the
//       connected OpenSSH session, its master's and the multiplexing client's);
//   (c) daemon calls pipelined over one session to the test daemon (target: 10,000 calls/s).
// Rounds alternate between the two clients, so both see the same load on the machine.
// Run by hand: build/bench/bench_ssh_vs_openssh [rounds] [--cipher NAME] [--megabytes N]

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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

extern char **environ;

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

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time of another process so far, from /proc.
double cpuOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Timed {
    double wall = 0; // s
    double cpu = 0;  // s
};

// Runs a program to its end, its output into nothing: wall time and its CPU time.
Timed runProgram(const QByteArray &program, const QList<QByteArray> &arguments)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Timed out;
    if (posix_spawnp(&pid, program.constData(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        out.wall = double(timer.nsecsElapsed()) / 1e9;
        out.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "%s failed (status %d)\n", program.constData(), status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return out;
}

QList<QByteArray> utf8(const QStringList &list)
{
    QList<QByteArray> out;
    for (const QString &s : list)
        out << s.toUtf8();
    return out;
}

// The bench started again as a client of its own: connects with the key, runs the command with
// its output counted and thrown away, and ends; exit status 0 when `expected` bytes came
// (any count when `expected` is negative).
int fetchMain(const QStringList &a)
{
    const QString host = a[0], hostKey = a[2], user = a[3], keyPath = a[4], command = a[5];
    const quint16 port = quint16(a[1].toUInt());
    const qint64 expected = a[6].toLongLong();
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        return 2;
    const QString key = QString::fromUtf8(keyFile.readAll());
    try {
        auto session = std::dynamic_pointer_cast<LibsshSession>(
            wait(SshSession::connectWithPrivateKey(host, port, hostKey, user, key)));
        auto received = std::make_shared<std::atomic<qint64>>(0);
        wait(session->execInto(command.toUtf8(), [received](const char *, int size) { *received += size; return true; }));
        waitVoid(session->close());
        return expected < 0 || *received == expected ? 0 : 1;
    } catch (...) {
        return 3;
    }
}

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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--fetch"))
        return fetchMain(args.mid(1));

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
    options.extraConfig << QStringLiteral("Ciphers %1").arg(cipher);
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
    const QStringList sshOptions = {"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                                    "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-o", "Compression=no",
                                    "-c", cipher, "-i", keyPath, "-p", QString::number(server.port())};
    const QString target = user + "@" + server.host();
    const QByteArray self = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    const auto ourProgram = [&](const QString &command, qint64 expected) {
        return runProgram(self, utf8({"--fetch", server.host(), QString::number(server.port()), server.hostKey(), user,
                                      keyPath, command, QString::number(expected)}));
    };
    const auto sshProgram = [&](const QStringList &extra, const QString &command) {
        return runProgram("ssh", utf8(sshOptions + extra + QStringList{target, command}));
    };
    auto connect = [&] {
        return wait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user, key.privateOpenssh));
    };
    std::printf("cipher on both sides: %s (the only one the server offers); %d rounds, interleaved\n", qPrintable(cipher),
                rounds);

    // (a)
    std::vector<double> oursIn, oursProgram, theirs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto session = connect();
        wait(session->run(QStringLiteral("true")));
        waitVoid(session->close());
        oursIn.push_back(double(t.nsecsElapsed()) / 1e9);
        oursProgram.push_back(ourProgram(QStringLiteral("true"), -1).wall);
        theirs.push_back(sshProgram({}, QStringLiteral("true")).wall);
    }
    std::printf("(a) connect + key login + one command, medians: whole programs %.1f ms against OpenSSH %.1f ms, ratio "
                "%.2f; in this process %.1f ms, ratio %.2f (target <= 1.5)\n",
                1000 * median(oursProgram), 1000 * median(theirs), median(oursProgram) / median(theirs),
                1000 * median(oursIn), median(oursIn) / median(theirs));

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
        QElapsedTimer t;
        t.start();
        const double cpu = processCpu();
        auto received = std::make_shared<std::atomic<qint64>>(0);
        wait(session->execInto(bulkCommand.toUtf8(), [received](const char *, int size) { *received += size; return true; }));
        ourSessionCpu.push_back(processCpu() - cpu);
        ourSessionWall.push_back(double(t.nsecsElapsed()) / 1e9);
        if (*received != bulk)
            std::fprintf(stderr, "short read: %lld bytes\n", qlonglong(received->load()));

        const double masterCpu = cpuOf(master.processId());
        const Timed viaControl = sshProgram(viaMaster, bulkCommand);
        theirSessionWall.push_back(viaControl.wall);
        theirSessionCpu.push_back(viaControl.cpu + cpuOf(master.processId()) - masterCpu);

        const Timed ourWhole = ourProgram(bulkCommand, bulk);
        ourProgramWall.push_back(ourWhole.wall);
        ourProgramCpu.push_back(ourWhole.cpu);
        const Timed theirWhole = sshProgram({}, bulkCommand);
        theirProgramWall.push_back(theirWhole.wall);
        theirProgramCpu.push_back(theirWhole.cpu);
    }
    const double mb = double(bulk) * bulkRounds / 1e6;
    const auto rate = [mb](const std::vector<double> &wall) { return mb / sum(wall); };
    const auto perGB = [mb](const std::vector<double> &cpu) { return sum(cpu) / mb * 1000.0; };
    std::printf("(b) bulk from the server, %lld MB x %d, on a connected session: %.0f MB/s (CPU %.2f s per GB) against "
                "OpenSSH %.0f MB/s (CPU %.2f s per GB), ratio %.2f\n",
                qlonglong(megabytes), bulkRounds, rate(ourSessionWall), perGB(ourSessionCpu), rate(theirSessionWall),
                perGB(theirSessionCpu), rate(ourSessionWall) / rate(theirSessionWall));
    std::printf("    whole programs: %.0f MB/s (CPU %.2f s per GB) against OpenSSH %.0f MB/s (CPU %.2f s per GB), ratio "
                "%.2f (target >= 0.9)\n",
                rate(ourProgramWall), perGB(ourProgramCpu), rate(theirProgramWall), perGB(theirProgramCpu),
                rate(ourProgramWall) / rate(theirProgramWall));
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
    std::printf("(c) pipelined daemon calls over one session: %.0f calls/s (target >= 10000)%s\n", calls / seconds,
                wrong ? " — some replies were wrong" : "");
    daemonSession->close();
    waitVoid(session->close());
    return 0;
}
