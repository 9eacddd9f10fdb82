// Port forwards over one loopback sshd, to a web server on loopback:
//   (a) one local forward carrying 1 GB, against `ssh -N -L` on the same bytes
//       (target: at least 0.8 times OpenSSH's throughput);
//   (b) 200 connections at once through one forward, every byte delivered and checked.
// Run by hand: build/bench/bench_port_forward [megabytes]

#include "LoopbackWeb.h"
#include "SshServer.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <unistd.h>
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

// Blocking client work on another thread while this thread's event loop turns.
template <typename F>
auto offMain(F work)
{
    auto future = QtConcurrent::run(std::move(work));
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return future.result();
}

// A port nothing listens on now.
quint16 freePort()
{
    for (quint16 port = 41000; port < 42000; ++port) {
        const int probe = testing_support::connectTcp(QStringLiteral("127.0.0.1"), port);
        if (probe < 0)
            return port;
        ::close(probe);
    }
    return 0;
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const qint64 bytes = megabytes * 1000 * 1000;
    const QByteArray path = "/bytes/" + QByteArray::number(bytes);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer server;
    LoopbackWeb web;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    const QString keyPath = home.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    auto session = benchWait(
        SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), SshServer::currentUser(), key.privateOpenssh));

    // (a) ours, then OpenSSH's forward on the same bytes.
    auto forward = benchWait(session->openForward(
        ForwardSetup{ForwardSetup::Kind::local, QStringLiteral("localhost"), 0, QStringLiteral("127.0.0.1"), web.port()}));
    const quint16 ours = forward->status().port;
    QElapsedTimer t;
    t.start();
    const WebReply mine = offMain([ours, path] { return testing_support::getThrough(ours, path); });
    const double oursSeconds = seconds(t);

    const quint16 theirs = freePort();
    QProcess ssh;
    ssh.start(QStringLiteral("ssh"),
              {"-N", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
               "-o", "ExitOnForwardFailure=yes", "-i", keyPath, "-p", QString::number(server.port()), "-L",
               QStringLiteral("%1:127.0.0.1:%2").arg(theirs).arg(web.port()), SshServer::currentUser() + "@" + server.host()});
    for (int i = 0; i < 200; ++i) {
        const int probe = testing_support::connectTcp(QStringLiteral("127.0.0.1"), theirs);
        if (probe >= 0) {
            ::close(probe);
            break;
        }
        QThread::msleep(50);
    }
    t.restart();
    const WebReply openssh = offMain([theirs, path] { return testing_support::getThrough(theirs, path); });
    const double theirsSeconds = seconds(t);

    const double mb = double(bytes) / 1e6;
    std::printf("(a) %lld MB through one local forward: %.0f MB/s, ssh -L %.0f MB/s, ratio %.2f (target >= 0.8)%s%s\n",
                qlonglong(megabytes), mb / oursSeconds, mb / theirsSeconds, theirsSeconds / oursSeconds,
                mine.bodyBytes == bytes && mine.intact ? "" : " — our bytes were short or wrong",
                openssh.bodyBytes == bytes && openssh.intact ? "" : " — OpenSSH's bytes were short or wrong");

    // (b) 200 connections at once, 1 MB each, through ours and through OpenSSH's.
    constexpr int connections = 200;
    constexpr qint64 each = 1000 * 1000;
    const auto crowd = [](quint16 port) {
        return offMain([port] {
            std::vector<std::thread> clients;
            std::vector<WebReply> replies(connections);
            for (int i = 0; i < connections; ++i)
                clients.emplace_back(
                    [&replies, i, port] { replies[size_t(i)] = testing_support::getThrough(port, "/bytes/" + QByteArray::number(each)); });
            for (auto &c : clients)
                c.join();
            int whole = 0;
            for (const WebReply &r : replies)
                whole += r.bodyBytes == each && r.intact;
            return whole;
        });
    };
    t.restart();
    const int delivered = crowd(ours);
    const double crowdSeconds = seconds(t);
    t.restart();
    const int deliveredByOpenSsh = crowd(theirs);
    const double theirCrowdSeconds = seconds(t);
    ssh.terminate();
    ssh.waitForFinished(5000);
    std::printf("(b) %d connections at once through one forward: %d of them got every byte, in %.2f s; ssh -L %d in %.2f s\n",
                connections, delivered, crowdSeconds, deliveredByOpenSsh, theirCrowdSeconds);

    benchWait([](std::shared_ptr<PortForward> f) -> QCoro::Task<bool> {
        co_await f->stop();
        co_return true;
    }(forward));
    benchWait([](std::shared_ptr<SshSession> s) -> QCoro::Task<bool> {
        co_await s->close();
        co_return true;
    }(session));
    return delivered == connections ? 0 : 1;
}
