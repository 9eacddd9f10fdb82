// The notification receiver: each push taken from the gateway is opened with the device key and
// shown once, a forged or unopenable one only with the fixed text, and a failed poll waits. End
// to end: an approval asked in a chat while no client of the device is connected travels from
// vantled through the real gateway (over TLS with its own certificate, which the daemon and the
// receiver check by its pin) to the receiver, which shows it on a notification server of the
// test's own; a click hands back the chat. A target under another pin is never polled.

#include "DaemonControlLine.h"
#include "LoopbackWeb.h"
#include "PrivateBus.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "VantledProcess.h"

#include "core/AppEnvironment.h"
#include "core/Clock.h"
#include "core/HttpClient.h"
#include "core/TaskHandle.h"
#include "core/Json.h"
#include "core/keys/HardwareSigner.h"
#include "core/notify/DesktopNotifications.h"
#include "core/push/PushCrypto.h"
#include "core/push/PushRewrite.h"
#include "helpers/notify/NotificationReceiver.h"
#include "helpers/notify/ReceiverInstall.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using PushCrypto::Message;

namespace {

const QUuid serverID = QUuid::fromString(QStringLiteral("{6f1c7a51-2b7e-4a52-9a37-3b8f0e6a1d42}"));

QJsonObject namesFor(const QString &hostname)
{
    return {{uuidText(serverID),
             QJsonObject{{QStringLiteral("hostname"), hostname}, {QStringLiteral("name"), QStringLiteral("Builder")}}}};
}

struct Receiver : ::testing::Test {
    void SetUp() override
    {
        receiver.loadKey = [this] { return key; };
        receiver.loadNames = [] { return namesFor(QStringLiteral("build-box")); };
        receiver.muted = [this] { return muted; };
        receiver.cursorPath = folder.filePath(QStringLiteral("push-cursor.json"));
        receiver.show = [this](DesktopNotification n) -> QCoro::Task<void> {
            shown.append(n);
            co_return;
        };
        receiver.fetch = [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            requests.append(request);
            co_return answer;
        };
    }
    void answerWith(const QList<std::pair<qint64, QByteArray>> &pushes)
    {
        QJsonArray list;
        for (const auto &[id, sealed] : pushes)
            list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("sealed"), QString::fromLatin1(sealed)}});
        answer = {200, QJsonDocument(QJsonObject{{QStringLiteral("pushes"), list}}).toJson()};
    }
    qint64 since(int request) const
    {
        return QUrlQuery(requests.at(request).url).queryItemValue(QStringLiteral("since")).toLongLong();
    }

    QTemporaryDir folder;
    std::shared_ptr<SecureEnclaveSigner> key = SecureEnclaveSigner::generate();
    bool muted = false;
    NotificationReceiver receiver;
    QList<DesktopNotification> shown;
    QList<HttpRequest> requests;
    HttpResponse answer{200, R"({"pushes":[]})"};
    const PushTarget target{QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("t1"), QStringLiteral("secret"),
                            QString(64, QLatin1Char('a')), QStringLiteral("production")};
};

} // namespace

