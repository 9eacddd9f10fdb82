// The menu-bar commands: enabled states and titles for what the window in front publishes, what
// each runs, the recent chat items and stepping, the About credits and the update check.

#include "../model/AppModelFixture.h"

#include "app/model/AppStatus.h"
#include "app/model/NotificationMute.h"
#include "app/window/AboutCredits.h"
#include "core/AppEnvironment.h"
#include "app/window/FocusedChatCommands.h"
#include "app/window/RecentChatCommands.h"
#include "app/window/UpdateCheck.h"
#include "app/window/VantleCommands.h"
#include "servers/BundledDaemon.h"

#include "chat/screens/SessionActionHost.h"
#include "connection/ServerConnection.h"
#include "connection/wire/SessionInfo.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace app_model_test {
namespace {

// Checks VantleCommands, which turns a string ID and the front window's FocusedValues into a
// MenuCommand and runs it by the same ID. App-wide commands act on the app model, while chat, pane
// and zoom commands call the closures published in FocusedValues. Tests replace hooks such as
// showAlert, openLink and checkNow to see what a command would present without opening a window or
// a link. The commands object refers to the app, so it is made after the app has started and
// dropped before the fixture takes the app down.
class CommandsTest : public AppModelTest {
protected:
    std::unique_ptr<VantleCommands> commands;
    void SetUp() override
    {
        // The base class comes first because the commands need the app it sets up.
        AppModelTest::SetUp();
        start();
        commands = std::make_unique<VantleCommands>(*app);
    }
    void TearDown() override
    {
        // Must go before the base TearDown, since the commands hold a reference to the app.
        commands.reset();
        AppModelTest::TearDown();
    }
    // An unknown ID records a failure that names it and gives back an empty command, so the test
    // carries on instead of reading an empty optional.
    MenuCommand entry(const char *id, const FocusedValues &focused = {}) const
    {
        const auto c = commands->command(QString::fromLatin1(id), focused);
        EXPECT_TRUE(c.has_value()) << id;
        return c.value_or(MenuCommand{});
    }
    bool enabled(const char *id, const FocusedValues &focused = {}) const { return entry(id, focused).enabled; }
};

TEST_F(CommandsTest, WithoutServersTheServerCommandsAreDisabledAndTheOthersStay)
{
    const char *needServers[] = {"newChat", "newTerminal", "newFiles", "files", "reconnectAll"};
    const char *always[] = {"about",      "checkForUpdates", "settings", "quit",  "addServer",
                            "refreshAll", "servers",         "keys",     "access"};
    for (const char *id : needServers)
        EXPECT_FALSE(enabled(id)) << id;
    for (const char *id : always)
        EXPECT_TRUE(enabled(id)) << id;
    // The commands object was made before this server existed, so the same IDs turning enabled
    // shows that the state is worked out on each request.
    add(QStringLiteral("Alpha"));
    for (const char *id : needServers)
        EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(CommandsTest, FocusedCommandsFollowWhatTheWindowInFrontPublishes)
{
    // Nothing published (the Settings window in front): every focused command is disabled.
    const char *focusedOnly[] = {"newBrowserTab",     "forkChat",    "readChat",        "toggleSidebar", "togglePane",
                                 "layout.chatOnly",   "layout.half", "layout.paneOnly", "zoomIn",        "zoomOut",
                                 "actualSize",        "zoomToFit",   "find.find",       "find.next",     "find.previous",
                                 "find.useSelection", "closeWindow"};
    for (const char *id : focusedOnly)
        EXPECT_FALSE(enabled(id)) << id;
    // With nothing published, a title that depends on state still needs a default wording.
    EXPECT_EQ(entry("readChat").title, QStringLiteral("Mark as Unread"));
    EXPECT_EQ(entry("togglePane").title, QStringLiteral("Show Pane"));
    EXPECT_FALSE(entry("layout.half").checkable);

    // Each closure adds its own word here, so the list shows both which commands ran and in what
    // order.
    QStringList ran;
    FocusedValues chat;
    // The first field is the enabled flag: the command is published but may not run.
    chat.forkChat = ForkChatCommand{false, [&] { ran << "fork"; }};
    chat.readChat = ReadChatCommand{true, [&] { ran << "read"; }};
    chat.newBrowserTab = NewBrowserTabCommand{[&] { ran << "tab"; }};
    PaneLayoutCommand pane;
    pane.shown = true;
    pane.current = PaneLayout::paneOnly;
    pane.toggle = [&] { ran << "toggle"; };
    pane.choose = [&](PaneLayout layout) { ran << PaneLayouts::rawValue(layout); };
    chat.paneLayout = pane;
    // The last closure, for fitting the document, is left empty, and that alone keeps zoomToFit
    // disabled while the other zoom commands work.
    chat.documentZoom = DocumentZoomCommand{[&] { ran << "in"; }, [&] { ran << "out"; }, [&] { ran << "actual"; }, {}};
    EXPECT_FALSE(enabled("forkChat", chat)); // published, but not enabled
    EXPECT_EQ(entry("readChat", chat).title, QStringLiteral("Mark as Read"));
    EXPECT_EQ(entry("togglePane", chat).title, QStringLiteral("Hide Pane"));
    EXPECT_TRUE(entry("layout.paneOnly", chat).checked);
    EXPECT_FALSE(entry("layout.half", chat).checked);
    EXPECT_TRUE(enabled("zoomIn", chat));
    EXPECT_FALSE(enabled("zoomToFit", chat)); // the document cannot fit
    EXPECT_FALSE(enabled("toggleSidebar", chat));

    // Disabled and unpublished commands are run on purpose; run() has to ignore them.
    for (const char *id : {"forkChat", "readChat", "newBrowserTab", "togglePane", "layout.half", "layout.paneOnly", "zoomIn",
                           "zoomToFit", "toggleSidebar"})
        commands->run(QString::fromLatin1(id), chat);
    // Nine IDs went in and six left a word: forkChat is disabled, zoomToFit has no closure and
    // toggleSidebar was never published. The layout that is already current still runs.
    EXPECT_EQ(ran, (QStringList{"read", "tab", "toggle", "half", "paneOnly", "in"}));
}

TEST_F(CommandsTest, TheShownChatsCommandsFollowItsDaemonStatusAndReadState)
{
    Server s = add(QStringLiteral("Alpha"));
    ServerConnection &c = app->connection(s.id);
    SessionInfo info;
    info.id = QStringLiteral("c1");
    info.agent = QStringLiteral("claude");
    info.status = SessionStatus::idle;
    c.setSessions({info});
    SessionActionHost host(*app);
    const SessionSelection chat{s.id, QStringLiteral("c1")};
    // Fills fresh values on each call, so every check sees the connection and the store as they
    // are at that moment.
    const auto focusedOn = [&](const std::optional<SessionSelection> &shown) {
        FocusedValues values;
        FocusedChatCommands::fill(values, *app, shown, host);
        return values;
    };
    const auto greet = [&](const QString &version) {
        DaemonHello hello;
        hello.daemon.version = version;
        c.setHello(hello);
    };

    // No chat shown (or the draft): the commands stay disabled.
    EXPECT_FALSE(enabled("forkChat", focusedOn(std::nullopt)));
    // An empty session ID stands for the draft, which the daemon has no chat for.
    EXPECT_FALSE(enabled("readChat", focusedOn(SessionSelection{s.id, QString()})));
    EXPECT_FALSE(enabled("newBrowserTab", focusedOn(std::nullopt)));

    // Fork needs a daemon that greeted with 0.5.8 or later (numeric parts).
    EXPECT_FALSE(focusedOn(chat).forkChat.has_value());
    // A browser tab needs only a shown chat, so it is offered before the daemon has greeted.
    EXPECT_TRUE(enabled("newBrowserTab", focusedOn(chat)));
    // The last pair is the reason for comparing numbers: 10 is greater than 8, while as text
    // "0.5.10" would sort before "0.5.8".
    const std::pair<const char *, bool> versions[] = {{"0.5.7", false}, {"0.5.8", true}, {"0.5.10", true}};
    // The loop leaves the daemon at 0.5.10, which the fork checks further down rely on.
    for (const auto &[version, offered] : versions) {
        greet(QString::fromLatin1(version));
        EXPECT_EQ(focusedOn(chat).forkChat.has_value(), offered) << version;
        EXPECT_EQ(enabled("forkChat", focusedOn(chat)), offered) << version;
    }
    // Present but disabled while the chat works or waits for an approval, and while the AI is off.
    for (SessionStatus status : {SessionStatus::working, SessionStatus::needsApproval}) {
        info.status = status;
        // setSessions() is called again after each edit, because changing the local info alone
        // does not tell the connection.
        c.setSessions({info});
        // A command can be present and still disabled, so both are checked: presence follows the
        // daemon's version, the enabled state follows the chat and the server.
        EXPECT_TRUE(focusedOn(chat).forkChat.has_value());
        EXPECT_FALSE(enabled("forkChat", focusedOn(chat)));
    }
    info.status = SessionStatus::idle;
    c.setSessions({info});
    EXPECT_TRUE(enabled("forkChat", focusedOn(chat)));
    s.storedAI = false;
    // s is the test's own copy; the change counts only once the store has it.
    app->store().update(s);
    EXPECT_FALSE(enabled("forkChat", focusedOn(chat)));

    // The read command needs the daemon's read state and names what it does.
    EXPECT_FALSE(enabled("readChat", focusedOn(chat)));
    // The read state has three cases: unset disables the command, true offers Mark as Read and
    // false offers Mark as Unread.
    info.unread = true;
    c.setSessions({info});
    EXPECT_EQ(entry("readChat", focusedOn(chat)).title, QStringLiteral("Mark as Read"));
    EXPECT_TRUE(enabled("readChat", focusedOn(chat)));
    info.unread = false;
    c.setSessions({info});
    EXPECT_EQ(entry("readChat", focusedOn(chat)).title, QStringLiteral("Mark as Unread"));
    // A chat the server does not list has no read command.
    EXPECT_FALSE(enabled("readChat", focusedOn(SessionSelection{s.id, QStringLiteral("gone")})));

    // What a window publishes itself stays.
    FocusedValues own;
    own.forkChat = ForkChatCommand{false, {}};
    FocusedChatCommands::fill(own, *app, chat, host);
    EXPECT_FALSE(own.forkChat->enabled);
}

TEST_F(CommandsTest, ForkFromTheMenuBarRunsThroughTheActionHost)
{
    Server s = add(QStringLiteral("Alpha"));
    ServerConnection &c = app->connection(s.id);
    DaemonHello hello;
    // Later than the 0.5.8 that forking needs, so the command is offered.
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    SessionActionHost host(*app);
    QSignalSpy raised(&host, &SessionActionHost::actionChanged);
    FocusedValues values;
    // This chat was never put in the server's session list; unlike the read command, fork is
    // offered without it.
    FocusedChatCommands::fill(values, *app, SessionSelection{s.id, QStringLiteral("c1")}, host);
    commands->run(QStringLiteral("forkChat"), values);
    // The host took the fork at once (and cleared it to carry it out); the server is not
    // connected, so the fork fails in the host's alert.
    EXPECT_GE(raised.count(), 1);
    // Checked before any events are drained, so taking and clearing the action both happen within
    // run().
    EXPECT_FALSE(host.action().has_value());
    // The failure arrives through the event loop, so the problem can be read only after this.
    testing_support::drainEvents();
    ASSERT_TRUE(host.problem().has_value());
}

TEST_F(CommandsTest, AppCommandsActOnTheModel)
{
    const Server alpha = add(QStringLiteral("Alpha"));
    // App-wide commands need nothing from a window, so empty focused values are enough.
    commands->run(QStringLiteral("addServer"), {});
    EXPECT_TRUE(app->addingServer());
    EXPECT_EQ(app->addingServerGroup(), QString());
    commands->run(QStringLiteral("keys"), {});
    EXPECT_EQ(app->page(), AppModel::Page::keys);
    // Needs the server added above; without one newChat is disabled.
    commands->run(QStringLiteral("newChat"), {});
    ASSERT_NE(app->draft(), nullptr);
    EXPECT_TRUE(app->showingDraft());
    commands->run(QStringLiteral("newFiles"), {});
    ASSERT_TRUE(app->filesSelection().has_value());
    EXPECT_EQ(app->filesSelection()->serverID, alpha.id);
    bool settingsOpened = false;
    // The commands open no settings window themselves but call this hook, so it must be set before
    // the command runs.
    commands->openSettings = [&] { settingsOpened = true; };
    commands->run(QStringLiteral("settings"), {});
    EXPECT_TRUE(settingsOpened);
}

TEST_F(CommandsTest, RecentItemsFollowTheCountAndTheRows)
{
    const Server alpha = add(QStringLiteral("Alpha"));
    SessionInfo named = chat(QStringLiteral("a"));
    named.title = QStringLiteral("Fix & ship");
    app->connection(alpha.id).setSessions({named, chat(QStringLiteral("b")), chat(QStringLiteral("c"))});
    // b is recorded before a, so a is the newer and takes the first row. c is never recorded and
    // gets no row, which leaves two.
    app->recentChats().record({alpha.id, QStringLiteral("b")}, time.clock.now());
    app->recentChats().record({alpha.id, QStringLiteral("a")}, time.clock.now());
    const auto rows = commands->recentRows();
    ASSERT_EQ(rows.size(), 2);

    // The count is clamped to 1 to 8; every position gets an item, with a chat there or not.
    EXPECT_EQ(RecentChatCommands::limit(0), 1);
    // Both ends are held: 0 becomes 1 and 12 becomes 8.
    EXPECT_EQ(RecentChatCommands::limit(12), 8);
    struct Case {
        std::optional<int> count;
        int numbered;
    };
    // The case without a stored count has to come first, since each later case leaves its value in
    // the defaults. Unset gives 4 positions, and -3 gives 1 just as 0 does.
    for (const Case c : {Case{std::nullopt, 4}, Case{0, 1}, Case{-3, 1}, Case{12, 8}, Case{1, 1}}) {
        if (c.count)
            defaults.setValue(QStringLiteral("sidebar.recentCount"), *c.count);
        const auto items = RecentChatCommands::items(rows, RecentChatCommands::storedCount());
        // The two extra items are Next and Previous, so a stored 12 gives 8 + 2 = 10 items. A
        // failure prints -99 for the case with no stored count.
        ASSERT_EQ(items.size(), c.numbered + 2) << c.count.value_or(-99);
        // Numbered positions take indexes 0 to numbered - 1, so Next sits at numbered and Previous
        // right after it.
        EXPECT_EQ(items[c.numbered].title, QStringLiteral("Next Recent Chat"));
        EXPECT_EQ(items[c.numbered + 1].shortcut, QStringLiteral("Ctrl+Shift+Tab"));
        EXPECT_EQ(items[c.numbered - 1].shortcut, QStringLiteral("Alt+%1").arg(c.numbered));
    }
    // The last case above left the count at 1; the menu commands run below read the stored value
    // again.
    defaults.setValue(QStringLiteral("sidebar.recentCount"), 4);
    const auto items = RecentChatCommands::items(rows, 4);
    EXPECT_EQ(items[0].title, QStringLiteral("Fix & ship")); // the chat's own title, verbatim
    // Chat b was given no title, so its item shows this default and still works.
    EXPECT_EQ(items[1].title, QStringLiteral("New chat"));
    EXPECT_TRUE(items[1].enabled);
    // Positions without a chat keep their place, disabled.
    EXPECT_EQ(items[3].title, QStringLiteral("Recent Chat 4"));
    EXPECT_FALSE(items[3].enabled);
    EXPECT_EQ(items[3].shortcut, QStringLiteral("Alt+4"));
    EXPECT_EQ(items[4].id, QStringLiteral("recent.next"));

    // The menu items do not depend on the sidebar's block being shown.
    defaults.setBool(QStringLiteral("sidebar.recentChats"), false);
    // IDs count from zero, so recent.1 is the second row, chat b, whose item is titled with
    // position 2.
    commands->run(QStringLiteral("recent.1"), {});
    EXPECT_EQ(app->selection(), (SessionSelection{alpha.id, QStringLiteral("b")}));
    // The fourth position exists because the count is 4, but only two rows fill it, so the
    // selection must stay on b.
    commands->run(QStringLiteral("recent.3"), {}); // no row: nothing
    EXPECT_EQ(app->selection(), (SessionSelection{alpha.id, QStringLiteral("b")}));
}

TEST_F(CommandsTest, NextAndPreviousStepThroughEveryRowAndWrap)
{
    const Server alpha = add(QStringLiteral("Alpha"));
    app->connection(alpha.id).setSessions({chat(QStringLiteral("a")), chat(QStringLiteral("b")), chat(QStringLiteral("c"))});
    // Recorded oldest first, so the rows read a, b, c from the newest down.
    for (const char *id : {"c", "b", "a"})
        app->recentChats().record({alpha.id, QString::fromLatin1(id)}, time.clock.now());
    // Taken once and passed to each step, so the order stays fixed however the selection changes.
    const auto rows = app->recentChats().rows(*app, 8);
    // Gives an empty string when no chat is selected.
    const auto shown = [&] { return app->selection() ? app->selection()->sessionID : QString(); };

    RecentChatCommands::step(+1, rows, *app);
    EXPECT_EQ(shown(), QStringLiteral("a")); // nothing shown: the first
    app->setSelection(std::nullopt);
    RecentChatCommands::step(-1, rows, *app);
    EXPECT_EQ(shown(), QStringLiteral("c")); // going back: the last
    RecentChatCommands::step(+1, rows, *app);
    EXPECT_EQ(shown(), QStringLiteral("a")); // wraps
    RecentChatCommands::step(-1, rows, *app);
    EXPECT_EQ(shown(), QStringLiteral("c"));

    // With a terminal focused the keys go to it and the chat stays.
    bool handed = false;
    // The assignment is also the return value: answering true tells step() that the terminal took
    // the key.
    RecentChatCommands::step(+1, rows, *app, [&] { return handed = true; });
    EXPECT_TRUE(handed);
    EXPECT_EQ(shown(), QStringLiteral("c"));
    // With no rows there is nothing to step to, so the selection is left alone.
    RecentChatCommands::step(+1, {}, *app);
    EXPECT_EQ(shown(), QStringLiteral("c"));
}

TEST_F(CommandsTest, NextAndPreviousAreDisabledWithoutRows)
{
    EXPECT_FALSE(enabled("recent.next"));
    EXPECT_FALSE(enabled("recent.previous"));
    // The first position is there, disabled, with its number.
    const auto first = commands->command(QStringLiteral("recent.0"), {});
    // The position exists even with no server and no chat; its title is the zero-based index plus
    // one.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->title, QStringLiteral("Recent Chat 1"));
    EXPECT_FALSE(first->enabled);
}

TEST_F(CommandsTest, AboutCreditsNameTheChannelAndTheDaemon)
{
    EXPECT_EQ(AboutCredits::make(AppChannel::development, QStringLiteral("d")).channel, QStringLiteral("Development build"));
    // With no channel known the credits fall back to the Linux build.
    EXPECT_EQ(AboutCredits::make(std::nullopt, QStringLiteral("d")).channel, QStringLiteral("Linux build"));
    EXPECT_EQ(AboutCredits::channelName(AppChannel::appStore), QStringLiteral("Mac App Store"));
    EXPECT_EQ(AboutCredits::detailsLine(std::nullopt, std::nullopt), QStringLiteral("unknown · Vantle Daemon not bundled"));
    // As the app makes them, the commands name the daemon the app carries.
    ASSERT_TRUE(commands->bundledDaemonVersion);
    // The hook is tested before this call because calling an empty std::function throws.
    EXPECT_EQ(commands->bundledDaemonVersion(), BundledDaemon::bundledVersion());
    std::optional<AboutCredits> shown;
    commands->showAbout = [&](const AboutCredits &credits) { shown = credits; };
    commands->channel = AppChannel::testFlight;
    // Replaces the real lookup with a fixed version, so the text does not depend on what the build
    // carries.
    commands->bundledDaemonVersion = [] { return std::optional<QString>(QStringLiteral("1.2")); };
    commands->run(QStringLiteral("about"), {});
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->channel, QStringLiteral("TestFlight"));
    // Only the end is compared, since the part before it comes from the running build.
    EXPECT_TRUE(shown->details.endsWith(QStringLiteral(" · Vantle Daemon 1.2")));
}

TEST_F(CommandsTest, CheckingForUpdates)
{
    EXPECT_EQ(
        UpdateCheckAlert::forOutcome(UpdateCheckOutcome::couldNotCheck(), QStringLiteral("host.example"), QStringLiteral("1.0")),
        (UpdateCheckAlert{QStringLiteral("Couldn't Check for Updates"),
                          QStringLiteral("Vantle couldn't reach host.example. Try again later.")}));
    // Without a version the sentence still has to read well, so "unknown" takes its place.
    EXPECT_EQ(UpdateCheckAlert::forOutcome(UpdateCheckOutcome::upToDate(), QString(), std::nullopt)->informativeText,
              QStringLiteral("unknown is the newest version."));
    // An available update has no alert of its own: the command opens its links instead.
    EXPECT_FALSE(UpdateCheckAlert::forOutcome(UpdateCheckOutcome::update({}), QString(), std::nullopt));

    QList<UpdateCheckAlert> alerts;
    QList<QUrl> tried;
    commands->showAlert = [&](const UpdateCheckAlert &alert) { alerts << alert; };
    commands->openLink = [&](const QUrl &url) {
        tried << url;
        // Only the second call reports success, so the first link fails, the second opens and the
        // third must not be tried.
        return tried.size() == 2;
    };
    const QList<QUrl> links{QUrl(QStringLiteral("https://a.example")), QUrl(QStringLiteral("https://b.example")),
                            QUrl(QStringLiteral("https://c.example"))};
    // The captures of a coroutine lambda live in the closure, not in the task, so this one has to
    // stay in checkNow until the task is done. settle() runs before it is replaced.
    commands->checkNow = [&]() -> QCoro::Task<UpdateCheckOutcome> { co_return UpdateCheckOutcome::update(links); };
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(tried, links.mid(0, 2)); // stops at the first that opens

    commands->checkNow = []() -> QCoro::Task<UpdateCheckOutcome> { co_return UpdateCheckOutcome::upToDate(); };
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Vantle is up to date"));

    // With the update framework in use, the framework checks and this command shows nothing.
    bool framework = false;
    // checkNow still answers "up to date" here, so a second alert would appear if the command went
    // on to its own check; the count stays at 1.
    commands->updaterCheck = [&] { framework = true; };
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    EXPECT_TRUE(framework);
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(CommandsTest, CheckForUpdatesAsksTheUpdateNotice)
{
    // The notice is asked of the service the person named.
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://127.0.0.1:9/"));
    // The address is shared by the whole process. The guard clears it even when a failed ASSERT
    // leaves the test early, so later tests don't inherit it.
    const auto unname = qScopeGuard([] { AppEnvironment::setAccountServiceAddress({}); });
    // Captured by reference below, so assigning a new text changes what the next check receives.
    QByteArray reply = R"({"update":"none"})";
    int asked = 0;
    // Stands in for the network: every request gets status 200 with the current reply, and only
    // the body differs between the three checks.
    app->appStatus().fetch = [&](HttpRequest) -> QCoro::Task<HttpResponse> {
        ++asked;
        HttpResponse answer{200, reply};
        co_return answer;
    };
    QList<UpdateCheckAlert> alerts;
    QList<QUrl> tried;
    commands->showAlert = [&](const UpdateCheckAlert &alert) { alerts << alert; };
    commands->openLink = [&](const QUrl &url) {
        tried << url;
        return true;
    };
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    // One command makes one request, with no second try.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Vantle is up to date"));

    reply = R"({"update":"suggested","url":"https://vantle.example/get"})";
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    // The count is still the one from the first check, since a suggested update opens its address
    // and shows no alert.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(tried, QList<QUrl>{QUrl(QStringLiteral("https://vantle.example/get"))});

    // The status is still 200, but a body that can't be read counts as a failed check, with the
    // same alert as an unreachable service.
    reply = "not json";
    commands->run(QStringLiteral("checkForUpdates"), {});
    settle();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1].message, QStringLiteral("Couldn't Check for Updates"));
    // The host is taken from the address in use, so the text names the service that was asked.
    EXPECT_EQ(alerts[1].informativeText,
              QStringLiteral("Vantle couldn't reach %1. Try again later.").arg(app->appStatus().base().host()));
}

