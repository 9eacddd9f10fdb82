// The new-chat server picker: order of usefulness, the search, status lines, the highlight, the
// arrow keys and Return, and choosing.

#include "../model/AppModelFixture.h"

#include "app/window/NewChatServerPicker.h"
#include "chat/session/ChatDefaults.h"

namespace app_model_test {
namespace {

using State = ServerConnection::State;

// Puts servers into chosen states through the app model's connections and reads back what the
// picker makes of them: the full order, the rows left by a search, the highlight and the server
// that Return would take. The picker is built over the running app and the test's stored defaults,
// so changes to either show at the next question without rebuilding it. Servers are compared by
// name to keep the expected orders readable.
class ServerPickerTest : public AppModelTest {
protected:
    std::unique_ptr<NewChatServerPicker> picker;
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        picker = std::make_unique<NewChatServerPicker>(*app, defaults);
    }
    void TearDown() override
    {
        // The picker was built on the app and the defaults, so it goes before the base class takes
        // those down.
        picker.reset();
        AppModelTest::TearDown();
    }
    QStringList names(const QList<Server> &servers) const
    {
        QStringList out;
        for (const auto &s : servers)
            out << s.name;
        return out;
    }
    // Reads the rows after the search has been applied, in the order they are shown.
    QStringList listed() const
    {
        QStringList out;
        for (const auto &row : picker->rows())
            out << row.server.name;
        return out;
    }
    // Gives an empty text both when nothing is highlighted and when the highlighted id is not in
    // the store.
    QString highlighted() const
    {
        const auto s = app->store().server(picker->highlighted());
        return s ? s->name : QString();
    }
    // A chat last updated at the given moment. Only the comparison between moments matters: a
    // larger number is more recent.
    SessionInfo active(const QString &id, double at)
    {
        SessionInfo c = chat(id);
        c.updatedAt = Date::fromReference(at);
        return c;
    }
};

TEST_F(ServerPickerTest, ConnectedFirstThenTheLastServerUsedThenRecentActivityThenSavedOrder)
{
    const Server a = add(QStringLiteral("A"));
    const Server b = add(QStringLiteral("B"));
    const Server c = add(QStringLiteral("C"));
    const Server d = add(QStringLiteral("D"));
    const Server e = add(QStringLiteral("E"));
    app->connection(a.id).setSessions({active(QStringLiteral("a1"), 50)});
    app->connection(b.id).setState(State::connected());
    app->connection(b.id).setSessions({active(QStringLiteral("b1"), 10)});
    app->connection(c.id).setState(State::connected());
    app->connection(c.id).setSessions({active(QStringLiteral("c1"), 90)});
    app->connection(d.id).setState(State::noDaemon()); // not counted as connected
    app->connection(e.id).setSessions({active(QStringLiteral("e1"), 70)});
    // B and C are connected and lead, C first because 90 is later than 10. The others follow by
    // activity: E at 70, A at 50, then D with no chats at all.
    EXPECT_EQ(names(picker->ordered()), (QStringList{"C", "B", "E", "A", "D"}));
    // The last server used wins over activity among the connected, never over connecting.
    ChatDefaults{}.save(b.id, defaults);
    EXPECT_EQ(names(picker->ordered()), (QStringList{"B", "C", "E", "A", "D"}));
    // The latest save replaces the one before, so B loses its lead to C again. A now passes E
    // although 50 is older than 70, but it stays behind both connected servers.
    ChatDefaults{}.save(a.id, defaults);
    EXPECT_EQ(names(picker->ordered()), (QStringList{"C", "B", "A", "E", "D"}));
}

TEST_F(ServerPickerTest, TheSearchMatchesNameGroupOrTagIgnoringCaseAndSurroundingBlanks)
{
    // Built by hand because it needs a tag before it goes into the store.
    Server web = makeServer(QStringLiteral("Web One"), QStringLiteral("Production"));
    web.setTags({QStringLiteral("frontend")});
    app->store().add(web);
    add(QStringLiteral("Database"), QStringLiteral("Lab"));
    struct Case {
        const char *search;
        QStringList listed;
    };
    // Part of a word is enough: "front" finds the tag "frontend". Spaces and tabs around the text
    // are dropped but a line break is not, so "\nweb" finds nothing.
    const Case cases[] = {
        {"", {"Web One", "Database"}},
        {"   ", {"Web One", "Database"}},
        {"\tweb ", {"Web One"}},
        {"PRODUCTION", {"Web One"}},
        {"front", {"Web One"}},
        {"lab", {"Database"}},
        {"xyz", {}},
        {"\nweb", {}},
    };
    for (const auto &c : cases) {
        picker->setSearch(QString::fromLatin1(c.search));
        EXPECT_EQ(listed(), c.listed) << c.search;
    }
    // The message quotes the search as typed, blanks included, although matching ignores them.
    picker->setSearch(QStringLiteral("  xyz "));
    EXPECT_EQ(picker->emptyText(), QStringLiteral("No servers match “  xyz ”."));
    EXPECT_FALSE(picker->move(1)); // the key goes on to the field
    EXPECT_FALSE(picker->returnChoice().has_value());
}

TEST_F(ServerPickerTest, StatusLines)
{
    const Server s = add(QStringLiteral("S"));
    ServerConnection &c = app->connection(s.id);
    struct Case {
        const char *name;
        std::function<void()> set;
        const char *line;
    };
    // These rows also fix which line wins when several flags are set. On a failed connection,
    // reconnecting replaces "Can't be reached", while a quiet failure or waiting for unlock wins
    // over reconnecting.
    const Case cases[] = {
        {"idle", [&] { c.setState(State::idle()); }, "Not connected"},
        {"resting",
         [&] {
             c.setState(State::idle());
             c.setResting(true);
         },
         "Resting: wakes when the chat opens"},
        {"connecting", [&] { c.setState(State::connecting()); }, "Connecting…"},
        {"connected", [&] { c.setState(State::connected()); }, "Connected"},
        {"no daemon", [&] { c.setState(State::noDaemon()); }, "Connected · needs Set Up for chats"},
        {"failed", [&] { c.setState(State::failed(QStringLiteral("boom"))); }, "Can't be reached"},
        {"reconnecting",
         [&] {
             c.setState(State::failed(QStringLiteral("boom")));
             c.setReconnecting(true);
         },
         "Reconnecting…"},
        {"quiet",
         [&] {
             c.setState(State::failed(QStringLiteral("boom")));
             c.setQuietFailure(true);
             c.setReconnecting(true);
         },
         "Not on this network"},
        {"locked",
         [&] {
             c.setState(State::failed(QStringLiteral("boom")));
             c.setWaitingForUnlock(true);
             c.setReconnecting(true);
         },
         "Waiting for this device to be unlocked"},
    };
    for (const auto &cs : cases) {
        // All cases share one connection, so the flags are cleared before each. Otherwise the
        // quiet failure set in one row would still be there in the locked row after it. The state
        // needs no clearing, as each case sets its own.
        c.setResting(false);
        c.setReconnecting(false);
        c.setQuietFailure(false);
        c.setWaitingForUnlock(false);
        cs.set();
        // The expected lines hold characters outside Latin-1, such as the ellipsis, so they are
        // read as UTF-8.
        EXPECT_EQ(NewChatServerPicker::statusLine(c), QString::fromUtf8(cs.line)) << cs.name;
    }
}

TEST_F(ServerPickerTest, TheHighlightStartsOnTheCurrentServerAndMovesWithoutWrapping)
{
    add(QStringLiteral("A"));
    const Server b = add(QStringLiteral("B"));
    add(QStringLiteral("C"));
    picker->appear();
    EXPECT_EQ(highlighted(), QStringLiteral("A"));
    app->showServer(b.id);
    // Called again so the highlight is taken from the server now shown; with none shown, the first
    // row had it.
    picker->appear();
    EXPECT_EQ(highlighted(), QStringLiteral("B"));
    EXPECT_TRUE(picker->move(1));
    EXPECT_EQ(highlighted(), QStringLiteral("C"));
    picker->move(1);
    EXPECT_EQ(highlighted(), QStringLiteral("C")); // no wrapping
    picker->setHighlighted(std::nullopt);
    picker->move(-1);
    EXPECT_EQ(highlighted(), QStringLiteral("A")); // none highlighted: the first, both ways
    picker->move(-1);
    EXPECT_EQ(highlighted(), QStringLiteral("A"));

    // A highlight that stays listed stays; one filtered out goes to the first row.
    picker->setHighlighted(b.id);
    picker->setSearch(QStringLiteral("b"));
    EXPECT_EQ(highlighted(), QStringLiteral("B"));
    // B does not match "c", so its highlight passes to C, the only row left.
    picker->setSearch(QStringLiteral("c"));
    EXPECT_EQ(highlighted(), QStringLiteral("C"));
    // Return takes the first listed server when the highlight is not listed.
    picker->setHighlighted(b.id);
    EXPECT_EQ(picker->returnChoice()->name, QStringLiteral("C"));
}

TEST_F(ServerPickerTest, ChoosingClosesTheSheetFirstThenMakesTheNewThing)
{
    const Server a = add(QStringLiteral("A"));
    add(QStringLiteral("B"));
    app->startNew(AppModel::NewThing::files);
    EXPECT_TRUE(app->choosingChatServer());
    EXPECT_EQ(picker->title(), QStringLiteral("New Files on…"));
    QStringList order;
    // Notes whether the files selection already exists at the moment the sheet is asked to close.
    // If the new thing were made first, this would record "made". Closing is left to this
    // callback, so it also clears the flag that shows the sheet.
    picker->dismiss = [&] {
        order << (app->filesSelection() ? QStringLiteral("made") : QStringLiteral("dismissed"));
        app->setChoosingChatServer(false);
    };
    picker->choose(a);
    EXPECT_EQ(order, QStringList{QStringLiteral("dismissed")});
    // By the time choose returns, the files are open on the chosen server.
    ASSERT_TRUE(app->filesSelection().has_value());
    EXPECT_EQ(app->filesSelection()->serverID, a.id);
    // The title follows what is being made, so the same picker now asks about a chat.
    app->setChoosingServerFor(AppModel::NewThing::chat);
    EXPECT_EQ(picker->title(), QStringLiteral("New Chat on…"));
}

} // namespace
} // namespace app_model_test
