// The sidebar's rows over the app model and the list model that follows them by inserting,
// moving, changing and removing rows, never by resetting.

#include "SidebarWorld.h"

#include "app/model/GroupFolding.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarFrame.h"
#include "app/sidebar/SidebarFolding.h"
#include "app/sidebar/SidebarRows.h"
#include "forwards/ForwardRunner.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Drives a real app model and checks what the sidebar makes of it. A test changes servers, chats,
// terminals, filters or folding through the model, then reads the outcome in one of two ways.
// SidebarRows::build computes the whole list afresh on each call, and describe() turns it into
// indented text to compare. A SidebarEntries attached to the same model must instead catch up
// through settle() or refresh(), and its keys are held against a fresh build while signal spies
// count how the changes arrived. Row actions, menus and selection go in through row keys.
class SidebarEntriesTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each starts with its own world.
    SidebarWorld world;
    AppModel &app() { return *world.app; }

    // Only the search is passed in; folding and the tag filter are read from the app model, so a
    // test sets those there before calling this.
    QStringList rows(const QString &search = {})
    {
        SidebarRows::Options options;
        options.search = search;
        return describe(SidebarRows::build(app(), options));
    }

    // Each row as "<kind> <title or name>", indented by its depth.
    static QStringList describe(const QList<SidebarRow> &list)
    {
        QStringList out;
        for (const SidebarRow &row : list) {
            // A missing key reads as an invalid QVariant, whose text is empty, so a row without a
            // title falls through to its name instead of failing.
            QString text = row.data.value(QStringLiteral("title")).toString();
            if (text.isEmpty())
                text = row.data.value(QStringLiteral("name")).toString();
            // Two spaces per level make nesting part of the comparison: a row at depth 2, such as
            // a terminal under its chat, starts with four spaces. Group and server rows both have
            // depth 0.
            out << QString(row.depth * 2, QLatin1Char(' ')) + SidebarRow::kindName(row.kind) + QLatin1Char(' ') + text;
        }
        return out;
    }
};

// Covers the order inside one server: notices, the server's own files, then chats and the server's
// own terminals mixed by time with the newest first, then forwards and the archive.
TEST_F(SidebarEntriesTest, AServersBlockListsItsThingsInOrder)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setNeedsLogin(true);
    c.setLingerOff(true);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::working, 300),
                   chat(QStringLiteral("c2"), QStringLiteral("Docs"), SessionStatus::idle, 100)});
    c.setArchived({chat(QStringLiteral("c0"), QStringLiteral("Old"), SessionStatus::idle, 10)});
    // shell names c1, so it is listed under Deploy whatever its time. top belongs to no chat and
    // is sorted among the chats: 250 puts it between Deploy at 300 and Docs at 100.
    c.setTerminals({terminal(QStringLiteral("shell"), 200, QStringLiteral("c1")), terminal(QStringLiteral("top"), 250)});
    world.addFilesView(s, QStringLiteral("Site"), QStringLiteral("c1"));
    world.addFilesView(s, QStringLiteral("Home files"));
    world.addForward(s, QStringLiteral("db"));
    EXPECT_EQ(rows(),
              (QStringList{
                  "group Servers",
                  "server alpha",
                  "  loginNotice Log in to alpha",
                  "  lingerNotice Agents stop when you log out of alpha",
                  "  files Home files",
                  "  chat Deploy",
                  "    files Site",
                  "    terminal shell",
                  "  terminal top",
                  "  chat Docs",
                  "  forwardsGroup Forwards (1)",
                  "  archivedGroup Archived (1)",
              }))
        << rows().join(QLatin1Char('\n')).toStdString();

    // Folding a chat's openings, opening the forwards and the archive.
    SidebarFolding::setOpeningsExpanded(app(), s.id, QStringLiteral("c1"), false);
    // Forwards and archive start folded, which is why the first listing shows their counts but no
    // children. The count stays in the heading once they are open.
    SidebarFolding::setForwardsExpanded(app(), s.id, true);
    SidebarFolding::setArchivedExpanded(app(), s.id, true);
    // Site and shell go with c1's openings while the chat row stays. Home files and top stay too,
    // as they belong to the server and not to the chat.
    EXPECT_EQ(rows(),
              (QStringList{
                  "group Servers",
                  "server alpha",
                  "  loginNotice Log in to alpha",
                  "  lingerNotice Agents stop when you log out of alpha",
                  "  files Home files",
                  "  chat Deploy",
                  "  terminal top",
                  "  chat Docs",
                  "  forwardsGroup Forwards (1)",
                  "    forward db",
                  "  archivedGroup Archived (1)",
                  "    chat Old",
              }));
    // A folded server shows its forwards line only while a forward is on.
    SidebarFolding::setServerExpanded(app(), s.id, false);
    // Folding the server hides everything below it, notices included. The forwards line is gone as
    // well, because db is still off.
    EXPECT_EQ(rows(), (QStringList{"group Servers", "server alpha"}));
    world.switchOn(app().forwards().forwards(s.id).first());
    // The forwards were left expanded above, yet the folded server shows just this one summary and
    // no row for db.
    EXPECT_EQ(rows(), (QStringList{"group Servers", "server alpha", "  forwardsSummary Forwards (1) · 1 on"}));
}

