// The account corner and the device list over a real account on a loopback vantle-service, and
// the device settings form, loaded offscreen.

#include "ServiceProcess.h"
#include "ViewTest.h"
#include "ViewTestApp.h"

#include "GuardedTask.h"
#include "account/JoinCounts.h"
#include "app/sidebar/MenuEntry.h"
#include "browser/WebsiteData.h"
#include "servers/views/EngineApp.h"
#include "ui/Theme.h"

#include <QElapsedTimer>
#include <QFont>
#include <QQuickItem>
#include <QTest>

namespace {

class DeviceScreensTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        t->usedKeys << QStringLiteral("chatIcons") << QStringLiteral("sidebar.size") << QStringLiteral("chat.textSize");
        EngineApp::set(engine(), t->app.get());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
    }
    // Lets virtual time pass in small steps until `done`, as the service answers in real time.
    bool driveUntil(const std::function<bool()> &done)
    {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > testing_support::guardMs)
                return false;
            QTest::qWait(2);
            t->time.clock.advanceSeconds(0.1);
        }
        return true;
    }
};

TEST_F(DeviceScreensTest, UsageRowsArrivingWhileTheCornersMenuIsOpenDoNotMoveItsItems)
{
    ASSERT_TRUE(loadSource(R"(
import QtQuick
import Vantle.Sidebar
Item {
    width: 360; height: 480
    AccountCornerView { objectName: "corner"; anchors.bottom: parent.bottom; width: parent.width }
})",
                           QSize(360, 480)));
    QObject *corner = find(QStringLiteral("corner"));
    corner->setProperty("app", QVariant::fromValue(t->app.get()));
    view_test::drain();
    QObject *model = corner->property("model").value<QObject *>();
    const auto place = [this](const char *name) {
        QQuickItem *entry = item(QString::fromLatin1(name));
        return entry && entry->isVisible() ? entry->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
    };

    QMetaObject::invokeMethod(corner, "openMenu");
    view_test::drain();
    grab();
    const QPointF account = place("entry:account");
    const QPointF usage = place("entry:usage");
    ASSERT_NE(account, QPointF(-1, -1));
    // The usage rows come in with the menu open: what is under the pointer stays where it was.
    model->setProperty(
        "usageEntries",
        MenuEntry::toVariant({MenuEntry::button(QStringLiteral("costNow"), QStringLiteral("$2.00 this month"), {}),
                              MenuEntry::button(QStringLiteral("costAgent"), QStringLiteral("Claude: $2.00"), {})}));
    view_test::drain();
    grab();
    EXPECT_EQ(place("entry:account"), account);
    EXPECT_EQ(place("entry:usage"), usage);
    EXPECT_EQ(item(QStringLiteral("entry:costNow")), nullptr);

    // Opened again, the menu has them.
    QMetaObject::invokeMethod(find(QStringLiteral("accountMenu")), "close");
    view_test::drain();
    QMetaObject::invokeMethod(corner, "openMenu");
    view_test::drain();
    grab();
    EXPECT_NE(item(QStringLiteral("entry:costNow")), nullptr);
}

