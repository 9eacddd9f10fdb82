// The servers overview's groups and tiles, the top bar's fitting, and the server and tile menus
// as the connection's state changes.

#include "SidebarWorld.h"

#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/AccountCorner.h"
#include "app/sidebar/ServerMenu.h"
#include "app/sidebar/ServerTileContent.h"
#include "app/sidebar/ServerTileMenu.h"
#include "app/sidebar/ServersOverview.h"
#include "app/sidebar/SidebarRows.h"
#include "app/sidebar/SidebarTopBar.h"
#include "forwards/ForwardRunner.h"
#include "usage/UsageStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace sidebar_test;

namespace {

// Starts with an empty world; each test adds the servers it needs. Groups, menus and tiles read
// the app's model, so a test changes the store, a connection or the sync state and then asks the
// same object again.
class OverviewTest : public ::testing::Test {
protected:
    SidebarWorld world;
    AppModel &app() { return *world.app; }

    // Servers with tags or a host of their own take a second step: the new server is changed and
    // written back with update(). An empty host keeps the one addServer() chose. The result is
    // read from the store, so it is what the model under test sees.
    Server add(const QString &name, const QString &group = {}, const QStringList &tags = {}, const QString &host = {})
    {
        Server s = world.addServer(name, group);
        if (!tags.isEmpty() || !host.isEmpty()) {
            s.setTags(tags);
            if (!host.isEmpty())
                s.host = host;
            app().store().update(s);
        }
        return *app().store().server(s.id);
    }