TEST_F(SidebarEntriesTest, ATerminalRowSaysWhoseItIsItsStatusAndWhenItChanged)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 300)});
    // Archiving c0 means it has no visible row to nest under, which is what sends its terminal
    // of-old to the server's level.
    c.setArchived({chat(QStringLiteral("c0"), QStringLiteral("Old"), SessionStatus::idle, 10)});
    TerminalInfo ended = terminal(QStringLiteral("build"), 150, std::nullopt, QStringLiteral("ended"));
    ended.exitCode = 2;
    c.setTerminals({terminal(QStringLiteral("shell"), 200, QStringLiteral("c1")),
                    terminal(QStringLiteral("of-old"), 250, QStringLiteral("c0")), terminal(QStringLiteral("ssh-1"), 240),
                    terminal(QStringLiteral("ssh-2"), 230, std::nullopt, QStringLiteral("ended")), ended});
    // Keyed by title so the checks don't depend on row order. Titles have to be unique here, since
    // a second insert under the same title would replace the first.
    QHash<QString, QVariantMap> byTitle;
    for (const SidebarRow &row : SidebarRows::build(app(), {}))
        if (row.kind == SidebarRow::Kind::terminal)
            byTitle.insert(row.data.value(QStringLiteral("title")).toString(), row.data);
    // Stops the test if a terminal is missing. A lookup of an absent title gives an empty map, and
    // the cases that expect an empty caption would then pass for no reason.
    ASSERT_EQ(byTitle.size(), 5);
    const struct {
        const char *title;
        const char *caption;
        const char *help;
    } cases[] = {
        {"shell", "", "Terminal"},     // under its own chat: no caption
        {"of-old", "Old", "Terminal"}, // listed under the server: the chat it belongs to
        {"ssh-1", "This device only", "This device only"},
        {"ssh-2", "", "Ended"}, // an ended shell of this device: neither
        {"build", "", "Ended \u00B7 exit 2"},
    };
    for (const auto &c : cases) {
        const QVariantMap data = byTitle.value(QString::fromLatin1(c.title));
        // The middle dot takes two bytes in UTF-8, so reading the literal as Latin-1 would give
        // two characters and the comparison would fail. The titles are plain ASCII, where either
        // reading works.
        EXPECT_EQ(data.value(QStringLiteral("caption")).toString(), QString::fromUtf8(c.caption)) << c.title;
        EXPECT_EQ(data.value(QStringLiteral("helpText")).toString(), QString::fromUtf8(c.help)) << c.title;
    }
    EXPECT_EQ(byTitle.value(QStringLiteral("ssh-1")).value(QStringLiteral("updatedAt")).toDateTime(),
              Date::fromReference(240).toQDateTime());
}

