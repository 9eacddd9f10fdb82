// A new user's first screens in the real app at 800×600, in the light and the dark appearance,
// against vantled behind a loopback sshd: the main window with its menu bar, a new chat from the
// pencil's menu, the Usage window and About. The menu bar and the push buttons follow the dark
// appearance. With VANTLE_E2E_PICTURES set to a folder, pictures of the windows are saved there.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/shell/AppShell.h"
#include "app/window/views/WindowManager.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "ui/Theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

class WalkExchangeTest : public AppWindowTest {
protected:
    void TearDown() override
    {
        Theme::instance()->setAppearanceText(QStringLiteral("auto"));
        pictureOnFailure("vantle-e2e-walk");
        AppWindowTest::TearDown();
    }

    // 800×600, or as much of it as the screen holds with the window's frame around it (the
    // offscreen screen is 800 wide, and its frame takes 2 points each side).
    static QSize smallWindow(QWindow *window)
    {
        const QMargins frame = window->frameMargins();
        const QSize room = window->screen()->availableGeometry().size() -
                           QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        return QSize(800, 600).boundedTo(room);
    }
    // What the window shows now, drawn.
    static QImage drawn(QQuickWindow *window)
    {
        QTest::qWait(200);
        WindowDriver(window).frame();
        return window->grabWindow();
    }
    static void picture(const QImage &image, const QString &name)
    {
        const QString to = qEnvironmentVariable("VANTLE_E2E_PICTURES");
        if (to.isEmpty())
            return;
        QDir().mkpath(to);
        image.save(QDir(to).filePath(name + QStringLiteral(".png")));
    }
    // The mean lightness (0–255) of an item's place in a picture of its window.
    static int lightnessOf(const QImage &image, QQuickItem *item)
    {
        const qreal ratio = item->window()->effectiveDevicePixelRatio();
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect pixels = QRectF(place.topLeft() * ratio, place.size() * ratio).toRect() & image.rect();
        long sum = 0, count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
            for (int x = pixels.left(); x <= pixels.right(); x += 2) {
                sum += QColor(image.pixel(x, y)).lightness();
                ++count;
            }
        return count ? int(sum / count) : -1;
    }
    // The window on screen that shows an item named `name` (a sheet stands in a window of its own).
    static QQuickWindow *windowShowing(const QString &name)
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
                if (!WindowDriver(quick).shown(name).isEmpty())
                    return quick;
        return nullptr;
    }
    QQuickItem *menuBar() const
    {
        for (QQuickItem *item : main.window()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickMenuBar"))
                return item;
        return nullptr;
    }
    // The About panel, opened from the app's menu as its item does.
    bool openAbout() const
    {
        QQuickItem *bar = menuBar();
        auto *commands = bar ? bar->property("commands").value<QObject *>() : nullptr;
        return commands && QMetaObject::invokeMethod(commands, "run", Q_ARG(QString, QStringLiteral("about")));
    }
};
} // namespace

