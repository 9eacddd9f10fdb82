// A web tab's view without a page: which view draws the page, the loading line, the failure
// panel, the bar's address field, the forward badge and the find bar's words, on the manual clock.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "browser/BrowserItemStore.h"
#include "browser/web/views/WebPageFind.h"
#include "browser/web/views/WebTab.h"
#include "browser/web/views/WebTabViewModel.h"
#include "forwards/ForwardRunner.h"
#include "forwards/SavedForward.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>
#include <QTest>

namespace {

// Tests that build view models directly and tests that load the QML view both work on the one app
// made here. Time-dependent steps move only when a test advances the fixture's clock, so each
// pause is checked from both sides without sleeping.
class WebTabViewTest : public ViewTest {
protected:
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("box"));
    // Declared after the fixture, so the tabs are destroyed first: their contexts hold raw
    // pointers to the app's stores.
    std::vector<std::unique_ptr<WebTab>> tabs;

    void SetUp() override
    {
        ViewTest::SetUp();
        EngineApp::set(engine(), fixture.app.get());
    }

    // Opens an entry in the item store and builds a tab over it, with no forward runner in its
    // sources. The fixture owns the tab. The returned pointer stays valid when more tabs are
    // added, since the vector moves only the unique_ptrs.
    WebTab *tabAt(const QString &address)
    {
        const BrowserItem item = fixture.app->browserItems().open(BrowserItem::Kind::web(QUrl(address)), server.id, std::nullopt);
        WebTabContext context;
        context.items = &fixture.app->browserItems();
        context.sources = {&fixture.app->store(), &fixture.app->forwards(), nullptr, &fixture.app->browserItems()};
        tabs.push_back(std::make_unique<WebTab>(item, context));
        return tabs.back().get();
    }
    // Reads the address back from the item store, not from the tab, so a test sees what was really
    // saved. The entry must still exist, since the result is dereferenced unchecked.
    std::optional<QUrl> entryAddress(WebTab *tab) { return fixture.app->browserItems().item(tab->itemID())->kind.url; }
};

TEST(WebTabViewRulesTest, TheLoadingLineShowsProgressButNeverLessThanAStartAndHidesWhenIdle)
{
    struct Case {
        bool loading;
        double progress;
        WebTabViewModel::Line line;
    };
    // The first number is the length, raised to at least 0.05 while loading: 0.01 gives 0.05, 0.6
    // stays 0.6. When idle both numbers are 0, even with progress left at 0.7.
    for (const Case c : {Case{true, 0.01, {0.05, 1}}, Case{true, 0.0, {0.05, 1}}, Case{true, 0.6, {0.6, 1}},
                         Case{true, 1.0, {1.0, 1}}, Case{false, 0.7, {0, 0}}, Case{false, 0.0, {0, 0}}})
        EXPECT_EQ(WebTabViewModel::loadingLine(c.loading, c.progress), c.line) << c.loading << " " << c.progress;
}

TEST_F(WebTabViewTest, OneViewDrawsThePageAndHandsItOverAfterAPause)
{
    WebTab *tab = tabAt(QStringLiteral("https://example.com/"));
    WebTabViewModel first, second;
    first.setTab(tab);
    second.setTab(tab);
    // The first view to appear gets the page. One that appears later must not take it by appearing
    // alone, or two open views would pull the page from each other.
    first.appear();
    second.appear();
    EXPECT_TRUE(first.shown());
    EXPECT_FALSE(second.shown());
    // Without force the page stays where it is.
    second.claimTab(false);
    EXPECT_TRUE(first.shown());

    // "Show Here": neither draws it for a moment, then the second does.
    second.claimTab(true);
    EXPECT_FALSE(first.shown());
    EXPECT_FALSE(second.shown());
    // The two steps bracket the pause: at 0.09 s nobody draws yet, at 0.11 s the second view does.
    fixture.time.clock.advanceSeconds(0.09);
    EXPECT_FALSE(second.shown());
    fixture.time.clock.advanceSeconds(0.02);
    EXPECT_TRUE(second.shown());
    EXPECT_FALSE(first.shown());
    // The tab itself records which view draws it, and this id is what the views sharing a tab
    // agree on.
    EXPECT_EQ(tab->shownIn(), second.viewID());

    // The view that drew it goes: the other takes it at once.
    second.disappear();
    EXPECT_TRUE(first.shown());

    // A third view that goes while not drawing leaves the page alone.
    {
        // This view never calls disappear(): the end of the scope destroys it, so its destruction
        // must not release a page that another view holds.
        WebTabViewModel third;
        third.setTab(tab);
        third.appear();
        EXPECT_FALSE(third.shown());
    }
    EXPECT_TRUE(first.shown());
}