TEST_F(CommandsTest, TheMuteSubmenuOffersTheChoicesOrUnmute)
{
    // Builds the submenu anew on each call, so it follows the current mute state.
    const auto titles = [this] {
        QStringList out;
        for (const auto &item : entry("mute").items)
            out << item.title;
        return out;
    };
    EXPECT_EQ(
        titles(),
        (QStringList{QStringLiteral("For 1 Hour"), QStringLiteral("Until 8 AM"), QStringLiteral("Until I Turn It Back On")}));
    QSignalSpy changed(commands.get(), &VantleCommands::changed);
    commands->run(QStringLiteral("mute.indefinitely"), {});
    EXPECT_GE(changed.count(), 1);
    const QList<MenuCommand> muted = entry("mute").items;
    // While muted, the submenu holds only a heading and Unmute; the three lengths are gone.
    ASSERT_EQ(muted.size(), 2);
    // A section is a heading, so the state is shown as text above the one item that acts.
    EXPECT_EQ(muted[0].kind, MenuCommand::Kind::section);
    EXPECT_EQ(muted[0].title, QStringLiteral("Muted"));
    EXPECT_EQ(muted[1].title, QStringLiteral("Unmute"));
    EXPECT_EQ(muted[1].symbol, QStringLiteral("bell"));
    commands->run(QStringLiteral("mute.unmute"), {});
    EXPECT_FALSE(app->mute().until().has_value());

    // An hour's mute reads until when; once over it offers the choices again, even before it is
    // cleared.
    commands->run(QStringLiteral("mute.hour"), {});
    ASSERT_TRUE(app->mute().until().has_value());
    EXPECT_TRUE(entry("mute").items[0].title.startsWith(QStringLiteral("Muted until ")));
    // An hour is 3600 seconds, so this goes one second past its end.
    time.clock.advanceSeconds(3601);
    // Nothing has cleared the mute; the submenu compares its end with the clock and so offers the
    // three lengths again.
    EXPECT_EQ(entry("mute").items.size(), 3);
}

} // namespace
} // namespace app_model_test