TEST_F(WalkExchangeTest, TheFirstScreensReadAt800x600InBothAppearances)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(800, 600)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Atlas"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();
    ASSERT_TRUE(eventually([&] { return main.window()->size() == smallWindow(main.window()); })) << main.window()->width() << "x" << main.window()->height();

    // The SSH Keys page: this device's key is named after the device.
    ASSERT_TRUE(main.click(QStringLiteral("topBar:keys")));
    QQuickItem *keyName = nullptr;
    ASSERT_TRUE(eventually([&] { return (keyName = main.item(QStringLiteral("keyName"))) != nullptr; }));
    picture(drawn(main.window()), "keys");
    QStringList names;
    for (QQuickItem *name : main.shown(QStringLiteral("keyName")))
        names << WindowDriver::textOf(name);
    ASSERT_TRUE(app().sshKeys().deviceKey().has_value());
    EXPECT_TRUE(names.contains(app().sshKeys().deviceKey()->name)) << names.join(", ").toStdString();
    EXPECT_TRUE(app().sshKeys().deviceKey()->name.startsWith(QSysInfo::machineHostName().trimmed()))
        << app().sshKeys().deviceKey()->name.toStdString();

    // Set Up from the server's menu, its plan scrolled to the end: nothing scrolls over its title.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("serverName"), QStringLiteral("Atlas")), Qt::RightButton));
    ASSERT_NE(main.waitFor(QStringLiteral("entry:setUp")), nullptr);
    QTest::qWait(300);
    ASSERT_TRUE(main.click(QStringLiteral("entry:setUp")));
    QQuickItem *setUp = nullptr;
    ASSERT_TRUE(eventually([&] { return (setUp = main.item(QStringLiteral("setUpSheet"))) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return main.item(QStringLiteral("planSection")) != nullptr; }));
    QQuickItem *form = WindowDriver::within(setUp, QStringLiteral("setUpForm"));
    QQuickItem *sheetTitle = WindowDriver::within(setUp, QStringLiteral("title"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(sheetTitle, nullptr);
    auto *flick = form->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(flick, nullptr);
    flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toReal() - flick->height()));
    picture(drawn(main.window()), "setup-scrolled");
    const QRectF titlePlace = sheetTitle->mapRectToScene(QRectF(0, 0, sheetTitle->width(), sheetTitle->height()));
    const QRectF formPlace = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
    EXPECT_TRUE(form->clip());
    EXPECT_GE(formPlace.top(), titlePlace.bottom() - 1) << "the plan scrolls over the sheet's title";
    ASSERT_TRUE(main.click(WindowDriver::within(setUp, QStringLiteral("cancelButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("setUpSheet")); }));

    for (const QString appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(appearance.toStdString());
        Theme::instance()->setAppearanceText(appearance);
        const bool dark = appearance == QLatin1String("dark");
        ASSERT_EQ(Theme::instance()->dark(), dark);

        // The main window and its menu bar, drawn in the appearance.
        QImage image = drawn(main.window());
        picture(image, "main-" + appearance);
        QQuickItem *bar = menuBar();
        ASSERT_NE(bar, nullptr);
        const int barLightness = lightnessOf(image, bar);
        if (dark)
            EXPECT_LT(barLightness, 110) << "the menu bar stays light in the dark appearance";
        else
            EXPECT_GT(barLightness, 160);

        // A new chat from the pencil's menu: the draft, with its controls.
        ASSERT_TRUE(main.click(QStringLiteral("topBar:compose")));
        ASSERT_NE(main.waitFor(QStringLiteral("compose:chat")), nullptr);
        ASSERT_TRUE(main.click(QStringLiteral("compose:chat")));
        ASSERT_NE(main.waitFor(QStringLiteral("draftTitle")), nullptr);
        picture(drawn(main.window()), "new-chat-" + appearance);

        // About, over the main window: its close button reads as the appearance.
        ASSERT_TRUE(openAbout());
        QQuickItem *about = main.waitFor(QStringLiteral("aboutPanel"));
        ASSERT_NE(about, nullptr);
        image = drawn(main.window());
        picture(image, "about-" + appearance);
        main.press(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("aboutPanel")); }));

        // The Usage window, at the same size.
        QQuickWindow *usage = shell->windows().openUsage();
        ASSERT_NE(usage, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(usage));
        usage->resize(800, 600);
        ASSERT_TRUE(eventually([&] { return usage->size() == QSize(800, 600); }));
        picture(drawn(usage), "usage-" + appearance);
        usage->close();
    }
}