TEST_F(WebTabViewTest, TheAddressFieldOpensFilledOrEmptyAndCommitsOnlyAddresses)
{
    // A new blank tab starts typing, with an empty field and no clear button.
    WebTab *blank = tabAt(WebTab::blankAddress());
    WebTabViewModel blankView;
    blankView.setTab(blank);
    blankView.appear();
    EXPECT_TRUE(blankView.typing());
    // Typing is already on since appear(); beginTyping() is the separate step that fills the typed
    // text, here with nothing because the tab is blank.
    blankView.beginTyping();
    EXPECT_EQ(blankView.typed(), QString());
    blankView.cancelTyping();
    EXPECT_FALSE(blankView.clearShown());
    EXPECT_EQ(blank->addressText(), WebTab::emptyAddressText());

    // One the agent is about to open something in doesn't.
    WebTab *waiting = tabAt(WebTab::blankAddress());
    // Set before the view appears, because appear() is where a blank tab would start typing.
    waiting->setWaitingToOpen(QUrl(QStringLiteral("https://docs.example/start")));
    WebTabViewModel waitingView;
    waitingView.setTab(waiting);
    waitingView.appear();
    EXPECT_FALSE(waitingView.typing());

    // The address shows as host and path; editing opens the whole address.
    const QString full = QStringLiteral("https://docs.example:8443/guide/start?lang=en");
    WebTab *tab = tabAt(full);
    WebTabViewModel view;
    view.setTab(tab);
    view.appear();
    EXPECT_FALSE(view.typing());
    EXPECT_EQ(tab->addressText(), QStringLiteral("docs.example:8443/guide/start"));
    EXPECT_TRUE(view.clearShown());
    // Editing takes two steps: editAddress() turns typing on, then beginTyping() loads the text.
    // The field gets the scheme and query back, which the shown address leaves out.
    view.editAddress();
    ASSERT_TRUE(view.typing());
    view.beginTyping();
    EXPECT_EQ(view.typed(), full);

    // Text that names no address changes nothing.
    for (const char *text : {"", "   ", "word", "two words", "docs example.com"}) {
        view.setTyped(QString::fromLatin1(text));
        EXPECT_FALSE(view.commitTyped()) << text;
        EXPECT_TRUE(view.typing()) << text;
        EXPECT_EQ(entryAddress(tab), QUrl(full)) << text;
    }
    view.cancelTyping();
    EXPECT_FALSE(view.typing());

    // The clear button opens an empty field; a local address gets http.
    view.editEmpty();
    view.beginTyping();
    EXPECT_EQ(view.typed(), QString());
    // Read as a URL just as it stands, this text would have "localhost" as its scheme, so the
    // commit has to see a host and port in it and put http in front.
    view.setTyped(QStringLiteral("localhost:5173/app"));
    EXPECT_TRUE(view.commitTyped());
    EXPECT_FALSE(view.typing());
    EXPECT_EQ(entryAddress(tab), QUrl(QStringLiteral("http://localhost:5173/app")));
    // The next edit is filled again.
    view.editAddress();
    view.beginTyping();
    EXPECT_EQ(view.typed(), QStringLiteral("http://localhost:5173/app"));
}

TEST_F(WebTabViewTest, AFailedPageShowsItsPanelUntilTryAgainOrReload)
{
    WebTab *tab = tabAt(QStringLiteral("https://example.com/docs"));
    WebTabViewModel view;
    view.setTab(tab);
    EXPECT_EQ(view.panelTitle(), QString());
    // Both ways out are run over the same view, so the problem is set anew each round. The title
    // is built from the tab's address, while the text is the problem word for word. The view never
    // appears here: the panel doesn't depend on drawing the page.
    for (auto clear : {&WebTabViewModel::tryAgain, &WebTabViewModel::reloadPage}) {
        tab->setProblem(QStringLiteral("example.com/docs isn't accepting connections."));
        EXPECT_EQ(view.panelTitle(), QStringLiteral("Couldn't open example.com/docs"));
        EXPECT_EQ(view.panelText(), QStringLiteral("example.com/docs isn't accepting connections."));
        (view.*clear)();
        EXPECT_EQ(view.panelTitle(), QString());
        EXPECT_FALSE(tab->hasProblem());
    }
}

