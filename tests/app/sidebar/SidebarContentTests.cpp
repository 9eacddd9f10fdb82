// What the sidebar derives for each server: its section's entries, the daemon notices and badges,
// the server row's help, the Files rows, the reachability mark and reconnect control, and a
// folded group's rollup.

#include "SidebarWorld.h"

#include "app/sidebar/DaemonNotices.h"
#include "app/sidebar/FilesRowContent.h"
#include "app/sidebar/GroupRollup.h"
#include "app/sidebar/ServerReachability.h"
#include "app/sidebar/ServerReconnectButton.h"
#include "app/sidebar/ServerRowContent.h"
#include "app/sidebar/ServerSection.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardRunner.h"
#include "servers/KeyLogin.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sidebar_test;

namespace {

// Sets the state of a server's connection by hand and checks what the sidebar makes of it. Section
// tests go from the connection through the gathered sources to a ServerSection, which filters by
// the search text and splits the openings into nested and loose ones. Notices and badges combine
// the daemon's hello with the stored dismissals. Reachability, help texts and the rollup read the
// connection's state together with its flags, where the order of the rules matters more than any
// single flag.
class SidebarContentTest : public ::testing::Test {
protected:
    SidebarWorld world;
    AppModel &app() { return *world.app; }

    // Gathers the sources anew on every call, so a section reflects the connection as it was set
    // just before.
    ServerSection section(const Server &server, const QString &search = {})
    {
        return ServerSection(ServerSection::sourcesOf(app(), server.id), search);
    }
};

QStringList ids(const QList<ServerEntry> &entries)
{
    QStringList out;
    for (const ServerEntry &entry : entries)
        out << entry.id();
    return out;
}

TEST_F(SidebarContentTest, EntriesMergeChatsAndLooseTerminalsNewestFirst)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    // A terminal a minute old above a chat an hour old; equal times keep chats first; a chat the
    // daemon lists twice shows once.
    c.setSessions({chat(QStringLiteral("old"), QStringLiteral("Old"), SessionStatus::idle, 1000),
                   chat(QStringLiteral("tie"), QStringLiteral("Tie"), SessionStatus::idle, 4000),
                   chat(QStringLiteral("old"), QStringLiteral("Old"), SessionStatus::idle, 1000)});
    // Sorted by time, 4540 comes first, then the two at 4000, then 1000. At 4000 the chat goes
    // before the terminal.
    c.setTerminals({terminal(QStringLiteral("recent"), 4540), terminal(QStringLiteral("tied"), 4000)});
    EXPECT_EQ(ids(section(s).entries()), (QStringList{"terminal-recent", "chat-tie", "terminal-tied", "chat-old"}));
}