    // Writes each group as one string, for example "Prod:db,web-1", so that one comparison covers
    // the groups, their order, and the order of servers in them. A group without a name gets its
    // title from groupTitle(), "Servers" here.
    static QStringList layout(const QList<ServerGroup> &groups)
    {
        QStringList out;
        for (const ServerGroup &group : groups) {
            QStringList names;
            for (const Server &server : group.servers)
                names << server.name;
            out << ServersOverview::groupTitle(group.name) + QLatin1Char(':') + names.join(QLatin1Char(','));
        }
        return out;
    }
};

TEST_F(OverviewTest, SearchAndTagFilterNarrowTheGroups)
{
    // The servers are added out of order and the edge tag is written in two ways. The first case
    // below then shows the sorting: Lab before Prod, db before web-1, and the group without a name
    // last.
    add(QStringLiteral("web-1"), QStringLiteral("Prod"), {QStringLiteral("Edge")}, QStringLiteral("127.0.0.5"));
    add(QStringLiteral("db"), QStringLiteral("Prod"), {}, QStringLiteral("db.internal"));
    add(QStringLiteral("my box"), {}, {QStringLiteral("home")});
    add(QStringLiteral("lab"), QStringLiteral("Lab"), {QStringLiteral("edge")});

    // Search and tag both ignore case, and a server must pass both. In the last case "lab" matches
    // a server by name, but that server lacks the home tag, so nothing is left. Groups with no
    // server left are dropped instead of shown empty.
    const struct {
        const char *search;
        std::optional<QString> tag;
        QStringList groups;
    } cases[] = {
        {"", std::nullopt, {"Lab:lab", "Prod:db,web-1", "Servers:my box"}},
        {"WEB", std::nullopt, {"Prod:web-1"}},
        {"127.0.", std::nullopt, {"Prod:web-1"}},  // the host is searched
        {"HOM", std::nullopt, {"Servers:my box"}}, // and the tags
        {"prod", std::nullopt, {}},                // not the group
        {"ann", std::nullopt, {}},                 // nor the user
        {" ", std::nullopt, {"Servers:my box"}},   // a space is a search of its own
        {"", QStringLiteral("EDGE"), {"Lab:lab", "Prod:web-1"}},
        {"lab", QStringLiteral("home"), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(layout(ServersOverview::visibleGroups(app().serverGroups(), c.tag, QString::fromLatin1(c.search))), c.groups)
            << '"' << c.search << '"';
    }

    // The cases above call the static filter; this is the page that uses it. The tag filter
    // belongs to the app and reaches the page through its signal, while the search text is set on
    // the page itself.
    ServersOverview page;
    page.setApp(&app());
    QSignalSpy changed(&page, &ServersOverview::changed);
    app().setTagFilter(QStringLiteral("home"));
    EXPECT_GE(changed.count(), 1);
    // Just "my box" carries the home tag, so one group remains.
    EXPECT_EQ(page.groupsVariant().size(), 1);
    // The bar's tags still come from every server.
    EXPECT_EQ(page.tags().size(), 2);
    // "Edge" and "edge" count as one tag, which with "home" made the two above. The search now
    // comes on top of the tag filter and leaves no server.
    page.setSearch(QStringLiteral("nothing"));
    EXPECT_TRUE(page.empty());
}

TEST_F(OverviewTest, TileTextsShowThePortOnlyWhenItIsNot22)
{
    // Nothing is set for the port here, so the line is the host alone.
    Server s = add(QStringLiteral("web"));
    EXPECT_EQ(ServerTileContent::addressLine(s), s.host);
    // Changes the local copy only. The tile's texts are worked out from the server passed in, so
    // the store needn't know.
    s.port = 2222;
    EXPECT_EQ(ServerTileContent::addressLine(s), s.host + QStringLiteral(":2222"));
    EXPECT_EQ(ServerTileContent::accessibilityLabel(s), QStringLiteral("web, ann@") + s.host + QStringLiteral(":2222"));
    EXPECT_FALSE(ServerTileContent::systemLine(s).has_value());
}

TEST_F(OverviewTest, TopBarItemsLeaveInTheDropOrder)
{
    using I = SidebarTopBar::Item;
    // The widths follow 36 plus 32 for each item, and 32 more when there are tags. All five items
    // need 36 + 5 * 32 = 196, or 228 with tags, and one pixel less costs the bell. Servers, keys,
    // addServer and compose leave next, in that order. With tags even compose alone needs 100, so
    // 99 shows nothing.
    const struct {
        bool tags;
        double width;
        QList<I> shown;
    } cases[] = {
        {false, 196, {I::compose, I::addServer, I::bell, I::keys, I::servers}},
        {false, 195, {I::compose, I::addServer, I::keys, I::servers}},
        {true, 228, {I::compose, I::addServer, I::bell, I::keys, I::servers}},
        {true, 227, {I::compose, I::addServer, I::keys, I::servers}},
        {false, 132, {I::compose, I::addServer, I::keys}},
        {false, 100, {I::compose, I::addServer}},
        {false, 68, {I::compose}},
        {false, 67, {}},
        {true, 99, {}},
    };
    for (const auto &c : cases) {
        const QList<I> shown = SidebarTopBar::fittingItems(c.tags, c.width);
        // As vectors: Qt compares lists of plain values with memcmp, which an empty list with and
        // one without storage hand a null pointer.
        EXPECT_EQ(std::vector<I>(shown.begin(), shown.end()), std::vector<I>(c.shown.begin(), c.shown.end()))
            << c.width << (c.tags ? " with tags" : "");
        // What the bar can't show has to turn up in the overflow list, so at each width the two
        // together hold five items.
        QList<I> all = shown + SidebarTopBar::overflowItems(shown);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all.size(), 5);
    }
    // Hidden items are listed in item order, not in the order they left.
    EXPECT_EQ(SidebarTopBar::overflowItems({}), (QList<I>{I::compose, I::addServer, I::bell, I::keys, I::servers}));

    SidebarTopBar bar;
    bar.setApp(&app());
    // At 195 without tags four items fit, so only the bell is hidden.
    bar.setWidth(195);
    EXPECT_FALSE(bar.composeEnabled());
    EXPECT_EQ(bar.hidden(), QStringList{QStringLiteral("bell")});
    // The first server changes two things at once: there is now something to compose for, and its
    // tag takes 32 of the width. 195 then holds three items (36 + 32 + 3 * 32 = 164), so servers
    // joins the bell among the hidden ones.
    add(QStringLiteral("tagged"), {}, {QStringLiteral("x")});
    EXPECT_TRUE(bar.composeEnabled());
    EXPECT_TRUE(bar.hasTags());
    EXPECT_EQ(bar.hidden(), (QStringList{QStringLiteral("bell"), QStringLiteral("servers")}));
}

TEST_F(OverviewTest, ServerMenuFollowsTheConnection)
{
    const Server s = add(QStringLiteral("web"));
    ServerMenu menu;
    menu.setApp(&app());
    menu.setServerID(uuidText(s.id));
    // Asks the menu on each call, so the same lambda shows the entries before and after a change.
    const auto actions = [&] { return MenuEntry::actions(menu.entries()).join(QLatin1Char(' ')); };

    ServerConnection &c = world.connection(s);
    // newTerminal, files and setUp need a server that can be reached, so they appear only for
    // connected and noDaemon. The other items are there in each of these states, failed included.
    const struct {
        ServerConnection::State state;
        const char *actions;
    } cases[] = {
        {ServerConnection::State::idle(), "newChat newForward useAsVPN - renameServer editConnection - remove"},
        {ServerConnection::State::connecting(), "newChat newForward useAsVPN - renameServer editConnection - remove"},
        {ServerConnection::State::failed(QStringLiteral("x")),
         "newChat newForward useAsVPN - renameServer editConnection - remove"},
        {ServerConnection::State::connected(),
         "newChat newTerminal files newForward useAsVPN setUp - renameServer editConnection - remove"},
        {ServerConnection::State::noDaemon(),
         "newChat newTerminal files newForward useAsVPN setUp - renameServer editConnection - remove"},
    };
    for (const auto &k : cases) {
        c.setState(k.state);
        EXPECT_EQ(actions(), QString::fromLatin1(k.actions));
    }
    c.setState(ServerConnection::State::idle());
    // Counts from here on, after the state changes above. Each of the three setters below must
    // announce new entries, or an open menu would go on showing old ones.
    QSignalSpy rebuilt(&menu, &ServerMenu::entriesChanged);
    c.setNeedsLogin(true);
    c.setIdentityChanged(true);
    c.setRefusingNetwork(true);
    EXPECT_GE(rebuilt.count(), 3);
    // The three flags add four items between useAsVPN and the divider, and don't take any of the
    // usual ones away.
    EXPECT_EQ(actions(),
              QStringLiteral("newChat newForward useAsVPN checkIdentity logIn loginRefused tryNow - renameServer "
                             "editConnection - remove"));

    // Each of its items has a key letter of its own, to run it while the menu is open.
    const auto keysAreOwn = [&] {
        // Checks two lists: the one the live menu shows now, and the one the static function
        // builds with its three flags on. Dividers are skipped, since only buttons have a key. Two
        // buttons with the same letter would leave one of them out of reach by keyboard.
        for (const QList<MenuEntry> &shown : {menu.entries(), ServerMenu::entries(c, true, true, true)}) {
            QStringList keys;
            for (const MenuEntry &entry : shown)
                if (entry.kind == MenuEntry::Kind::button) {
                    EXPECT_FALSE(entry.key.isEmpty()) << entry.action.toStdString();
                    EXPECT_FALSE(keys.contains(entry.key)) << entry.action.toStdString();
                    keys << entry.key;
                }
        }
    };
    keysAreOwn();
    // Once connected, newTerminal, files and setUp stand beside the four items the flags added, so
    // more letters have to differ than in the idle menu.
    c.setState(ServerConnection::State::connected());
    keysAreOwn();
    // Back to idle, since the check below relies on setUp not being offered.
    c.setState(ServerConnection::State::idle());

    // "d" asks to remove; the server stays until the dialog says so.
    const QList<MenuEntry> entries = menu.entries();
    EXPECT_EQ(entries.last().key, QStringLiteral("d"));
    EXPECT_TRUE(entries.last().destructive);
    // Removing has a signal of its own, while other dialogs go through present() with the action's
    // name as argument. setUp isn't in the idle menu, so triggering it must send nothing and
    // present's count stays at 1.
    QSignalSpy remove(&menu, &ServerMenu::remove);
    QSignalSpy present(&menu, &ServerMenu::present);
    menu.trigger(QStringLiteral("remove"));
    menu.trigger(QStringLiteral("renameServer"));
    menu.trigger(QStringLiteral("setUp")); // not offered while idle
    EXPECT_EQ(remove.count(), 1);
    ASSERT_EQ(present.count(), 1);
    EXPECT_EQ(present.at(0).at(0).toString(), QStringLiteral("renameServer"));
    EXPECT_TRUE(app().store().server(s.id).has_value());

    // "Use as VPN" first asks with the tunnel's privacy sheet.
    menu.trigger(QStringLiteral("useAsVPN"));
    ASSERT_TRUE(app().requestedSheet().has_value());
    EXPECT_EQ(app().requestedSheet()->kind, SidebarSheet::Kind::tunnelNotice);
    // The sheet carries the server, so accepting it later applies to the one whose menu was used.
    EXPECT_EQ(app().requestedSheet()->server.id, s.id);
}

TEST_F(OverviewTest, TheAccountCornerFollowsTheSignInAndOpensItsPages)
{
    AccountCorner corner;
    corner.setApp(&app());
    QSignalSpy settings(&corner, &AccountCorner::openSettings);
    QSignalSpy usage(&corner, &AccountCorner::openUsage);
    EXPECT_FALSE(corner.signedIn());
    EXPECT_EQ(corner.label(), QStringLiteral("Not signed in"));
    EXPECT_EQ(corner.accessibleName(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(corner.hasPlanInfo()); // no glance without plan or provider bars

    // The static list depends on two flags alone, which lets the four combinations be checked
    // without changing the sync state.
    const auto actions = [](bool signedIn, bool paused) {
        return MenuEntry::actions(AccountCorner::entries(signedIn, paused)).join(QLatin1Char(' '));
    };
    // The flags act on opposite ends: a paused sync puts unlock in front, and being signed in adds
    // a divider and signOut at the end. The entries between them stay as they are.
    EXPECT_EQ(actions(false, false), QStringLiteral("device account usage archive"));
    EXPECT_EQ(actions(true, false), QStringLiteral("device account usage archive - signOut"));
    EXPECT_EQ(actions(false, true), QStringLiteral("unlock device account usage archive"));
    EXPECT_EQ(actions(true, true), QStringLiteral("unlock device account usage archive - signOut"));
    // Index 1 is the account entry only while nothing is paused; unlock would push it to 2. Its
    // action stays "account" and just the text changes with the sign-in.
    EXPECT_EQ(AccountCorner::entries(false, false)[1].text, QStringLiteral("Sign In…"));
    EXPECT_EQ(AccountCorner::entries(true, false)[1].text, QStringLiteral("Account"));
    EXPECT_TRUE(AccountCorner::entries(true, false).last().destructive);

    // The usage section sits between "Account" and "Usage…".
    corner.setUsageEntries({QVariantMap{{QStringLiteral("kind"), QStringLiteral("button")},
                                        {QStringLiteral("action"), QStringLiteral("usageLine0")}}});
    QStringList shown;
    for (const QVariant &e : corner.entriesVariant())
        shown << e.toMap().value(QStringLiteral("action")).toString();
    EXPECT_EQ(shown, (QStringList{"device", "account", "usageLine0", "usage", "archive"}));

    // A settings entry writes the Settings window's page before asking for the window, even when
    // the window was last left on another page.
    Defaults::shared().setString(QStringLiteral("settings.tab"), QStringLiteral("snippets"));
    corner.trigger(QStringLiteral("device"));
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("device"));
    corner.trigger(QStringLiteral("account"));
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("account"));
    // The device and account entries share one signal; the stored page is what tells the window
    // which of them was chosen.
    EXPECT_EQ(settings.count(), 2);
    corner.trigger(QStringLiteral("usage"));
    EXPECT_EQ(usage.count(), 1);
    // The archive has no signal here: the entry changes the app's state directly.
    corner.trigger(QStringLiteral("archive"));
    EXPECT_TRUE(app().showingArchive());
    // The entry isn't in the list now, so the trigger is ignored and no confirmation opens.
    corner.trigger(QStringLiteral("signOut")); // not offered while signed out
    EXPECT_FALSE(corner.confirmingSignOut());

    QSignalSpy changed(&corner, &AccountCorner::changed);
    world.sync().setState(SyncService::State::signedIn);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(corner.signedIn());
    // No account name is set in this world, so nothing follows the colon.
    EXPECT_EQ(corner.accessibleName(), QStringLiteral("Account: "));
    EXPECT_EQ(corner.signOutTitle(), QStringLiteral("Sign out of your account?"));
    EXPECT_EQ(corner.entriesVariant()[1].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Account"));

    // A paused sync puts "Unlock Sync…" first, which opens the account page.
    world.sync().setNeedsUnlock(true);
    EXPECT_TRUE(corner.needsUnlock());
    EXPECT_EQ(corner.accessibleName(), QStringLiteral("Account: , sync paused"));
    // Puts another page back first, so that reading "account" after the trigger proves that unlock
    // wrote it.
    Defaults::shared().setString(QStringLiteral("settings.tab"), QStringLiteral("device"));
    EXPECT_EQ(corner.entriesVariant()[0].toMap().value(QStringLiteral("action")).toString(), QStringLiteral("unlock"));
    corner.trigger(QStringLiteral("unlock"));
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("settings.tab")), QStringLiteral("account"));
    EXPECT_EQ(settings.count(), 3);