TEST_F(WebTabViewTest, APageOnlyTheVPNReachesShowsTheVPNPanelUntilTheNextNavigation)
{
    SavedForward served = SavedForward::newFor(server.id);
    served.targetHost = QStringLiteral("localhost");
    served.targetPort = 5173;
    // Differs from the target port on purpose: the page's address has to match the forward's
    // target, and the port reported below must be 5173, not 15173.
    served.listenPort = 15173;
    fixture.app->forwards().setForwards({served});
    ForwardRunner runner;
    const BrowserItem entry = fixture.app->browserItems().open(
        BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:5173/app"))), server.id, std::nullopt);
    WebTabContext context;
    context.items = &fixture.app->browserItems();
    context.sources = {&fixture.app->store(), &fixture.app->forwards(), &runner, &fixture.app->browserItems(), {}};
    // Says yes for just this server and forward, so the tab must pass both ids correctly to end up
    // asking for the VPN.
    context.sources.onlyThroughVPN = [&](const QUuid &serverID, const QUuid &forwardID) {
        return serverID == server.id && forwardID == served.id;
    };
    tabs.push_back(std::make_unique<WebTab>(entry, context));
    WebTab *tab = tabs.back().get();
    ASSERT_NE(load(QStringLiteral("Vantle.Web"), QStringLiteral("WebTabView"),
                   {{QStringLiteral("tab"), QVariant::fromValue(tab)}}, QSize(900, 600)),
              nullptr);
    // Left in place before the start, to show that the VPN's panel goes first and that the problem
    // under it is kept.
    tab->setProblem(QStringLiteral("An earlier problem."));
    tab->start();
    // The answer may come after start() has returned, so the test waits for it before reading any
    // of its fields.
    ASSERT_TRUE(view_test::waitFor([&] { return tab->needsVPN().has_value(); }));
    EXPECT_EQ(tab->needsVPN()->serverName, QStringLiteral("box"));
    EXPECT_EQ(tab->needsVPN()->port, 5173);
    ASSERT_TRUE(tab->needsVPN()->forward);
    EXPECT_EQ(tab->needsVPN()->forward->id, served.id);
    EXPECT_EQ(runner.state(served.id).kind, ForwardRunner::State::Kind::stopped) << "nothing is started";
    // The VPN's panel covers the page, before the problem's, and offers nothing to do.
    EXPECT_TRUE(item(QStringLiteral("webProblem"))->isVisible());
    QString shown;
    // Gathers the text of every visible item under the panel, depth first, one per line. An item's
    // visibility includes that of its ancestors, so text in a hidden branch is left out. It is a
    // std::function because the lambda calls itself.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
        if (const QVariant text = at->property("text"); text.isValid() && at->isVisible())
            shown += text.toString() + u'\n';
        for (QQuickItem *child : at->childItems())
            collect(child);
    };
    collect(item(QStringLiteral("webProblem")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Opens through Vantle's VPN"))) << shown.toStdString();
    EXPECT_TRUE(
        shown.contains(QStringLiteral("localhost:5173 on box is reached through a forward to its port 5173 in Vantle's VPN. "
                                      "Turn it on to open the page.")))
        << shown.toStdString();
    EXPECT_FALSE(item(QStringLiteral("webTryAgain"))->isVisible());
    EXPECT_EQ(tab->problem(), QStringLiteral("An earlier problem."));

    // A navigation clears it (and the problem) before it opens.
    tab->navigate(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_FALSE(tab->needsVPN().has_value());
    EXPECT_FALSE(item(QStringLiteral("webProblem"))->isVisible());
}

TEST_F(WebTabViewTest, TheForwardBadgeNamesTheForwardAndMarksItInTheSidebarForAMoment)
{
    auto forwardTo = [&](qint64 port) {
        SavedForward forward = SavedForward::newFor(server.id);
        forward.targetHost = QStringLiteral("localhost");
        forward.targetPort = port;
        // Kept apart from the target port (5173 listens on 6173), so a badge that named the wrong
        // one would fail.
        forward.listenPort = port + 1000;
        return forward;
    };
    const SavedForward vite = forwardTo(5173), api = forwardTo(8080);
    fixture.app->forwards().setForwards({vite, api});
    // The server starts collapsed, so that revealing has to expand it before the marked forward
    // can be seen.
    fixture.app->setCollapsedServers({server.id});

    WebTab *other = tabAt(QStringLiteral("http://localhost:3000/"));
    WebTabViewModel none;
    none.setTab(other);
    EXPECT_EQ(none.forwardBadge(), QString());

    WebTab *first = tabAt(QStringLiteral("http://localhost:5173/"));
    WebTab *second = tabAt(QStringLiteral("http://localhost:8080/health"));
    WebTabViewModel one, two;
    one.setTab(first);
    one.setApp(fixture.app.get());
    two.setTab(second);
    two.setApp(fixture.app.get());
    EXPECT_EQ(one.forwardBadge(),
              QStringLiteral("localhost:5173 on box is reached through a forward from this computer to its port 5173."));

    // Revealing does three things at once: it expands the server, opens its list of forwards and
    // marks this forward.
    one.revealForward();
    EXPECT_FALSE(fixture.app->collapsedServers().contains(server.id));
    EXPECT_TRUE(fixture.app->openForwards().contains(server.id));
    EXPECT_EQ(fixture.app->revealedForward(), vite.id);
    // Another forward revealed within the two seconds stays marked past the first one's end.
    fixture.time.clock.advanceSeconds(1.5);
    two.revealForward();
    fixture.time.clock.advanceSeconds(0.6);
    EXPECT_EQ(fixture.app->revealedForward(), api.id);
    fixture.time.clock.advanceSeconds(1.5);
    EXPECT_EQ(fixture.app->revealedForward(), std::nullopt);
}

TEST_F(WebTabViewTest, TheFindBarCountsWhatThePageFoundAndForgetsItWhenClosed)
{
    WebTab *tab = tabAt(QStringLiteral("https://example.com/"));
    WebPageFind find;
    find.setTab(tab);
    find.show();
    EXPECT_TRUE(find.isOpen());
    EXPECT_EQ(find.statusText(), QString());
    find.setQuery(QStringLiteral("road"));
    // Nothing is said before the page answers.
    EXPECT_EQ(find.statusText(), QString());
    EXPECT_FALSE(find.canStep());
    struct Case {
        int matches, active;
        const char *status;
        bool step;
    };
    // The last case has matches but none active yet, which reads as the first: 3 and 0 give "1 of
    // 3". Stepping depends on there being a match at all.
    for (const Case c :
         {Case{7, 2, "2 of 7", true}, Case{1, 1, "1 of 1", true}, Case{0, 0, "Not found", false}, Case{3, 0, "1 of 3", true}}) {
        // There is no page to search, so the test sends the tab's answer itself.
        Q_EMIT tab->textFound(c.matches, c.active);
        EXPECT_EQ(find.statusText(), QString::fromLatin1(c.status)) << c.matches << " " << c.active;
        EXPECT_EQ(find.canStep(), c.step) << c.matches;
    }
    // A new text forgets the old answer; closing forgets it too and late answers are dropped.
    find.setQuery(QStringLiteral("roads"));
    EXPECT_EQ(find.statusText(), QString());
    find.close();
    EXPECT_FALSE(find.isOpen());
    Q_EMIT tab->textFound(4, 1);
    EXPECT_EQ(find.statusText(), QString());
    // Clearing the field says nothing.
    find.show();
    find.setQuery(QString());
    // Zero matches for an empty query must not read "Not found", as they do for a real one.
    Q_EMIT tab->textFound(0, 0);
    EXPECT_EQ(find.statusText(), QString());
}

TEST_F(WebTabViewTest, TheViewShowsThePlaceholderWhileAnotherDrawsThePageAndThePanelOfAFailure)
{
    WebTab *tab = tabAt(QStringLiteral("https://example.com/docs"));
    // Takes the page before the QML view is loaded, so the loaded view starts out without it.
    WebTabViewModel elsewhere;
    elsewhere.setTab(tab);
    elsewhere.appear();
    ASSERT_NE(load(QStringLiteral("Vantle.Web"), QStringLiteral("WebTabView"),
                   {{QStringLiteral("tab"), QVariant::fromValue(tab)}}, QSize(900, 600)),
              nullptr);
    QQuickItem *placeholder = item(QStringLiteral("webElsewhere"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(item(QStringLiteral("webAddressText"))->property("text").toString(), QStringLiteral("example.com/docs"));
    EXPECT_FALSE(item(QStringLiteral("webBack"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("webForward"))->isEnabled());

    // "Show Here" takes the page after the pause; the other view shows the placeholder then.
    QMetaObject::invokeMethod(item(QStringLiteral("webShowHere")), "clicked");
    fixture.time.clock.advanceSeconds(0.1);
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_FALSE(elsewhere.shown());

    tab->setProblem(QStringLiteral("This device isn't online."));
    EXPECT_TRUE(item(QStringLiteral("webProblem"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("webTryAgain")), QStringLiteral("Try Again"));
    QMetaObject::invokeMethod(item(QStringLiteral("webTryAgain")), "clicked");
    EXPECT_FALSE(item(QStringLiteral("webProblem"))->isVisible());

    // The field takes over the address area while typing, and Escape brings the address back.
    QMetaObject::invokeMethod(item(QStringLiteral("webAddressButton")), "clicked");
    QQuickItem *field = item(QStringLiteral("webAddress"));
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("https://example.com/docs"));
    EXPECT_TRUE(field->hasActiveFocus());
    // Key events go to the item with active focus, so this relies on the focus checked just above.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(item(QStringLiteral("webAddressButton"))->isVisible());
    // Ctrl+L opens it again from anywhere in the view.
    item(QStringLiteral("webTabView"))->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasActiveFocus());
    // The focus going elsewhere in the window ends typing too.
    QQuickItem elsewhereInWindow(window()->contentItem());
    elsewhereInWindow.forceActiveFocus();
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(item(QStringLiteral("webStop"))->property("help").toString(), QStringLiteral("Stop Loading (Ctrl+.)"));
}

} // namespace