TEST_F(SidebarEntriesTest, GroupsFoldTheirServersAndSumUpWhatWaits)
{
    // Server a is put in the group Lab; b names no group and is listed under Servers.
    const Server a = world.addServer(QStringLiteral("a"), QStringLiteral("Lab"));
    world.addServer(QStringLiteral("b"));
    SessionInfo waiting = chat(QStringLiteral("w"), QStringLiteral("W"), SessionStatus::needsApproval, 0);
    world.connection(a).setSessions({waiting});
    EXPECT_EQ(rows(), (QStringList{"group Lab", "server a", "  chat W", "group Servers", "server b"}));
    const QList<SidebarRow> open = SidebarRows::build(app(), {});
    // While the group is open the waiting chat can be seen in the list, so the heading carries no
    // mark for it.
    EXPECT_TRUE(open.first().data.value(QStringLiteral("marks")).toList().isEmpty());
    app().folding().setFolded(QStringLiteral("Lab"), true);
    const QList<SidebarRow> folded = SidebarRows::build(app(), {});
    EXPECT_EQ(describe(folded), (QStringList{"group Lab", "group Servers", "server b"}));
    // With Lab folded, chat W has no row, and the heading takes over: one waiting chat gives one
    // raised-hand mark.
    const QVariantList marks = folded.first().data.value(QStringLiteral("marks")).toList();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().toMap().value(QStringLiteral("symbol")).toString(), QStringLiteral("hand.raised.fill"));
    // The matching text belongs to a tag filter, and none is set here.
    EXPECT_EQ(folded.first().data.value(QStringLiteral("matching")).toString(), QString());
    // Row 1 is the Servers heading only because the folded Lab takes up a single row; with Lab
    // open it would be server a.
    EXPECT_FALSE(folded.at(1).data.value(QStringLiteral("foldable")).toBool());
}

TEST_F(SidebarEntriesTest, TagFilterAndSearchDecideWhichServersShow)
{
    // A local copy: setting tags on it changes nothing in the app until store().replace() hands it
    // back.
    Server tagged = world.addServer(QStringLiteral("web"), QStringLiteral("Prod"));
    tagged.setTags({QStringLiteral("Edge")});
    app().store().replace(tagged);
    const Server other = world.addServer(QStringLiteral("db"), QStringLiteral("Prod"));
    world.connection(other).setSessions({chat(QStringLiteral("c"), QStringLiteral("Migrate schema"), SessionStatus::idle, 5),
                                         chat(QStringLiteral("d"), QStringLiteral("Vacuum"), SessionStatus::idle, 4)});
    // The title holds the word "edge" on purpose. A later search for it must not bring up db,
    // which shows that archived chats don't count as a match.
    world.connection(other).setArchived({chat(QStringLiteral("e"), QStringLiteral("edge cases"), SessionStatus::idle, 1)});
    // The filter's letter case does not matter; a folded group says how many match.
    app().setTagFilter(QStringLiteral("edge"));
    EXPECT_EQ(rows(), (QStringList{"group Prod", "server web"}));
    app().folding().setFolded(QStringLiteral("Prod"), true);
    // Prod holds web and db, but only web carries the tag, hence 1 and not 2.
    EXPECT_EQ(SidebarRows::build(app(), {}).first().data.value(QStringLiteral("matching")).toString(),
              QStringLiteral("1 matching"));
    // The fold and the tag filter are both undone, so that the searches below are judged on their
    // own.
    app().folding().setFolded(QStringLiteral("Prod"), false);
    app().setTagFilter(std::nullopt);
    // A server matched by a chat title lists only the matching chats; archived chats never make a
    // server visible; a server matched by its tag lists everything.
    EXPECT_EQ(rows(QStringLiteral("schema")), (QStringList{"group Prod", "server db", "  chat Migrate schema"}));
    // Only web's tag counts here. db has the archived "edge cases" and stays hidden.
    EXPECT_EQ(rows(QStringLiteral("EDGE")), (QStringList{"group Prod", "server web"}));
    // The search hits the group's name, so both servers match as a whole and db lists both chats
    // and its archive, though none of their titles contains "prod". db comes before web even
    // though it was added later.
    EXPECT_EQ(rows(QStringLiteral("prod")),
              (QStringList{"group Prod", "server db", "  chat Migrate schema", "  chat Vacuum", "  archivedGroup Archived (1)",
                           "server web"}));
    // With no server left, the group heading goes too.
    EXPECT_TRUE(rows(QStringLiteral("nothing")).isEmpty());
}

