// Events pushed by the test daemon to a connection's consumers on the main thread.
//
// Starts tools/testdaemon (path from $VANTLE_TESTDAEMON, else beside this build), opens a real
// daemon session over its socket with the connection's listener and event task, asks the daemon
// to push small "terminal.output" notifications, and measures the rate at which they reach the
// terminal model on the main thread. A timer ticking every millisecond on the main thread
// measures the longest stall meanwhile. Prints events/s and the longest stall.

#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "daemon/EventStream.h"
#include "daemon/ServerConnection.h"
#include "terminal/TerminalModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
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

QString daemonBinary()
{
    const QString set = qEnvironmentVariable("VANTLE_TESTDAEMON");
    if (!set.isEmpty())
        return set;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/testdaemon/vantle-testdaemon");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("d.sock"));
    QProcess daemon;
    daemon.start(daemonBinary(), {QStringLiteral("--socket"), socket});
    if (!daemon.waitForStarted(10000) || !daemon.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the test daemon did not start (%s)\n", qPrintable(daemonBinary()));
        return 1;
    }

    constexpr int count = 200000;
    int status = 0;
    auto run = [&]() -> QCoro::Task<void> {
        ServerConnection connection(QUuid::createUuid(), nullptr);
        // An attached daemon terminal expecting offset 1: each one-byte output follows the last.
        auto terminal = std::make_shared<TerminalModel>(TerminalInfo{.id = QStringLiteral("t")}, &connection);
        CountingScreen screen;
        terminal->screens << &screen;
        terminal->expected = 1;
        terminal->isAttached = true;
        connection.terminalModels.insert(QStringLiteral("t"), terminal);
        auto stream = std::make_shared<EventStream>();
        auto channel = co_await LocalDaemonChannel::connect(socket);
        std::shared_ptr<DaemonSessionProtocol> session =
            co_await DaemonSession::open(channel, QStringLiteral("bench"), {}, std::make_shared<EventSink>(stream));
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
        co_await session->call(QStringLiteral("test.notify"),
                               QStringLiteral(R"({"method":"terminal.output","params":{"terminal_id":"t","data":"eA=="},)"
                                              R"("counter":"offset","count":%1})")
                                   .arg(count));
        while (screen.received < count && clock.elapsed() < 60000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        ticker.stop();
        // Out of order or lost output would have left the model detached or short of the end.
        const bool inOrder = terminal->isAttached && terminal->expected == count + 1;
        std::printf("events delivered: %lld of %d, in order: %s\n", qlonglong(screen.received), count,
                    inOrder ? "yes" : "no");
        std::printf("rate: %.0f events/s end to end (target >= 20000)\n", double(screen.received) / elapsed);
        std::printf("longest main-thread stall: %.1f ms\n", double(longestStall) / 1e6);
        status = screen.received == count && inOrder ? 0 : 1;
        session->close();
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
    daemon.kill();
    daemon.waitForFinished();
    return status;
}
