// One main window's root view: its remembered selection, the sidebar toggle, which sheet and alert
// show, the requests that open them, and what the window does as it becomes active or not.

#include "../model/AppModelFixture.h"

#include "app/window/MainWindowDetail.h"
#include "app/window/RootViewState.h"
#include "browser/BrowserItemStore.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

using Sheet = RootViewState::Sheet;
using Alert = RootViewState::Alert;

class RootViewTest : public AppModelTest {
protected:
    Server alpha;
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        alpha = add(QStringLiteral("Alpha"), QStringLiteral("Work"));
    }
};

TEST_F(RootViewTest, RememberedSelectionTexts)
{
    const QUuid id = QUuid::createUuid();
    const QString server = uuidText(id);
    struct Case {
        QString saved;
        std::optional<QString> chat;
        std::optional<QUuid> serverID;
    };
    const Case cases[] = {
        {server + QStringLiteral("/c1"), QStringLiteral("c1"), id},
        {server + QStringLiteral("/a/b"), QStringLiteral("a/b"), id}, // the chat id keeps its own "/"
        {server + QStringLiteral("/"), std::nullopt, id},             // a server's page
        {QStringLiteral("not-a-uuid/c1"), std::nullopt, std::nullopt},
        {QStringLiteral("not-a-uuid/"), std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
        {server, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto restored = RootViewState::parseSelection(c.saved);
        EXPECT_EQ(restored.chatID, c.chat) << qPrintable(c.saved);
        EXPECT_EQ(restored.serverID, c.serverID) << qPrintable(c.saved);
    }
}

TEST_F(RootViewTest, AWindowRestoresWhereItWasUnlessTheModelShowsSomethingAlready)
{
    RootViewState first(*app);
    first.setSavedSelection(uuidText(alpha.id) + QStringLiteral("/c1"));
    first.appear();
    EXPECT_EQ(app->selection(), (SessionSelection{alpha.id, QStringLiteral("c1")}));
    EXPECT_EQ(app->selectedServerID(), alpha.id);

    // A second window opened now keeps the chat; its own text is not applied but follows.
    RootViewState second(*app);
    second.setSavedSelection(uuidText(alpha.id) + QStringLiteral("/"));
    second.appear();
    EXPECT_EQ(app->selection(), (SessionSelection{alpha.id, QStringLiteral("c1")}));
    EXPECT_EQ(second.savedSelection(), uuidText(alpha.id) + QStringLiteral("/c1"));

    // Whatever is shown next is remembered by every window on screen.
    app->showServer(alpha.id);
    EXPECT_EQ(first.savedSelection(), uuidText(alpha.id) + QStringLiteral("/"));
    app->showPage(AppModel::Page::keys);
    EXPECT_EQ(second.savedSelection(), QString());

    // A server id no longer saved is still restored: the detail decides what shows.
    const QUuid gone = QUuid::createUuid();
    RootViewState third(*app);
    third.setSavedSelection(uuidText(gone) + QStringLiteral("/"));
    third.appear();
    EXPECT_EQ(app->selectedServerID(), gone);
    EXPECT_EQ(MainWindowDetail::of(*app).kind, MainWindowDetail::Kind::keys);
    app->setPage(std::nullopt);
    EXPECT_EQ(MainWindowDetail::of(*app).kind, MainWindowDetail::Kind::placeholder);
}

TEST_F(RootViewTest, TheSidebarToggleBringsBothColumnsBackOrHidesTheSidebar)
{
    RootViewState root(*app);
    EXPECT_TRUE(root.sidebarShown());
    root.toggleSidebar();
    EXPECT_FALSE(root.sidebarShown());
    root.toggleSidebar();
    EXPECT_TRUE(root.sidebarShown());
}

TEST_F(RootViewTest, TheSidebarStandsBesideTheDetailOnlyWhileBothFit)
{
    // A chat with its pane beside it needs 360 + 1 + 320; the sidebar needs 240 and its divider.
    struct Case {
        double width, detail;
        bool fits;
    };
    const QList<Case> cases{{0, 681, true},    {800, 681, false}, {922, 681, true},
                            {921, 681, false}, {800, 0, true},    {480, 0, true}};
    for (const auto &c : cases)
        EXPECT_EQ(RootViewState::sidebarFits(c.width, c.detail), c.fits) << c.width << " " << c.detail;

    RootViewState root(*app);
    root.setRoom(800, 681);
    EXPECT_TRUE(root.sidebarShown());
    EXPECT_FALSE(root.sidebarDocked());
    EXPECT_FALSE(root.sidebarFloating());
    // Asked for without room, it shows over the detail; the person's choice stays as it was.
    root.toggleSidebar();
    EXPECT_TRUE(root.sidebarFloating());
    EXPECT_TRUE(root.sidebarShown());
    // Choosing something in it puts it away, and so does a sheet one of its menus brings.
    app->setPage(AppModel::Page::keys);
    EXPECT_FALSE(root.sidebarFloating());
    root.toggleSidebar();
    ASSERT_TRUE(root.sidebarFloating());
    root.showSettings();
    EXPECT_FALSE(root.sidebarFloating());
    root.dismissSheet();
    root.toggleSidebar();
    root.toggleSidebar();
    EXPECT_FALSE(root.sidebarFloating());
    // The room coming back docks it again and ends the floating one.
    root.toggleSidebar();
    root.setRoom(1200, 681);
    EXPECT_FALSE(root.sidebarFloating());
    EXPECT_TRUE(root.sidebarDocked());
    // With room, the toggle hides and shows the column as before.
    root.toggleSidebar();
    EXPECT_FALSE(root.sidebarDocked());
    root.setRoom(800, 681);
    root.setRoom(1200, 681);
    EXPECT_FALSE(root.sidebarDocked()) << "a sidebar the person hid stays hidden when room comes";
}

TEST_F(RootViewTest, OneSheetAtATimeAndDismissingClearsWhatPresentedIt)
{
    RootViewState root(*app);
    root.appear();
    EXPECT_EQ(root.sheet(), Sheet::none);
    struct Case {
        const char *name;
        std::function<void()> ask;
        Sheet sheet;
        std::function<bool()> cleared;
    };
    const Case cases[] = {
        {"add server", [&] { root.addServer(QStringLiteral("Lab")); }, Sheet::addServer, [&] { return !app->addingServer(); }},
        {"server picker", [&] { app->setChoosingChatServer(true); }, Sheet::chooseServer,
         [&] { return !app->choosingChatServer(); }},
        {"device settings", [&] { root.showSettings(); }, Sheet::device, [] { return true; }},
        {"account", [&] { root.showAccount(); }, Sheet::account, [] { return true; }},
        {"archive", [&] { app->setShowingArchive(true); }, Sheet::archive, [&] { return !app->showingArchive(); }},
        {"qr", [&] { app->setQrLink(LinkQR{QUrl(QStringLiteral("https://x.example"))}); }, Sheet::qrLink,
         [&] { return !app->qrLink(); }},
        {"usage", [&] { root.showUsage(); }, Sheet::usage, [] { return true; }},
        {"sidebar sheet", [&] { root.present(SidebarSheet::logIn(alpha)); }, Sheet::sidebarSheet,
         [&] { return !root.sidebarSheet(); }},
    };
    for (const auto &c : cases) {
        c.ask();
        EXPECT_EQ(root.sheet(), c.sheet) << c.name;
        root.dismissSheet();
        EXPECT_EQ(root.sheet(), Sheet::none) << c.name;
        EXPECT_TRUE(c.cleared()) << c.name;
    }
    EXPECT_EQ(app->addingServerGroup(), QStringLiteral("Lab"));

    // Two asked at once: the first of the fixed order shows, the other after it.
    root.showUsage();
    app->setChoosingChatServer(true);
    EXPECT_EQ(root.sheet(), Sheet::chooseServer);
    root.dismissSheet();
    EXPECT_EQ(root.sheet(), Sheet::usage);
}

TEST_F(RootViewTest, AServerAddedByTheWizardGetsItsSetUpSheetOnceTheWizardCloses)
{
    RootViewState root(*app);
    root.appear();
    root.addServer(QString());
    root.dismissSheet(); // closed without adding anything
    EXPECT_EQ(root.sheet(), Sheet::none);
    root.addServer(QString());
    root.serverAdded(alpha);
    EXPECT_EQ(root.sheet(), Sheet::addServer);
    root.dismissSheet();
    ASSERT_EQ(root.sheet(), Sheet::sidebarSheet);
    EXPECT_EQ(root.sidebarSheet()->kind, SidebarSheet::Kind::setUp);
    EXPECT_EQ(root.sidebarSheet()->id(), QStringLiteral("setup-") + uuidText(alpha.id));
}

TEST_F(RootViewTest, RequestsAreTakenAtOnceCanBeMadeAgainAndWaitForAWindow)
{
    RootViewState root(*app);
    // Made while no main window shows: acted on when one first appears.
    app->setRequestedSheet(SidebarSheet::logIn(alpha));
    app->setSetUpRequest(alpha);
    EXPECT_TRUE(app->requestedSheet().has_value());
    root.appear();
    EXPECT_FALSE(app->requestedSheet().has_value());
    EXPECT_FALSE(app->setUpRequest().has_value());
    ASSERT_TRUE(root.sidebarSheet().has_value());
    EXPECT_EQ(root.sidebarSheet()->kind, SidebarSheet::Kind::setUp); // the later of the two
    root.dismissSheet();

    // The same request again presents the sheet again.
    for (int i = 0; i < 2; ++i) {
        app->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::checkIdentity, alpha));
        EXPECT_FALSE(app->requestedSheet().has_value());
        ASSERT_EQ(root.sheet(), Sheet::sidebarSheet);
        EXPECT_EQ(root.sidebarSheet()->kind, SidebarSheet::Kind::checkIdentity);
        root.dismissSheet();
    }
    // A window that went away takes nothing; another one on screen does.
    root.disappear();
    RootViewState other(*app);
    other.appear();
    app->setSetUpRequest(alpha);
    EXPECT_FALSE(root.sidebarSheet().has_value());
    ASSERT_TRUE(other.sidebarSheet().has_value());
    EXPECT_EQ(other.sidebarSheet()->kind, SidebarSheet::Kind::setUp);
}