TEST_F(DeviceScreensTest, TheCornerAndTheDeviceListFollowARealAccountThroughSignOut)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    SyncService &sync = *t->sync;
    sync.serviceAddress = [address = service.address()] { return address; };
    sync.dataDirectory = [dir = t->path("sync")] {
        QDir().mkpath(dir);
        return dir;
    };
    sync.deviceName = [] { return QStringLiteral("Desk"); };

    ASSERT_TRUE(loadSource(R"(
import QtQuick
import QtQuick.Layouts
import Vantle.Sidebar
import Vantle.Account
ColumnLayout {
    width: 360
    AccountCornerView { objectName: "corner"; Layout.fillWidth: true }
    DeviceListSection { objectName: "deviceList"; Layout.fillWidth: true }
})",
                           QSize(360, 480)));
    QObject *corner = find(QStringLiteral("corner"));
    corner->setProperty("app", QVariant::fromValue(t->app.get()));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("accountLabel")), QStringLiteral("Not signed in"));
    EXPECT_FALSE(visible(QStringLiteral("attentionDot")));
    EXPECT_FALSE(visible(QStringLiteral("usageGlance"))); // no plan or provider bars
    EXPECT_EQ(find(QStringLiteral("deviceList"))->property("model").value<QObject *>()->property("rows").toList().size(), 0);

    testing_support::Pending<bool> made(
        sync.createAccount(QStringLiteral("ann@example.org"), QStringLiteral("correct horse battery staple")));
    ASSERT_TRUE(driveUntil([&] { return made.done(); }));
    ASSERT_TRUE(made.result());
    ASSERT_TRUE(driveUntil([&] { return !sync.devices().isEmpty(); }));
    view_test::drain();

    // The corner names the account; the list shows this device, which it never offers to remove.
    EXPECT_EQ(text(QStringLiteral("accountLabel")), QStringLiteral("ann@example.org"));
    EXPECT_EQ(text(QStringLiteral("initial")), QStringLiteral("A"));
    // The avatar is drawn in the neutral theme's green gradient (it once drew nothing).
    QQuickItem *avatar = item(QStringLiteral("avatar"));
    const QPointF edge = avatar->mapToScene(QPointF(5, avatar->height() / 2));
    const QImage picture = grab();
    const QColor fill = picture.pixelColor((edge * picture.devicePixelRatio()).toPoint());
    EXPECT_GT(fill.green(), fill.red() + 40) << fill.name().toStdString();
    QObject *model = corner->property("model").value<QObject *>();
    EXPECT_EQ(model->property("accessibleName").toString(), QStringLiteral("Account: ann@example.org"));
    EXPECT_EQ(text(QStringLiteral("deviceName")), QStringLiteral("Desk"));
    EXPECT_TRUE(visible(QStringLiteral("thisDevice")));
    EXPECT_FALSE(visible(QStringLiteral("removeDevice0")));
    EXPECT_TRUE(text(QStringLiteral("detail")).startsWith(QStringLiteral("Added ")));

    // A paused sync wears the dot and says so.
    sync.setNeedsUnlock(true);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("attentionDot")));
    EXPECT_EQ(model->property("accessibleName").toString(), QStringLiteral("Account: ann@example.org, sync paused"));
    sync.setNeedsUnlock(false);

    // "Sign Out…" asks first; Cancel leaves the account alone, "Sign Out" leaves it.
    QMetaObject::invokeMethod(model, "trigger", Q_ARG(QString, QStringLiteral("signOut")));
    view_test::drain();
    ASSERT_TRUE(find(QStringLiteral("signOutQuestion"))->property("visible").toBool());
    EXPECT_EQ(text(QStringLiteral("signOutMessage")), signOutSummary(QStringLiteral("computer"), 0));
    EXPECT_EQ(find(QStringLiteral("signOutQuestion"))->property("title").toString(),
              QStringLiteral("Sign out of ann@example.org?"));
    grab();
    click(QStringLiteral("cancelSignOut"));
    view_test::drain();
    EXPECT_FALSE(find(QStringLiteral("signOutQuestion"))->property("visible").toBool());
    EXPECT_EQ(sync.state(), SyncService::State::signedIn);

    QMetaObject::invokeMethod(model, "trigger", Q_ARG(QString, QStringLiteral("signOut")));
    view_test::drain();
    grab();
    click(QStringLiteral("confirmSignOut"));
    ASSERT_TRUE(driveUntil([&] { return sync.state() == SyncService::State::signedOut; }));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("accountLabel")), QStringLiteral("Not signed in"));
    EXPECT_EQ(find(QStringLiteral("deviceList"))->property("model").value<QObject *>()->property("rows").toList().size(), 0);
}

TEST_F(DeviceScreensTest, TheRemovedNoticeShowsWhileItsSectionStaysAndIsThenGone)
{
    const QString notice = removedNoticeText(QStringLiteral("computer"), QStringLiteral("<b>ann</b>@example.org"), false);
    t->sync->setRemovedNotice(notice);
    ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Account\nItem { width: 420; height: 200\n"
                           "property alias shown: loader.active\n"
                           "AccountPrompts { id: prompts }\n"
                           "Loader { id: loader; width: parent.width\n"
                           "sourceComponent: RemovedNoticeSection { notice: prompts.removedNotice; owner: prompts } } }",
                           QSize(420, 200)));
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("removedNotice")), notice); // as plain text, markup and all
    EXPECT_TRUE(t->sync->removedNotice().has_value());

    root()->setProperty("shown", false);
    view_test::drain();
    EXPECT_FALSE(t->sync->removedNotice().has_value());
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("sync.removedNotice")));
}

