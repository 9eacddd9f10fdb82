// The app delegate and what notifications open: tokens and clicks that come before the model are
// held and handed on in order; a clicked chat is selected (after every server was read again when
// none lists it), a clicked key request is shown and judged after a sync; a notification in front
// wakes its chat's server. A notification shown through a notification server played on a private
// bus opens its chat when clicked.

#include "AppModelFixture.h"
#include "PrivateBus.h"

#include "app/model/AppDelegate.h"
#include "app/model/ConnectionUpkeep.h"
#include "app/model/NotificationOpening.h"
#include "app/model/PushRegistrar.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "core/notify/DesktopNotifications.h"
#include "core/push/PushKinds.h"
#include "core/push/ReceiverToken.h"
#include "testing/HttpDouble.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QSignalSpy>

namespace app_model_test {
namespace {

using Kind = ServerConnection::State::Kind;
using Info = QHash<QString, QString>;

TEST(NotificationOpening, WhatAClickedNotificationOpens)
{
    const QString keyKind = PushKinds::keyRequest();
    struct Case {
        const char *what;
        Info info;
        std::optional<NotificationOpening> opens;
    };
    const QList<Case> cases{
        {"a key request", {{"kind", keyKind}, {"request_id", "r1"}, {"session_id", "c1"}}, NotificationOpening::keyRequest("r1")},
        {"a key request without its id falls to the chat",
         {{"kind", keyKind}, {"session_id", "c1"}},
         NotificationOpening::session("c1")},
        {"a request id of another kind",
         {{"kind", "chat"}, {"request_id", "r1"}, {"session_id", "c1"}},
         NotificationOpening::session("c1")},
        {"a chat", {{"session_id", "c2"}}, NotificationOpening::session("c2")},
        {"none of the keys", {{"kind", "chat"}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotificationOpening::from(c.info), c.opens) << c.what;
}

class NotificationTest : public AppModelTest {
protected:
    HttpDouble gateway;
    Server a = makeServer(QStringLiteral("Alpha"));
    Server b = makeServer(QStringLiteral("Beta"));
    AppDelegate delegate;

    void SetUp() override
    {
        AppModelTest::SetUp();
        seed({a, b});
        start();
        app->push().service = [this] { return ServiceAddress{gateway.base(), {}, {}}; };
        gateway.answer = [](const HttpDouble::Request &) { return HttpDouble::Reply{200, R"({"target_id":"t","secret":"s"})"}; };
        answers.insert(QStringLiteral("sessions.list"), [this](const QString &) {
            QJsonArray chats;
            for (const QString &id : listed)
                chats.append(QJsonObject{{"id", id},
                                         {"agent", "claude"},
                                         {"cwd", "/home/ann"},
                                         {"status", "idle"},
                                         {"createdAt", "2024-05-01T10:00:00Z"},
                                         {"updatedAt", "2024-05-01T10:00:00Z"},
                                         {"lastSeq", 0},
                                         {"pendingApprovals", 0},
                                         {"queuedPrompts", 0},
                                         {"config", QJsonArray()}});
            return text(QJsonObject{{"sessions", chats}, {"watching", true}});
        });
    }
    QStringList listed;
};

TEST_F(NotificationTest, TokensAndClicksBeforeTheModelAreHandedOnOnceInOrder)
{
    delegate.didRegisterForRemoteNotifications(QByteArray::fromHex("0a0b"));
    delegate.didRegisterForRemoteNotifications(QByteArray::fromHex("c0ffee"));
    testing_support::wait(delegate.didReceive({{"session_id", "c1"}}));
    testing_support::wait(delegate.didReceive({{"session_id", "c9"}}));
    EXPECT_EQ(delegate.pendingToken, QStringLiteral("c0ffee"));
    EXPECT_EQ(delegate.pendingOpening, NotificationOpening::session("c9"));
    EXPECT_TRUE(gateway.requests.isEmpty());

    listed = {QStringLiteral("c9")};
    delegate.attach(app.get());
    EXPECT_FALSE(delegate.pendingToken.has_value());
    EXPECT_FALSE(delegate.pendingOpening.has_value());
    settle();
    QTest::qWaitFor([this] { return !gateway.requests.isEmpty(); }, 60000);
    settle();
    ASSERT_EQ(gateway.requests.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(gateway.requests[0].body).object().value("apns_token").toString(),
              QStringLiteral("c0ffee"));
    // The chat was listed by no connection: every server was read, then it was selected.
    ASSERT_TRUE(app->selection().has_value());
    EXPECT_EQ(app->selection()->sessionID, QStringLiteral("c9"));

    // Attaching again replays nothing.
    delegate.attach(app.get());
    settle();
    EXPECT_EQ(gateway.requests.size(), 1);
}

TEST_F(NotificationTest, TheReceiversTokenRegistersOnceThePushKeyIsThereAndAServiceIsNamed)
{
    delegate.attach(app.get());
    // Without a service the person named, the receiver's credential goes nowhere.
    qunsetenv("VANTLE_SERVICE_BASE");
    testing_support::wait(delegate.pushSetUp());
    settle();
    EXPECT_TRUE(gateway.requests.isEmpty());
    qputenv("VANTLE_SERVICE_BASE", gateway.base().toString().toUtf8());

    // A push key that can be neither loaded nor made stops the set-up before the token is asked.
    bool asked = false;
    const auto receiverToken = delegate.deviceToken;
    delegate.loadPushKey = [] { throw VaultError(VaultError::Kind::unavailable, QStringLiteral("no keyring")); };
    delegate.deviceToken = [&asked, receiverToken]() -> QCoro::Task<std::optional<QByteArray>> {
        asked = true;
        co_return co_await receiverToken();
    };
    testing_support::wait(delegate.pushSetUp());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(gateway.requests.isEmpty());

    // With the key, the receiver's token (made once, kept in the keyring) is registered.
    delegate.loadPushKey = [] {};
    testing_support::wait(delegate.pushSetUp());
    EXPECT_TRUE(asked);
    QTest::qWaitFor([this] { return !gateway.requests.isEmpty(); }, 60000);
    ASSERT_EQ(gateway.requests.size(), 1);
    const QString token = QJsonDocument::fromJson(gateway.requests[0].body).object().value("apns_token").toString();
    EXPECT_EQ(token.size(), 64);
    EXPECT_EQ(QString::fromLatin1(ReceiverToken::loadOrCreate().toHex()), token);
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->push().target().has_value(); }, 60000));
    EXPECT_EQ(app->push().target()->token, token);

