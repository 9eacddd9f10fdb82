// An agent's browser "read" round trip: the scripted ACP agent calls browser_read through the MCP
// server vantled gives it, the daemon sends "browser.request" to a client of the app's own daemon
// session through the loopback sshd, the client answers at once on its main thread (the page's own
// work left out) with a read of 4 KB of text and 30 elements, and the answer comes back to the
// agent as the tool's result. The agent times each call; median and p99 over 2,000 calls, after
// 200 to warm up. The same over the daemon's local socket, without sshd, for comparison.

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
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Times the tool call over two routes to one daemon and prints a summary line for each. run()
// starts the server and the daemon, then for each route opens a session with its own
// AnsweringDevice and hands both to measure(). That creates a chat and prompts it twice through
// timedTurn(). While a turn runs, the device answers the browser requests, and the agent's figures
// come back as message text, which the device gathers under a lock and timedTurn() polls and
// parses.
constexpr int warmUp = 200;
constexpr int calls = 2000;

QJsonObject readResult()
{
    QJsonArray elements;
    for (int i = 1; i <= 30; ++i)
        elements.append(QJsonObject{{"ref", QStringLiteral("k3xe%1").arg(i)},
                                    {"role", "link"},
                                    {"name", QStringLiteral("Link %1").arg(i)},
                                    {"href", QStringLiteral("https://a.example/page/%1").arg(i)},
                                    {"submits", false}});
    return {{"url", "https://a.example/"},
            {"title", "A page"},
            {"text", QString(4096, QLatin1Char('w'))},
            {"elements", elements},
            {"truncated", false}};
}

