// An agent's approval asked in a chat of vantled while no client of the device is connected, to
// the notification the receiver shows: vantled seals and posts the push, the real gateway on
// loopback hands it to the receiver's waiting long poll, the receiver opens it and shows it on a
// notification server on a private bus. Measures each round from the ask to the Notify call.
//
//   bench_push_notification [rounds, default 30]

#include "DaemonControlLine.h"
#include "PrivateBus.h"
#include "ServiceProcess.h"
#include "VantledProcess.h"

#include "core/AppEnvironment.h"
#include "core/HttpClient.h"
#include "core/TaskHandle.h"
#include "core/keys/HardwareSigner.h"
#include "core/notify/DesktopNotifications.h"
#include "helpers/notify/NotificationReceiver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The QtDBus interface name comes from the class info; without it the slot would be exported under
// a name derived from the class, and calls to the standard interface would not reach it.
class CountingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int shown = 0;
public Q_SLOTS:
    // The parameter types form the D-Bus signature, so they must stay as the notification
    // interface has them, though the values are ignored. A call that replaces an earlier
    // notification therefore counts like a new one. The ids returned run 1, 2, 3, since zero is
    // not a valid id.
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        return uint(++shown);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    QTemporaryDir home;
    // Set before any child process starts, so that one inheriting this environment gets the
    // temporary directory too.
    qputenv("VANTLE_HOME", home.path().toUtf8());
    PrivateBus session;
    if (session.address().isEmpty()) {
        std::fprintf(stderr, "dbus-daemon could not be started\n");
        return 1;
    }
    CountingNotificationServer server;
    // The object is registered before the name is claimed, so whoever finds the name on the bus
    // finds the object behind it.
    QDBusConnection serverBus = session.connect(QStringLiteral("notifications"));
    serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots);
    serverBus.registerService(QStringLiteral("org.freedesktop.Notifications"));

    ServiceProcess gateway;
    const QUrl base(gateway.address() + QStringLiteral("/"));
    const QString token = QString(64, QLatin1Char('b'));
    HttpRequest create;
    create.method = "POST";
    create.url = AppEnvironment::under(base, QStringLiteral("v1/push/targets"));
    create.body = QJsonDocument(QJsonObject{{"apns_token", token}}).toJson();
    const QJsonObject made = QJsonDocument::fromJson(testing_support::awaitGuarded(HttpClient::fetch(create)).body).object();
    // The id and secret from the gateway's reply go both to the daemon, in the registration below,
    // and to the receiver, through loadTarget; the two must agree.
    const PushTarget target{base, made.value("target_id").toString(), made.value("secret").toString(), token,
                            QStringLiteral("production")};
    // One key pair serves both ends: the daemon is given the public half, the receiver the key
    // itself.
    const auto key = SecureEnclaveSigner::generate();

    testing_support::VantledProcess daemon;
    QString chat;
    {
        // The block ends this line's life before any approval is asked, so the device is
        // registered but has no connection; only the chat's id is kept.
        testing_support::ControlLine device;
        device.open(daemon.socketPath());
        const QString pub = QString::fromLatin1(key->publicKeyX963().toBase64());
        device.call(QStringLiteral("devices.register"),
                    {{"device_id", "D1"},
                     {"name", "Laptop"},
                     {"public_key", pub},
                     {"push",
                      QJsonObject{{"gateway", base.toString()},
                                  {"target_id", target.targetID},
                                  {"secret", target.secret},
                                  {"public_key", pub}}}});
        chat = device.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "~"}})
                   .value("session")
                   .toObject()
                   .value("id")
                   .toString();
    }
    QTest::qWait(200);

    DesktopNotifications notifications(DesktopBuses{session.address(), {}});
    NotificationReceiver receiver;
    receiver.cursorPath = home.filePath(QStringLiteral("push-cursor.json"));
    receiver.loadTarget = [target] { return std::optional<PushTarget>(target); };
    receiver.loadKey = [key] { return key; };
    receiver.loadNames = [] { return QJsonObject(); };
    receiver.muted = [] { return false; };
    // The notification is taken by value so that it lives in the coroutine's frame while the call
    // is awaited.
    receiver.show = [&notifications](DesktopNotification n) -> QCoro::Task<void> { co_await notifications.show(std::move(n)); };
    TaskHandle polling = startTask("receiving", [&receiver](TaskHandle handle) { return receiver.run(handle); });
    QTest::qWait(300); // the receiver's poll is waiting at the gateway

    testing_support::ControlLine agent;
    agent.open(daemon.socketPath());
    std::vector<double> latencies;
    for (int i = 0; i < rounds; ++i) {
        // Read before the ask, so a notification that arrives while the call is still under way
        // counts for this round.
        const int before = server.shown;
        QElapsedTimer clock;
        clock.start();
        agent.call(QStringLiteral("test.request_approval"),
                   {{"session_id", chat}, {"approval_id", QStringLiteral("a%1").arg(i)}, {"title", "Deploy"}});
        // Waiting this way keeps the event loop running, which the Notify slot needs, as its
        // object lives in this thread.
        if (!QTest::qWaitFor([&] { return server.shown > before; }, 10000)) {
            std::fprintf(stderr, "round %d: no notification within 10 s\n", i);
            return 1;
        }
        // Nanoseconds to milliseconds: 2,500,000 becomes 2.5. The pause that follows is outside
        // the measured time.
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        QTest::qWait(50);
    }
    // The task holds the receiver by reference, so it is cancelled while the receiver still
    // exists.
    polling.cancel();
    std::sort(latencies.begin(), latencies.end());
    // With 30 rounds the index is 15, the sixteenth smallest: the upper of the two middle values,
    // not their mean.
    std::printf("approval asked to notification shown: p50 %.1f ms, max %.1f ms (%d rounds)\n", latencies[latencies.size() / 2],
                latencies.back(), rounds);
    return 0;
}

#include "push_notification.moc"
