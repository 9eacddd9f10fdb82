// Events pushed by the test daemon to a connection's consumers on the main thread.
//
// Starts tools/testdaemon, opens a real daemon session with the connection's listener and event
// task, asks the daemon to push small "terminal.output" notifications, and measures the rate at
// which they reach the terminal model on the main thread. A timer ticking every millisecond on
// the main thread measures the longest stall meanwhile. Runs twice: over the daemon's local
// socket, then end to end through a real sshd on loopback (key login, the daemon's socket reached
// over the SSH session), the way the app reaches a server. Prints events/s and the longest stall
// of each.

#include "SshServer.h"
#include "TestDaemonProcess.h"

#include "core/daemon/DaemonSession.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "connection/ConnectionTerminals.h"
#include "connection/EventStream.h"
#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cstdio>

namespace {
// A terminal view that counts the bytes it is handed.
struct CountingScreen : TerminalScreenSink {
    qint64 received = 0;
    void feed(const QByteArray &bytes) override { received += bytes.size(); }
    void reset() override {}
};

constexpr int count = 200000;

// Pushes `count` notifications through `session` and reports how they reached the main thread;
// true when every one arrived, in order.
QCoro::Task<bool> measure(const char *label, std::shared_ptr<DaemonSessionProtocol> session, std::shared_ptr<EventStream> stream)
{
    ServerConnection connection(QUuid::createUuid(), nullptr);
    // An attached daemon terminal expecting offset 1: each one-byte output follows the last.
    auto terminal = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t")}, connection.terminalConnection());
    CountingScreen screen;
    terminal->screens << &screen;
    terminal->expected = 1;
    terminal->isAttached = true;
    connection.connectionTerminals().models.insert(QStringLiteral("t"), terminal);
    connection.setDaemon(session);
    connection.startEvents(stream);

    QElapsedTimer clock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start();
    const QString method = QStringLiteral("test.notify");
    const QString params = QStringLiteral(R"({"method":"terminal.output","params":{"terminal_id":"t","data":"eA=="},)"
                                          R"("counter":"offset","count":%1})")
                               .arg(count);
    co_await session->call(method, params);
    while (screen.received < count && clock.elapsed() < 60000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    // Out of order or lost output would have left the model detached or short of the end.
    const bool inOrder = terminal->isAttached && terminal->expected == count + 1;
    std::printf("%s\n", label);
    std::printf("  events delivered: %lld of %d, in order: %s\n", qlonglong(screen.received), count, inOrder ? "yes" : "no");
    std::printf("  rate: %.0f events/s end to end (target >= 20000)\n", double(screen.received) / elapsed);
    std::printf("  longest main-thread stall: %.1f ms\n", double(longestStall) / 1e6);
    session->close();
    co_return screen.received == count &&inOrder;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    int status = 0;

    auto run = [&]() -> QCoro::Task<void> {
        {
            testing_support::TestDaemonProcess daemon;
            auto stream = std::make_shared<EventStream>();
            auto channel = co_await LocalDaemonChannel::connect(daemon.socketPath());
            const QString client = QStringLiteral("bench");
            auto sink = std::make_shared<EventSink>(stream);
            std::shared_ptr<DaemonSessionProtocol> session = co_await DaemonSession::open(channel, client, {}, sink);
            if (!co_await measure("local socket", session, stream))
                status = 1;
        }
        {
            testing_support::SshServer server;
            const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
            server.authorize(key.publicLine);
            testing_support::TestDaemonProcess daemon({}, server.daemonSocketPath());
            auto ssh = co_await SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(),
                                                                  testing_support::SshServer::currentUser(), key.privateOpenssh);
            auto stream = std::make_shared<EventStream>();
            const QString client = QStringLiteral("Vantle macOS bench");
            const QStringList features{QStringLiteral("browser")};
            auto sink = std::make_shared<EventSink>(stream);
            auto session = co_await ssh->openDaemonSession(client, features, sink);
            if (!co_await measure("through sshd (key login, daemon socket over the SSH session)", session, stream))
                status = 1;
            co_await ssh->close();
        }
    };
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
