// A new user's path through the real app against vantled behind a loopback sshd, clicked and typed
// as a person does: two servers at one address are told apart by their names on the servers
// overview; the menus' keys answer after a click in the transcript, and Settings and Quit answer
// theirs over a sheet; the model menu's pick of another agent's model switches the chat to that
// agent; Return picks the one chat Connect Chat's search leaves; and the card of a message the
// chat's agent sent to the connected chat ends "Delivered" rather than "Waiting".

#include "AppWindowTest.h"
#include "ShellRig.h"
#include "GuardedTask.h"
#include "VantledProcess.h"
#include "WindowDriver.h"

#include "app/model/AppModel.h"
#include "app/shell/AppShell.h"
#include "app/window/VantleCommands.h"
#include "app/window/views/MenuBarModel.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using testing_support::eventually;
using Kind = ServerConnection::State::Kind;

// The chat's own agent: two models, an answer to everything, and a message to the chat "South
// logs" over its connection when asked to tell South something.
QJsonObject ownAgentScript()
{
    const auto links = [](const char *tool, const QJsonObject &arguments) {
        return QJsonObject{{"mcp",
                            QJsonObject{{"server", "vantle_links"},
                                        {"calls", QJsonArray{QJsonObject{{"tool", tool}, {"arguments", arguments}}}}}}};
    };
    const QJsonObject session{
        {"configOptions",
         QJsonArray{QJsonObject{{"id", "model"},
                                {"name", "Model"},
                                {"category", "model"},
                                {"type", "select"},
                                {"currentValue", "walk-large"},
                                {"options",
                                 QJsonArray{QJsonObject{{"value", "walk-large"}, {"name", "Walk Large"}},
                                            QJsonObject{{"value", "walk-small"}, {"name", "Walk Small"}}}}}}}};
    const QJsonObject turns{
        {"Tell South: the build is green",
         QJsonArray{links("links_list", {}),
                    links("links_send", {{"link_id", QJsonObject{{"link_of", "South logs"}}}, {"text", "The build is green"}}),
                    QJsonObject{{"say", "Told South."}}}},
        {"*",
         QJsonArray{QJsonObject{{"say", "Counted, with a line long enough to click on in the transcript."}},
                    QJsonObject{{"usage", QJsonObject{{"inputTokens", 1200}, {"outputTokens", 340}}}}}}};
    return QJsonObject{{"session", session}, {"turns", turns}};
}

// Another agent on the same server, with a model of its own.
QJsonObject otherAgentScript()
{
    const QJsonObject session{
        {"configOptions",
         QJsonArray{QJsonObject{{"id", "model"},
                                {"name", "Model"},
                                {"category", "model"},
                                {"type", "select"},
                                {"currentValue", "trail-mix"},
                                {"options",
                                 QJsonArray{QJsonObject{{"value", "trail-mix"}, {"name", "Trail Mix"}},
                                            QJsonObject{{"value", "trail-fast"}, {"name", "Trail Fast"}}}}}}}};
    return QJsonObject{{"session", session}, {"turns", QJsonObject{{"*", QJsonArray{QJsonObject{{"say", "Walked."}}}}}}};
}

class NewUserPathExchangeTest : public AppWindowTest {
protected:
    void TearDown() override
    {
        pictureOnFailure("vantle-e2e-new-user");
        AppWindowTest::TearDown();
    }