    // A nonexistent push service still registers nothing.
    delegate.deviceToken = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    testing_support::wait(delegate.pushSetUp());
    settle();
    EXPECT_EQ(gateway.requests.size(), 1);
    qunsetenv("VANTLE_SERVICE_BASE");
}

TEST_F(NotificationTest, AServiceNamedAfterLaunchRegistersTheReceiversTokenThen)
{
    // Launched with no service named (as before the person types one or Set Up installs one):
    // nothing to register.
    qunsetenv("VANTLE_SERVICE_BASE");
    delegate.loadPushKey = [] {};
    delegate.attach(app.get());
    delegate.applicationDidFinishLaunching();
    settle();
    EXPECT_TRUE(gateway.requests.isEmpty());
    // Another setting is no reason.
    Defaults::shared().setString(QStringLiteral("window.lastTab"), QStringLiteral("chats"));
    settle();
    EXPECT_TRUE(gateway.requests.isEmpty());

    // The address named later brings the receiver's token to the gateway, without a restart.
    AppEnvironment::setAccountServiceAddress(gateway.base().toString());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !gateway.requests.isEmpty(); }, 60000));
    settle();
    ASSERT_EQ(gateway.requests.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(gateway.requests[0].body).object().value("apns_token").toString(),
              QString::fromLatin1(ReceiverToken::loadOrCreate().toHex()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->push().target().has_value(); }, 60000));
    AppEnvironment::setAccountServiceAddress({});
}

TEST_F(NotificationTest, AClickedChatIsSelectedAndItsBrowserAskBroughtForward)
{
    listed = {QStringLiteral("c1")};
    connected(a);
    delegate.attach(app.get());
    app->setPage(AppModel::Page::keys);
    const int before = int(logins.size());
    testing_support::wait(delegate.didReceive({{"session_id", "c1"}, {"kind", "chat"}}));
    EXPECT_EQ(app->selection(), (SessionSelection{a.id, QStringLiteral("c1")}));
    EXPECT_EQ(int(logins.size()), before); // listed: nothing was read again

    // A chat nobody lists, even after every server was read: nothing is shown.
    testing_support::wait(delegate.didReceive({{"session_id", "gone"}}));
    EXPECT_EQ(app->selection()->sessionID, QStringLiteral("c1"));
}