TEST_F(SidebarEntriesTest, ATagFilterNoServerCarriesIsClearedOnceTheTagsChange)
{
    Server web = world.addServer(QStringLiteral("web"));
    web.setTags({QStringLiteral("Edge")});
    app().store().replace(web);
    Server db = world.addServer(QStringLiteral("db"));
    db.setTags({QStringLiteral("home")});
    app().store().replace(db);
    // The first look clears nothing, even a filter no server carries.
    app().setTagFilter(QStringLiteral("gone"));
    // Made after the filter is set, so that attaching it is the first time it sees both the filter
    // and the tags.
    SidebarFrame frame;
    frame.setApp(&app());
    EXPECT_EQ(app().tagFilter(), QStringLiteral("gone"));
    // A change that leaves the tags as they were clears nothing either.
    db.name = QStringLiteral("database");
    // A rename goes through the same replace() as a tag change, which shows that the clearing
    // depends on the tags and not on just any edit to a server.
    app().store().replace(db);
    EXPECT_EQ(app().tagFilter(), QStringLiteral("gone"));

    app().setTagFilter(QStringLiteral("Edge"));
    db.setTags({QStringLiteral("home"), QStringLiteral("Edge")});
    // Now two servers carry Edge, so the change of tags alone is no reason to drop the filter.
    app().store().replace(db);
    EXPECT_EQ(app().tagFilter(), QStringLiteral("Edge")) << "still carried";
    web.setTags({});
    // After this step db still carries Edge. Only the second replace() takes away the last
    // carrier, and the filter has to be gone by the time that call returns, as nothing waits in
    // between.
    app().store().replace(web);
    db.setTags({QStringLiteral("home")});
    app().store().replace(db);
    EXPECT_EQ(app().tagFilter(), std::nullopt) << "no server carries Edge any more";
}

TEST_F(SidebarEntriesTest, NoticesAndTheDraftShowUnderTheirOwnServer)
{
    const Server a = world.addServer(QStringLiteral("a"));
    const Server b = world.addServer(QStringLiteral("b"));
    // Sandboxing is reported as off with no reason given, which leads to the notice and to its
    // stand-by caption checked at the end.
    world.connection(a).setHello(hello(QStringLiteral("macos"), sandbox(false)));
    // The draft is opened on b while the notice concerns a, so a row placed under the wrong server
    // would show up in the listing.
    app().newChat(b);
    const QList<SidebarRow> list = SidebarRows::build(app(), {});
    EXPECT_EQ(describe(list),
              (QStringList{"group Servers", "server a", "  sandboxNotice Agents here aren't sandboxed", "server b",
                           "  draft New chat"}));
    // Where set-up cannot fix the sandbox, the notice offers no set-up.
    EXPECT_EQ(list.at(2).data.value(QStringLiteral("action")).toString(), QString());
    EXPECT_EQ(list.at(2).data.value(QStringLiteral("symbol")).toString(), QStringLiteral("shield.slash"));
    // sandbox(false) passed no reason, so the caption falls back to this general sentence.
    EXPECT_EQ(list.at(2).data.value(QStringLiteral("caption")).toString(), QStringLiteral("The Vantle Daemon didn't say why."));
}

class ListModelTest : public SidebarEntriesTest {
protected:
    // Declared before the spies, which connect to it in their initialisers, and destroyed after
    // them. As a member of the derived fixture it also goes before the world whose app model it
    // follows.
    SidebarEntries entries;
    QSignalSpy inserted{&entries, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&entries, &QAbstractItemModel::rowsRemoved};
    QSignalSpy moved{&entries, &QAbstractItemModel::rowsMoved};
    QSignalSpy changed{&entries, &QAbstractItemModel::dataChanged};
    QSignalSpy reset{&entries, &QAbstractItemModel::modelReset};

