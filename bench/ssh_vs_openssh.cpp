// The SSH layer side by side with the OpenSSH client on one loopback sshd:
//   (a) a fresh connection, key login and one command, against `ssh -o BatchMode=yes ... true`
//       (target: at most 1.5 times OpenSSH's time);
//   (b) bulk bytes from the server through one channel, against `ssh ... cat`-style output
//       (target: at least half of OpenSSH's throughput);
//   (c) daemon calls pipelined over one session to the test daemon (target: 10,000 calls/s).
// Run by hand: build/bench/bench_ssh_vs_openssh [rounds]

#include "SshServer.h"
#include "TestDaemonProcess.h"

#include "core/daemon/DaemonSessionProtocol.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/LibsshSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

QStringList sshArguments(const SshServer &server, const QString &keyPath)
{
    return {"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
            "-i", keyPath, "-p", QString::number(server.port()), SshServer::currentUser() + "@" + server.host()};
}

class QuietListener final : public DaemonListener {
public:
    void event(QString) override {}
    void notification(QString, QString) override {}
    void disconnected(QString) override {}
};

double runOpenSsh(const QStringList &arguments, const QString &command, bool discardOutput)
{
    QProcess p;
    if (discardOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ssh"), arguments + QStringList{command});
    p.waitForFinished(-1);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "ssh failed: %s\n", p.readAllStandardError().constData());
    return seconds;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer server;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    const QString keyPath = home.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QStringList arguments = sshArguments(server, keyPath);
    const QString user = SshServer::currentUser();
    auto connect = [&] { return wait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user, key.privateOpenssh)); };

    // (a) interleaved, so both see the same load on the machine
    double ours = 0, theirs = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto session = connect();
        wait(session->run(QStringLiteral("true")));
        waitVoid(session->close());
        ours += double(t.nsecsElapsed()) / 1e9;
        theirs += runOpenSsh(arguments, QStringLiteral("true"), true);
    }
    std::printf("(a) connect + key login + one command: %.1f ms, OpenSSH %.1f ms, ratio %.2f (target <= 1.5)\n", 1000 * ours / rounds,
                1000 * theirs / rounds, ours / theirs);

    // (b)
    constexpr qsizetype bulk = qsizetype(256) * 1024 * 1024;
    const QString bulkCommand = QStringLiteral("head -c %1 /dev/zero").arg(bulk);
    auto session = std::dynamic_pointer_cast<LibsshSession>(connect());
    double oursBulk = 0, theirsBulk = 0;
    const int bulkRounds = std::max(1, rounds / 3);
    for (int i = 0; i < bulkRounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto received = std::make_shared<std::atomic<qint64>>(0);
        wait(session->execInto(bulkCommand.toUtf8(), [received](const char *, int size) { *received += size; }));
        oursBulk += double(t.nsecsElapsed()) / 1e9;
        if (*received != bulk)
            std::fprintf(stderr, "short read: %lld bytes\n", qlonglong(received->load()));
        theirsBulk += runOpenSsh(arguments, bulkCommand, true);
    }
    const double mb = double(bulk) * bulkRounds / 1e6;
    std::printf("(b) bulk from the server: %.0f MB/s, OpenSSH %.0f MB/s, ratio %.2f (target >= 0.5)\n", mb / oursBulk, mb / theirsBulk,
                theirsBulk / oursBulk);

    // (c)
    testing_support::TestDaemonProcess daemon({}, server.daemonSocketPath());
    auto daemonSession = wait(session->openDaemonSession(QStringLiteral("Vantle macOS bench"), {QStringLiteral("browser")},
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
