// The desktop's light or dark preference from its settings portal, played on a private bus from a
// thread of its own (the first answer is waited for): read at start, followed as it changes, read
// through the older call where the portal lacks the newer one, and only from the portal's owner.

#include "PrivateBus.h"
#include "TestSupport.h"

#include "core/platform/ColorSchemeWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");

// A portal of version 2 and later: ReadOne gives the value in one variant.
class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme = 0;
public Q_SLOTS:
    QDBusVariant ReadOne(const QString &ns, const QString &key)
    {
        return QDBusVariant(ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")
                                ? QVariant(uint(scheme))
                                : QVariant(QString()));
    }
};

// An older portal: only Read, whose value comes in a variant inside a variant.
class OldFakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme = 0;
public Q_SLOTS:
    QDBusVariant Read(const QString &, const QString &)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(scheme)))));
    }
};

class ColorSchemeTest : public ::testing::Test {
protected:
    PrivateBus bus;
    QThread portalThread;
    QDBusConnection portal{QString()};

    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started";
        portalThread.start();
    }

    void TearDown() override
    {
        portalThread.quit();
        portalThread.wait();
    }

    // Offers the portal's settings from its own thread.
    void offer(QObject *object)
    {
        object->moveToThread(&portalThread);
        portal = bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(portal.registerObject(portalPath, object, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void change(QDBusConnection from, const QString &ns, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settings, QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
        ASSERT_TRUE(from.send(signal));
        from.interface()->isServiceRegistered(QStringLiteral("org.example.Nothing"));
    }

    void release(QObject *object)
    {
        portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portal.unregisterObject(portalPath);
        QMetaObject::invokeMethod(
            object, [object] { object->moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
    }
};
} // namespace

TEST(ColorScheme, ThePortalsNumbersMeanDarkLightOrNothing)
{
    EXPECT_EQ(ColorSchemeWatcher::fromColorScheme(1), std::optional<bool>(true));
    EXPECT_EQ(ColorSchemeWatcher::fromColorScheme(2), std::optional<bool>(false));
    EXPECT_EQ(ColorSchemeWatcher::fromColorScheme(0), std::nullopt);
    EXPECT_EQ(ColorSchemeWatcher::fromColorScheme(7), std::nullopt);
}

TEST_F(ColorSchemeTest, ThePreferenceIsReadAtStartAndFollowedFromItsOwnerOnly)
{
    FakeSettings fake;
    fake.scheme = 1;
    offer(&fake);
    QDBusConnection rogue = bus.connect(QStringLiteral("rogue"));

    ColorSchemeWatcher watcher(DesktopBuses{bus.address(), {}});
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::changed);
    watcher.start();
    // Read before start() returns, so the first window opens in the right look.
    EXPECT_EQ(watcher.prefersDark(), std::optional<bool>(true));
    EXPECT_EQ(changed.count(), 1);

    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    // Another setting, and the right one from someone else, change nothing.
    change(portal, appearance, QStringLiteral("accent-color"), 2);
    change(rogue, appearance, QStringLiteral("color-scheme"), 2);
    change(portal, appearance, QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(watcher.prefersDark(), std::optional<bool>(false));
    testing_support::drainEvents();
    EXPECT_EQ(changed.count(), 2);

    // No preference: the desktop's palette decides again.
    change(portal, appearance, QStringLiteral("color-scheme"), 0);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(watcher.prefersDark(), std::nullopt);
    release(&fake);
}

TEST_F(ColorSchemeTest, AnOlderPortalIsReadThroughRead)
{
    OldFakeSettings fake;
    fake.scheme = 1;
    offer(&fake);
    ColorSchemeWatcher watcher(DesktopBuses{bus.address(), {}});
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::changed);
    watcher.start();
    ASSERT_TRUE(changed.count() == 1 || changed.wait(2000));
    EXPECT_EQ(watcher.prefersDark(), std::optional<bool>(true));
    release(&fake);
}

TEST_F(ColorSchemeTest, WithoutAPortalNothingIsSaid)
{
    ColorSchemeWatcher watcher(DesktopBuses{bus.address(), {}});
    QSignalSpy changed(&watcher, &ColorSchemeWatcher::changed);
    watcher.start();
    watcher.start();
    testing_support::drainEvents();
    EXPECT_EQ(watcher.prefersDark(), std::nullopt);
    EXPECT_EQ(changed.count(), 0);
}

#include "ColorSchemeTests.moc"