TEST_F(SidebarContentTest, OpeningsNestUnderTheirShownChatElseStandAlone)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    // "live" has a title and "other" has none, which the searches below make use of.
    c.setSessions({chat(QStringLiteral("live"), QStringLiteral("Deploy"), SessionStatus::idle, 100),
                   chat(QStringLiteral("other"), std::nullopt, SessionStatus::idle, 50)});
    c.setArchived({chat(QStringLiteral("gone"), QStringLiteral("Gone"), SessionStatus::idle, 10)});
    // The third argument names the chat a terminal was opened from and the fourth its status.
    // "shell" and "ended" belong to the same chat and differ in status, while "logs" belongs to
    // none.
    c.setTerminals({terminal(QStringLiteral("shell"), 90, QStringLiteral("live")),
                    terminal(QStringLiteral("ended"), 80, QStringLiteral("live"), QStringLiteral("ended")),
                    terminal(QStringLiteral("logs"), 70)});
    const FilesItem fromLive = world.addFilesView(s, QStringLiteral("Site"), QStringLiteral("live"));
    const FilesItem fromArchived = world.addFilesView(s, QStringLiteral("Backups"), QStringLiteral("gone"));
    const ServerSection all = section(s);
    const ChatChildren::Under under = all.children().under(QStringLiteral("live"));
    // The list must have one element before first() may be called on it.
    ASSERT_EQ(under.terminals.size(), 1);
    EXPECT_EQ(under.terminals.first().id, QStringLiteral("shell"));
    ASSERT_EQ(under.files.size(), 1);
    EXPECT_EQ(under.files.first().id, fromLive.id);
    // An ended terminal never nests; a view whose chat is archived stands at the server's level.
    QStringList loose;
    for (const auto &t : all.looseTerminals())
        loose << t.id;
    EXPECT_EQ(loose, (QStringList{"ended", "logs"}));
    ASSERT_EQ(all.looseFiles().size(), 1);
    EXPECT_EQ(all.looseFiles().first().id, fromArchived.id);

    // A search that finds the terminal but not its chat leaves the terminal loose; an untitled
    // chat matches "new".
    const ServerSection searched = section(s, QStringLiteral("SHE"));
    EXPECT_TRUE(searched.chats().isEmpty());
    EXPECT_EQ(ids(searched.entries()), QStringList{"terminal-shell"});
    // A chat without a title is shown as "New chat", and the search goes by that.
    EXPECT_EQ(ids(section(s, QStringLiteral("new")).entries()), QStringList{"chat-other"});
    // Archived chats are filtered by the same search: "gon" finds "Gone", "deploy" doesn't.
    EXPECT_EQ(section(s, QStringLiteral("gon")).archivedChats().size(), 1);
    EXPECT_TRUE(section(s, QStringLiteral("deploy")).archivedChats().isEmpty());
}

TEST_F(SidebarContentTest, ForwardCountsAndTheFoldedSummary)
{
    // The sources are filled in by hand, so on and running can be set apart without a forward
    // being started.
    ServerSection::Sources sources;
    sources.serverID = QUuid::createUuid();
    const auto forward = [&](const QString &name) {
        SavedForward f = SavedForward::newFor(sources.serverID);
        f.name = name;
        return f;
    };
    sources.forwards = {forward(QStringLiteral("db")), forward(QStringLiteral("grafana"))};
    // Two saved forwards and none of them on: the folded group has no summary at all, while its
    // own counts still read two in total and none on.
    EXPECT_EQ(ServerSection(sources, {}).forwardsSummary(), std::nullopt);
    EXPECT_EQ(ServerSection(sources, {}).forwardsGroupCounts(), (ForwardCounts{2, 0}));
    sources.pageForwards = {PageForward{forward(QString()), 8080}};
    // A page forward adds to both numbers: 2 saved and 1 page forward make 3, of which 1 is on.
    EXPECT_EQ(ServerSection(sources, {}).forwardsSummary(), (ForwardCounts{3, 1}));
    // A forward turned on counts as on only while it runs (not while it waits for its server).
    sources.forwardsOn = {sources.forwards.first().id};
    EXPECT_EQ(ServerSection(sources, {}).forwardsSummary(), (ForwardCounts{3, 1}));
    // Now the same forward is running too, so it joins the page forward and the second number
    // becomes 2.
    sources.forwardsRunning = sources.forwardsOn;
    EXPECT_EQ(ServerSection(sources, {}).forwardsSummary(), (ForwardCounts{3, 2}));
    // The search keeps the page forward by "localhost:<port>" and a saved one only by its name;
    // the summary counts them all regardless.
    const ServerSection searched(sources, QStringLiteral("localhost:8080"));
    EXPECT_TRUE(searched.forwards().isEmpty());
    EXPECT_EQ(searched.pageForwards().size(), 1);
    // These counts follow the search, which left only the page forward: 1 in total, 1 on.
    EXPECT_EQ(searched.forwardsGroupCounts(), (ForwardCounts{1, 1}));
    EXPECT_EQ(searched.forwardsSummary(), (ForwardCounts{3, 2}));
}

