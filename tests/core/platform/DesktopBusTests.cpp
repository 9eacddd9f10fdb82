// The screen-lock and sleep watchers and the desktop notifications against small services played
// on private buses: a screen saver and a notification server on a "session" bus, the login
// manager on a "system" bus. Signals from a sender that does not own the service's name are
// dropped.

#include "PrivateBus.h"
#include "TestSupport.h"

#include "core/notify/DesktopNotifications.h"
#include "core/platform/ScreenLockWatcher.h"
#include "core/platform/SleepWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The manager's answer, the registered session object and the signals sent for it all use this
// path; they have to agree for the watcher to hear of the session.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// org.freedesktop.ScreenSaver as a desktop offers it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Changing this sends nothing on the bus. It only sets what GetActive answers; a test sends
    // ActiveChanged itself.
    bool active = false;
public Q_SLOTS:
    bool GetActive() { return active; }
};

// The login manager: finds this process's session.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    // The process id is ignored, so whoever asks gets the one session.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }
};

// This process's login session, with the two properties the watcher reads.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint MEMBER lockedHint)
    Q_PROPERTY(bool Active MEMBER active)
public:
    // These are plain members with no notify signal, so a test has to send PropertiesChanged by
    // hand to tell of a change.
    bool lockedHint = false;
    bool active = true;
};

// A notification server that records what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds only the arguments that the test checks; the unnamed parameters of Notify are dropped.
    struct Shown {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Shown> shown;
public Q_SLOTS:
    // The parameter types form the D-Bus signature of the call, so the unused ones must stay, in
    // this order, for the call to reach this slot.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        shown << Shown{app, summary, body, actions, hints};
        // Ids start at 41 for the first notification, then 42, so an id can't be mistaken for a
        // position in the list or for zero.
        return uint(shown.size()) + 40;
    }
};

// Sends a signal from `from`, then makes a round trip on the same connection, so that the bus has
// routed the signal before the test goes on.
void emitFrom(QDBusConnection from, const QString &path, const QString &interface, const QString &name,
              const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(from.send(signal));
    from.interface()->isServiceRegistered(QStringLiteral("org.example.Nothing"));
}

// Gives each test two buses of its own, so nothing it registers can meet the real desktop's
// services or those of another test.
class DesktopBusTest : public ::testing::Test {
protected:
    PrivateBus session;
    PrivateBus system;
    DesktopBuses buses;

    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without
        // dbus-daemon reports a skip and not a failure.
        if (session.address().isEmpty() || system.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        buses = {session.address(), system.address()};
    }