TEST_F(RootViewTest, TheUnlockPromptPutOffInAWindowReturnsWhenTheWindowIsNextActive)
{
    RootViewState root(*app);
    RootViewState other(*app);
    root.appear();
    other.appear();
    root.setNeedsUnlock(true);
    other.setNeedsUnlock(true);
    EXPECT_EQ(root.sheet(), Sheet::unlock);
    root.dismissSheet();
    EXPECT_TRUE(root.unlockLater());
    EXPECT_EQ(root.sheet(), Sheet::none);
    EXPECT_EQ(other.sheet(), Sheet::unlock); // the other window still asks
    QSignalSpy activated(&root, &RootViewState::activated);
    root.setActive(true); // it came on screen active: nothing changed
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(root.sheet(), Sheet::none);
    root.setActive(false);
    root.setActive(true);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(root.sheet(), Sheet::unlock);
    root.setUpdateRequired(true);
    EXPECT_EQ(root.sheet(), Sheet::none);
    root.setUpdateRequired(false);
    root.setNeedsUnlock(false); // unlocked
    EXPECT_EQ(root.sheet(), Sheet::none);
}

TEST_F(RootViewTest, ARemovalNoticeOpensTheAccountSheet)
{
    RootViewState root(*app);
    root.setRemovedNotice(true);
    EXPECT_EQ(root.sheet(), Sheet::none); // not on screen yet
    root.appear();
    EXPECT_EQ(root.sheet(), Sheet::account);
    root.dismissSheet();
    root.setRemovedNotice(false);
    root.setRemovedNotice(true);
    EXPECT_EQ(root.sheet(), Sheet::account);
}