    // Signing in is not signed in yet; the pause still shows.
    world.sync().setState(SyncService::State::signingIn);
    EXPECT_EQ(corner.label(), QStringLiteral("Not signed in"));
    EXPECT_EQ(corner.accessibleName(), QStringLiteral("Not signed in, sync paused"));
}

TEST_F(OverviewTest, TheAccountCornersUsageLoopStartsAfreshWhenAServerConnects)
{
    const Server web = add(QStringLiteral("web"));
    AccountCorner corner;
    corner.setApp(&app());
    // A load adds two to the count, so a rise means that a load ran and an unchanged count means
    // that the loop is asleep or ended. Time comes from the world's clock, so no test waits for
    // real.
    QSignalSpy loads(&app().usage(), &UsageStore::loadingChanged); // once as a load starts, once as it ends
    settle();
    EXPECT_EQ(loads.count(), 0); // off screen: no loads

    // Only an active corner loads. Becoming active starts with a load at once instead of waiting
    // for the first interval.
    corner.setActive(true);
    settle();
    const qsizetype first = loads.count();
    EXPECT_GE(first, 2); // this month's usage, at once

    // 120 is well inside the interval of 300 seconds, so nothing may load yet.
    world.time.clock.advanceSeconds(120);
    settle();
    EXPECT_EQ(loads.count(), first); // asleep

    // The connect comes 120 seconds into the wait and cuts it short.
    world.connection(web).setState(ServerConnection::State::connected());
    settle();
    const qsizetype second = loads.count();
    EXPECT_GT(second, first); // a connect starts the loop again at once

    // The interval counts from the connect. The old loop would have loaded at 300 seconds, which
    // is 180 after the connect; nothing loads within these 299, so the new loop replaced the old
    // one instead of running beside it.
    world.time.clock.advanceSeconds(299);
    settle();
    EXPECT_EQ(loads.count(), second);
    world.time.clock.advanceSeconds(1);
    settle();
    EXPECT_GT(loads.count(), second); // the next pass after 300 seconds

    const qsizetype third = loads.count();
    corner.setActive(false);
    // 600 seconds would be time for two more passes if the loop were still alive.
    world.time.clock.advanceSeconds(600);
    settle();
    EXPECT_EQ(loads.count(), third); // off screen again: the loop ended
}

