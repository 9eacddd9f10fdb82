// The wren views over an app model: a chat's wren from its record and link, the picture cache's
// bound, the loop placed on the wall clock, and the look sheet's rows, choices and Surprise Me.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/WrenLoop.h"
#include "chat/looks/views/ChatWrenModel.h"
#include "chat/looks/views/LookSheetModel.h"
#include "chat/looks/views/WrenImages.h"
#include "chat/looks/views/WrenView.h"
#include "servers/views/EngineApp.h"

#include <QSet>

namespace {

// Drives the models and the QML item that draw a chat's wren, against an app model holding one
// saved server, atlas. A test sets the server's link, sessions and looks, then reads the model
// straight back, so a change must reach it without a refresh call. The picture cache and
// WrenView's clock are static and outlive a test: one test empties the cache before counting,
// another swaps the clock for a number set by hand. Surprise Me is made repeatable by replacing
// the store's draw with a list of seeds.
class WrenViewsTest : public ViewTest {
protected:
    ViewTestApp world;
    Server server = world.add(QStringLiteral("atlas"));
    ServerConnection &link() { return world.app->connection(server.id); }
};

} // namespace

TEST_F(WrenViewsTest, AChatsWrenFollowsItsRecordAndItsServersLink)
{
    link().setState(ServerConnection::State::connected());
    SessionInfo working = ViewTestApp::chat(QStringLiteral("w"), std::nullopt, SessionStatus::working);
    working.unread = true;
    link().setSessions({working});
    link().setArchived({ViewTestApp::chat(QStringLiteral("a"))});
    ChatWrenModel model;
    model.setApp(world.app.get());
    model.setServerID(uuidText(server.id));
    model.setSessionID(QStringLiteral("w"));
    EXPECT_TRUE(model.valid());
    EXPECT_EQ(model.state(), QStringLiteral("working"));
    EXPECT_EQ(model.mark(), QStringLiteral("unread"));
    EXPECT_EQ(model.headerMark(), QString()) << "the header never marks unread";
    EXPECT_EQ(model.spokenText(), QStringLiteral("Working, Unread"));
    model.setSessionID(QStringLiteral("a"));
    EXPECT_EQ(model.state(), QStringLiteral("asleep")) << "archived";
    // A failed link puts every chat to sleep, and the model follows it.
    model.setSessionID(QStringLiteral("w"));
    link().setState(ServerConnection::State::failed(QStringLiteral("refused")));
    EXPECT_EQ(model.state(), QStringLiteral("asleep"));
    EXPECT_EQ(model.mark(), QStringLiteral("unread"));
    // A look chosen for the chat shows at once; every chat of the server shares its colours.
    world.app->chatLooks().setLook({{QStringLiteral("hat"), QStringLiteral("crown")}}, server.id, QStringLiteral("w"));
    EXPECT_EQ(model.look().value(QStringLiteral("hat")).toString(), QStringLiteral("crown"));
    ChatWrenModel other;
    other.setApp(world.app.get());
    other.setServerID(uuidText(server.id));
    other.setSessionID(QStringLiteral("a"));
    // This chat has neither the crown nor the other's session id; the server is what they share,
    // so the colour has to come from it.
    EXPECT_EQ(other.mid(), model.mid());
    model.setServerID(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_FALSE(model.valid()) << "no saved server: nothing is drawn";
}

TEST_F(WrenViewsTest, TheFrameCacheIsEmptiedOnlyPastItsBound)
{
    WrenImages::clearForTests();
    WrenImages::Key key;
    for (int i = 0; i < 2001; ++i) {
        // The two bytes together make each key different: i = 2000 gives 208 and 7, since 7 × 256
        // + 208 = 2000. One byte would repeat after 256 pictures and the cache would stop growing
        // there.
        key.body.mid = PixelWren::RGB{quint8(i % 256), quint8(i / 256), 0};
        EXPECT_FALSE(WrenImages::image(key).isNull());
    }
    EXPECT_EQ(WrenImages::frameCount(), 2001);
    // Mid keeps its last value, so the changed deep alone makes this a new key. The cache of 2001
    // pictures is emptied and then takes this one, which leaves a count of 1.
    key.body.deep = PixelWren::RGB{1, 2, 3};
    WrenImages::image(key);
    EXPECT_EQ(WrenImages::frameCount(), 1) << "the next new picture empties the cache first";
    // A known picture comes from the cache: the same pixels.
    EXPECT_EQ(WrenImages::image(key), WrenImages::image(key));
    EXPECT_TRUE(WrenImages::markImage(QStringLiteral("missing"), 2).isNull());
    EXPECT_FALSE(WrenImages::markImage(QStringLiteral("asleep"), 2).isNull());
}

TEST_F(WrenViewsTest, TheLoopRunsOnTheWallClockOnlyWhileItCanMove)
{
    // The clock reads this variable by reference, so assigning to it moves the time the views see
    // without any waiting.
    double wall = 1000;
    WrenView::wallClock = [&wall] { return wall; };
    QObject *root = loadSource(R"(
import QtQuick
import Vantle.Looks
Item {
    WrenView { objectName: "a"; pose: "working"; offset: 0.331 }
    WrenView { objectName: "b"; pose: "working"; offset: 0.331 }
    WrenView { objectName: "still"; pose: "working"; animated: false }
    WrenView { objectName: "calm"; pose: "working"; reduceMotion: true }
    WrenView { objectName: "hidden"; pose: "working"; visible: false }
})");
    ASSERT_TRUE(root);
    QList<qint64> ms;
    // Frame times come from the sprite in use, so the expected frames are worked out by
    // WrenLoop::at and still hold when the sprite is redrawn.
    for (const auto &f : PixelWren::currentSprite().frames(PixelWren::State::working))
        ms << f.ms;
    ASSERT_GE(ms.size(), 2);
    EXPECT_TRUE(property("a", "looping").toBool());
    EXPECT_EQ(property("a", "frame").toInt(), WrenLoop::at(ms, wall, 0.331).frame);
    // Each of these has its own reason not to move: animation off, reduced motion, or not visible.
    // They rest on frame 0 whatever the clock says.
    for (const char *name : {"still", "calm", "hidden"}) {
        EXPECT_FALSE(property(name, "looping").toBool()) << name;
        EXPECT_EQ(property(name, "frame").toInt(), 0) << name;
    }
    // Put back on screen later, a wren resumes where the clock says; two of one chat agree.
    wall = 1000.5;
    item("hidden")->setVisible(true);
    EXPECT_EQ(property("hidden", "frame").toInt(), WrenLoop::at(ms, wall, 0).frame);
    // Hiding and showing makes this view read the clock again at 1000.5. It has the same offset as
    // the first view, which is how two views of one chat stay on the same frame.
    item("b")->setVisible(false);
    item("b")->setVisible(true);
    EXPECT_EQ(property("b", "frame").toInt(), WrenLoop::at(ms, wall, 0.331).frame);
    WrenView::wallClock = [] { return Clock::current().now().secondsSinceReferenceDate; };
}

TEST_F(WrenViewsTest, TheLookSheetSavesEachChoiceAndSurprisesWithAFreeLook)
{
    link().setSessions({ViewTestApp::chat(QStringLiteral("me")), ViewTestApp::chat(QStringLiteral("other"))});
    ChatLookStore &store = world.app->chatLooks();
    store.setLook({{QStringLiteral("hat"), QStringLiteral("gone")}}, server.id, QStringLiteral("me"));
    LookSheetModel sheet;
    sheet.setApp(world.app.get());
    sheet.setServerID(uuidText(server.id));
    sheet.setSessionID(QStringLiteral("me"));
    ASSERT_TRUE(sheet.valid());
    const PixelWren::Sprite sprite = PixelWren::currentSprite();
    ASSERT_EQ(sheet.groups().size(), sprite.groups.size());
    const QVariantMap hats = sheet.groups().at(0).toMap();
    EXPECT_EQ(hats.value(QStringLiteral("id")).toString(), QStringLiteral("hat"));
    const QVariantList tiles = hats.value(QStringLiteral("tiles")).toList();
    // The None tile comes first, so tile i stands for item i - 1: tile 2, chosen below, is itemIDs
    // at 1.
    ASSERT_EQ(tiles.size(), 1 + sprite.itemIDs(QStringLiteral("hat")).size());
    EXPECT_EQ(tiles.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("None"));
    EXPECT_TRUE(tiles.at(0).toMap().value(QStringLiteral("chosen")).toBool()) << "an item no longer offered shows None";
    EXPECT_EQ(tiles.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Hat: Cap"));

    sheet.choose(tiles.at(2).toMap().value(QStringLiteral("look")).toMap());
    EXPECT_EQ(store.look(server.id, QStringLiteral("me")).value(QStringLiteral("hat")),
              sprite.itemIDs(QStringLiteral("hat")).at(1));
    // The groups are asked for again because tiles is a copy made before the choice.
    EXPECT_TRUE(sheet.groups()
                    .at(0)
                    .toMap()
                    .value(QStringLiteral("tiles"))
                    .toList()
                    .at(2)
                    .toMap()
                    .value(QStringLiteral("chosen"))
                    .toBool());

    // Surprise Me draws until a look no chat of the server wears: the first two draws hit this
    // chat's look and the other chat's.
    const auto groups = sprite.lookGroups();
    // The number of different looks is the product of the group sizes: groups of 3 and 4 choices
    // would give 12 seeds, 0 to 11.
    quint64 n = 1;
    for (const auto &g : groups)
        n *= quint64(g.second.size());
    const ChatLook mine = store.look(server.id, QStringLiteral("me"));
    const ChatLook theirs = store.look(server.id, QStringLiteral("other"));
    // Turns pickLook round by trying each seed below n until one gives the wanted look; a look
    // that no seed gives falls back to 0.
    const auto seedOf = [&](const ChatLook &look) {
        for (quint64 s = 0; s < n; ++s)
            if (PixelWren::Sprite::pickLook(s, groups) == look)
                return s;
        return quint64(0);
    };
    QList<quint64> draws{seedOf(mine), seedOf(theirs), 0};
    store.draw = [&draws](quint64 bound) {
        EXPECT_GT(bound, 1u);
        return draws.isEmpty() ? 0 : draws.takeFirst();
    };
    sheet.surprise();
    EXPECT_EQ(store.look(server.id, QStringLiteral("me")), ChatLook{}) << "seed 0, the look with no items";
    // An empty list means all three seeds were used: both worn looks were drawn and passed over
    // before 0 was taken.
    EXPECT_TRUE(draws.isEmpty());
}
