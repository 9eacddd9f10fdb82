// A new user's first screens in the real app at 800×600, in the light and the dark appearance,
// against vantled behind a loopback sshd: the main window with its menu bar, a new chat from the
// pencil's menu, the Usage window with what a chat's agent used, About and Settings. The menu bar
// and the push buttons follow the dark appearance. A server whose SSH port stops answering shows
// why on its page. With VANTLE_E2E_PICTURES set to a folder, pictures of the windows are saved
// there.

#include "AppWindowTest.h"
#include "GuardedTask.h"
#include "ShellRig.h"
#include "VantledProcess.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/shell/AppShell.h"
#include "app/window/views/WindowManager.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

// The chats of the agent "scripted" answer every prompt and report what the answer used, as an
// agent reports it with its answer; their model is the agent's default, listed by an alias as
// Claude's adapter lists it, and stands for a model without a published price.
constexpr char countingAgent[] = R"J({
  "session": {
    "configOptions": [{"id": "model", "name": "Model", "category": "model", "type": "select", "currentValue": "default",
                       "options": [{"value": "default", "name": "Default (recommended)",
                                    "description": "Use the default model (currently walk-large)"},
                                   {"value": "walk-small", "name": "Walk Small"}]}]
  },
  "turns": {"*": [{"say": "Counted."}, {"usage": {"inputTokens": 1200, "outputTokens": 340, "cachedReadTokens": 5000}}]}
})J";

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
        const QSize room = window->screen()->availableGeometry().size()
            - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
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
    static QRectF placeOf(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    // The headers of the Usage window's day and grouping sections, in order. Each is one line,
    // stands above its card, and no card of any section lies over it.
    static QStringList sectionHeaders(QQuickWindow *usage)
    {
        QStringList headers;
        const WindowDriver driver(usage);
        const QList<QQuickItem *> sections = driver.shown(QStringLiteral("daySection"))
            + driver.shown(QStringLiteral("groupSection"));
        QList<QRectF> cards;
        for (QQuickItem *section : sections)
            if (QQuickItem *card = WindowDriver::within(section, QStringLiteral("card")))
                cards << placeOf(card);
        EXPECT_EQ(cards.size(), sections.size());
        for (int i = 0; i < sections.size() && i < cards.size(); ++i) {
            QQuickItem *header = WindowDriver::within(sections[i], QStringLiteral("header"));
            EXPECT_NE(header, nullptr);
            if (!header)
                continue;
            const QString text = WindowDriver::textOf(header);
            headers << text;
            const QRectF place = placeOf(header);
            const qreal line = QFontMetricsF(header->property("font").value<QFont>()).height();
            EXPECT_GT(place.height(), 0) << text.toStdString();
            EXPECT_LT(place.height(), 1.5 * line) << text.toStdString() << ": laid out as if it took several lines";
            EXPECT_LE(place.bottom(), cards[i].top()) << text.toStdString() << ": the header is drawn over its card";
            for (const QRectF &card : cards)
                EXPECT_FALSE(place.intersects(card)) << text.toStdString() << ": a card lies over the header";
            if (i > 0) {
                EXPECT_LE(cards[i - 1].bottom(), place.top()) << text.toStdString() << ": the section above runs into it";
            }
        }
        return headers;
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
    QFile script(folder.filePath(QStringLiteral("counting-agent.json")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write(countingAgent) > 0);
    script.close();
    ShellRig rig;
    if (!rig.start(true, testing_support::VantledProcess::scriptedAgentArguments(script.fileName())))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(800, 600)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Atlas"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const Server server = app().store().servers().first();
    ServerConnection &c = app().connection(server.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();
    ASSERT_TRUE(eventually([&] { return main.window()->size() == smallWindow(main.window()); }))
        << main.window()->width() << "x" << main.window()->height();

    // A chat asked one thing: its agent's answer reports what it used, which the daemon counts.
    const QString chatID = call(server.id, QStringLiteral("session.create"),
                                {{"agent", "scripted"}, {"cwd", rig.sshd->homeFolder()}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
    ASSERT_FALSE(chatID.isEmpty());
    QQuickItem *chatRow = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (chatRow = main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("New chat"))) != nullptr; }));
    ASSERT_TRUE(main.click(chatRow));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))); }));
    ASSERT_TRUE(main.typeInto(input, QStringLiteral("How much does this take?")));
    ASSERT_TRUE(main.click(QStringLiteral("send")));
    ASSERT_TRUE(
        eventually([&] { return replyText(main.item(QStringLiteral("replyText"))).contains(QStringLiteral("Counted.")); }));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("send")) && !main.isShown(QStringLiteral("stop")); }));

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

    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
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
        // Its push button is drawn in the appearance too, not in the desktop's light grey.
        QQuickItem *ok = nullptr;
        const std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickButton") && item->property("text").toString() == QLatin1String("OK"))
                ok = item;
            for (QQuickItem *child : item->childItems())
                look(child);
        };
        look(main.window()->contentItem());
        ASSERT_NE(ok, nullptr) << "About has no OK button";
        if (dark)
            EXPECT_LT(lightnessOf(image, ok), 110) << "the push button stays light in the dark appearance";
        else
            EXPECT_GT(lightnessOf(image, ok), 160);
        main.press(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("aboutPanel")); }));

        // The Usage window as it opens, then at the same size as the main window: the chat's turn
        // on its server, chat, key and model, each section's header above its card.
        QQuickWindow *usage = shell->windows().openUsage();
        ASSERT_NE(usage, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(usage));
        const WindowDriver usageWindow(usage);
        ASSERT_TRUE(eventually([&] { return usageWindow.shown(QStringLiteral("groupSection")).size() == 4; }))
            << WindowDriver::allText(usage->contentItem()).toStdString();
        const QStringList headers{QStringLiteral("Other by Day"), QStringLiteral("By Server"), QStringLiteral("By Chat"),
                                  QStringLiteral("By Key"), QStringLiteral("By Model")};
        for (const bool resized : {false, true}) {
            SCOPED_TRACE(resized ? "800x600" : "as it opens");
            if (resized) {
                usage->resize(800, 600);
                ASSERT_TRUE(eventually([&] { return usage->size() == QSize(800, 600); }));
            }
            // As the window's next frame lays it out (its layouts place their rows when the window
            // polishes them, which is before it draws: sections that have just come in sit where
            // they were made until then), and as drawn a moment later.
            ASSERT_TRUE(QQuickTest::qWaitForPolish(usage, 30000));
            EXPECT_EQ(sectionHeaders(usage), headers);
            picture(drawn(usage), QStringLiteral("usage-%1-%2").arg(resized ? "800x600" : "opened", appearance));
            EXPECT_EQ(sectionHeaders(usage), headers);
            const QList<QQuickItem *> sections = usageWindow.shown(QStringLiteral("groupSection"));
            ASSERT_EQ(sections.size(), 4);
            EXPECT_TRUE(WindowDriver::allText(sections[0]).contains(QStringLiteral("Atlas")));
            EXPECT_TRUE(WindowDriver::allText(sections[1]).contains(QStringLiteral("New chat")));
            EXPECT_TRUE(WindowDriver::allText(sections[2]).contains(QStringLiteral("Unknown key")));
            // Counted under the model the alias stands for, not under the alias.
            EXPECT_TRUE(WindowDriver::allText(sections[3]).contains(QStringLiteral("walk-large")));
            EXPECT_FALSE(WindowDriver::allText(sections[3]).contains(QStringLiteral("default")));
            EXPECT_TRUE(WindowDriver::allText(usage->contentItem())
                            .contains(QStringLiteral("No price for walk-large: not in the total.")))
                << WindowDriver::allText(usage->contentItem()).toStdString();
            // Nothing priced: the day chart says so in its plot and shows no dollar axis.
            const QList<QQuickItem *> chartEmpty = usageWindow.shown(QStringLiteral("chartEmpty"));
            ASSERT_EQ(chartEmpty.size(), 1);
            EXPECT_EQ(chartEmpty[0]->property("text").toString(),
                      QStringLiteral("No amounts to chart: these models have no price."));
            const QString chartText = WindowDriver::allText(chartEmpty[0]->parentItem());
            EXPECT_FALSE(chartText.contains(QLatin1Char('$'))) << chartText.toStdString();
        }
        usage->close();
    }

    // Settings keeps one size on every page, the pages' 640 × 520 and the tabs over them: the
    // window manager is told it neither grows nor shrinks.
    QQuickWindow *settings = shell->windows().openSettings(QStringLiteral("device"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const QSize fixed = settings->size();
    EXPECT_EQ(fixed, settings->minimumSize());
    EXPECT_EQ(fixed, settings->maximumSize());
    EXPECT_EQ(fixed.width(), 640);
    EXPECT_GE(fixed.height(), 520);
    const WindowDriver settingsWindow(settings);
    for (const char *page : {"device", "apiKeys", "schedules"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(settingsWindow.click(QStringLiteral("tab.") + QLatin1String(page)));
        QQuickItem *slot = nullptr;
        ASSERT_TRUE(
            eventually([&] { return (slot = settingsWindow.item(QStringLiteral("page.") + QLatin1String(page))) != nullptr; }));
        picture(drawn(settings), QStringLiteral("settings-%1").arg(QLatin1String(page)));
        const QRectF place = placeOf(slot);
        EXPECT_EQ(place.width(), settings->width());
        EXPECT_EQ(place.bottom(), settings->height());
        QQuickItem *content = WindowDriver::within(slot, QStringLiteral("pageContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->width(), slot->width());
        EXPECT_EQ(content->height(), slot->height());
    }
    // A closed window goes (and takes what its scene made with it before the test ends).
    const QPointer<QQuickWindow> closing(settings);
    settings->close();
    EXPECT_TRUE(eventually([&] { return closing.isNull(); }));
}

// A server whose SSH server stops answering: its page says nothing accepts SSH connections there,
// with the hint for this computer (a Linux one, so no Mac is named).
TEST_F(WalkExchangeTest, AServerWhoseSshPortRefusesSaysWhyOnItsPage)
{
    ShellRig rig;
    if (!rig.start(true))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(800, 600)));
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Atlas"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    const QUuid id = app().store().servers().first().id;
    ServerConnection &c = app().connection(id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();
    // Its system is learned as it connects: a Linux one (on a machine, a virtual one or a container).
    ASSERT_TRUE(eventually([&] {
        const auto record = app().store().server(id);
        return record && record->system && !record->system->kind.isEmpty() && record->system->kind != QLatin1String("other");
    }));
    EXPECT_NE(app().store().server(id)->system->kind, QStringLiteral("mac"));
    std::cout << "[ note ] the server's system: " << app().store().server(id)->system->kind.toStdString() << std::endl;
    app().setSelectedServerID(id);
    ASSERT_NE(main.waitFor(QStringLiteral("serverDetail")), nullptr);

    // Nothing listens on its port any more: the connection drops and every try is refused.
    const quint16 port = rig.sshd->port();
    rig.sshd->stop();
    const QString expected = QStringLiteral("Nothing at Atlas (%1:%2) is accepting SSH connections. "
                                            "Check that this computer's SSH server is running and listening on that port.")
                                 .arg(rig.sshd->host())
                                 .arg(port);
    QQuickItem *reconnecting = nullptr;
    ASSERT_TRUE(eventually([&] {
        reconnecting = main.item(QStringLiteral("reconnecting"));
        return reconnecting && WindowDriver::allText(reconnecting).contains(expected);
    })) << c.state().text.toStdString();
    // Scrolled down to it as a person scrolls the page, it shows whole in the window.
    QQuickItem *scroller = main.item(QStringLiteral("serverPage"));
    auto *flick = scroller ? scroller->property("contentItem").value<QQuickItem *>() : nullptr;
    ASSERT_NE(flick, nullptr);
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    QQuickItem *section = main.item(QStringLiteral("thisDeviceSection"));
    ASSERT_NE(section, nullptr);
    const qreal y = section->mapToItem(content, QPointF()).y();
    flick->setProperty("contentY",
                       std::clamp(y, 0.0, std::max(0.0, flick->property("contentHeight").toReal() - flick->height())));
    picture(drawn(main.window()), "server-refused");
    const QRectF shownAt = placeOf(reconnecting);
    EXPECT_GE(shownAt.top(), 0);
    EXPECT_LE(shownAt.bottom(), main.window()->height());
    EXPECT_FALSE(WindowDriver::allText(main.item(QStringLiteral("serverDetail"))).contains(QStringLiteral("Mac")));
    EXPECT_EQ(c.state().text, expected);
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

    const QString chatID = call(server.id, QStringLiteral("session.create"),
                                {{"agent", "claude"}, {"cwd", rig.sshd->homeFolder()}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
    ASSERT_FALSE(chatID.isEmpty());
    QQuickItem *row = nullptr;
    ASSERT_TRUE(
        eventually([&] { return (row = main.itemWithText(QStringLiteral("chatRow"), QStringLiteral("New chat"))) != nullptr; }));
    ASSERT_TRUE(main.click(row));
    call(server.id, QStringLiteral("test.request_approval"),
         {{"session_id", chatID}, {"approval_id", "a1"}, {"title", "Run the database migration on the staging server"}});
    QQuickItem *card = nullptr;
    ASSERT_TRUE(eventually([&] { return (card = main.item(QStringLiteral("approvalOpen"))) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return main.window()->size() == smallWindow(main.window()); }))
        << main.window()->width() << "x" << main.window()->height();

    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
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