    // Spies keep adding up, so each step clears them first to count only its own signals. The
    // reset spy is cleared as well.
    void clearSpies()
    {
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
    }
    QStringList keys() const
    {
        QStringList out;
        for (int i = 0; i < entries.rowCount(); ++i)
            out << entries.data(entries.index(i), SidebarEntries::KeyRole).toString();
        return out;
    }
    // The list as it stands equals a list made afresh.
    void expectFresh()
    {
        QStringList fresh;
        SidebarRows::Options options;
        options.search = entries.search();
        // build() takes the icon style as an option, so the fresh list is given the stored one.
        options.chatIcons = storedChatIconStyle(world.defaults);
        for (const SidebarRow &row : SidebarRows::build(app(), options))
            fresh << row.key;
        // Compares the keys and their order, not the rows' data; a test that cares about the data
        // reads RowRole or counts dataChanged.
        EXPECT_EQ(keys(), fresh);
    }
};

TEST_F(ListModelTest, ChangesArriveAsInsertsMovesChangesAndRemovals)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("One"), SessionStatus::idle, 100),
                   chat(QStringLiteral("c2"), QStringLiteral("Two"), SessionStatus::idle, 50)});
    entries.setApp(&app());
    // The group, the server and its two chats.
    EXPECT_EQ(entries.count(), 4);
    expectFresh();
    // Drops whatever attaching the model signalled, so the counts below belong to the first
    // change.
    clearSpies();

    // A chat that changes moves up; nothing else is touched.
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("One"), SessionStatus::idle, 100),
                   chat(QStringLiteral("c2"), QStringLiteral("Two"), SessionStatus::working, 200)});
    // The list is compared only after settle(), so it need not be up to date the moment
    // setSessions() returns.
    settle();
    expectFresh();
    // c2 goes from 50 to 200 and passes c1 at 100, which is one move. Its new status is the one
    // data change. A removal followed by an insert would give the same order but lose the row's
    // identity in a view.
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(inserted.size() + removed.size(), 0);
    // A chat's row key is the server's id, then "/chat/", then the chat's id. It holds no
    // position, so it still finds the row after the move.
    const int two = entries.indexOf(uuidText(s.id) + QStringLiteral("/chat/c2"));
    EXPECT_EQ(entries.data(entries.index(two), SidebarEntries::RowRole).toMap().value(QStringLiteral("symbol")).toString(),
              QStringLiteral("bubble.left.fill"));
    clearSpies();

    // A new server and a new chat come in; a chat goes.
    const Server b = world.addServer(QStringLiteral("beta"));
    c.setSessions({chat(QStringLiteral("c3"), QStringLiteral("Three"), SessionStatus::idle, 300),
                   chat(QStringLiteral("c2"), QStringLiteral("Two"), SessionStatus::working, 200)});
    settle();
    expectFresh();
    // At least beta's row and c3's row come in, and they lie in different places. The check leaves
    // room for more signals; the one removal is c1.
    EXPECT_GE(inserted.size(), 2);
    EXPECT_EQ(removed.size(), 1);
    clearSpies();

    // Folding a server removes its rows in one run; removing the other leaves the rest alone.
    SidebarFolding::setServerExpanded(app(), s.id, false);
    settle();
    expectFresh();
    EXPECT_EQ(removed.size(), 1);
    // rowsRemoved carries the parent, the first row and the last row, both ends included. A
    // difference of 1 therefore means two rows, the chats c3 and c2, left in a single signal.
    EXPECT_EQ(removed.first().at(2).toInt() - removed.first().at(1).toInt(), 1);
    app().store().remove(b.id);
    settle();
    expectFresh();
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(ListModelTest, SearchingAndTheCurrentItem)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    world.connection(s).setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 2),
                                     chat(QStringLiteral("c2"), QStringLiteral("Docs"), SessionStatus::idle, 1)});
    entries.setApp(&app());
    entries.setSearch(QStringLiteral("dep"));
    settle();
    expectFresh();
    // The group, the server and Deploy; "Docs" does not contain "dep".
    EXPECT_EQ(entries.count(), 3);
    EXPECT_EQ(reset.size(), 0);

    EXPECT_EQ(entries.currentKey(), QString());
    const QString chatRow = uuidText(s.id) + QStringLiteral("/chat/c1");
    entries.choose(chatRow);
    EXPECT_EQ(app().selection(), (SessionSelection{s.id, QStringLiteral("c1")}));
    // choose() takes a row key, while currentKey() answers with an item key. The two are written
    // differently, so the row's ItemKeyRole is what links them.
    EXPECT_EQ(entries.currentKey(),
              entries.data(entries.index(entries.indexOf(chatRow)), SidebarEntries::ItemKeyRole).toString());
    entries.choose(QStringLiteral("server/") + uuidText(s.id));
    // The row key has a slash where the item key has a colon.
    EXPECT_EQ(entries.currentKey(), QStringLiteral("server:") + uuidText(s.id));
    // Rows that select nothing choose nothing.
    entries.choose(QStringLiteral("group/"));
    // The server chosen just before stays selected, so an unselectable row leaves the selection as
    // it was and does not clear it.
    EXPECT_EQ(app().selectedServerID(), s.id);
}