    QString writeScript(const char *name, const QJsonObject &script)
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) <= 0)
            return {};
        return file.fileName();
    }
    // A new chat of `agent` named `title`, open in the window with a turn answered.
    QString newChat(const QUuid &server, const QString &agent, const QString &title, const QString &home)
    {
        const QString id = call(server, QStringLiteral("session.create"), {{"agent", agent}, {"cwd", home}})
                               .value("session")
                               .toObject()
                               .value("id")
                               .toString();
        if (id.isEmpty())
            return {};
        call(server, QStringLiteral("session.rename"), {{"session_id", id}, {"title", title}});
        QQuickItem *row = nullptr;
        if (!eventually([&] { return (row = chatRow(server, title)) != nullptr; }) || !main.click(row))
            return {};
        return id;
    }
    // The sidebar's row of the chat named `title` under `server`. Cirrus is Atlas again, so each
    // chat has a row under both, and the first row of that name may be either (the sidebar makes
    // the row of whichever server's list had the chat first).
    QQuickItem *chatRow(const QUuid &server, const QString &title) const
    {
        for (QQuickItem *row : main.shown(QStringLiteral("chatRow")))
            if (QUuid(row->property("row").toMap().value(QStringLiteral("serverID")).toString()) == server
                && (WindowDriver::textOf(row) == title || WindowDriver::allText(row).split(QLatin1Char('\n')).contains(title)))
                return row;
        return nullptr;
    }
    bool send(const QString &text)
    {
        QQuickItem *input = nullptr;
        return eventually(
                   [&] { return (input = WindowDriver::within(main.item(QStringLiteral("inputBox")), QStringLiteral("field"))); })
            && main.typeInto(input, text) && main.click(QStringLiteral("send"));
    }
    bool replied(const QString &part)
    {
        return eventually([&] {
            for (QQuickItem *reply : main.shown(QStringLiteral("replyText")))
                if (replyText(reply).contains(part))
                    return true;
            return false;
        });
    }
    static QQuickWindow *settingsWindow()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (window->objectName() == QLatin1String("settingsWindow") && window->isVisible())
                return qobject_cast<QQuickWindow *>(window);
        return nullptr;
    }
    VantleCommands *commands() const
    {
        for (QQuickItem *item : main.window()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickMenuBar"))
                if (auto *model = qobject_cast<MenuBarModel *>(item->property("commands").value<QObject *>()))
                    return model->commands();
        return nullptr;
    }
    // Whether `item` shows whole inside `frame`: as wide as its text, and within the frame's place.
    static ::testing::AssertionResult whole(QQuickItem *item, QQuickItem *frame, bool ownWidth = true)
    {
        if (!item || !frame)
            return ::testing::AssertionFailure() << "not shown";
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRectF room = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        const QString text = WindowDriver::textOf(item);
        if (ownWidth && item->width() + 0.5 < item->implicitWidth())
            return ::testing::AssertionFailure()
                << "\"" << text.toStdString() << "\" is " << item->width() << " px of its " << item->implicitWidth();
        if (place.left() < room.left() - 0.5 || place.right() > room.right() + 0.5)
            return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" runs from " << place.left() << " to "
                                                 << place.right() << " in " << room.left() << "-" << room.right();
        return ::testing::AssertionSuccess();
    }
    // The window on screen that shows an item named `name`.
    static QQuickWindow *windowShowing(const QString &name)
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
                if (!WindowDriver(quick).shown(name).isEmpty())
                    return quick;
        return nullptr;
    }
    // The shown row of the model menu whose title is `title` (the menu's rows are a list's, found
    // through the items on screen).
    QQuickItem *menuRow(const QString &title) const
    {
        const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (!item->isVisible())
                return nullptr;
            if (item->objectName().startsWith(QLatin1String("menuRow")) && item->property("title").toString() == title)
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        return find(main.window()->contentItem());
    }
};