TEST_F(SidebarContentTest, SandboxNoticeFollowsItsReasonAndTheBadgeStays)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    NoticeDismissals &notices = app().notices();
    // Before a hello: no notice and no badge at all.
    EXPECT_FALSE(DaemonNotices::showsSandboxNotice(c, notices));
    EXPECT_TRUE(ServerRowContent::badges(s, c, notices, false).isEmpty());

    c.setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("no user namespaces"))));
    EXPECT_TRUE(DaemonNotices::showsSandboxNotice(c, notices));
    QList<ServerBadge> badges = ServerRowContent::badges(s, c, notices, false);
    // Checked before the list is indexed; a missing badge ends the test here.
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].symbol, QStringLiteral("exclamationmark.shield.fill"));
    EXPECT_EQ(badges[0].tint, QStringLiteral("orange"));
    EXPECT_EQ(badges[0].detail, QStringLiteral("no user namespaces"));
    // On Linux the badge offers Set Up. showAgain stays false as long as the notice itself is
    // still in the list.
    EXPECT_TRUE(badges[0].setUp);
    EXPECT_FALSE(badges[0].showAgain);

    // The dismissal is stored with the reason the connection gives at this moment, which is why
    // changing the reason below matters.
    DaemonNotices::dismiss(notices, NoticeDismissals::Kind::sandbox, c);
    EXPECT_FALSE(DaemonNotices::showsSandboxNotice(c, notices));
    // Only the notice goes away. The badge remains and becomes the way back to it.
    EXPECT_TRUE(ServerRowContent::badges(s, c, notices, false)[0].showAgain);
    // A different reason shows the notice again; going back to the dismissed one hides it.
    c.setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("seccomp missing"))));
    EXPECT_TRUE(DaemonNotices::showsSandboxNotice(c, notices));
    EXPECT_FALSE(ServerRowContent::badges(s, c, notices, false)[0].showAgain);
    // The dismissal survived the other reason in between, so the first one is still hidden.
    c.setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("no user namespaces"))));
    EXPECT_FALSE(DaemonNotices::showsSandboxNotice(c, notices));
    // "Show in List Again" brings it back.
    notices.showAgain(NoticeDismissals::Kind::sandbox, s.id);
    EXPECT_TRUE(DaemonNotices::showsSandboxNotice(c, notices));

    // An enabled sandbox: the quiet shield and no notice.
    c.setHello(hello(QStringLiteral("linux"), sandbox(true)));
    EXPECT_FALSE(DaemonNotices::showsSandboxNotice(c, notices));
    badges = ServerRowContent::badges(s, c, notices, false);
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].kind, ServerBadge::Kind::sandboxed);
    EXPECT_EQ(badges[0].symbol, QStringLiteral("checkmark.shield"));
}

TEST_F(SidebarContentTest, UnfixableSandboxesAndReasonlessOnes)
{
    const Server s = world.addServer(QStringLiteral("mac"));
    ServerConnection &c = world.connection(s);
    c.setHello(hello(QStringLiteral("macos"), sandbox(false)));
    const QList<ServerBadge> badges = ServerRowContent::badges(s, c, app().notices(), false);
    ASSERT_EQ(badges.size(), 1);
    // On macOS the badge is a quiet one, with a muted tint and no offer to set anything up, since
    // there is nothing the user could fix.
    EXPECT_EQ(badges[0].symbol, QStringLiteral("shield.slash"));
    EXPECT_EQ(badges[0].tint, QStringLiteral("secondary"));
    EXPECT_FALSE(badges[0].setUp);
    EXPECT_FALSE(badges[0].showAgain);
    // The badge fills in a sentence of its own when the hello carries no reason. That sentence is
    // for display and isn't what the dismissal is compared with.
    EXPECT_EQ(badges[0].detail, QStringLiteral("The Vantle Daemon didn't say why."));
    // The dismissal of a reasonless notice is tied to the empty detail.
    DaemonNotices::dismiss(app().notices(), NoticeDismissals::Kind::sandbox, c);
    EXPECT_TRUE(app().notices().isDismissed(NoticeDismissals::Kind::sandbox, s.id, QString()));
}