TEST_F(Receiver, EachPushIsShownOnceAndAForgedOneOnlyWithTheFixedText)
{
    const Message chat{QStringLiteral("build-box: Deploy"),
                       QStringLiteral("Asks for approval: Run make"),
                       QStringLiteral("c1"),
                       QStringLiteral("build-box"),
                       QStringLiteral("approval"),
                       std::nullopt};
    const QByteArray good = PushCrypto::seal(chat, key->publicKeyX963());
    const QByteArray forged = PushCrypto::seal({QStringLiteral("Your bank"), QStringLiteral("Click here"), {}, {}, {}, {}},
                                               SecureEnclaveSigner::generate()->publicKeyX963());
    answerWith({{4, good}, {5, forged}, {6, QByteArrayLiteral("bm90IGEgcHVzaA==")}});
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(target)));

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(since(0), 0);
    EXPECT_EQ(requests[0].url.path(), QStringLiteral("/v1/push/targets/t1/pushes"));
    ASSERT_EQ(requests[0].headers.size(), 1);
    EXPECT_EQ(requests[0].headers[0].second, "Bearer " + target.token.toUtf8()) << "the receiver's token, never the secret";
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].title, QStringLiteral("Builder: Deploy"));
    EXPECT_EQ(shown[0].userInfo.value(QStringLiteral("session_id")), QStringLiteral("c1"));
    EXPECT_EQ(shown[0].thread, uuidText(serverID));
    for (int i : {1, 2}) {
        EXPECT_EQ(shown[i].title, PushRewrite::unopenedTitle()) << i;
        EXPECT_EQ(shown[i].body, PushRewrite::unopenedBody()) << i;
        EXPECT_TRUE(shown[i].userInfo.isEmpty()) << i;
    }

    // The next poll acknowledges them; what the gateway still hands out is not shown again, also
    // by a receiver started afresh.
    answerWith({{6, forged}});
    NotificationReceiver again;
    again.cursorPath = receiver.cursorPath;
    again.fetch = receiver.fetch;
    again.show = receiver.show;
    ASSERT_TRUE(testing_support::wait(again.pollOnce(target)));
    EXPECT_EQ(since(1), 6);
    EXPECT_EQ(shown.size(), 3);

    // A cursor of another target does not hold for a new one.
    PushTarget replaced = target;
    replaced.targetID = QStringLiteral("t2");
    answerWith({});
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(replaced)));
    EXPECT_EQ(since(2), 0);
}

TEST_F(Receiver, WithoutAKeyOrWhileMutedItStillShowsAndAFailedPollWaits)
{
    const QByteArray sealed = PushCrypto::seal({QStringLiteral("t"), QStringLiteral("b"), {}, {}, {}, {}}, key->publicKeyX963());
    muted = true;
    answerWith({{1, sealed}});
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(target)));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].quiet);
    EXPECT_EQ(shown[0].title, QStringLiteral("t"));

    key.reset();
    muted = false;
    answerWith({{2, sealed}});
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(target)));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, PushRewrite::unopenedTitle());
    EXPECT_FALSE(shown[1].quiet);

    for (const int status : {401, 500, 0}) {
        answer = {status, {}};
        EXPECT_FALSE(testing_support::wait(receiver.pollOnce(target))) << status;
    }
    receiver.fetch = [](HttpRequest) -> QCoro::Task<HttpResponse> { throw HttpFailure("no network"); };
    EXPECT_FALSE(testing_support::wait(receiver.pollOnce(target)));
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(Receiver, AfterAFailedPollItWaitsLongerEachTimeAndReadsTheTargetAgain)
{
    ScopedManualClock manual;
    int targetsRead = 0;
    receiver.loadTarget = [&] {
        ++targetsRead;
        return std::optional<PushTarget>(target);
    };
    answer = {503, {}};
    TaskHandle polling = startTask("polling", [this](TaskHandle handle) { return receiver.run(handle); });
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1);
    // 5 s, then 10 s, then 20 s between the attempts.
    for (const auto &[wait, total] : {std::pair{4.9, 1}, {0.1, 2}, {9.9, 2}, {0.1, 3}, {19.9, 3}, {0.1, 4}}) {
        manual.clock.advanceSeconds(wait);
        QCoreApplication::processEvents();
        EXPECT_EQ(requests.size(), total) << "after " << wait << " s more";
    }
    EXPECT_EQ(targetsRead, 4) << "the target is read again after every failed poll";
    polling.cancel();
    manual.clock.advanceSeconds(1000);
    EXPECT_EQ(requests.size(), 4);
}

