// The sidebar's shared state over the app model: server groups, the selection binding, folding,
// the sliding title's timing and the use a view holds of its server's link.

#include "SidebarWorld.h"

#include "app/model/GroupFolding.h"
#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/ServerUse.h"
#include "app/sidebar/SidebarFolding.h"
#include "app/sidebar/SidebarSelection.h"
#include "app/sidebar/SidebarTitleSlide.h"
#include "chat/panes/ChatOpening.h"
#include "chat/session/SessionModel.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Checks sidebar state with no view loaded: the tests change the app model that SidebarWorld
// builds through SidebarFolding, SidebarSelection and ServerUse, then read the model back. A
// second fixture drives SidebarTitleSlide on a manual clock, so its wait passes only when a test
// advances the time. Googletest makes a new fixture for each test, so servers, defaults and
// selections don't carry over from one to the next. Inside a test, world.start() plays a restart;
// app() reads world.app on each call and so follows the model the world then holds.
class SidebarStateTest : public ::testing::Test {
protected:
    SidebarWorld world;
    AppModel &app() { return *world.app; }
};

// Flattens the groups to one string each, the name, a colon and the server names joined by commas,
// so that a single comparison checks both orders. Ungrouped servers come under an empty name, so
// their string begins with the colon, as in ":web,web".
QStringList layout(const QList<ServerGroup> &groups)
{
    QStringList out;
    for (const ServerGroup &group : groups) {
        QStringList names;
        for (const Server &server : group.servers)
            names << server.name;
        out << group.name + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    return out;
}

// Servers are added out of order on purpose, so neither the groups nor their members can match by
// insertion order alone.
TEST_F(SidebarStateTest, GroupsNamedFirstAndServersByNameAsFileBrowsersOrderThem)
{
    EXPECT_TRUE(app().serverGroups().isEmpty());
    world.addServer(QStringLiteral("db 10"), QStringLiteral("Work"));
    world.addServer(QStringLiteral("x"), QStringLiteral("home"));
    const Server firstWeb = world.addServer(QStringLiteral("web"));
    world.addServer(QStringLiteral("DB 2"), QStringLiteral("Work"));
    world.addServer(QStringLiteral("y"), QStringLiteral("Apps"));
    const Server secondWeb = world.addServer(QStringLiteral("web"));
    world.addServer(QStringLiteral("api"), QStringLiteral("Work"));
    // Group names compare with case, capitals first: Apps, Work, home. Server names ignore case
    // and read digits as numbers: api, DB 2, db 10, where a plain comparison would put DB 2 before
    // api. The group without a name comes last.
    EXPECT_EQ(layout(app().serverGroups()), (QStringList{"Apps:y", "Work:api,DB 2,db 10", "home:x", ":web,web"}));
    // Equal names keep their stored order.
    const QList<Server> ungrouped = app().serverGroups().last().servers;
    // The names can't tell the two servers apart, so the ids show that the one added first stays
    // first.
    EXPECT_EQ(ungrouped.at(0).id, firstWeb.id);
    EXPECT_EQ(ungrouped.at(1).id, secondWeb.id);
}

// Each step sets one more selection on the same model without undoing the one before, so every
// expectation also shows that the newer item wins over what was set earlier.
TEST_F(SidebarStateTest, CurrentItemFollowsTheRuleOrder)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    // Adding a server doesn't select it, so there is no current item yet.
    EXPECT_EQ(SidebarSelection::current(app()), std::nullopt);
    app().setSelectedServerID(s.id);
    EXPECT_EQ(SidebarSelection::current(app()), SidebarItem::server(s.id));
    app().setPage(AppModel::Page::keys);
    EXPECT_EQ(SidebarSelection::current(app()), SidebarItem::page(AppModel::Page::keys));
    const SessionSelection chat{s.id, QStringLiteral("c1")};
    app().setSelection(chat);
    EXPECT_EQ(SidebarSelection::current(app()), SidebarItem::session(chat));
    // The window's setters keep one item selection; the binding still puts a terminal before a
    // Files view before a page before a chat.
    app().setFilesSelection(FilesSelection{s.id, QUuid::createUuid()});
    // Only the kind is compared, as the Files view's id was made in the call and not kept.
    EXPECT_EQ(SidebarSelection::current(app())->kind(), SidebarItem::Kind::files);
    app().setTerminalSelection(TerminalSelection{s.id, QStringLiteral("t1")});
    EXPECT_EQ(SidebarSelection::current(app()), SidebarItem::terminal(TerminalSelection{s.id, QStringLiteral("t1")}));
    app().newChat(s);
    EXPECT_TRUE(app().showingDraft());
    EXPECT_EQ(SidebarSelection::current(app()), SidebarItem::draft());
}