TEST_F(DeviceScreensTest, TheDeviceFormShowsItsStoredChoicesAndWritesThemAtOnce)
{
    Defaults::shared().setString(QStringLiteral("sidebar.size"), QStringLiteral("enormous"));
    Defaults::shared().setDouble(QStringLiteral("sidebar.recentCount"), 0);
    Defaults::shared().setBool(QStringLiteral("sidebar.recentChats"), false);
    ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Window\nDeviceForm { width: 640; height: 2000 }", QSize(640, 2000)));
    view_test::drain();

    EXPECT_EQ(property(QStringLiteral("sidebarSize"), "currentText").toString(), QStringLiteral("System"));
    EXPECT_EQ(property(QStringLiteral("recentCount"), "value").toInt(), 1);
    EXPECT_FALSE(enabled(QStringLiteral("recentCount")));                                 // recent chats are off
    EXPECT_EQ(Defaults::shared().integerValue(QStringLiteral("sidebar.recentCount")), 0); // kept as stored
    EXPECT_FALSE(visible(QStringLiteral("channelRow")));
    EXPECT_TRUE(text(QStringLiteral("versionCaption")).contains(QStringLiteral(" \u00B7 Vantle Daemon ")));

    // A swatch chooses its theme: the dot and the title follow.
    grab();
    click(QStringLiteral("swatch.fern"));
    view_test::drain();
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("theme.color")), QStringLiteral("fern"));
    EXPECT_EQ(text(QStringLiteral("colorTitle")), QStringLiteral("Fern"));

    // Bubbles change the footer's first sentence at once.
    QObject *settings = root()->property("settings").value<QObject *>();
    settings->setProperty("chatIcons", QStringLiteral("plain"));
    view_test::drain();
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("chatIcons")), QStringLiteral("plain"));
    EXPECT_TRUE(settings->property("appearanceFooter").toString().startsWith(QStringLiteral("Each chat has a chat bubble")));
}

// Each menu of the form is wide enough for its longest choice in the font it is drawn in, in the
// device sheet's width, also with a font larger than the default.
TEST_F(DeviceScreensTest, EveryMenuShowsItsLongestChoiceUncut)
{
    ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Window\nDeviceForm { width: 520; height: 2000 }", QSize(520, 2000)));
    for (const int pixelSize : {0, 17}) {
        if (pixelSize > 0) {
            QFont larger = root()->property("font").value<QFont>();
            larger.setPixelSize(pixelSize);
            root()->setProperty("font", larger);
            grab();
            view_test::drain();
        }
        for (const char *name : {"sidebarSize", "chatText", "replyFiles"}) {
            ASSERT_GT(property(QString::fromLatin1(name), "count").toInt(), 1) << name;
            EXPECT_EQ(view_test::cutChoices(item(QString::fromLatin1(name))), QStringList()) << name << " at " << pixelSize;
        }
    }
}

TEST_F(DeviceScreensTest, ClearWebsiteDataAsksFirstThenClearsOnceAndSaysSo)
{
    int clearedAll = 0;
    WebsiteData::install({[&] { ++clearedAll; }, {}});
    ASSERT_TRUE(loadSource("import QtQuick\nimport Vantle.Window\nDeviceForm { width: 640; height: 2400 }", QSize(640, 2400)));
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("clearWebsiteDataLabel"), "title").toString(), QStringLiteral("Clear Website Data\u2026"));

    // Cancelling the question clears nothing.
    click(QStringLiteral("clearWebsiteData"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("clearWebsiteDataQuestion"), "opened").toBool());
    click(QStringLiteral("cancelClearWebsiteData"));
    view_test::drain();
    EXPECT_EQ(clearedAll, 0);

    click(QStringLiteral("clearWebsiteData"));
    view_test::drain();
    click(QStringLiteral("confirmClearWebsiteData"));
    view_test::drain();
    EXPECT_EQ(clearedAll, 1);
    EXPECT_FALSE(enabled(QStringLiteral("clearWebsiteData")));
    EXPECT_EQ(property(QStringLiteral("clearWebsiteDataLabel"), "title").toString(), QStringLiteral("Website Data Cleared"));
    WebsiteData::install({});
}

} // namespace