TEST_F(ListModelTest, RowActionsFoldDismissAndAskForSheets)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("why"))));
    world.addForward(s, QStringLiteral("db"));
    entries.setApp(&app());
    const QString server = uuidText(s.id);
    // The notice must be there first, or its absence after dismissing would prove nothing.
    ASSERT_GE(entries.indexOf(server + QStringLiteral("/notice/sandbox")), 0);
    entries.dismissNotice(server, QStringLiteral("sandbox"));
    settle();
    // indexOf() answers -1 for a key that has no row.
    EXPECT_EQ(entries.indexOf(server + QStringLiteral("/notice/sandbox")), -1);
    entries.showNoticeAgain(server, QStringLiteral("sandbox"));
    settle();
    EXPECT_GE(entries.indexOf(server + QStringLiteral("/notice/sandbox")), 0);

    // One call serves different kinds of row: the form of the key decides whether the forwards or
    // the server itself is folded.
    entries.setExpanded(server + QStringLiteral("/forwards"), true);
    EXPECT_TRUE(SidebarFolding::forwardsExpanded(app(), s.id));
    entries.setExpanded(QStringLiteral("server/") + server, false);
    EXPECT_FALSE(SidebarFolding::serverExpanded(app(), s.id));
    SidebarFolding::setForwardsExpanded(app(), s.id, false);
    // Starts with both the server and its forwards folded. Opening the forwards alone would show
    // nothing inside a folded server, so both have to open.
    entries.expandForwards(server);
    EXPECT_TRUE(SidebarFolding::serverExpanded(app(), s.id));
    EXPECT_TRUE(SidebarFolding::forwardsExpanded(app(), s.id));

    entries.present(QStringLiteral("setUp"), server);
    // Must hold before the next line, which dereferences the optional.
    ASSERT_TRUE(app().requestedSheet());
    EXPECT_EQ(app().requestedSheet()->id(), QStringLiteral("setup-") + server);
    entries.present(QStringLiteral("nonsense"), server);
    // An unknown sheet name is ignored, and the earlier request stays in place.
    EXPECT_EQ(app().requestedSheet()->kind, SidebarSheet::Kind::setUp);
}

} // namespace

