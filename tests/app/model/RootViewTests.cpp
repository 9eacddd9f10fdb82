// What a main window starts: one connect round and one visibility observer per appearance, the
// watchers and the rest keeper once per process, the window's activity handler, and the desktop's
// lock, unlock, sleep and wake reaching the upkeep through a screen saver and a login manager
// played on private buses.

#include "AppModelFixture.h"
#include "PrivateBus.h"

#include "app/model/AdminPanes.h"
#include "app/model/AppStatus.h"
#include "app/model/ConnectionUpkeep.h"
#include "app/model/RootViewTasks.h"
#include "app/model/UnlockWatcher.h"
#include "core/AppEnvironment.h"
#include "core/platform/NetworkWatcher.h"
#include "forwards/ForwardRunner.h"
#include "tunnel/TunnelController.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QSignalSpy>

namespace app_model_test {
namespace {

using Kind = ServerConnection::State::Kind;

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public Q_SLOTS:
    bool GetActive() { return false; }
};

class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_32")); }
};

class RootViewTest : public AppModelTest {
protected:
    Server a = makeServer(QStringLiteral("Alpha"));
    Server b = makeServer(QStringLiteral("Beta"));
    QList<HttpRequest> statusRequests;

    void SetUp() override
    {
        AppModelTest::SetUp();
        seed({a, b});
        start();
        // The update notice is asked of the service the person named, here nobody outside.
        AppEnvironment::setAccountServiceAddress(QStringLiteral("https://127.0.0.1:9/"));
        app->appStatus().fetch = [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            statusRequests << request;
            co_return HttpResponse{200, R"({"update":"none"})"};
        };
    }
    void TearDown() override
    {
        AppEnvironment::setAccountServiceAddress({});
        AppModelTest::TearDown();
    }
};

TEST_F(RootViewTest, OneRoundPerAppearanceHoweverOftenTheWindowAppears)
{
    RootViewTasks window(app.get());
    window.appear();
    window.appear();
    settle();
    EXPECT_EQ(logins.size(), 2);
    EXPECT_EQ(app->upkeep().occlusionObservers(), 1);
    EXPECT_EQ(sync->count(QStringLiteral("awaitRestore")), 1);
    EXPECT_EQ(statusRequests.size(), 1);
    ASSERT_NE(app->upkeep().networkWatcher(), nullptr);
    ASSERT_NE(app->upkeep().unlockWatcher(), nullptr);
    EXPECT_TRUE(app->upkeep().restKeeperRunning());
    NetworkWatcher *network = app->upkeep().networkWatcher();
    UnlockWatcher *unlock = app->upkeep().unlockWatcher();

    // The visibility observer tells the tunnel only of changes, not when it is added.
    EXPECT_TRUE(app->tunnel().onScreen());
    app->occlusionChanged(false);
    EXPECT_FALSE(app->tunnel().onScreen());

    // Gone and back: its observer went with it, and a new round starts.
    window.disappear();
    EXPECT_EQ(app->upkeep().occlusionObservers(), 0);
    for (const Server &s : {a, b})
        app->connection(s.id).reset();
    window.appear();
    settle();
    EXPECT_EQ(logins.size(), 4);
    EXPECT_EQ(app->upkeep().occlusionObservers(), 1);

    // A second main window repeats the per-window work but makes no second watcher or keeper.
    RootViewTasks second(app.get());
    second.appear();
    settle();
    EXPECT_EQ(app->upkeep().occlusionObservers(), 2);
    EXPECT_EQ(app->upkeep().networkWatcher(), network);
    EXPECT_EQ(app->upkeep().unlockWatcher(), unlock);
}

