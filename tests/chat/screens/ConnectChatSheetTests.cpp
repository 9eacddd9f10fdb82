// The connect sheet: the chooser (never the chat itself, searching titles and server names, the
// note for a daemon too old to connect), the sentences, and what saving stores for a new
// connection, an edited one and an agent's request.

#include "ActionsFixture.h"

#include "chat/screens/ConnectChatSheet.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Json.h"

namespace {

using namespace actions_test;

// insert() replaces a value already stored under "title", so the result carries this title
// whatever chatJson put there.
QJsonObject titled(const char *id, const char *title)
{
    QJsonObject chat = chatJson(QString::fromLatin1(id));
    chat.insert("title", QString::fromLatin1(title));
    return chat;
}

// Flattens the groups into one list of titles in the order the sheet gives them. A comparison with
// the result therefore checks the order too, but not which group a chat came from.
QStringList offered(const ConnectChatSheet &sheet)
{
    QStringList out;
    for (const QVariant &group : sheet.groups())
        for (const QVariant &chat : group.toMap().value("chats").toList())
            out << chat.toMap().value("title").toString();
    return out;
}

// Leaves out groups whose note is missing or empty, so an empty result means that no group carries
// a note.
QStringList notes(const ConnectChatSheet &sheet)
{
    QStringList out;
    for (const QVariant &group : sheet.groups())
        if (const QString note = group.toMap().value("note").toString(); !note.isEmpty())
            out << note;
    return out;
}

// Gives the tests one live server with three chats and a second server that never connects. The
// chat "mine" is the one being connected, which leaves "api" and "blank" as possible other ends.
class ConnectChatSheetTest : public ActionsTest {
protected:
    // SetUp() reads this, so a derived fixture has to set it in its constructor. GoogleTest
    // constructs the fixture first and calls SetUp() afterwards; a value assigned after the base
    // SetUp() would come too late for live().
    QString daemonVersion = QStringLiteral("0.9.0");