TEST_F(SidebarEntriesTest, RowMenusAddTheRowsOwnEntriesOnlyFromTheirButton)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Deploy"), SessionStatus::idle, 300),
                   chat(QStringLiteral("c2"), QStringLiteral("Docs"), SessionStatus::idle, 100)});
    c.setTerminals({terminal(QStringLiteral("shell"), 200, QStringLiteral("c1")), terminal(QStringLiteral("top"), 250)});
    const FilesItem nestedFiles = world.addFilesView(s, QStringLiteral("Site"), QStringLiteral("c1"));
    const FilesItem ownFiles = world.addFilesView(s, QStringLiteral("Home files"));
    // The base fixture has no list model, so the test makes its own. Being local, it is destroyed
    // before the world.
    SidebarEntries entries;
    entries.setApp(&app());
    // Brings the rows up to date at once, where the other list tests wait with settle().
    entries.refresh();
    const QString server = uuidText(s.id) + QLatin1Char('/');

    // Each row: which menu, for what, and its own entries from the button and from a right click.
    struct Case {
        QString row;
        QString menu;
        QString target;
        QStringList fromButton;
    };
    // Each kind appears with and without an entry of its own: c1 has openings to hide and c2 has
    // none; shell and Site sit under a chat and can move up, while top and Home files are already
    // at the server's level.
    const QList<Case> cases{
        {QStringLiteral("chat/c1"), QStringLiteral("chat"), QStringLiteral("c1"), {QStringLiteral("Hide Opened Items")}},
        {QStringLiteral("chat/c2"), QStringLiteral("chat"), QStringLiteral("c2"), {}},
        {QStringLiteral("terminal/shell"),
         QStringLiteral("terminal"),
         QStringLiteral("shell"),
         {QStringLiteral("Move to Server")}},
        {QStringLiteral("terminal/top"), QStringLiteral("terminal"), QStringLiteral("top"), {}},
        {QStringLiteral("files/") + uuidText(nestedFiles.id),
         QStringLiteral("files"),
         uuidText(nestedFiles.id),
         {QStringLiteral("Move to Server")}},
        {QStringLiteral("files/") + uuidText(ownFiles.id), QStringLiteral("files"), uuidText(ownFiles.id), {}},
    };
    // A menu without extras gives an empty list, because a missing key reads as one.
    const auto texts = [](const QVariantMap &menu) {
        QStringList out;
        for (const QVariant &e : menu.value(QStringLiteral("extras")).toList())
            out << e.toMap().value(QStringLiteral("text")).toString();
        return out;
    };
    for (const Case &k : cases) {
        const QVariantMap button = entries.rowMenu(server + k.row, true);
        EXPECT_EQ(button.value(QStringLiteral("menu")).toString(), k.menu) << qPrintable(k.row);
        EXPECT_EQ(button.value(QStringLiteral("serverID")).toString(), uuidText(s.id)) << qPrintable(k.row);
        EXPECT_EQ(button.value(QStringLiteral("targetID")).toString(), k.target) << qPrintable(k.row);
        EXPECT_EQ(texts(button), k.fromButton) << qPrintable(k.row);
        // The same row asked for as a right click keeps its own entries out.
        EXPECT_TRUE(texts(entries.rowMenu(server + k.row, false)).isEmpty()) << qPrintable(k.row);
    }
    // Servers and notices have menus of their own, not these.
    EXPECT_TRUE(entries.rowMenu(QStringLiteral("server/") + uuidText(s.id), false).isEmpty());

    // Hiding the openings folds them and the entry then offers to show them.
    const QString folded = SidebarFolding::chatOpeningsKey(s.id, QStringLiteral("c1"));
    entries.runRowAction(server + QStringLiteral("chat/c1"), QStringLiteral("toggleOpenings"));
    EXPECT_TRUE(app().foldedChatOpenings().contains(folded));
    // The entry's text follows the folding, so the rows are brought up to date before the menu is
    // asked for again.
    entries.refresh();
    EXPECT_EQ(texts(entries.rowMenu(server + QStringLiteral("chat/c1"), true)), QStringList{QStringLiteral("Show Opened Items")});
    entries.runRowAction(server + QStringLiteral("chat/c1"), QStringLiteral("toggleOpenings"));
    EXPECT_FALSE(app().foldedChatOpenings().contains(folded));
    entries.refresh();

    // A terminal at the server's level offers no move; the nested one moves and is shown there.
    entries.runRowAction(server + QStringLiteral("terminal/top"), QStringLiteral("moveToServer"));
    // Moving a terminal also selects it, so an empty selection shows that the refused action did
    // nothing.
    EXPECT_FALSE(app().terminalSelection().has_value());
    entries.runRowAction(server + QStringLiteral("terminal/shell"), QStringLiteral("moveToServer"));
    EXPECT_EQ(app().terminalSelection(), (TerminalSelection{s.id, QStringLiteral("shell")}));
    entries.refresh();
    // The terminal's key names the server and not the chat, so it still finds the row after the
    // move. The row now counts as the server's own and has lost its move entry.
    EXPECT_TRUE(texts(entries.rowMenu(server + QStringLiteral("terminal/shell"), true)).isEmpty());
}