// Goes through choose() in both directions: what a chosen item clears, and when choosing no item
// is ignored. It is ignored while the draft or a page shows, but it does clear a selected forward.
TEST_F(SidebarStateTest, ChoosingLeavesTheDraftExceptForNoItem)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    app().newChat(s);
    ASSERT_TRUE(app().showingDraft());
    SidebarSelection::choose(app(), std::nullopt);
    EXPECT_TRUE(app().showingDraft());
    SidebarSelection::choose(app(), SidebarItem::server(s.id));
    EXPECT_FALSE(app().showingDraft());
    EXPECT_EQ(app().selectedServerID(), s.id);
    // The draft again: shown, no chat, its server selected.
    app().newChat(s);
    app().setShowingDraft(false);
    // A chat is now selected and the draft hidden, so choosing the draft has to show it again,
    // drop the chat and end with the draft's server selected.
    app().setSelection(SessionSelection{s.id, QStringLiteral("c")});
    SidebarSelection::choose(app(), SidebarItem::draft());
    EXPECT_TRUE(app().showingDraft());
    EXPECT_EQ(app().selection(), std::nullopt);
    EXPECT_EQ(app().selectedServerID(), s.id);
    // A page gives way to the next item, and no item while a page shows changes nothing.
    SidebarSelection::choose(app(), SidebarItem::page(AppModel::Page::servers));
    EXPECT_FALSE(app().showingDraft());
    EXPECT_EQ(app().page(), AppModel::Page::servers);
    // A page belongs to no server, so choosing it also clears the selected server.
    EXPECT_EQ(app().selectedServerID(), std::nullopt);
    SidebarSelection::choose(app(), std::nullopt);
    EXPECT_EQ(app().page(), AppModel::Page::servers);
    SidebarSelection::choose(app(), SidebarItem::forward(ForwardSelection{s.id, QUuid::createUuid()}));
    EXPECT_EQ(app().page(), std::nullopt);
    EXPECT_TRUE(app().forwardSelection().has_value());
    EXPECT_EQ(app().selectedServerID(), s.id);
    // The same call that left the page alone above now clears the selection, as neither a page nor
    // the draft is showing.
    SidebarSelection::choose(app(), std::nullopt);
    EXPECT_EQ(SidebarSelection::current(app()), std::nullopt);
}

// Choosing a terminal has two results, depending on whether the terminal names a chat: t1 names c1
// and leads to that chat, t2 names none and is selected itself.
TEST_F(SidebarStateTest, ATerminalOpenBesideAChatShowsThatChat)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setSessions({chat(QStringLiteral("c1"), QStringLiteral("Chat"), SessionStatus::idle, 10)});
    c.setTerminals({terminal(QStringLiteral("t1"), 10, QStringLiteral("c1")), terminal(QStringLiteral("t2"), 10)});
    SidebarSelection::choose(app(), SidebarItem::terminal(TerminalSelection{s.id, QStringLiteral("t1")}));
    EXPECT_EQ(app().selection(), (SessionSelection{s.id, QStringLiteral("c1")}));
    EXPECT_EQ(app().terminalSelection(), std::nullopt);
    // The terminal isn't lost when its chat is selected: it is put at the front of that chat's
    // pane.
    EXPECT_EQ(app().chatOpenings().pane(s.id, QStringLiteral("c1")).front(), ChatOpening::terminal(s.id, QStringLiteral("t1")));
    // A terminal of no chat is selected at its server.
    SidebarSelection::choose(app(), SidebarItem::terminal(TerminalSelection{s.id, QStringLiteral("t2")}));
    EXPECT_EQ(app().terminalSelection(), (TerminalSelection{s.id, QStringLiteral("t2")}));
    EXPECT_EQ(app().selection(), std::nullopt);
    EXPECT_EQ(app().selectedServerID(), s.id);
}