TEST_F(SidebarContentTest, LingerNoticeAndBadgeDismissOnlyThemselves)
{
    const Server a = world.addServer(QStringLiteral("alpha"));
    const Server b = world.addServer(QStringLiteral("beta"));
    ServerConnection &ca = world.connection(a);
    ServerConnection &cb = world.connection(b);
    // Both servers get the same state, so any difference after the dismissal comes from the
    // dismissal alone.
    for (ServerConnection *c : {&ca, &cb}) {
        c->setLingerOff(true);
        c->setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("why"))));
    }
    EXPECT_TRUE(DaemonNotices::showsLingerNotice(ca, app().notices()));
    const QList<ServerBadge> badges = ServerRowContent::badges(a, ca, app().notices(), false);
    // The sandbox badge comes first and the linger badge second; the index 1 used below depends on
    // that order.
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[1].symbol, QStringLiteral("moon.zzz"));
    EXPECT_EQ(badges[1].title, QStringLiteral("Agents stop when you log out of alpha"));
    EXPECT_EQ(badges[1].detail,
              QStringLiteral("Set Up can keep them running after you log out. It needs the sudo password once."));
    EXPECT_TRUE(badges[1].setUp);

    // Dismissals are kept by kind and by server: alpha's sandbox notice and beta's linger notice
    // must both survive this one.
    DaemonNotices::dismiss(app().notices(), NoticeDismissals::Kind::linger, ca);
    EXPECT_FALSE(DaemonNotices::showsLingerNotice(ca, app().notices()));
    EXPECT_TRUE(DaemonNotices::showsSandboxNotice(ca, app().notices()));
    EXPECT_TRUE(DaemonNotices::showsLingerNotice(cb, app().notices()));
    EXPECT_TRUE(ServerRowContent::badges(a, ca, app().notices(), false)[1].showAgain);
    // Lingering on again: neither notice nor badge, the dismissal kept.
    ca.setLingerOff(false);
    // What remains is the sandbox badge.
    EXPECT_EQ(ServerRowContent::badges(a, ca, app().notices(), false).size(), 1);
    EXPECT_TRUE(app().notices().isDismissed(NoticeDismissals::Kind::linger, a.id, QString()));
}

TEST_F(SidebarContentTest, ServerHelpTextFirstRuleThatApplies)
{
    // A copy that is changed below without being saved: the address comes from the record passed
    // in, the rest from the connection.
    Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    // The port is left out until it is changed from its default.
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("ann@alpha.invalid"));
    s.port = 2222;
    // No server has this id, so the route reads "relay" where a name would stand.
    s.viaID = QUuid::createUuid();
    c.setHello(hello(QStringLiteral("linux"), std::nullopt, true));
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("ann@alpha.invalid:2222 · via relay · desktop session"));
    // Without a daemon the route and the desktop session drop out, and the text says what still
    // works.
    c.setState(ServerConnection::State::noDaemon());
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("ann@alpha.invalid:2222 · SSH and files"));
    c.setState(ServerConnection::State::failed(QStringLiteral("Connection refused.")));
    EXPECT_EQ(ServerRowContent::statusLine(c), QStringLiteral("Connection refused."));
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("Connection refused."));
    // The state is still failed; reconnecting only puts its word in front of the reason.
    c.setReconnecting(true);
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("Reconnecting… Connection refused."));
    // A quiet failure beats reconnecting: the prefix disappears from the help, and the status line
    // swaps the reason for a calmer sentence.
    c.setQuietFailure(true);
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("Connection refused."));
    EXPECT_EQ(ServerRowContent::statusLine(c), QStringLiteral("Not reachable from this network"));
    c.setReconnecting(false);
    // Waiting for the keyring beats the failure as well, although the state and the quiet flag are
    // still set, and it leaves no status line.
    c.setWaitingForUnlock(true);
    EXPECT_EQ(ServerRowContent::helpText(s, c), QStringLiteral("Waiting for the keyring to be unlocked."));
    EXPECT_EQ(ServerRowContent::statusLine(c), std::nullopt);
}