TEST_F(NewUserPathExchangeTest, TwoServersAChatItsMenusItsAgentAndItsConnection)
{
    const QString own = writeScript("own-agent.json", ownAgentScript());
    const QString other = writeScript("other-agent.json", otherAgentScript());
    ASSERT_FALSE(own.isEmpty() || other.isEmpty());
    QStringList arguments = testing_support::VantledProcess::scriptedAgentArguments(own);
    QString otherLine = testing_support::VantledProcess::scriptedAgentArguments(other).constLast();
    otherLine.replace(0, otherLine.indexOf(QLatin1Char('=')), QStringLiteral("trail"));
    arguments << QStringLiteral("--test-agent") << otherLine;
    ShellRig rig;
    if (!rig.start(true, arguments))
        GTEST_SKIP() << "password logins need the throwaway account (root): " << rig.account.reason().toStdString();
    ASSERT_NO_FATAL_FAILURE(start(QSize(1280, 860)));
    main.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.window()));

    // ---- Two servers at one address (this computer's loopback, logged in as the same account):
    // the overview's tiles name them, each whole, above the address they share.
    ASSERT_TRUE(main.addServerWithWizard(QStringLiteral("Atlas"), rig.sshd->host(), rig.sshd->port(), rig.account.name(),
                                         rig.account.password()));
    Server atlas = app().store().servers().first();
    Server cirrus = atlas;
    cirrus.id = QUuid::createUuid();
    cirrus.name = QStringLiteral("Cirrus");
    app().store().add(cirrus);
    ServerConnection &c = app().connection(atlas.id);
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << c.state().text.toStdString();
    ASSERT_TRUE(main.click(QStringLiteral("topBar:servers")));
    for (const QString &name : {QStringLiteral("Atlas"), QStringLiteral("Cirrus")}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem *tile = nullptr;
        ASSERT_TRUE(eventually([&] { return (tile = main.item(QStringLiteral("tile:") + name)) != nullptr; }));
        main.frame();
        QQuickItem *shownName = WindowDriver::within(tile, QStringLiteral("tileName"));
        ASSERT_NE(shownName, nullptr);
        EXPECT_EQ(WindowDriver::textOf(shownName), name);
        EXPECT_FALSE(shownName->property("truncated").toBool()) << "the name is cut to " << shownName->width() << " px";
        EXPECT_GE(shownName->width() + 0.5, shownName->property("implicitWidth").toReal());
        QQuickItem *address = WindowDriver::within(tile, QStringLiteral("tileAddress"));
        ASSERT_NE(address, nullptr);
        EXPECT_TRUE(WindowDriver::textOf(address).contains(rig.sshd->host())) << WindowDriver::textOf(address).toStdString();
        EXPECT_NE(WindowDriver::textOf(address), name);
    }

    // ---- A chat answers; after a click anywhere in its transcript the menus' keys still work.
    const QString home = rig.sshd->homeFolder();
    const QString north = newChat(atlas.id, QStringLiteral("scripted"), QStringLiteral("North logs"), home);
    ASSERT_FALSE(north.isEmpty());
    ASSERT_TRUE(send(QStringLiteral("How much does this take?")));
    ASSERT_TRUE(replied(QStringLiteral("Counted")));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("send")) && !main.isShown(QStringLiteral("stop")); }));
    QQuickItem *transcript = main.item(QStringLiteral("transcriptList"));
    ASSERT_NE(transcript, nullptr);

    for (const double down : {0.1, 0.5, 0.95}) {
        SCOPED_TRACE(down);
        const QPointF at = transcript->mapToScene(QPointF(transcript->width() / 2, transcript->height() * down));
        QTest::mouseClick(main.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        main.frame();
        main.press(Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(eventually([&] { return main.isShown(QStringLiteral("findBar")); })) << "Ctrl+F did nothing";
        main.press(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("findBar")); }));
    }

    // ---- The Add Server sheet from its key; over it Settings opens from its key, and Quit
    // answers its key (counted here: the test's own process would end).
    VantleCommands *menus = commands();
    ASSERT_NE(menus, nullptr);
    int quits = 0;
    const std::function<void()> quit = menus->quit;
    menus->quit = [&] { ++quits; };
    main.press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(main.waitFor(QStringLiteral("detailsStep")), nullptr) << "Ctrl+Shift+N opened no Add Server sheet";
    main.press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(eventually([&] { return settingsWindow() != nullptr; })) << "Ctrl+, over a sheet opened no Settings";
    if (QQuickWindow *settings = settingsWindow())
        settings->close();
    main.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.window()));
    main.press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q over a sheet did not quit";
    menus->quit = quit;
    main.press(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("detailsStep")); }));

    // ---- At 800x600 with Repeat on, the controls beside the composer show whole: the agent's
    // chip and the repeat's phrase.
    main.window()->resize(800, 600);
    ASSERT_TRUE(eventually([&] { return main.window()->width() <= 800; }));
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("repeatOff"))));
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("repeatArm"))));
    ASSERT_NE(main.waitFor(QStringLiteral("repeatPhrase")), nullptr);
    main.press(Qt::Key_Escape);
    main.frame();
    {
        QQuickItem *row = main.item(QStringLiteral("controlsRow"));
        QQuickItem *chip = main.item(QStringLiteral("modelControl"));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(chip, nullptr);
        EXPECT_TRUE(whole(chip, row, false));
        EXPECT_TRUE(whole(WindowDriver::within(chip, QStringLiteral("title")), chip));
        EXPECT_TRUE(whole(main.item(QStringLiteral("repeatPhrase")), row));
    }
    ASSERT_TRUE(main.click(QStringLiteral("repeatOn")));
    ASSERT_TRUE(eventually([&] { return main.isShown(QStringLiteral("repeatOff")); }));

    // ---- The account corner's menu, with what the chat's turns used: every line whole. (It holds
    // the lines it had as it opened: opened again until the month's cost is among them.)
    QQuickItem *accountMenu = nullptr;
    const auto openAccountMenu = [&] {
        accountMenu = nullptr;
        if (!main.click(QStringLiteral("accountButton")))
            return false;
        for (int i = 0; i < 50 && !accountMenu; ++i) {
            QTest::qWait(20);
            for (QObject *object : main.window()->findChildren<QObject *>())
                if (object->objectName() == QLatin1String("accountMenu") && object->property("opened").toBool())
                    accountMenu = object->property("contentItem").value<QQuickItem *>();
        }
        return accountMenu != nullptr;
    };
    const auto menuTitles = [&] {
        QList<QQuickItem *> titles;
        for (QQuickItem *title : main.shown(QStringLiteral("entryTitle")))
            if (accountMenu && accountMenu->isAncestorOf(title))
                titles << title;
        return titles;
    };
    ASSERT_TRUE(eventually([&] {
        if (!openAccountMenu())
            return false;
        main.frame();
        for (QQuickItem *title : menuTitles())
            if (WindowDriver::textOf(title).contains(QStringLiteral("not a bill")))
                return true;
        main.press(Qt::Key_Escape);
        QTest::qWait(200);
        return false;
    })) << "the menu never showed this month's cost";
    const QList<QQuickItem *> titles = menuTitles();
    EXPECT_GT(titles.size(), 3);
    for (QQuickItem *title : titles)
        EXPECT_TRUE(whole(title, accountMenu));
    main.press(Qt::Key_Escape);

    // ---- The chat's Look sheet: every row scrolled to its end shows its last tile whole.
    ASSERT_TRUE(main.click(chatRow(atlas.id, QStringLiteral("North logs")), Qt::RightButton));
    ASSERT_NE(main.waitFor(QStringLiteral("entry:Look\u2026")), nullptr);
    QTest::qWait(300);
    ASSERT_TRUE(main.click(main.item(QStringLiteral("entry:Look\u2026"))));
    QQuickWindow *looks = nullptr;
    ASSERT_TRUE(eventually([&] { return (looks = windowShowing(QStringLiteral("lookTile"))) != nullptr; }));
    QTest::qWait(500);
    const QList<QQuickItem *> groups = WindowDriver(looks).shown(QStringLiteral("lookGroup"));
    EXPECT_FALSE(groups.isEmpty());
    for (QQuickItem *group : groups) {
        QQuickItem *row = nullptr;
        for (QQuickItem *item : group->findChildren<QQuickItem *>())
            if (item->inherits("QQuickListView"))
                row = item;
        ASSERT_NE(row, nullptr);
        row->setProperty("movedByPerson", true);
        QMetaObject::invokeMethod(row, "positionViewAtEnd");
        WindowDriver(looks).frame();
        QQuickItem *last = nullptr;
        for (QQuickItem *tile : WindowDriver(looks).shown(QStringLiteral("lookTile")))
            if (row->isAncestorOf(tile) && tile->property("index").toInt() == row->property("count").toInt() - 1)
                last = tile;
        ASSERT_NE(last, nullptr) << WindowDriver::allText(group).toStdString();
        EXPECT_TRUE(whole(last, row, false)) << WindowDriver::allText(group).toStdString();
    }
    ASSERT_TRUE(WindowDriver(looks).click(QStringLiteral("doneButton")));
    ASSERT_TRUE(eventually([&] { return windowShowing(QStringLiteral("lookTile")) == nullptr; }));
    main.window()->resize(1280, 860);

    // ---- The model menu offers the other agent's models; its pick switches the chat to that
    // agent with that model, asking first.
    SessionModel *chat = app().connection(atlas.id).model(north);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(main.click(QStringLiteral("modelControl")));
    QQuickItem *pick = nullptr;
    ASSERT_TRUE(eventually([&] { return (pick = menuRow(QStringLiteral("Trail Fast"))) != nullptr && pick->isEnabled(); }))
        << WindowDriver::allText(main.item(QStringLiteral("modelPopover"))).toStdString();
    ASSERT_TRUE(main.click(pick));
    QQuickItem *yes = nullptr;
    // Clicked once the dialog has opened and laid its buttons out, as a person sees it: before its
    // layout the new buttons lie on each other, and a click on the first lands on the last.
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    ASSERT_TRUE(eventually([&] {
        yes = main.item(QStringLiteral("switchButton:Switch to trail"));
        QQuickItem *no = main.item(QStringLiteral("switchButton:Cancel"));
        return main.item(QStringLiteral("switchDialog")) && yes && no && !sceneRect(yes).intersects(sceneRect(no));
    })) << WindowDriver::allText(main.item(QStringLiteral("switchDialog"))).toStdString();
    EXPECT_EQ(chat->info().agent, QStringLiteral("scripted")) << "switched before the person said so";
    ASSERT_TRUE(main.click(yes));
    ASSERT_TRUE(eventually([&] { return chat->info().agent == QStringLiteral("trail"); })) << chat->info().agent.toStdString();
    ASSERT_TRUE(send(QStringLiteral("Where are we?")));
    ASSERT_TRUE(replied(QStringLiteral("Walked.")));
    EXPECT_TRUE(eventually([&] {
        const auto model = chat->info().option(QStringLiteral("model"));
        return model && model->isCurrent(QStringLiteral("trail-fast"));
    })) << "the agent runs the model "
        << (chat->info().option(QStringLiteral("model"))
                ? chat->info().option(QStringLiteral("model"))->currentText().value_or(QString()).toStdString()
                : "none");

    // ---- A second chat, connected to the first from its menu: Return in the search picks the one
    // chat it leaves.
    const QString sender = newChat(atlas.id, QStringLiteral("scripted"), QStringLiteral("Build watch"), home);
    ASSERT_FALSE(sender.isEmpty());
    call(atlas.id, QStringLiteral("session.rename"), {{"session_id", north}, {"title", QStringLiteral("South logs")}});
    ASSERT_TRUE(eventually([&] { return chatRow(atlas.id, QStringLiteral("South logs")) != nullptr; }));
    ASSERT_TRUE(main.click(chatRow(atlas.id, QStringLiteral("Build watch"))));
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("chatMenuButton"))));
    ASSERT_TRUE(main.click(main.waitFor(QStringLiteral("entry:Connect to Another Chat\u2026"))));
    // Cirrus is the same machine as Atlas, so "South" would leave that chat twice, once on each;
    // the search also matches the server's name. The servers' chats come as each server answers:
    // Return once the search leaves one.
    ASSERT_TRUE(main.type(QStringLiteral("searchField"), QStringLiteral("Atlas")));
    ASSERT_TRUE(eventually([&] {
        QQuickItem *chooser = main.item(QStringLiteral("connectChatSheet"));
        int rows = 0;
        for (QQuickItem *row : main.shown(QStringLiteral("chatRow")))
            rows += chooser && chooser->isAncestorOf(row);
        return rows == 1;
    })) << "the search never left one chat: "
        << WindowDriver::allText(main.item(QStringLiteral("connectChatSheet"))).toStdString();
    main.press(Qt::Key_Return);
    ASSERT_NE(main.waitFor(QStringLiteral("chosenMark")), nullptr) << "Return picked no chat";
    QQuickItem *sheet = main.item(QStringLiteral("connectChatSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(main.click(WindowDriver::within(sheet, QStringLiteral("confirmButton"))));
    ASSERT_TRUE(eventually([&] { return !main.isShown(QStringLiteral("connectChatSheet")); }));
    ASSERT_TRUE(eventually([&] {
        return !call(atlas.id, QStringLiteral("links.get"), {{"session_id", sender}}).value("links").toArray().isEmpty();
    }));

    // ---- The sender's agent writes to the connected chat: its card ends delivered.
    ASSERT_TRUE(send(QStringLiteral("Tell South: the build is green")));
    ASSERT_TRUE(replied(QStringLiteral("Told South.")));
    const auto cardSays = [&] {
        QQuickItem *status = main.item(QStringLiteral("peerStatus"));
        return status ? WindowDriver::textOf(status) : QString();
    };
    ASSERT_TRUE(eventually([&] { return !cardSays().isEmpty(); })) << "the sender's chat shows no card of its message";
    EXPECT_TRUE(eventually([&] { return cardSays() == QStringLiteral("Delivered"); }))
        << "the sender's card says " << cardSays().toStdString();
    ASSERT_TRUE(main.click(chatRow(atlas.id, QStringLiteral("South logs"))));
    EXPECT_TRUE(eventually(
        [&] { return main.itemWithText(QStringLiteral("peerText"), QStringLiteral("The build is green")) != nullptr; }));
}

} // namespace
