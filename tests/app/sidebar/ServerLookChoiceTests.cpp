// Choosing a server's colour and icon: the offered lists, titles and marks, what a choice stores,
// and colours picked continuously, saved once they rest, each server on its own.

#include "SidebarWorld.h"

#include "app/sidebar/ServerColorChoice.h"
#include "app/sidebar/ServerColorSaves.h"
#include "app/sidebar/ServerIconChoice.h"
#include "app/sidebar/ServerLookChoices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Runs the colour and icon choosers against the store of a SidebarWorld and reads the outcome back
// from that store. The choices object has to be given the app and a server id before it is asked
// for lists or told to choose. Named colours and icons are stored at once, while picked colours go
// through ServerColorSaves and wait on the world's clock, so they are saved only when a test
// advances it.
class ServerLookChoiceTest : public ::testing::Test {
protected:
    SidebarWorld world;
    // Declared after the world so that it is destroyed first, while the app it was given still
    // exists.
    ServerLookChoices choices;

    // Reads the record afresh, since the Server that addServer returned is a copy from before the
    // choice. The server must still be in the store: the optional is dereferenced unchecked.
    Server stored(const Server &server) const { return *world.app->store().server(server.id); }
    // Returns the record as read back after the colour was set; the copy from addServer wouldn't
    // have the colour.
    Server colored(const QString &name, const QString &color)
    {
        Server s = world.addServer(name);
        world.app->setServerColor(color, s.id);
        return stored(s);
    }
    static QStringList ids(const QList<ServerLook::Palette> &palettes)
    {
        QStringList out;
        for (const auto &p : palettes)
            out << p.id;
        return out;
    }
};

TEST_F(ServerLookChoiceTest, CustomColoursPutTheEditedServerFirstAndKeepEightDistinct)
{
    const Server plain = world.addServer(QStringLiteral("plain"));
    EXPECT_TRUE(ServerColorChoice::custom(plain, world.app->store().servers()).isEmpty());
    // Without custom colours the offer is just the 16 named ones.
    EXPECT_EQ(ServerColorChoice::offered(plain, world.app->store().servers()).size(), 16);

    // Ten different colours, "#000010" to "#000019", two more than the list may hold.
    QList<Server> servers;
    for (int i = 0; i < 10; ++i)
        servers << colored(QStringLiteral("s%1").arg(i), QStringLiteral("#0000%1").arg(10 + i));
    // The edited server is the last one, so its "#000019" moves to the front. Seven more follow in
    // store order up to "#000016", which makes eight, and "#000017" and "#000018" are left out.
    const QStringList custom = ids(ServerColorChoice::custom(servers[9], world.app->store().servers()));
    EXPECT_EQ(custom, (QStringList{"#000019", "#000010", "#000011", "#000012", "#000013", "#000014", "#000015", "#000016"}));
}

TEST_F(ServerLookChoiceTest, ColourTextsThatDifferInCaseAreOneCustomColour)
{
    const Server upper = colored(QStringLiteral("u"), QStringLiteral("#AbCdEf"));
    const Server lower = colored(QStringLiteral("l"), QStringLiteral("#abcdef"));
    const auto one = ServerColorChoice::custom(lower, world.app->store().servers());
    ASSERT_EQ(one.size(), 1);
    // The surviving spelling is that of the edited server, although the other one was added
    // earlier. The title is in upper case whatever the id looks like.
    EXPECT_EQ(one[0].id, QStringLiteral("#abcdef"));
    EXPECT_EQ(ServerColorChoice::title(one[0]), QStringLiteral("#ABCDEF"));
    // The server holding the upper-case text shows no entry as selected.
    EXPECT_FALSE(ServerColorChoice::isSelected(one[0], upper));
    EXPECT_TRUE(ServerColorChoice::isSelected(one[0], lower));
}