TEST_F(SidebarContentTest, FilesRowHelpAndChatNote)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    FilesItem view;
    view.serverID = s.id;
    view.left.location = FileLocation::thisDevice();
    view.right.location = FileLocation::thisDevice();
    // The last argument is the home folder used to shorten paths. Sides without a path show only
    // the name of their place.
    EXPECT_EQ(FilesRowContent::helpText(view, app().store(), QStringLiteral("/home/ann")),
              QStringLiteral("This Computer · This Computer"));
    view.left.path = QStringLiteral("/home/ann");
    // An id no server has is shown as plain "Server".
    view.right.location = FileLocation::server(QUuid::createUuid());
    EXPECT_EQ(FilesRowContent::helpText(view, app().store(), QStringLiteral("/home/ann")),
              QStringLiteral("This Computer: ~ · Server"));
    // Below the home folder only the leading part turns into "~"; the rest of the path is kept.
    view.left.path = QStringLiteral("/home/ann/src/app");
    view.right.location = FileLocation::server(s.id);
    view.right.path = QStringLiteral("/srv/www");
    EXPECT_EQ(FilesRowContent::helpText(view, app().store(), QStringLiteral("/home/ann")),
              QStringLiteral("This Computer: ~/src/app · alpha: /srv/www"));

    // The note names the chat while the server lists it, current or archived.
    ServerConnection &c = world.connection(s);
    const FilesItem opened = world.addFilesView(s, QStringLiteral("Site"), QStringLiteral("c1"));
    // The view remembers the chat, but the server doesn't list it yet, so there is no title to
    // show.
    EXPECT_EQ(FilesRowContent::chatNote(opened, app()), std::nullopt);
    c.setArchived({chat(QStringLiteral("c1"), std::nullopt, SessionStatus::idle, 0)});
    EXPECT_EQ(FilesRowContent::chatNote(opened, app()), QStringLiteral("New chat"));
    const FilesItem plain = world.addFilesView(s, QStringLiteral("Plain"));
    EXPECT_EQ(FilesRowContent::chatNote(plain, app()), std::nullopt);
}

TEST(FilesItemTitle, NameUnlessOpenedFromAChatAndNotRenamed)
{
    FilesItem view;
    view.name = QStringLiteral("Files 2");
    EXPECT_EQ(view.title(), QStringLiteral("Files 2"));
    // From here on the title comes from the right-hand side's folder: no path is "Home", the root
    // stays "/", and "/srv/www/" gives "www" in spite of its trailing slash.
    view.fromChat = QStringLiteral("c1");
    EXPECT_EQ(view.title(), QStringLiteral("Home"));
    view.right.path = QStringLiteral("/");
    EXPECT_EQ(view.title(), QStringLiteral("/"));
    view.right.path = QStringLiteral("/srv/www/");
    EXPECT_EQ(view.title(), QStringLiteral("www"));
    // A name the user gave wins again, even for a view opened from a chat.
    view.renamed = true;
    EXPECT_EQ(view.title(), QStringLiteral("Files 2"));
}