// Parameters are taken by value so that the coroutine's frame holds them while the call is
// suspended; callers may pass temporaries.
QCoro::Task<QString> callTask(std::shared_ptr<DaemonSessionProtocol> session, QString method, QJsonObject params)
{
    co_return co_await session->call(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
}

// Answers each browser request on the main thread, as the app's connection does, and keeps what
// the agent said.
class AnsweringDevice : public DaemonListener {
public:
    // Weak, so the device does not keep its session alive. run() sets it once the session is open;
    // until then lock() gives null and a request goes unanswered. It is used on the main thread
    // only.
    std::weak_ptr<DaemonSessionProtocol> session;
    // Guards said, which event() appends to and takeSaid() empties. The result needs no lock,
    // being const.
    std::mutex lock;
    QString said;
    const QJsonObject result = readResult();

    void event(QString json) override
    {
        const QJsonObject e = QJsonDocument::fromJson(json.toUtf8()).object().value("event").toObject();
        if (e.value("type").toString() == QLatin1String("agent_message")) {
            std::lock_guard guard(lock);
            said += e.value("text").toString();
        }
    }
    void notification(QString method, QString params) override
    {
        if (method != QLatin1String("browser.request"))
            return;
        // Kept as a QJsonValue so that the id goes back with the JSON type it came with, number or
        // string.
        const QJsonValue id = QJsonDocument::fromJson(params.toUtf8()).object().value("request_id");
        // Runs at once if already on the main thread, otherwise queued to it. The raw this means
        // that the device must outlive the queued call.
        QMetaObject::invokeMethod(qApp, [this, id] {
            // The inner coroutine gets the session and the answer as parameters, not captures: the
            // closure is gone after this statement, while parameters live on in the coroutine's
            // frame.
            if (auto s = session.lock())
                [](std::shared_ptr<DaemonSessionProtocol> s, QJsonObject answer) -> QCoro::Task<void> {
                    co_await callTask(s, QStringLiteral("browser.answer"), answer);
                }(s, QJsonObject{{"request_id", id}, {"result", result}});
        });
    }
    void disconnected(QString) override {}
    QString takeSaid()
    {
        std::lock_guard guard(lock);
        // Empties the buffer in the same locked step, so each piece of text is handed out once and
        // the caller has to add the pieces up.
        return std::exchange(said, QString());
    }
};

QString writeScript(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("browser.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // One entry with a repeat count stands for the whole turn: turn(200) is a single element, not
    // 200.
    const auto turn = [](int count) {
        return QJsonArray{
            QJsonObject{{"mcp",
                         QJsonObject{{"calls", QJsonArray{QJsonObject{{"tool", "browser_read"}, {"arguments", QJsonObject{}}}}},
                                     {"repeat", count}}}}};
    };
    // The keys are the same words that measure() sends as prompt text, so they must be changed
    // together. The file is closed, and so fully written, when this function returns.
    file.write(QJsonDocument(QJsonObject{{"turns", QJsonObject{{"warm", turn(warmUp)}, {"reads", turn(calls)}}}}).toJson());
    return path;
}

// Runs a turn and gives the agent's timings, in microseconds.
QCoro::Task<std::vector<double>> timedTurn(std::shared_ptr<DaemonSessionProtocol> session, AnsweringDevice &device, QString chat,
                                           QString turn)
{
    QJsonObject prompt;
    prompt.insert(QStringLiteral("session_id"), chat);
    prompt.insert(QStringLiteral("content"), QJsonArray{QJsonObject{{"type", "text"}, {"text", turn}}});
    co_await callTask(session, QStringLiteral("session.prompt"), prompt);
    QString said;
    QElapsedTimer guard;
    guard.start();
    // Waits for the first newline or for 300,000 ms (5 minutes); whatever text has come by then is
    // parsed. The 20 ms poll does not blur the figures, as the agent takes them itself.
    while (!said.contains(QLatin1Char('\n')) && guard.elapsed() < 300000) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        said += device.takeSaid();
    }
    std::vector<double> us;
    // The 9 skipped characters are the marker itself: "timings: 812,790" gives 812 and 790.
    // Without the marker the result is empty.
    const qsizetype at = said.indexOf(QLatin1String("timings: "));
    if (at >= 0)
        for (const auto &part : said.mid(at + 9).trimmed().split(QLatin1Char(',')))
            us.push_back(part.toDouble());
    co_return us;
}

QCoro::Task<void> measure(std::shared_ptr<DaemonSessionProtocol> session, AnsweringDevice &device, QString what)
{
    QJsonObject create;
    create.insert(QStringLiteral("agent"), QStringLiteral("scripted"));
    create.insert(QStringLiteral("cwd"), QStringLiteral("/tmp"));
    const QString chat = QJsonDocument::fromJson((co_await callTask(session, QStringLiteral("session.create"), create)).toUtf8())
                             .object()
                             .value("session")
                             .toObject()
                             .value("id")
                             .toString();
    QJsonObject named;
    named.insert(QStringLiteral("session_id"), chat);
    co_await callTask(session, QStringLiteral("session.attach"), named);
    co_await callTask(session, QStringLiteral("browser.active"), named);
    // The figures are dropped, but awaiting them keeps the warm-up from overlapping the measured
    // turn.
    co_await timedTurn(session, device, chat, QStringLiteral("warm"));
    std::vector<double> us = co_await timedTurn(session, device, chat, QStringLiteral("reads"));
    // Must come before the statistics: with no samples, size() - 1 would wrap around and back()
    // would be invalid.
    if (us.empty()) {
        std::printf("%s: no timings came back\n", qPrintable(what));
        co_return;
    }
    std::sort(us.begin(), us.end());
    // Needs the sorted order. The index is cut down to a whole number: with 2,000 samples the
    // median is us[999] (from 999.5) and p99 is us[1979] (from 1979.01). Dividing by 1000 turns
    // microseconds into ms.
    const auto at = [&](double q) { return us[size_t(q * double(us.size() - 1))] / 1000.0; };
    std::printf("%s: %zu reads, round trip median %.2f ms, p99 %.2f ms, slowest %.2f ms (target: median < 5 ms) %s\n",
                qPrintable(what), us.size(), at(0.5), at(0.99), us.back() / 1000.0, at(0.5) < 5 ? "MET" : "MISSED");
}

QCoro::Task<void> run()
{
    // Declared before the daemon, and so destroyed after it: the script stays on disk for as long
    // as the daemon's object lives.
    QTemporaryDir folder;
    const QString script = writeScript(folder);
    testing_support::SshServer server;
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    testing_support::VantledProcess daemon(server.daemonSocketPath(),
                                           testing_support::VantledProcess::scriptedAgentArguments(script));

    const QStringList features{QString::fromLatin1("browser")};
    auto ssh = co_await SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(),
                                                          testing_support::SshServer::currentUser(), key.privateOpenssh);
    // The listener has to exist before the session that reports to it, so the link back is filled
    // in afterwards, before measure() sends its first prompt.
    auto remote = std::make_shared<AnsweringDevice>();
    std::shared_ptr<DaemonSessionProtocol> session = co_await ssh->openDaemonSession(QStringLiteral("bench"), features, remote);
    remote->session = session;
    co_await measure(session, *remote, QStringLiteral("agent -> vantled -> sshd -> client -> sshd -> vantled -> agent"));
    session->close();
    co_await ssh->close();

    // A fresh device, so no text from the first route can mix with this one. Daemon and script
    // stay the same.
    auto local = std::make_shared<AnsweringDevice>();
    auto channel = co_await LocalDaemonChannel::connect(server.daemonSocketPath());
    std::shared_ptr<DaemonSessionProtocol> direct = co_await DaemonSession::open(channel, QStringLiteral("bench"), features,
                                                                                 local);
    local->session = direct;
    co_await measure(direct, *local, QStringLiteral("the same over the daemon's local socket"));
    direct->close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    int status = 0;
    // Starts the work from inside the event loop, because exit() has no effect before exec() runs.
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