// Each fold is moved away from its default before the restart, so a value that wasn't saved shows
// up as the default again.
TEST_F(SidebarStateTest, FoldsStartOpenExceptArchivesAndForwardsAndTheSavedOnesSurviveARestart)
{
    const Server s = world.addServer(QStringLiteral("alpha"), QStringLiteral("Lab"));
    EXPECT_TRUE(SidebarFolding::groupExpanded(app(), QStringLiteral("Lab")));
    EXPECT_TRUE(SidebarFolding::serverExpanded(app(), s.id));
    EXPECT_TRUE(SidebarFolding::openingsExpanded(app(), s.id, QStringLiteral("c1")));
    EXPECT_FALSE(SidebarFolding::archivedExpanded(app(), s.id));
    EXPECT_FALSE(SidebarFolding::forwardsExpanded(app(), s.id));

    SidebarFolding::toggleGroup(app(), QStringLiteral("Lab"));
    SidebarFolding::setServerExpanded(app(), s.id, false);
    SidebarFolding::setArchivedExpanded(app(), s.id, true);
    SidebarFolding::setForwardsExpanded(app(), s.id, true);
    SidebarFolding::setOpeningsExpanded(app(), s.id, QStringLiteral("c1"), false);
    // The empty name never folds.
    SidebarFolding::setGroupExpanded(app(), QString(), false);
    EXPECT_TRUE(SidebarFolding::groupExpanded(app(), QString()));

    world.start();
    EXPECT_FALSE(SidebarFolding::groupExpanded(app(), QStringLiteral("Lab")));
    EXPECT_FALSE(SidebarFolding::serverExpanded(app(), s.id));
    // The archive was opened before the restart and is closed again: this fold lasts only as long
    // as the running model, unlike the other four.
    EXPECT_FALSE(SidebarFolding::archivedExpanded(app(), s.id));
    EXPECT_TRUE(SidebarFolding::forwardsExpanded(app(), s.id));
    EXPECT_FALSE(SidebarFolding::openingsExpanded(app(), s.id, QStringLiteral("c1")));
    // Toggling starts from the restored state: Lab came back folded, so one toggle opens it.
    SidebarFolding::toggleGroup(app(), QStringLiteral("Lab"));
    EXPECT_TRUE(SidebarFolding::groupExpanded(app(), QStringLiteral("Lab")));
}

TEST_F(SidebarStateTest, StoredCollapsedServersSkipWhatIsNotAnId)
{
    const QUuid kept = QUuid::createUuid();
    // Written straight to the defaults, since the model's own setter takes ids and couldn't store
    // a broken entry. It must be there before start(), when the model reads the list.
    world.defaults.setValue(QStringLiteral("sidebar.collapsedServers"), QJsonArray{QStringLiteral("not an id"), uuidText(kept)});
    world.start();
    EXPECT_EQ(app().collapsedServers(), (UuidSet{kept}));
}

// Chat ids are unique only within a server, so the fold is stored as the server's id, a slash and
// the chat's id. With the chat id alone, folding c1 on one server would fold it on the other too.
TEST_F(SidebarStateTest, FoldingAChatsOpeningsLeavesTheSameChatIdOfAnotherServerOpen)
{
    const Server one = world.addServer(QStringLiteral("one"));
    const Server two = world.addServer(QStringLiteral("two"));
    SidebarFolding::setOpeningsExpanded(app(), one.id, QStringLiteral("c1"), false);
    EXPECT_FALSE(SidebarFolding::openingsExpanded(app(), one.id, QStringLiteral("c1")));
    EXPECT_TRUE(SidebarFolding::openingsExpanded(app(), two.id, QStringLiteral("c1")));
    EXPECT_TRUE(SidebarFolding::openingsExpanded(app(), one.id, QStringLiteral("c2")));
    const auto stored = world.defaults.arrayValue(QStringLiteral("sidebar.foldedChatOpenings"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QJsonArray{uuidText(one.id) + QStringLiteral("/c1")});
}

// The clock is declared before the slide, so it is in place when the slide is built and is
// destroyed after it. Swapping the two members would break that.
class TitleSlideTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    SidebarTitleSlide slide;
    void advance(double s) { time.clock.advanceSeconds(s); }
};