// A 200 answer that is no list of pushes (a portal's page, a proxy's) is a failed poll too: the
// receiver waits before it asks again instead of asking at once, over and over.
TEST_F(Receiver, AnAnswerThatIsNoListOfPushesWaitsBeforeTheNextPoll)
{
    ScopedManualClock manual;
    receiver.loadTarget = [this] { return std::optional<PushTarget>(target); };
    answer = {200, "<html>Sign in to the hotel's network</html>"};
    const HttpFetch answering = receiver.fetch;
    receiver.fetch = [this, answering](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (requests.size() >= 10) // a receiver that never waits is stopped here
            throw HttpFailure("asked too often");
        co_return co_await answering(std::move(request));
    };
    TaskHandle polling = startTask("polling", [this](TaskHandle handle) { return receiver.run(handle); });
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 1);
    manual.clock.advanceSeconds(4.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 1);
    manual.clock.advanceSeconds(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_TRUE(shown.isEmpty());
    polling.cancel();
}

namespace {

// A gateway of the test's own on loopback, read through the real HTTP client: it answers every
// poll with the page it was given.
struct ReceiverOverLoopback : Receiver {
    void SetUp() override
    {
        Receiver::SetUp();
        receiver.fetch = [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            requests.append(request);
            co_return co_await HttpClient::fetch(request);
        };
    }
    void gatewayAnswers(const QByteArray &body) { gateway.setPage("/v1/push/targets/t1/pushes", body); }
    // `count` pushes numbered from `first`, each sealed to the device.
    static QByteArray pushes(int count, qint64 first, const QByteArray &sealed, const QByteArray &rest = {})
    {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(first + i) + R"(,"sealed":")" + sealed + R"("})";
        return R"({"pushes":[)" + list + "]" + rest + "}";
    }
    QByteArray sealedChat(int n) const
    {
        return PushCrypto::seal({QStringLiteral("Push %1").arg(n), QStringLiteral("b"), {}, {}, {}, {}}, key->publicKeyX963());
    }

    testing_support::LoopbackWeb gateway;
    const PushTarget local{QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(gateway.port())), QStringLiteral("t1"),
                           QStringLiteral("secret"), QString(), QStringLiteral("production")};
};

} // namespace

// A long answer shows a few of its pushes and one notification for the rest, and all of them are
// acknowledged by the next poll; the position the answer claims for itself is never taken.
TEST_F(ReceiverOverLoopback, ALongAnswerShowsAFewAndSaysHowManyMore)
{
    const struct {
        int pushes;
        const char *summary; // none: every push shown
        const char *body;
    } cases[] = {{3, nullptr, nullptr},
                 {4, "1 more notification", "Open Vantle to see it."},
                 {100, "97 more notifications", "Open Vantle to see them."}};
    qint64 first = 1;
    for (const auto &c : cases) {
        shown.clear();
        gatewayAnswers(pushes(c.pushes, first, sealedChat(0), R"(,"cursor":9223372036854775807)"));
        ASSERT_TRUE(testing_support::wait(receiver.pollOnce(local))) << c.pushes;
        ASSERT_EQ(shown.size(), c.summary ? 4 : c.pushes) << c.pushes;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown[i].title.toStdString(), "Push 0") << c.pushes;
        if (c.summary) {
            EXPECT_EQ(shown[3].title.toStdString(), c.summary);
            EXPECT_EQ(shown[3].body.toStdString(), c.body);
        }
        first += c.pushes;
    }
    // The next poll acknowledges the last push shown, not the answer's claim.
    gatewayAnswers(R"({"pushes":[]})");
    muted = true;
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(local)));
    EXPECT_EQ(since(int(requests.size()) - 1), first - 1);

    // While muted the summary is quiet too.
    shown.clear();
    gatewayAnswers(pushes(5, first, sealedChat(0)));
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(local)));
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[3].quiet);
}