TEST_F(ServerLookChoiceTest, ChoosingAColourStoresItsIdAndMovesTheMark)
{
    const Server web = world.addServer(QStringLiteral("web"));
    choices.setApp(world.app.get());
    choices.setServerID(uuidText(web.id));
    // A new server has no colour text, which is what marks Automatic.
    EXPECT_TRUE(choices.automaticColor().value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(choices.namedColors().size(), 16);
    EXPECT_TRUE(choices.customColors().isEmpty());

    choices.chooseColor(QStringLiteral("violet"));
    EXPECT_EQ(stored(web).color, QStringLiteral("violet"));
    EXPECT_FALSE(choices.automaticColor().value(QStringLiteral("selected")).toBool());
    // Reads violet by its place in the list, so reordering the named colours breaks this line.
    const QVariantMap violet = choices.namedColors().at(4).toMap();
    EXPECT_EQ(violet.value(QStringLiteral("title")).toString(), QStringLiteral("Violet"));
    EXPECT_TRUE(violet.value(QStringLiteral("selected")).toBool());

    choices.chooseColor(QString()); // Automatic stores no text, never the empty one
    EXPECT_FALSE(stored(web).color.has_value());
}

TEST_F(ServerLookChoiceTest, ColourTextsAreClampedAndRoundedHalfUp)
{
    // Each channel is clamped to 0..1 and scaled to 255. 0.5 gives 127.5, which rounds up to 128,
    // hex 80; 1.2 becomes ff and -0.1 becomes 00.
    const struct {
        double r, g, b;
        const char *text;
    } cases[] = {
        {1, 0, 0, "#ff0000"},
        {0.5, 0.5, 0.5, "#808080"},
        {1.2, -0.1, 0.5, "#ff0080"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServerColorSaves::colorText(c.r, c.g, c.b), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(ServerLookChoiceTest, ADragSavesOnceAfterTheColourHasRested)
{
    const Server web = world.addServer(QStringLiteral("web"));
    choices.setApp(world.app.get());
    choices.setServerID(uuidText(web.id));
    // Created after the server was added, so that the spy counts only the writes the drag causes.
    QSignalSpy writes(&world.app->store(), &ServerStore::serversChanged);
    // Twenty picks, 0.1 seconds apart. Each one starts the wait again, so after two seconds of
    // dragging there is still nothing in the store.
    for (int i = 0; i < 20; ++i) {
        choices.pickColor(i / 20.0, 0, 0);
        world.time.clock.advanceSeconds(0.1);
    }
    EXPECT_FALSE(stored(web).color.has_value());
    // The loop already let 0.1 seconds pass after the last pick, so the colour has now rested for
    // 0.3.
    world.time.clock.advanceSeconds(0.2);
    // Only the last pick survives: 0.95 * 255 is 242.25, so the text is "#f20000".
    EXPECT_EQ(stored(web).color, ServerColorSaves::colorText(19 / 20.0, 0, 0));
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(ServerLookChoiceTest, APickForOneServerNeverCancelsAnothersSave)
{
    const Server a = world.addServer(QStringLiteral("a"));
    const Server b = world.addServer(QStringLiteral("b"));
    ServerColorSaves &saves = ServerColorSaves::of(*world.app);
    saves.pick(a.id, QStringLiteral("#112233"));
    world.time.clock.advanceSeconds(0.1);
    saves.pick(b.id, QStringLiteral("#445566"));
    // At this point a has waited 0.3 seconds and b only 0.2, so a is saved and b is not. A single
    // wait shared by both would have been restarted by the second pick and would have lost the
    // first.
    world.time.clock.advanceSeconds(0.2);
    EXPECT_EQ(stored(a).color, QStringLiteral("#112233"));
    EXPECT_FALSE(stored(b).color.has_value());
    world.time.clock.advanceSeconds(0.1);
    EXPECT_EQ(stored(b).color, QStringLiteral("#445566"));
}

TEST_F(ServerLookChoiceTest, AServerRemovedWhileItsSaveWaitsGetsNothing)
{
    const Server a = world.addServer(QStringLiteral("a"));
    ServerColorSaves::of(*world.app).pick(a.id, QStringLiteral("#112233"));
    world.app->store().remove(a.id);
    // Well past the wait, so a save that was still pending would have come due and could have
    // brought the server back.
    world.time.clock.advanceSeconds(1);
    EXPECT_TRUE(world.app->store().servers().isEmpty());
}

TEST_F(ServerLookChoiceTest, IconChoicesStoreTheirFormAndMarkTheSavedOne)
{
    EXPECT_EQ(ServerIconChoice::symbols().size(), 17);
    EXPECT_EQ(ServerIconChoice::logos().size(), 31);
    const Server web = world.addServer(QStringLiteral("web"));
    choices.setApp(world.app.get());
    choices.setServerID(uuidText(web.id));
    EXPECT_EQ(choices.automaticCaption(), QStringLiteral("Automatic: what web is"));

    // A stored icon has two forms: the Apple logo is kept as a symbol name, the others as "logo:"
    // and a short name.
    const struct {
        const char *title;
        std::optional<QString> stored;
    } cases[] = {{"Apple", QStringLiteral("apple.logo")},
                 {"Ubuntu", QStringLiteral("logo:ubuntu")},
                 {"Google Cloud", QStringLiteral("logo:googlecloud")}};
    for (const auto &c : cases) {
        const QVariantList logos = choices.logos();
        const auto it = std::find_if(logos.begin(), logos.end(), [&](const QVariant &v) {
            return v.toMap().value(QStringLiteral("title")).toString() == QLatin1String(c.title);
        });
        // Stops the test if the title isn't offered, since the iterator is dereferenced next.
        ASSERT_NE(it, logos.end()) << c.title;
        choices.chooseIcon(it->toMap().value(QStringLiteral("id")).toString());
        EXPECT_EQ(stored(web).icon, c.stored) << c.title;
        // Counts the marks over logos and symbols together, because exactly one entry in both
        // lists may be selected after a choice.
        int marked = 0;
        for (const QVariant &v : choices.logos() + choices.symbols())
            marked += v.toMap().value(QStringLiteral("selected")).toBool();
        EXPECT_EQ(marked, 1) << c.title;
    }
    // Empty text means Automatic for icons as well: the stored value is removed.
    choices.chooseIcon(QString());
    EXPECT_FALSE(stored(web).icon.has_value());
    EXPECT_TRUE(choices.automaticIcon().value(QStringLiteral("selected")).toBool());

    // A stored icon that is not offered marks nothing.
    Server odd = stored(web);
    odd.icon = QStringLiteral("star");
    for (const auto &choice : ServerIconChoice::symbols() + ServerIconChoice::logos() + QList{ServerIconChoice::automatic()})
        EXPECT_FALSE(ServerIconChoice::isSelected(choice, odd)) << qPrintable(choice.title);
}

} // namespace