// An untitled chat is "New chat" in the sidebar; its agent's approval card shows whole, its
// buttons inside the card, at 800×600 in both appearances.
TEST_F(WalkExchangeTest, AnUntitledChatsApprovalCardShowsWholeAt800x600)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(800, 600)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Atlas"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();

    const QString chatID = call(server.id, QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", rig.sshd->homeFolder()}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
    ASSERT_FALSE(chatID.isEmpty());
    QQuickItem *row = nullptr;
    ASSERT_TRUE(eventually([&] { return (row = main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("New chat"))) != nullptr; }));
    ASSERT_TRUE(main.click(row));
    call(server.id, QStringLiteral("test.request_approval"),
         {{"session_id", chatID}, {"approval_id", "a1"}, {"title", "Run the database migration on the staging server"}});
    QQuickItem *card = nullptr;
    ASSERT_TRUE(eventually([&] { return (card = main.item(QStringLiteral("approvalOpen"))) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return main.window()->size() == smallWindow(main.window()); })) << main.window()->width() << "x" << main.window()->height();

    for (const QString appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(appearance.toStdString());
        Theme::instance()->setAppearanceText(appearance);
        picture(drawn(main.window()), "approval-" + appearance);
        card = main.item(QStringLiteral("approvalOpen"));
        QQuickItem *buttons = main.item(QStringLiteral("approvalButtons"));
        ASSERT_NE(card, nullptr);
        ASSERT_NE(buttons, nullptr);
        const QRectF cardPlace = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF buttonsPlace = buttons->mapRectToScene(QRectF(0, 0, buttons->width(), buttons->height()));
        EXPECT_TRUE(cardPlace.contains(buttonsPlace)) << "the buttons stand outside their card";
        EXPECT_LE(buttonsPlace.bottom(), main.window()->height()) << "the buttons are cut off by the window";
        for (const char *option : {"option-allow", "option-reject"}) {
            QQuickItem *button = WindowDriver::within(card, QString::fromLatin1(option));
            ASSERT_NE(button, nullptr) << option;
            EXPECT_GT(button->height(), 0) << option;
        }
    }

    // The chat's Look sheet, from its row's menu: the first tile of every row shows whole.
    ASSERT_TRUE(main.click(main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("New chat")), Qt::RightButton));
    QQuickItem *lookEntry = main.waitFor(QStringLiteral("entry:Look…"));
    ASSERT_NE(lookEntry, nullptr);
    QTest::qWait(300); // the menu opens where it stands, as a person waits for it
    ASSERT_TRUE(main.click(main.item(QStringLiteral("entry:Look…"))));
    QQuickWindow *sheet = nullptr;
    ASSERT_TRUE(eventually([&] { return (sheet = windowShowing(QStringLiteral("lookTile"))) != nullptr; }));
    QTest::qWait(500);
    picture(drawn(sheet), "look-dark");
    // The sheet was handed the app model by an invokable: the script engine's collector leaves it.
    const QPointer<AppModel> model(&app());
    QQuickItem *firstGroup = WindowDriver(sheet).shown(QStringLiteral("lookGroup")).value(0);
    ASSERT_NE(firstGroup, nullptr);
    ASSERT_NE(qmlEngine(firstGroup), nullptr);
    qmlEngine(firstGroup)->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(model.isNull()) << "the app model was deleted by the script engine";
    // Each row shows its chosen tile whole (the first, "None", where nothing is chosen), however the
    // row had to scroll to centre it.
    for (QQuickItem *group : WindowDriver(sheet).shown(QStringLiteral("lookGroup"))) {
        QQuickItem *shown = nullptr;
        for (QQuickItem *tile : WindowDriver(sheet).shown(QStringLiteral("lookTile"))) {
            if (!group->isAncestorOf(tile))
                continue;
            if (tile->property("modelData").toMap().value(QStringLiteral("chosen")).toBool())
                shown = tile;
            else if (!shown && tile->property("index").toInt() == 0)
                shown = tile;
        }
        ASSERT_NE(shown, nullptr) << "the row made no tile to show";
        QQuickItem *row = shown->parentItem();
        while (row && !row->inherits("QQuickListView"))
            row = row->parentItem();
        ASSERT_NE(row, nullptr);
        const QRectF rowPlace = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        const QRectF tilePlace = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        EXPECT_GE(tilePlace.left(), rowPlace.left()) << WindowDriver::allText(group).toStdString();
        EXPECT_LE(tilePlace.right(), rowPlace.right()) << WindowDriver::allText(group).toStdString();
    }
    ASSERT_TRUE(WindowDriver(sheet).click(QStringLiteral("doneButton")));
    ASSERT_TRUE(eventually([&] { return windowShowing(QStringLiteral("lookTile")) == nullptr; }));
}