    // Registers `object` under `service` at `path` on its own connection.
    QDBusConnection offer(const PrivateBus &bus, const QString &name, const QString &service, const QString &path,
                          QObject *object)
    {
        // The object is registered before the service name is taken, so whoever sees the name
        // appear finds the object in place. The connection is returned because a test needs it to
        // send signals as the owner of that name.
        QDBusConnection connection = bus.connect(name);
        EXPECT_TRUE(connection.isConnected());
        EXPECT_TRUE(
            connection.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(connection.registerService(service));
        return connection;
    }
};

TEST_F(DesktopBusTest, TheScreenSaverAndTheLoginSessionTellLockAndUnlock)
{
    FakeScreenSaver saver;
    saver.active = true; // locked before the app started
    FakeLoginManager manager;
    FakeLoginSession loginSession;
    QDBusConnection saverBus = offer(session, QStringLiteral("saver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("/org/freedesktop/ScreenSaver"), &saver);
    QDBusConnection login = offer(system, QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"),
                                  QStringLiteral("/org/freedesktop/login1"), &manager);
    // The session goes on the login manager's connection, so signals about it come from the owner
    // of org.freedesktop.login1. It has no slots, hence properties only.
    ASSERT_TRUE(login.registerObject(sessionPath, &loginSession, QDBusConnection::ExportAllProperties));

    ScreenLockWatcher watcher(buses);
    QSignalSpy locked(&watcher, &ScreenLockWatcher::locked);
    QSignalSpy unlocked(&watcher, &ScreenLockWatcher::unlocked);
    QSignalSpy activated(&watcher, &ScreenLockWatcher::sessionActivated);
    // The saver is already active, but the watcher knows nothing of it until it is started.
    EXPECT_FALSE(watcher.isLocked());
    // Starting twice has to act like starting once; the counts below expect one report for each
    // change.
    watcher.start();
    watcher.start();
    // The state at start is asked for, and reported by no signal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isLocked(); }, 30000));
    // The state changed to locked without a signal, so the watcher tells a state it found at start
    // from a change it was told of.
    EXPECT_EQ(locked.count(), 0);

    emitFrom(saverBus, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
             QStringLiteral("ActiveChanged"), {false});
    // The saver's own active member is still true here. The unlock therefore has to come from the
    // signal's argument and not from asking GetActive again.
    ASSERT_TRUE(unlocked.wait(30000));
    EXPECT_FALSE(watcher.isLocked());

    // The login session's hint, once the session was found.
    const auto hint = [&](const QVariantMap &changed) {
        // PropertiesChanged carries the interface, the changed properties with their values, and a
        // list of invalidated names, which is empty here.
        emitFrom(login, sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                 {QStringLiteral("org.freedesktop.login1.Session"), changed, QStringList()});
    };
    // (Sent again until heard: the watcher subscribes to the session a moment after it finds it.)
    for (QDeadlineTimer deadline(30000); locked.isEmpty() && !deadline.hasExpired();) {
        hint({{QStringLiteral("LockedHint"), true}});
        // Waiting this way runs the event loop, without which neither the watcher's replies nor
        // the signals would be handled.
        QTest::qWait(20);
    }
    // Several hints may have been sent by now, yet repeats of the same value count as one lock.
    ASSERT_EQ(locked.count(), 1);
    EXPECT_TRUE(watcher.isLocked());
    hint({{QStringLiteral("LockedHint"), true}}); // no change: no second report
    hint({{QStringLiteral("LockedHint"), false}});
    // The repeated hint went out before this one on the same connection, so it has been handled
    // once the unlock arrives. That makes the count of 1 below a real check and not just an early
    // look.
    ASSERT_TRUE(unlocked.wait(30000));
    EXPECT_EQ(locked.count(), 1);
    // One unlock came from the screen saver and one from the login session's hint.
    EXPECT_EQ(unlocked.count(), 2);
    EXPECT_FALSE(watcher.isLocked());

    // Switching users away and back.
    hint({{QStringLiteral("Active"), false}});
    hint({{QStringLiteral("Active"), true}});
    ASSERT_TRUE(activated.wait(30000));
    // Two changes of Active were sent, and only the one to true is reported.
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(DesktopBusTest, SignalsFromAnyoneButTheOwnerOfTheNameAreDropped)
{
    FakeScreenSaver saver;
    QDBusConnection saverBus = offer(session, QStringLiteral("saver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("/org/freedesktop/ScreenSaver"), &saver);
    // No session object is registered in this test, so the path that the manager hands out leads
    // nowhere; only the manager's own sleep signal is needed.
    FakeLoginManager manager;
    QDBusConnection login = offer(system, QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"),
                                  QStringLiteral("/org/freedesktop/login1"), &manager);
    // These connections reach the same buses but own no service name, which is the one thing that
    // sets their signals apart from the real ones.
    QDBusConnection rogue = session.connect(QStringLiteral("rogue"));
    QDBusConnection rogueSystem = system.connect(QStringLiteral("rogue"));

    ScreenLockWatcher locks(buses);
    SleepWatcher sleeps(buses);
    QSignalSpy locked(&locks, &ScreenLockWatcher::locked);
    QSignalSpy unlocked(&locks, &ScreenLockWatcher::unlocked);
    QSignalSpy sleeping(&sleeps, &SleepWatcher::aboutToSleep);
    QSignalSpy resumed(&sleeps, &SleepWatcher::resumed);
    locks.start();
    sleeps.start();
    testing_support::drainEvents();

    // A look-alike unlock and wake: same path, interface and member, another sender.
    emitFrom(rogue, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
             QStringLiteral("ActiveChanged"), {true});
    emitFrom(rogueSystem, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
             QStringLiteral("PrepareForSleep"), {true});
    // Then the owners.
    emitFrom(saverBus, QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
             QStringLiteral("ActiveChanged"), {false});
    // PrepareForSleep carries true before sleep and false after waking, so this one must come out
    // as resumed.
    emitFrom(login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
             QStringLiteral("PrepareForSleep"), {false});
    // The count is looked at first because a spy's wait only notices new signals: one that had
    // already arrived would leave it waiting until the timeout. The unlock is reported even though
    // the watcher never saw a lock.
    ASSERT_TRUE(unlocked.count() == 1 || unlocked.wait(30000));
    ASSERT_TRUE(resumed.count() == 1 || resumed.wait(30000));
    testing_support::drainEvents();
    // The rogue signals were routed before the owners' ones, so had they been accepted they would
    // have been counted by now.
    EXPECT_EQ(locked.count(), 0);
    EXPECT_EQ(sleeping.count(), 0);
    EXPECT_FALSE(locks.isLocked());

    // The same signal and argument that were dropped from the rogue now count, so the zero above
    // was due to the sender and not to a missing subscription.
    emitFrom(login, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
             QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(sleeping.wait(30000));
}

TEST_F(DesktopBusTest, ANotificationShowsWithItsActionAndAClickHandsBackItsUserInfo)
{
    FakeNotificationServer server;
    QDBusConnection serverBus = offer(session, QStringLiteral("notifications"), QStringLiteral("org.freedesktop.Notifications"),
                                      QStringLiteral("/org/freedesktop/Notifications"), &server);
    QDBusConnection rogue = session.connect(QStringLiteral("rogue"));
    DesktopNotifications notifications(buses);
    // Set before the first show, since it travels with each notification as the "desktop-entry"
    // hint checked below.
    notifications.desktopEntry = QStringLiteral("app.vantle.Vantle");
    QSignalSpy activated(&notifications, &DesktopNotifications::activated);

    // Stays inside the app: it must come back unchanged when the notification is clicked, matched
    // by the id that the server gave.
    const QHash<QString, QString> info{{QStringLiteral("kind"), QStringLiteral("chat")},
                                       {QStringLiteral("session_id"), QStringLiteral("c1")}};
    const auto id = testing_support::wait(
        notifications.show({QStringLiteral("web-1"), QStringLiteral("Needs approval"), info, QStringLiteral("server-A"), false}));
    // The id is dereferenced in the signals below, so the test can't go on without one.
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].app, QStringLiteral("Vantle"));
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("web-1"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("Needs approval"));
    // Actions are a flat list of pairs, a key and then its label: "default" is the key that a
    // click sends back, "Open" the text. The parentheses keep the commas from splitting the
    // macro's arguments.
    EXPECT_EQ(server.shown[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_EQ(server.shown[0].hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.vantle.Vantle"));
    const auto second = testing_support::wait(
        notifications.show({QStringLiteral("Key request"), QString(), {}, QStringLiteral("key-requests"), true}));
    ASSERT_TRUE(second.has_value());
    // The last field of the request was true for this one, and it reaches the server as a hint to
    // stay silent.
    EXPECT_TRUE(server.shown[1].hints.value(QStringLiteral("suppress-sound")).toBool());
    // Both notifications are shown and neither has been clicked or closed, so both are still held.
    EXPECT_EQ(notifications.waiting(), 2);

    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // A click claimed by another sender, and another action than the default one, open nothing.
    emitFrom(rogue, path, interface, QStringLiteral("ActionInvoked"), {*id, QStringLiteral("default")});
    emitFrom(serverBus, path, interface, QStringLiteral("ActionInvoked"), {*id, QStringLiteral("other")});
    emitFrom(serverBus, path, interface, QStringLiteral("NotificationClosed"), {*second, 2u});
    // The server's signals share one connection and arrive in order, so the other action and the
    // closing have been handled before this click.
    emitFrom(serverBus, path, interface, QStringLiteral("ActionInvoked"), {*id, QStringLiteral("default")});
    ASSERT_TRUE(activated.wait(30000));
    // Three ActionInvoked signals named this id, and only the owner's default one may count.
    ASSERT_EQ(activated.count(), 1);
    // The extra parentheses are needed because the comma in the template arguments would otherwise
    // split the macro's arguments.
    EXPECT_EQ((activated[0][0].value<QHash<QString, QString>>()), info);
    // The click removed the first entry and the close removed the second, so entries do not pile
    // up.
    EXPECT_EQ(notifications.waiting(), 0);

    // A closed notification's click comes to nothing.
    emitFrom(serverBus, path, interface, QStringLiteral("ActionInvoked"), {*second, QStringLiteral("default")});
    // There is no signal to wait for when nothing should happen, so the event loop runs for a
    // short fixed time to give a wrong report the chance to appear.
    QTest::qWait(50);
    EXPECT_EQ(activated.count(), 1);
}

// Needs no system bus and no services, so it starts one bus of its own in place of the fixture.
TEST(DesktopNotifications, WithoutANotificationServerNothingIsShown)
{
    PrivateBus session;
    if (session.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    DesktopNotifications notifications(DesktopBuses{session.address(), {}});
    // The request has to finish with no id rather than hang or throw, and it must leave no entry
    // waiting for a click that can't come.
    EXPECT_FALSE(testing_support::wait(notifications.show({QStringLiteral("t"), {}, {}, {}, false})).has_value());
    EXPECT_EQ(notifications.waiting(), 0);
}

} // namespace

#include "DesktopBusTests.moc"