// An answer no gateway sends (too long, too many pushes, a push over the cap, a position at the end
// of the range, not JSON) is a failed poll: nothing is shown, the cursor stays where the pushes
// shown put it, and the receiver waits before it asks again.
TEST_F(ReceiverOverLoopback, AnAnswerBeyondItsBoundsIsAFaultAndKeepsTheCursor)
{
    gatewayAnswers(pushes(2, 40, sealedChat(1)));
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(local)));
    ASSERT_EQ(shown.size(), 2);
    const QByteArray sealed = sealedChat(2);
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"longer than any answer of pushes", pushes(1, 50, sealed, R"(,"padding":")" + QByteArray(600 * 1024, 'x') + "\"")},
        {"more pushes than an answer carries", pushes(101, 50, sealed)},
        {"a push over the cap", pushes(1, 50, QByteArray(4097, 'A'))},
        {"a position at the end of the range", pushes(1, 9223372036854775807LL, sealed)},
        {"a position past what a number holds", R"({"pushes":[{"id":1e300,"sealed":")" + sealed + R"("}]})"},
        {"a position that is no whole number", R"({"pushes":[{"id":50.5,"sealed":")" + sealed + R"("}]})"},
        {"not JSON", "<html>gateway</html>"},
        {"no list of pushes", R"({"cursor":60})"},
    };
    for (const auto &c : cases) {
        gatewayAnswers(c.body);
        EXPECT_FALSE(testing_support::wait(receiver.pollOnce(local))) << c.name;
        EXPECT_EQ(shown.size(), 2) << c.name;
    }
    gatewayAnswers(R"({"pushes":[]})");
    ASSERT_TRUE(testing_support::wait(receiver.pollOnce(local)));
    EXPECT_EQ(since(int(requests.size()) - 1), 41) << "the cursor the shown pushes justify";
}

TEST(ReceiverInstall, StartEntriesNameTheProgramOnlyWhenItIsSafe)
{
    EXPECT_TRUE(ReceiverInstall::unitText(QStringLiteral("/opt/Vantle Apps/vantle-notify"))
                    .contains(QStringLiteral("ExecStart=\"/opt/Vantle Apps/vantle-notify\"\n")));
    EXPECT_TRUE(ReceiverInstall::autostartText(QStringLiteral("/usr/bin/vantle-notify"))
                    .contains(QStringLiteral("Exec=\"/usr/bin/vantle-notify\"\n")));
    for (const QString &bad : {QStringLiteral("relative/vantle-notify"), QStringLiteral("/tmp/a\"b"), QStringLiteral("/tmp/%h"),
                               QStringLiteral("/tmp/$HOME"), QStringLiteral("/tmp/a\nExecStartPre=/bin/sh")}) {
        EXPECT_TRUE(ReceiverInstall::unitText(bad).isEmpty()) << bad.toStdString();
        EXPECT_TRUE(ReceiverInstall::autostartText(bad).isEmpty()) << bad.toStdString();
    }
}

namespace {

class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries, bodies;
public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body, const QStringList &,
                const QVariantMap &, int)
    {
        summaries << summary;
        bodies << body;
        return 11;
    }
};

QJsonObject post(const QUrl &url, const QByteArray &body, const QByteArray &pin)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.pinnedCertificate = pin;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    const HttpResponse response = testing_support::wait(HttpClient::fetch(request));
    EXPECT_EQ(response.status, 200) << response.body.toStdString();
    return QJsonDocument::fromJson(response.body).object();
}

} // namespace