// The title is 160 wide in a room of 100, so 60 points are hidden; at 30 points a second that
// takes 2 seconds, the 2000 ms expected below. The steps of 0.39 and 0.02 put the start of the
// slide between 0.39 and 0.41 seconds.
TEST_F(TitleSlideTest, AnOverflowingTitleWaitsThenSlidesAtThirtyPointsASecond)
{
    slide.setRoom(100);
    slide.setFull(160);
    EXPECT_TRUE(slide.overflows());
    EXPECT_TRUE(slide.trailingFade());
    EXPECT_FALSE(slide.leadingFade());
    slide.setHovering(true);
    advance(0.39);
    EXPECT_EQ(slide.offset(), 0);
    advance(0.02);
    // The offset jumps to its end value at once; duration and easing describe the animation
    // towards it. The fades follow the end value too, so they swap sides right away.
    EXPECT_EQ(slide.offset(), -60);
    EXPECT_EQ(slide.duration(), 2000);
    EXPECT_EQ(slide.easing(), QStringLiteral("linear"));
    EXPECT_TRUE(slide.leadingFade());
    EXPECT_FALSE(slide.trailingFade());
    slide.setHovering(false);
    EXPECT_EQ(slide.offset(), 0);
    EXPECT_EQ(slide.duration(), 250);
    EXPECT_EQ(slide.easing(), QStringLiteral("easeOut"));
    EXPECT_TRUE(slide.trailingFade());
}

TEST_F(TitleSlideTest, HoverEndingDuringTheWaitCancelsTheSlide)
{
    slide.setRoom(100);
    slide.setFull(160);
    slide.setHovering(true);
    advance(0.2);
    slide.setHovering(false);
    advance(1);
    EXPECT_EQ(slide.offset(), 0);
    // The wait's timer is gone, not merely ignored when it fires.
    EXPECT_EQ(time.clock.pendingTimers(), 0);
    // A new hover starts its own wait.
    slide.setHovering(true);
    advance(0.3);
    EXPECT_EQ(slide.offset(), 0);
    // 0.3 and 0.1 make 0.4 seconds from the second hover. The 0.2 seconds of the first one don't
    // count, or the slide would have begun at the check before.
    advance(0.1);
    EXPECT_EQ(slide.offset(), -60);
}

TEST_F(TitleSlideTest, FittingTitlesAndReducedMotionNeverSlide)
{
    slide.setRoom(100);
    // Half a point over the room still counts as fitting, so a rounding difference in the measured
    // width starts no slide.
    slide.setFull(100.5);
    EXPECT_FALSE(slide.overflows());
    EXPECT_FALSE(slide.trailingFade());
    slide.setHovering(true);
    advance(5);
    EXPECT_EQ(slide.offset(), 0);
    slide.setHovering(false);
    slide.setFull(200);
    slide.setReduceMotion(true);
    slide.setHovering(true);
    advance(5);
    EXPECT_EQ(slide.offset(), 0);
    // Reduced motion stops only the movement: the title still overflows and keeps its fade at the
    // end.
    EXPECT_TRUE(slide.trailingFade());
}

// The users count of a connection rises with each ServerUse pointed at its server and falls when
// that use is destroyed or moves to another server.
TEST_F(SidebarStateTest, AViewHoldsOneUseOfItsServersLink)
{
    const Server a = world.addServer(QStringLiteral("a"));
    const Server b = world.addServer(QStringLiteral("b"));
    {
        ServerUse none;
        none.setApp(&app());
        none.setServerID(std::nullopt);
        // existingConnection() only looks, so null shows that a use without a server brought no
        // connection into being.
        EXPECT_EQ(app().existingConnection(a.id), nullptr);
    }
    // Held by pointer so that the test can end this use while the second goes on.
    auto first = std::make_unique<ServerUse>();
    first->setApp(&app());
    first->setServerId(uuidText(a.id));
    ServerUse second;
    second.setApp(&app());
    second.setServerID(a.id);
    ServerConnection &ca = world.connection(a);
    EXPECT_EQ(ca.users, 2);
    // Moves the clock on so that lastUsed can match now() only if it was written when the use
    // ended.
    world.time.clock.advanceSeconds(10);
    first.reset();
    EXPECT_EQ(ca.users, 1);
    EXPECT_EQ(ca.lastUsed, world.time.clock.now());
    // Switching to another server ends the use of the first.
    second.setServerID(b.id);
    EXPECT_EQ(ca.users, 0);
    EXPECT_EQ(world.connection(b).users, 1);
    // A use that ends at 0 stays at 0.
    ca.endUse();
    EXPECT_EQ(ca.users, 0);
}

} // namespace