TEST_F(SidebarContentTest, ReachabilityMarksByStateAndFlags)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    using State = ServerConnection::State;
    // The four flags stand in the order in which the loop sets them; kind and symbol belong to the
    // mark, mode to the reconnect control.
    struct Case {
        State state;
        bool resting, locked, reconnecting, quiet;
        const char *kind;
        const char *symbol;
        const char *mode;
    };
    const State failed = State::failed(QStringLiteral("down"));
    // Rows with several flags show which one wins: locked before quiet, quiet before reconnecting,
    // and any of them before plain unreachable. Resting counts for an idle server but not for one
    // that is connecting. A locked server gets no button, while a reconnecting one keeps it.
    const Case cases[] = {
        {State::idle(), false, false, false, false, "idle", "", "button"},
        {State::idle(), true, false, false, false, "resting", "", "reachability"},
        {State::connecting(), true, false, false, false, "connecting", "", "spinner"},
        {State::noDaemon(), false, false, false, false, "reachable", "", "reachability"},
        {failed, false, true, true, true, "locked", "lock", "reachability"},
        {failed, false, false, true, true, "offNetwork", "network.slash", "button"},
        {failed, false, false, true, false, "reconnecting", "arrow.triangle.2.circlepath", "button"},
        {failed, false, false, false, true, "offNetwork", "network.slash", "button"},
        {failed, false, false, false, false, "unreachable", "exclamationmark.triangle.fill", "button"},
    };
    for (const Case &k : cases) {
        // One connection serves all rows, so every flag is written each time; a flag left over
        // from the row before would change the result.
        c.setState(k.state);
        c.setResting(k.resting);
        c.setWaitingForUnlock(k.locked);
        c.setReconnecting(k.reconnecting);
        c.setQuietFailure(k.quiet);
        const ReachabilityMark mark = ServerReachability::markOf(c);
        EXPECT_EQ(mark.kind, QString::fromLatin1(k.kind));
        EXPECT_EQ(mark.symbol, QString::fromLatin1(k.symbol)) << k.kind;
        EXPECT_EQ(ServerReconnectButton::modeOf(c, false), QString::fromLatin1(k.mode)) << k.kind;
    }
    c.setState(State::noDaemon());
    EXPECT_EQ(ServerReachability::markOf(c).accessibilityLabel, QStringLiteral("Reachable"));
    EXPECT_EQ(ServerReachability::markOf(c).color, QStringLiteral("green"));
}

TEST_F(SidebarContentTest, TheRestingRingRewritesItsCheckedAgoEveryMinute)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    ServerConnection &c = world.connection(s);
    c.setResting(true);
    // 240 seconds before the clock's present time, which makes the 4 minutes expected below.
    c.setCheckedAt(world.time.clock.now().addingSeconds(-240));
    ServerReachability reachability;
    reachability.setConnection(&c);
    EXPECT_EQ(reachability.kind(), QStringLiteral("resting"));
    EXPECT_EQ(reachability.restingHelp(), QStringLiteral("Resting. Checked 4 min ago"));
    EXPECT_EQ(reachability.restingLabel(), QStringLiteral("Resting, checked 4 minutes ago"));
    // Nothing on the connection changes here. Only time passes, so the new text must come from the
    // mark's own refresh.
    world.time.clock.advanceSeconds(60);
    EXPECT_EQ(reachability.restingHelp(), QStringLiteral("Resting. Checked 5 min ago"));
    // This change shows without the clock moving, so the mark also listens to the connection and
    // doesn't wait for the next minute.
    c.setCheckedAt(std::nullopt);
    EXPECT_EQ(reachability.restingHelp(), QStringLiteral("Resting. Not checked yet"));
    EXPECT_EQ(reachability.restingLabel(), QStringLiteral("Resting, not checked yet"));
    // Awake again: the mark follows at once, and no refresh stays scheduled.
    c.setResting(false);
    EXPECT_EQ(reachability.kind(), QStringLiteral("idle"));
    EXPECT_EQ(reachability.restingHelp(), QString());
}

TEST_F(SidebarContentTest, TheReconnectButtonSpinsUntilTheAttemptEnds)
{
    const Server s = world.addServer(QStringLiteral("alpha"));
    // Every login fails after a second on the app clock.
    app().keyLogin = [](QList<ManagedKey>, std::optional<QString>, Server,
                        std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
        // Waits on the clock the test controls, so the attempt stays under way until that clock is
        // advanced and the spinner can be observed.
        co_await sleep(seconds(1));
        // The exception is what ends the login as failed.
        throw CoreError::failed(QStringLiteral("Nothing answers."));
    };
    ServerConnection &c = world.connection(s);
    c.setState(ServerConnection::State::failed(QStringLiteral("Nothing answers.")));
    ServerReconnectButton button;
    button.setConnection(&c);
    EXPECT_EQ(button.mode(), QStringLiteral("button"));
    button.reconnect();
    // Set as soon as reconnect() returns, before any time has passed.
    EXPECT_TRUE(button.trying());
    EXPECT_EQ(button.mode(), QStringLiteral("spinner"));
    // Nothing is assumed about how many logins an attempt makes: each round gives it another
    // second and lets the waiting code go on. The limit of 40 keeps an attempt that never ends
    // from hanging the test.
    for (int i = 0; i < 40 && button.trying(); ++i) {
        world.time.clock.advanceSeconds(1);
        settle();
    }
    EXPECT_FALSE(button.trying());
    EXPECT_TRUE(c.state().is(ServerConnection::State::Kind::failed));
    EXPECT_EQ(button.mode(), QStringLiteral("button"));
}

