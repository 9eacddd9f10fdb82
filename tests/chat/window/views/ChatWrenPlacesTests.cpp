// A chat's wren in its chat view: at the transcript's foot under the last turn, and in the toolbar
// before the title only while the foot's wren is scrolled out of sight. And the title's menu and
// settings button, which act on the chat shown, and the composer's bars as the view turns to
// another chat.

#include "LongChat.h"
#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/screens/SessionActionHost.h"
#include "chat/session/SessionModel.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ChatWrenPlacesTest : public ViewTest {
protected:
    ViewTestApp world;
    SampleConnection connection;
    std::unique_ptr<SessionModel> chat;

    void settle(double seconds = 1.0)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            view_test::drain();
            grab();
            world.time.clock.advanceSeconds(0.02);
        }
        view_test::drain();
    }
    void open(bool composer = false)
    {
        Server s;
        s.id = connection.id;
        s.name = QStringLiteral("atlas");
        s.host = QStringLiteral("atlas.example.com");
        s.user = QStringLiteral("ann");
        world.app->store().add(s);
        EngineApp::set(engine(), world.app.get());
        chat = LongChat::model(connection, 300);
        load(QStringLiteral("Vantle.ChatWindow"), QStringLiteral("ChatView"),
             {{QStringLiteral("session"), QVariant::fromValue(chat.get())},
              {QStringLiteral("serverID"), connection.id.toString(QUuid::WithoutBraces)},
              {QStringLiteral("makesComposer"), composer},
              {QStringLiteral("width"), 700},
              {QStringLiteral("height"), 600}},
             QSize(700, 600));
        settle();
    }
};

} // namespace

TEST_F(ChatWrenPlacesTest, TheHeaderShowsTheWrenOnlyWhileTheFootsIsOutOfSight)
{
    open();
    QQuickItem *list = item(QStringLiteral("transcriptList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(visible(QStringLiteral("footWren"))) << "at the bottom, under the last turn";
    EXPECT_DOUBLE_EQ(item(QStringLiteral("footWren"))->width(), 24) << "1.5 points a sprite pixel, whole device pixels at 1×";
    ASSERT_TRUE(item(QStringLiteral("headerWren")));
    EXPECT_EQ(item(QStringLiteral("headerWren"))->opacity(), 0);
    const double titleAtBottom = item(QStringLiteral("titleEditor"))->x();
    settle(3);

    // Scrolled up a little, as a reader does, the foot's wren leaves the screen and the header's
    // fades in, the title moving right by the wren's slot.
    for (int step = 0; step < 4; ++step) {
        list->setProperty("contentY", list->property("contentY").toDouble() - 60);
        settle(0.1);
    }
    settle(0.5);
    EXPECT_TRUE(property(QStringLiteral("chatHeaderWren"), "shown").toBool());
    // The fade and the title's move ease on the animation clock.
    QTRY_COMPARE(item(QStringLiteral("headerWren"))->opacity(), 1.0);
    QTRY_COMPARE(item(QStringLiteral("titleEditor"))->x() - titleAtBottom, 24.0 + 12 + 6);

    // Plain chat icons: neither wren.
    Defaults::shared().setString(QStringLiteral("chatIcons"), QStringLiteral("plain"));
    world.usedKeys << QStringLiteral("chatIcons");
    settle(0.5);
    EXPECT_FALSE(visible(QStringLiteral("headerWren")));
}

TEST_F(ChatWrenPlacesTest, TheTitlesMenuAndSettingsButtonActOnTheChatShown)
{
    open();
    world.app->connection(connection.id).setSessions({chat->info()});
    settle(0.1);
    auto *actions = root()->property("actions").value<SessionActionHost *>();
    ASSERT_NE(actions, nullptr);

    // The menu holds the chat's own entries after the toolbar's.
    click(QStringLiteral("chatMenuButton"));
    settle(0.3);
    EXPECT_TRUE(visible(QStringLiteral("entry:rename")));
    ASSERT_TRUE(visible(QStringLiteral("entry:Settings\u2026")));
    EXPECT_TRUE(visible(QStringLiteral("entry:Copy ID")));
    click(QStringLiteral("entry:Settings\u2026"));
    settle(0.3);
    ASSERT_TRUE(actions->action().has_value());
    EXPECT_EQ(actions->action()->id(), QStringLiteral("settings-") + chat->chatID());
    actions->dismiss();
    settle(0.3);

    // So does the settings button beside the title.
    ASSERT_TRUE(visible(QStringLiteral("chatSettingsButton")));
    click(QStringLiteral("chatSettingsButton"));
    settle(0.3);
    ASSERT_TRUE(actions->action().has_value());
    EXPECT_EQ(actions->action()->id(), QStringLiteral("settings-") + chat->chatID());
}

TEST_F(ChatWrenPlacesTest, TurningToAnotherChatHandsTheComposerItsBarsWithoutAWarning)
{
    open(true);
    ASSERT_TRUE(visible(QStringLiteral("controlsRow")));
    const std::unique_ptr<SessionModel> other = LongChat::model(connection, 20);
    root()->setProperty("session", QVariant::fromValue(other.get()));
    settle(0.3);
    EXPECT_TRUE(visible(QStringLiteral("controlsRow")));
    // Every QML warning on the way fails the test as it ends.
    root()->setProperty("session", QVariant::fromValue(chat.get()));
    settle(0.3);
    EXPECT_TRUE(visible(QStringLiteral("controlsRow")));
}