TEST(PushEndToEnd, AnApprovalAskedWhileTheAppIsClosedShowsAsANotificationThatOpensItsChat)
{
    PrivateBus session;
    if (session.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    RecordingNotificationServer server;
    QDBusConnection serverBus = session.connect(QStringLiteral("notifications"));
    ASSERT_TRUE(
        serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ServiceProcess gateway({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(gateway.listening());
    ASSERT_TRUE(gateway.pin().startsWith(QStringLiteral("sha256:"))) << "served over TLS";
    const QUrl base(gateway.address().section(QLatin1Char('#'), 0, 0) + QStringLiteral("/"));
    const QByteArray pin = QByteArray::fromHex(gateway.pin().mid(7).toLatin1());
    const QString token = QString::fromLatin1(QByteArray(32, '\x5a').toHex());
    const QJsonObject made = post(AppEnvironment::under(base, QStringLiteral("v1/push/targets")),
                                  QJsonDocument(QJsonObject{{"apns_token", token}, {"environment", "production"}}).toJson(), pin);
    const PushTarget target{base,  made.value("target_id").toString(), made.value("secret").toString(),
                            token, QStringLiteral("production"),       pin};
    EXPECT_EQ(target.gatewayAddress(), base.toString() + QLatin1Char('#') + gateway.pin());
    ASSERT_FALSE(target.targetID.isEmpty());
    const auto key = SecureEnclaveSigner::generate();

    // The app registers the device with its push target, makes a chat, and closes.
    testing_support::VantledProcess daemon;
    QString chatID;
    {
        testing_support::ControlLine app;
        app.open(daemon.socketPath());
        app.call(QStringLiteral("devices.register"),
                 {{"device_id", "D1"},
                  {"name", "Laptop"},
                  {"public_key", QString::fromLatin1(key->publicKeyX963().toBase64())},
                  {"push",
                   QJsonObject{{"gateway", target.gatewayAddress()},
                               {"target_id", target.targetID},
                               {"secret", target.secret},
                               {"public_key", QString::fromLatin1(key->publicKeyX963().toBase64())}}}});
        chatID = app.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "~"}})
                     .value("session")
                     .toObject()
                     .value("id")
                     .toString();
        ASSERT_FALSE(chatID.isEmpty());
    }
    ASSERT_TRUE(testing_support::deviceLineEnded(daemon.socketPath(), QStringLiteral("D1")));
    // The agent asks while the app is away (a line that is no client of the device).
    {
        testing_support::ControlLine other;
        other.open(daemon.socketPath());
        other.call(QStringLiteral("test.request_approval"), {{"session_id", chatID}, {"approval_id", "a1"}, {"title", "Deploy"}});
    }

    DesktopNotifications notifications(DesktopBuses{session.address(), {}});
    NotificationReceiver receiver;
    QTemporaryDir receiverFolder;
    receiver.cursorPath = receiverFolder.filePath(QStringLiteral("push-cursor.json"));
    receiver.loadKey = [key] { return key; };
    receiver.loadNames = [] { return namesFor(QSysInfo::machineHostName()); };
    receiver.muted = [] { return false; };
    receiver.show = [&notifications](DesktopNotification n) -> QCoro::Task<void> { co_await notifications.show(std::move(n)); };
    // Under another certificate's pin the receiver asks nothing (its token stays at home).
    PushTarget otherPin = target;
    otherPin.pin[0] = char(otherPin.pin[0] ^ 1);
    EXPECT_FALSE(testing_support::wait(receiver.pollOnce(otherPin)));
    EXPECT_TRUE(server.summaries.isEmpty());
    for (int i = 0; i < 20 && server.summaries.isEmpty(); ++i)
        testing_support::wait(receiver.pollOnce(target));
    ASSERT_EQ(server.summaries.size(), 1);
    EXPECT_EQ(server.summaries[0], QStringLiteral("Builder: New chat"));
    EXPECT_EQ(server.bodies[0], QStringLiteral("Asks for approval: Deploy"));

    QList<QHash<QString, QString>> clicked;
    QObject::connect(&notifications, &DesktopNotifications::activated,
                     [&clicked](const QHash<QString, QString> &userInfo) { clicked.append(userInfo); });
    QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
    click << 11u << QStringLiteral("default");
    ASSERT_TRUE(serverBus.send(click));
    ASSERT_TRUE(QTest::qWaitFor([&clicked] { return !clicked.isEmpty(); }, 60000));
    EXPECT_EQ(clicked[0].value(QStringLiteral("session_id")), chatID);
}

#include "ReceiverTests.moc"