TEST_F(SidebarContentTest, RollupCountsWaitingUnreadAndProblems)
{
    const Server a = world.addServer(QStringLiteral("a"));
    const Server b = world.addServer(QStringLiteral("b"));
    const Server c = world.addServer(QStringLiteral("c"));
    SessionInfo waitingUnread = chat(QStringLiteral("w"), QStringLiteral("W"), SessionStatus::needsApproval, 0);
    waitingUnread.unread = true;
    SessionInfo unread = chat(QStringLiteral("u"), QStringLiteral("U"), SessionStatus::idle, 0);
    unread.unread = true;
    world.connection(a).setSessions({waitingUnread, chat(QStringLiteral("x"), {}, SessionStatus::idle, 0)});
    world.connection(b).setSessions({unread, unread});
    world.connection(c).setState(ServerConnection::State::failed(QStringLiteral("down")));
    GroupRollup rollup = GroupRollup::make({a, b, c}, app());
    // In order: 1 chat waiting, 2 unread with b as the server that lends its tint, and 1 problem,
    // the failed c.
    EXPECT_EQ(rollup, (GroupRollup{1, 2, b.id, 1}));
    QList<RollupMark> marks = RollupMarks::make(rollup, app().store());
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].symbol, QStringLiteral("hand.raised.fill"));
    // A count of one isn't written next to the symbol; the accessibility label still says it.
    EXPECT_EQ(marks[0].count, QString());
    EXPECT_EQ(marks[0].accessibilityLabel, QStringLiteral("1 waiting for you"));
    EXPECT_EQ(marks[1].count, QStringLiteral("2"));
    EXPECT_EQ(marks[1].tintServer, b.id);
    EXPECT_EQ(marks[2].accessibilityLabel, QStringLiteral("1 not reachable"));
    // Reconnecting, off this network or waiting for an unlock are no problems.
    for (auto set :
         {&ServerConnection::setReconnecting, &ServerConnection::setQuietFailure, &ServerConnection::setWaitingForUnlock}) {
        (world.connection(c).*set)(true);
        // The server is still failed, so the flag alone must bring the count to zero. Each flag is
        // cleared before the next is tried, so they are tested one at a time.
        EXPECT_EQ(GroupRollup::make({c}, app()).problems, 0);
        (world.connection(c).*set)(false);
    }
    // Only a failed server is a problem.
    for (const auto &state : {ServerConnection::State::idle(), ServerConnection::State::noDaemon()}) {
        world.connection(c).setState(state);
        EXPECT_EQ(GroupRollup::make({c}, app()).problems, 0);
    }
    world.connection(c).setState(ServerConnection::State::failed(QStringLiteral("down")));
    // The unread mark of a removed server takes the plain tint.
    app().store().remove(b.id);
    // The rollup is the old one and still names b. The server is looked up when the marks are
    // made, so an outdated rollup falls back to no tint server.
    marks = RollupMarks::make(rollup, app().store());
    EXPECT_EQ(marks[1].tintServer, std::nullopt);
    // With all counts at zero there is nothing to draw.
    EXPECT_TRUE(RollupMarks::make(GroupRollup{}, app().store()).isEmpty());
}

} // namespace