TEST_F(OverviewTest, AMenuForAServerWithoutAConnectionMakesOneWithoutConnecting)
{
    const Server s = add(QStringLiteral("web"));
    ServerMenu menu;
    menu.setApp(&app());
    menu.setServerID(uuidText(s.id));
    // Asking for the entries is what needs a connection, since its state decides what is offered.
    EXPECT_FALSE(menu.entries().isEmpty());
    // Asked before this test calls world.connection(s), so that call can't be what made the
    // connection. It must be idle: opening a menu may not start to connect.
    ASSERT_TRUE(app().connections().contains(s.id));
    EXPECT_EQ(world.connection(s).state().kind, ServerConnection::State::Kind::idle);
}

TEST_F(OverviewTest, TileMenuOffersForwardsAndHidesNewChatWithoutADaemon)
{
    const Server s = add(QStringLiteral("web"));
    ServerTileMenu menu;
    menu.setApp(&app());
    menu.setServerID(uuidText(s.id));
    const auto actions = [&] { return MenuEntry::actions(menu.entries()).join(QLatin1Char(' ')); };
    // A submenu's entries are listed right after it: newForward belongs to forwards, and vpnTitle
    // and the three choices belong to vpn.
    EXPECT_EQ(actions(),
              QStringLiteral(
                  "newChat terminal files - forwards newForward vpn vpnTitle vpn:off vpn:everything vpn:network - serverInfo"));
    // Without the VPN switch the whole submenu goes, with its title and choices.
    menu.setVpnSwitch(false);
    EXPECT_EQ(actions(), QStringLiteral("newChat terminal files - forwards newForward - serverInfo"));

    world.connection(s).setState(ServerConnection::State::noDaemon());
    // Only newChat depends on the daemon. Terminal, files and forwards stay, as they do without
    // it.
    EXPECT_EQ(actions(), QStringLiteral("terminal files - forwards newForward - serverInfo"));

    const SavedForward forward = world.addForward(s, QStringLiteral("Postgres"));
    world.switchOn(forward);
    // Kept in a named list because sub below is a reference into it.
    const QList<MenuEntry> entries = menu.entries();
    // With newChat gone, forwards is at index 3, after terminal, files and a divider. It holds the
    // saved forward, a divider and newForward, and the check mark shows that the forward is on.
    const MenuEntry &sub = entries.at(3);
    ASSERT_EQ(sub.entries.size(), 3);
    EXPECT_EQ(sub.entries[0].text, QStringLiteral("Postgres"));
    EXPECT_TRUE(sub.entries[0].checked);
    EXPECT_EQ(sub.entries[1].kind, MenuEntry::Kind::divider);

    menu.trigger(QStringLiteral("serverInfo"));
    EXPECT_EQ(app().selectedServerID(), s.id);
}

TEST_F(OverviewTest, TheSidebarMakesEveryConnectionBeforeItReadsTheGroups)
{
    const Server a = add(QStringLiteral("alpha"));
    const Server b = add(QStringLiteral("beta"));
    SidebarRows::Options options;
    // Matches neither server, so no row could be the reason for a connection. The built rows are
    // dropped; the test is about what build() does to the app, which is to make a connection for
    // each server before the search narrows anything.
    options.search = QStringLiteral("zzz");
    SidebarRows::build(app(), options);
    EXPECT_TRUE(app().connections().contains(a.id));
    EXPECT_TRUE(app().connections().contains(b.id));
}

} // namespace