TEST_F(NotificationTest, AClickedKeyRequestIsShownAndJudgedAfterASync)
{
    delegate.attach(app.get());
    app->setSelection(SessionSelection{a.id, QStringLiteral("c1")});
    app->setPage(AppModel::Page::servers);

    // Still open after the sync: it stays shown.
    sync->keyRequestsAfterSync = {QStringLiteral("r1")};
    testing_support::wait(delegate.didReceive({{"kind", PushKinds::keyRequest()}, {"request_id", "r1"}}));
    EXPECT_FALSE(app->selection().has_value());
    EXPECT_FALSE(app->page().has_value());
    EXPECT_EQ(sync->shownKeyRequest(), QStringLiteral("r1"));
    EXPECT_TRUE(sync->asked.contains(QStringLiteral("syncSoon 20000")));
    EXPECT_FALSE(app->keyRequestGone());

    // A sync that does not complete in time leaves it as it is.
    sync->passCompletes = false;
    sync->keyRequestsAfterSync = {};
    testing_support::wait(app->showKeyRequest(QStringLiteral("r2")));
    EXPECT_EQ(sync->shownKeyRequest(), QStringLiteral("r2"));
    EXPECT_FALSE(app->keyRequestGone());

    // Answered on another device: gone.
    sync->passCompletes = true;
    testing_support::wait(app->showKeyRequest(QStringLiteral("r2")));
    EXPECT_FALSE(sync->shownKeyRequest().has_value());
    EXPECT_TRUE(app->keyRequestGone());
}

TEST_F(NotificationTest, ANotificationInFrontWakesItsServerAndShowsWithSound)
{
    delegate.attach(app.get());
    // Beta lists the chat neither among its chats nor among the archived ones.
    ServerConnection &rests = connected(b);
    rests.rest();
    listed = {QStringLiteral("c1")};
    ServerConnection &known = connected(a);
    known.reset();
    known.setSessions({chat(QStringLiteral("c1"))});
    settle();
    const int before = int(logins.size());

    // A chat its server lists: that server connects; the banner shows with sound.
    EXPECT_EQ(delegate.willPresent({{"session_id", "c1"}}), (AppDelegate::Presentation{true, true, true}));
    settle();
    EXPECT_TRUE(known.state().is(Kind::connected));
    EXPECT_EQ(int(logins.size()), before + 1);
    EXPECT_TRUE(rests.resting());

    // A chat nobody lists: every resting link is checked, however recently, and rests again.
    delegate.willPresent({{"session_id", "new"}, {"request_id", "r1"}});
    settle();
    EXPECT_EQ(int(logins.size()), before + 2);
    EXPECT_TRUE(rests.resting());
    EXPECT_EQ(sync->count(QStringLiteral("syncNow")), 1);
}

TEST_F(NotificationTest, QuittingWritesUnsavedServerChanges)
{
    delegate.applicationWillTerminate(); // no model yet: nothing
    delegate.attach(app.get());
    Server renamed = a;
    renamed.name = QStringLiteral("Renamed");
    app->store().update(renamed);
    delegate.applicationWillTerminate();
    QFile file(path("servers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Renamed"));
}

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        summaries << summary;
        return 7;
    }
};

TEST_F(NotificationTest, ANotificationShownOnTheDesktopOpensItsChatWhenClicked)
{
    PrivateBus session;
    if (session.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    FakeNotificationServer server;
    QDBusConnection serverBus = session.connect(QStringLiteral("notifications"));
    ASSERT_TRUE(
        serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    listed = {QStringLiteral("c1")};
    connected(b);
    {
        DesktopNotifications notifications(DesktopBuses{session.address(), {}});
        delegate.listen(notifications);
        delegate.attach(app.get());
        const auto id = testing_support::wait(notifications.show(
            {QStringLiteral("Beta"), QStringLiteral("Waiting for you"), {{"session_id", "c1"}}, uuidText(b.id), false}));
        ASSERT_EQ(id, 7u);
        EXPECT_EQ(server.summaries, QStringList{QStringLiteral("Beta")});

        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        click << 7u << QStringLiteral("default");
        ASSERT_TRUE(serverBus.send(click));
        QTest::qWaitFor(
            [&] {
                settle();
                return app->selection().has_value();
            },
            60000);
    }
    EXPECT_EQ(app->selection(), (SessionSelection{b.id, QStringLiteral("c1")}));
}

} // namespace
} // namespace app_model_test

#include "NotificationTests.moc"