TEST_F(RootViewTest, AlertsAndTheirDismissal)
{
    RootViewState root(*app);
    root.appear();
    app->setTerminalProblem(QStringLiteral("No <b>shell</b>"));
    EXPECT_EQ(root.alert(), Alert::terminalProblem);
    root.dismissAlert();
    EXPECT_FALSE(app->terminalProblem().has_value()); // it does not show again
    app->setKeyRequestGone(true);
    EXPECT_EQ(root.alert(), Alert::keyRequestGone);
    root.dismissAlert();
    EXPECT_FALSE(app->keyRequestGone());
    EXPECT_EQ(root.alert(), Alert::none);
}

TEST_F(RootViewTest, LeavingTheActivePhaseWritesTheServerListAtOnce)
{
    RootViewState root(*app);
    Server changed = alpha;
    changed.name = QStringLiteral("Renamed");
    app->saveServer(changed, true);
    ASSERT_TRUE(app->store().unsaved());
    QSignalSpy deactivated(&root, &RootViewState::deactivated);
    root.setActive(false);
    EXPECT_FALSE(app->store().unsaved());
    EXPECT_EQ(deactivated.count(), 1);
    QFile file(path("servers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Renamed"));
}

TEST_F(RootViewTest, TheDetailShowsExactlyOneThing)
{
    const Server beta = add(QStringLiteral("Beta"));
    using Kind = MainWindowDetail::Kind;
    EXPECT_EQ(MainWindowDetail::of(*app).kind, Kind::placeholder);
    app->showServer(beta.id);
    EXPECT_EQ(MainWindowDetail::of(*app).kind, Kind::server);
    EXPECT_EQ(MainWindowDetail::of(*app).server->id, beta.id);
    app->setPage(AppModel::Page::access); // the page shows even with a server chosen
    EXPECT_EQ(MainWindowDetail::of(*app).kind, Kind::access);
    app->openChat({alpha.id, QStringLiteral("c1")});
    auto detail = MainWindowDetail::of(*app);
    ASSERT_EQ(detail.kind, Kind::chat);
    EXPECT_EQ(detail.chat->kind, ChatTarget::Kind::session);
    app->setTerminalSelection(TerminalSelection{alpha.id, QStringLiteral("t1")});
    EXPECT_EQ(MainWindowDetail::of(*app).kind, Kind::terminal);

    // A browser page opened from a chat carries that chat's tray; one opened elsewhere none.
    const BrowserItem fromChat = app->openBrowserTabBesideChat(QStringLiteral("c1"), alpha.id);
    app->setBrowserSelection(BrowserSelection{alpha.id, fromChat.id});
    detail = MainWindowDetail::of(*app);
    EXPECT_EQ(detail.kind, Kind::browser);
    EXPECT_EQ(detail.trayChatID, QStringLiteral("c1"));
    app->setBrowserSelection(BrowserSelection{alpha.id, QUuid::createUuid()});
    EXPECT_FALSE(MainWindowDetail::of(*app).trayChatID.has_value());
    // The window is titled by the entry and its server while one is the detail.
    EXPECT_EQ(MainWindowDetail::of(*app).windowTitle(*app), QStringLiteral("Vantle"));
    const BrowserItem readme = app->browserItems().open(BrowserItem::Kind::document(QStringLiteral("/srv/app/README.md")),
                                                        alpha.id, std::nullopt);
    app->setBrowserSelection(BrowserSelection{alpha.id, readme.id});
    EXPECT_EQ(MainWindowDetail::of(*app).windowTitle(*app), QStringLiteral("README.md \u2014 ") + alpha.name);
    EXPECT_EQ(MainWindowDetail::windowTitle(QStringLiteral("README.md"), QString()), QStringLiteral("README.md"));

    // The draft comes first, while its connection lives.
    app->newChat(beta);
    detail = MainWindowDetail::of(*app);
    ASSERT_EQ(detail.kind, Kind::chat);
    EXPECT_EQ(detail.chat->kind, ChatTarget::Kind::draft);
    EXPECT_EQ(detail.chat->selection.serverID, beta.id);
    app->dropConnection(beta.id);
    settle();
    EXPECT_NE(MainWindowDetail::of(*app).kind, Kind::chat);
}

} // namespace
} // namespace app_model_test