TEST_F(RootViewTest, TheWindowBecomingActiveOrInactive)
{
    RootViewTasks window(app.get());
    window.setUnlockLater(true);
    app->appStatus().setChecking(false);
    window.sceneActivated();
    settle();
    EXPECT_FALSE(window.unlockLater());
    EXPECT_EQ(logins.size(), 2); // dropped links reconnect
    EXPECT_EQ(sync->count(QStringLiteral("syncNow")), 1);
    EXPECT_EQ(sync->count(QStringLiteral("startWatching")), 1);
    EXPECT_EQ(statusRequests.size(), 1); // never checked: due
    window.sceneActivated();
    settle();
    EXPECT_EQ(statusRequests.size(), 1); // checked moments ago

    // Leaving the active phase writes an unsaved change of the server list at once.
    Server renamed = a;
    renamed.name = QStringLiteral("Renamed");
    app->store().update(renamed);
    window.sceneDeactivated();
    QFile file(path("servers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Renamed"));

    // Quitting stops every forward.
    FakeStarter starter;
    app->forwardRunner().setStarter(starter.starter());
    testing_support::wait(app->forwardRunner().start(SavedForward::newFor(a.id)));
    ASSERT_FALSE(app->forwardRunner().on().isEmpty());
    window.applicationWillTerminate();
    settle();
    EXPECT_TRUE(app->forwardRunner().on().isEmpty());
}

class DesktopUpkeepTest : public RootViewTest {
protected:
    PrivateBus session;
    PrivateBus system;
    FakeScreenSaver saver;
    FakeLoginManager manager;
    QDBusConnection saverBus = QDBusConnection(QString());
    QDBusConnection login = QDBusConnection(QString());

    void SetUp() override
    {
        RootViewTest::SetUp();
        if (session.address().isEmpty() || system.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        saverBus = session.connect(QStringLiteral("saver"));
        ASSERT_TRUE(
            saverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        login = system.connect(QStringLiteral("logind"));
        ASSERT_TRUE(login.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));
        app->buses = {session.address(), system.address()};
    }
    void TearDown() override
    {
        // The model's watchers hold connections to these buses.
        app.reset();
        RootViewTest::TearDown();
    }
    // Sends the signal and waits until the app shows it `heard` it: the bus hands it over on its
    // own time.
    void say(QDBusConnection bus, const QString &path, const QString &interface, const QString &name, bool value,
             const std::function<bool()> &heard)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal << value;
        ASSERT_TRUE(bus.send(signal));
        EXPECT_TRUE(QTest::qWaitFor(heard, 60000)) << name.toStdString() << " was not heard";
        settle();
    }
    void screenSaver(bool active)
    {
        say(saverBus, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("ActiveChanged"), active, [this, active] { return app->deviceLocked() == active; });
    }
    void sleeping(bool start, const std::function<bool()> &heard)
    {
        say(login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("PrepareForSleep"), start, heard);
    }
};

TEST_F(DesktopUpkeepTest, LockSleepAndWakeFromTheDesktopReachTheConnections)
{
    QStringList left;
    QObject pane;
    const auto admin = [&] { app->adminPanes().add(&pane, [&left](bool) { left << QStringLiteral("left"); }); };
    app->startWatchers();
    app->startWatchers();
    EXPECT_FALSE(app->deviceLocked());

    // Locked: administrator access goes, nothing connects, a network change does nothing.
    admin();
    screenSaver(true);
    EXPECT_EQ(left.size(), 1);
    EXPECT_TRUE(app->deviceLocked());
    app->onNetworkChange();
    app->connectAll();
    settle();
    EXPECT_EQ(relay->staleMarks, 0);
    EXPECT_EQ(logins.size(), 0);

    // Unlocked: the links that waited connect, and the wake runs.
    screenSaver(false);
    EXPECT_FALSE(app->deviceLocked());
    EXPECT_EQ(relay->staleMarks, 1);
    EXPECT_TRUE(app->connection(a.id).state().is(Kind::connected));
    EXPECT_TRUE(app->connection(b.id).state().is(Kind::connected));

    // Suspend drops administrator access too; the resume is a wake (past the burst time).
    admin();
    sleeping(true, [&] { return left.size() == 2; });
    EXPECT_EQ(left.size(), 2);
    advance(2);
    sleeping(false, [&] { return relay->staleMarks == 2; });
    EXPECT_EQ(relay->staleMarks, 2);

    // The app coming to the front reconnects a dropped link.
    app->connection(a.id).reset();
    app->applicationBecameActive();
    settle();
    EXPECT_TRUE(app->connection(a.id).state().is(Kind::connected));
}

} // namespace
} // namespace app_model_test

#include "RootViewTests.moc"
#include "testing/FakeForwards.h"