    void SetUp() override
    {
        // GoogleTest calls just the most derived SetUp(), so the base's preparation happens only
        // through this call, and it has to come before the chats are put in place.
        ActionsTest::SetUp();
        live(QJsonArray{titled("mine", "Release notes"), titled("api", "API docs"), chatJson(QStringLiteral("blank"))}, {}, {},
             daemonVersion);
        add(QStringLiteral("Resting")); // never connected: it lists nothing
    }
};

TEST_F(ConnectChatSheetTest, ANewConnectionIsChosenSearchedAndSaved)
{
    RelayRequest request{server.id, QStringLiteral("mine"), QStringLiteral("r1"), QStringLiteral("Needs the API docs")};
    // Both requests come from the same server and chat and differ in id and reason. The check at
    // the end can thus tell removal of the answered request from removal of everything that chat
    // asked.
    app->relay().setRequests(
        {request, RelayRequest{server.id, QStringLiteral("mine"), QStringLiteral("r2"), QStringLiteral("Other")}});
    // The empty third argument means there is no connection to edit, so the sheet takes its
    // wording for a new one. The fourth is the request that saving will answer.
    ConnectChatSheet sheet(*app, selection(QStringLiteral("mine")), std::nullopt, request);
    sheet.load();
    EXPECT_EQ(sheet.title(), QStringLiteral("Connect Chat"));
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Connect"));
    EXPECT_EQ(sheet.requestLine(), QStringLiteral("Release notes asks to connect: Needs the API docs"));
    EXPECT_EQ(sheet.chooserHeader(), QStringLiteral("Connect Release notes to"));
    // The chat itself is never offered; an untitled chat reads "New chat".
    EXPECT_EQ(offered(sheet), (QStringList{"API docs", "New chat"}));
    // "api" matches a title, and "BOX" matches the server's name without regard to case, so both
    // of its chats stay. "release" would match the title of the chat being connected, which stays
    // out of the list even then.
    const struct {
        const char *search;
        QStringList shown;
    } searches[] = {{"api", {"API docs"}}, {"BOX", {"API docs", "New chat"}}, {"nothing", {}}, {"release", {}}};
    for (const auto &s : searches) {
        sheet.setSearch(QString::fromLatin1(s.search));
        EXPECT_EQ(offered(sheet), s.shown) << s.search;
        // Return picks the chat only when the search leaves exactly one.
        ConnectChatSheet picker(*app, selection(QStringLiteral("mine")));
        // The picker is made anew for each search, so a chat picked in one round can't make
        // hasOther() true in the next.
        picker.load();
        picker.setSearch(QString::fromLatin1(s.search));
        // Among these searches only "api" leaves one chat. Two matches ("BOX") and none
        // ("nothing", "release") both have to return false and leave nothing chosen.
        EXPECT_EQ(picker.chooseOnlyMatch(), s.shown.size() == 1) << s.search;
        EXPECT_EQ(picker.hasOther(), s.shown.size() == 1) << s.search;
        if (picker.hasOther()) {
            EXPECT_EQ(picker.other()->sessionID, QStringLiteral("api"));
        }
    }
    sheet.setSearch({});

    // Nothing chosen: nothing to save, no sentence.
    EXPECT_FALSE(sheet.hasOther());
    // Without a second chat save() reports false and the library stays empty, so a caller can tell
    // that nothing was stored.
    EXPECT_FALSE(sheet.save());
    EXPECT_TRUE(app->chatConnections().connections().isEmpty());
    EXPECT_TRUE(sheet.directionFooter().isEmpty());

    sheet.choose(uuidText(server.id), QStringLiteral("api"));
    EXPECT_TRUE(sheet.hasOther());
    EXPECT_EQ(sheet.directionFooter(), QStringLiteral("Release notes and API docs can message each other."));
    sheet.setBothWays(false);
    EXPECT_EQ(sheet.directionFooter(), QStringLiteral("Release notes can message API docs, and not the other way."));
    // Turned back on before saving, which is why both aSends and bSends are expected to be true in
    // the stored connection.
    sheet.setBothWays(true);
    EXPECT_TRUE(sheet.relayFooter().startsWith(QStringLiteral("Messages are sealed for the other server, so ")));
    // The sheet's switch and the stored field have opposite senses: relayed off here becomes
    // relayOff true in the saved connection.
    sheet.setRelayed(false);
    EXPECT_EQ(sheet.relayFooter(), QStringLiteral("Messages travel while Vantle is open on one of your devices."));
    // The argument is a position among the choices, not a number of hours. Position 1 is the hour,
    // as the expiry of now plus 3600 seconds shows below.
    sheet.chooseDuration(1);
    sheet.setFiles(true);

    // The expiry is compared exactly, so the clock must not move between this reading and save().
    const Date now = Clock::current().now();
    ASSERT_TRUE(sheet.save());
    // An ASSERT rather than an EXPECT, because first() on an empty list is undefined behaviour and
    // the test has to stop before it.
    ASSERT_EQ(app->chatConnections().connections().size(), 1);
    const ChatConnection saved = app->chatConnections().connections().first();
    EXPECT_EQ(saved.a.sessionID, QStringLiteral("mine"));
    EXPECT_EQ(saved.a.title, QStringLiteral("Release notes"));
    EXPECT_EQ(saved.b.sessionID, QStringLiteral("api"));
    EXPECT_EQ(saved.b.title, QStringLiteral("API docs"));
    EXPECT_TRUE(saved.aSends);
    EXPECT_TRUE(saved.bSends);
    // Neither images nor ask is touched in this test, so these lines pin the defaults for a new
    // connection: images allowed, no asking first.
    EXPECT_TRUE(saved.images);
    EXPECT_TRUE(saved.files);
    EXPECT_FALSE(saved.ask);
    EXPECT_FALSE(saved.paused);
    EXPECT_EQ(saved.relayOff, std::optional<bool>(true));
    EXPECT_EQ(saved.expiresAt, now.addingSeconds(3600));
    // The id is a UUID in lower case. QUuid gives a null value for text it can't parse, so the
    // second check fails on any other format.
    EXPECT_EQ(saved.id, saved.id.toLower());
    EXPECT_FALSE(QUuid(saved.id).isNull());
    // The answered request leaves; the other one stays.
    ASSERT_EQ(app->relay().requests().size(), 1);
    EXPECT_EQ(app->relay().requests().first().requestID, QStringLiteral("r2"));
}

TEST_F(ConnectChatSheetTest, EditingKeepsWhatThePersonDidNotChange)
{
    ChatConnection one;
    one.id = QStringLiteral("c-1");
    // The stored titles differ from the listed ones on purpose of the last title check: saving
    // must replace "Old title" by the chat's current "Release notes".
    one.a = {server.id, QStringLiteral("mine"), QStringLiteral("Old title"), std::nullopt};
    one.b = {server.id, QStringLiteral("api"), QStringLiteral("API"), std::nullopt};
    one.aSends = true;
    one.bSends = false;
    one.images = false;
    one.ask = true;
    one.paused = true;
    one.relayOff = true;
    one.createdAt = Clock::current().now().addingSeconds(-5000);
    one.expiresAt = Clock::current().now().addingSeconds(600); // within the hour: still shown as "A day"
    app->chatConnections().save(one);
    one = app->chatConnections().connections().first();

    // The first round leaves the duration alone and the second picks the hour. Counted from the
    // start time T, the first saves at T+30 and keeps the expiry T+600; the second saves at T+60
    // and stores T+3660. Both rounds save under the same id, so the library still holds one
    // connection.
    for (const bool pickHour : {false, true}) {
        ConnectChatSheet sheet(*app, selection(QStringLiteral("mine")), one);
        sheet.load();
        EXPECT_EQ(sheet.title(), QStringLiteral("Edit Connection"));
        EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Save"));
        ASSERT_TRUE(sheet.other());
        EXPECT_EQ(sheet.other()->sessionID, QStringLiteral("api"));
        // The stored fields are turned into switches: bSends false reads as not both ways, and
        // relayOff true reads as not relayed.
        EXPECT_FALSE(sheet.bothWays());
        EXPECT_FALSE(sheet.images());
        EXPECT_TRUE(sheet.ask());
        EXPECT_FALSE(sheet.relayed());
        EXPECT_EQ(sheet.duration(), ChatConnection::Duration::day);
        if (pickHour)
            sheet.chooseDuration(1);
        // Moving the clock makes a kept time differ from a recomputed one. If save() built
        // createdAt or an untouched expiry from the current time, the comparisons below would
        // fail.
        time.clock.advanceSeconds(30);
        const Date now = Clock::current().now();
        ASSERT_TRUE(sheet.save());
        ASSERT_EQ(app->chatConnections().connections().size(), 1);
        const ChatConnection saved = app->chatConnections().connections().first();
        EXPECT_EQ(saved.id, one.id);
        EXPECT_EQ(saved.createdAt, one.createdAt);
        // The sheet is never told about the pause here, so this shows that editing a paused
        // connection doesn't resume it.
        EXPECT_TRUE(saved.paused);
        EXPECT_TRUE(saved.aSends);
        EXPECT_FALSE(saved.bSends);
        EXPECT_EQ(saved.relayOff, std::optional<bool>(true));
        EXPECT_EQ(saved.a.title, QStringLiteral("Release notes")); // the live title now
        EXPECT_EQ(saved.expiresAt, pickHour ? now.addingSeconds(3600) : one.expiresAt) << pickHour;
    }
}

// Runs the same set-up with a daemon at 0.5.12, one step below the 0.5.13 that the note asks for.
class OldDaemonConnectTest : public ConnectChatSheetTest {
protected:
    OldDaemonConnectTest() { daemonVersion = QStringLiteral("0.5.12"); }
};

TEST_F(OldDaemonConnectTest, ADaemonTooOldToConnectIsNotedOnlyWhileNotSearching)
{
    ConnectChatSheet sheet(*app, selection(QStringLiteral("mine")));
    sheet.load();
    EXPECT_TRUE(offered(sheet).isEmpty());
    EXPECT_EQ(notes(sheet), QStringList{"Box needs Vantle Daemon 0.5.13 for connections"}); // not the resting server
    // This search would match "API docs" on a daemon new enough to connect. Here it takes the note
    // away and leaves the person with an empty list.
    sheet.setSearch(QStringLiteral("api"));
    EXPECT_TRUE(notes(sheet).isEmpty());
}

} // namespace
