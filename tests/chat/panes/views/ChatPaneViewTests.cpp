// A chat beside its side pane and the chat's tab tray, offscreen.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "chat/panes/views/ChatPaneModel.h"
#include "browser/WebsiteData.h"
#include "chat/panes/views/WaitingTrayModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "connection/wire/TerminalInfo.h"
#include "servers/views/EngineApp.h"
#include "testing/ConnectionFakes.h"
#include "ui/model/PaneLayoutState.h"

#include <QDir>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <QJSValue>

#include <cmath>

namespace {

TerminalInfo terminalInfo(const QString &id, const QString &title, std::optional<bool> busy = std::nullopt)
{
    TerminalInfo info;
    info.id = id;
    info.title = title;
    info.status = QStringLiteral("running");
    info.busy = busy;
    info.fromChat = QStringLiteral("chat-a");
    return info;
}

class ChatPaneViewTest : public ViewTest {
protected:
    ViewTestApp fixture;
    Server server = fixture.add(QStringLiteral("Alpha"));
    ServerConnection &conn = fixture.app->connection(server.id);
    const QString chat = QStringLiteral("chat-a");
    QList<QUrl> opened;

    void SetUp() override
    {
        ViewTest::SetUp();
        fixture.usedKeys << QStringLiteral("chat.paneWidth") << QStringLiteral("chat.movedToServer");
        EngineApp::set(engine(), fixture.app.get());
        fixture.app->systemBrowser = [this](const QUrl &url) { opened << url; };
        conn.setSessions({ViewTestApp::chat(chat, QStringLiteral("Fix the build"))});
    }
    ChatOpenings &panes() { return fixture.app->chatOpenings(); }
    ChatOpening terminal(const QString &id) { return ChatOpening::terminal(server.id, id); }
    ChatOpening filesView(const QString &path)
    {
        const FilesItem view = fixture.app->fileItems().add(server.id);
        fixture.app->fileItems().setFromChat(view.id, chat);
        fixture.app->fileItems().update(view.id, [&](FilesItem &v) {
            v.right = FilesPlace{FileLocation::server(server.id), path, std::nullopt};
        });
        return ChatOpening::files(server.id, view.id);
    }
    ChatOpening page(const QString &address)
    {
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = server.id;
        item.kind = BrowserItem::Kind::web(QUrl(address));
        item.fromChat = chat;
        auto items = fixture.app->browserItems().items();
        items << item;
        fixture.app->browserItems().setItems(items);
        return ChatOpening::browser(server.id, item.id);
    }
    void add(const ChatOpening &o)
    {
        panes().updatePane(server.id, chat, [&](ChatPane &p) { p.add(o); });
        view_test::drain();
    }
    double width(const QString &name) const { return item(name) ? item(name)->width() : -1; }
    // Keeps a picture of the window for review under the build folder.
    void keep(const char *name)
    {
        QDir().mkpath(QStringLiteral("screens"));
        grab().save(QStringLiteral("screens/%1.png").arg(QString::fromLatin1(name)));
    }
    QObject *loadPane(const QSize &size = QSize(1200, 600))
    {
        return loadSource(QStringLiteral(R"(
import QtQuick
import Vantle.ChatPanes
ChatWithPane {
    anchors.fill: parent
    chatID: "chat-a"
    serverID: "%1"
    Rectangle { objectName: "theChat"; anchors.fill: parent; color: "#eef" }
}
)")
                              .arg(uuidText(server.id))
                              .toUtf8(),
                          size);
    }
    QObject *loadTray(double areaWidth)
    {
        return loadSource(QStringLiteral(R"(
import QtQuick
import Vantle.ChatPanes
Item {
    ChatTabTray { objectName: "tray"; x: 10; y: 10; chatID: "chat-a"; serverID: "%1"; areaWidth: %2 }
}
)")
                              .arg(uuidText(server.id))
                              .arg(areaWidth)
                              .toUtf8(),
                          QSize(900, 120));
    }
};

TEST_F(ChatPaneViewTest, TheChatSharesItsWidthWithTheShownPane)
{
    loadPane();
    EXPECT_FALSE(visible(QStringLiteral("paneGroup")));
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 1200);

    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh"))});
    add(terminal(QStringLiteral("t-1")));
    EXPECT_TRUE(visible(QStringLiteral("paneGroup")));
    EXPECT_EQ(width(QStringLiteral("paneGroup")), 480);
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 719);
    EXPECT_TRUE(visible(QStringLiteral("paneDivider")));
    EXPECT_TRUE(visible(QStringLiteral("paneTerminal")));
    keep("pane-terminal");

    // A Files tab in front replaces the terminal's view; the note shows above it until dismissed.
    add(filesView(QStringLiteral("/srv/app")));
    EXPECT_FALSE(item(QStringLiteral("paneTerminal")));
    EXPECT_TRUE(visible(QStringLiteral("paneFiles")));
    panes().setNote(server.id, chat, QStringLiteral("Copied “make test”: paste it into the terminal."));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("paneNote")));
    EXPECT_EQ(text(QStringLiteral("paneNoteText")), QStringLiteral("Copied “make test”: paste it into the terminal."));
    keep("pane-files-note");
    click(QStringLiteral("dismissNote"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("paneNote")));
    EXPECT_TRUE(panes().notes().isEmpty());

    // Pane Only: the chat stays, zero-wide and transparent; no divider.
    root()->property("layout").value<QObject *>()->setProperty("presetText", QStringLiteral("paneOnly"));
    view_test::drain();
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 0);
    EXPECT_TRUE(item(QStringLiteral("theChat")));
    EXPECT_EQ(width(QStringLiteral("paneGroup")), 1200);
    EXPECT_FALSE(visible(QStringLiteral("paneDivider")));
    // Half and half.
    root()->property("layout").value<QObject *>()->setProperty("presetText", QStringLiteral("half"));
    view_test::drain();
    EXPECT_EQ(width(QStringLiteral("paneGroup")), 600);
}

// A layout the person chooses springs into place and then rests; one that moves nothing, a drag
// and a window resize move at once.
// The menu bar's zoom items act on what the pane shows: a terminal's font, a document once it shows.
TEST_F(ChatPaneViewTest, ThePanesFrontTabPublishesItsZoom)
{
    QObject *root = loadPane();
    const auto published = [&] { return root->property("documentZoom").value<QJSValue>(); };
    EXPECT_FALSE(published().isObject());
    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh"))});
    add(terminal(QStringLiteral("t-1")));
    // The terminal's view publishes its zoom once it is made, which a loaded machine may not have
    // done by the time the pane has its tab.
    ASSERT_TRUE(view_test::waitFor([&] { return published().isObject(); }));
    EXPECT_TRUE(published().property(QStringLiteral("zoomIn")).isCallable());
    EXPECT_TRUE(published().property(QStringLiteral("fit")).isUndefined());

    // A document that could not be read has nothing to zoom.
    BrowserItem item;
    item.id = QUuid::createUuid();
    item.serverID = server.id;
    item.kind = BrowserItem::Kind::document(QStringLiteral("/srv/notes.md"));
    item.fromChat = chat;
    auto items = fixture.app->browserItems().items();
    items << item;
    fixture.app->browserItems().setItems(items);
    add(ChatOpening::browser(server.id, item.id));
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("tryAgain")); }));
    EXPECT_FALSE(published().isObject());
}

TEST_F(ChatPaneViewTest, ChosenLayoutsSpringAndDragsFollowThePointer)
{
    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh"))});
    add(terminal(QStringLiteral("t-1")));
    loadPane();
    auto *model = root()->property("model").value<ChatPaneModel *>();
    auto *layout = root()->property("layout").value<PaneLayoutState *>();
    ASSERT_TRUE(model && layout);
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 719);

    model->applyLayout(QStringLiteral("paneOnly"), layout);
    EXPECT_TRUE(model->springing());
    view_test::drain();
    EXPECT_GT(width(QStringLiteral("chatColumn")), 0); // on its way
    ASSERT_TRUE(view_test::waitFor([&] { return width(QStringLiteral("chatColumn")) == 0 && !model->springing(); }));
    EXPECT_EQ(root()->property("paneShare").toDouble(), 1200);

    // Choosing the layout the chat is in leaves nothing springing.
    model->applyLayout(QStringLiteral("paneOnly"), layout);
    EXPECT_FALSE(model->springing());

    // Chat Only springs the pane away; it stays in sight until the chat has its width back.
    model->applyLayout(QStringLiteral("chatOnly"), layout);
    view_test::drain();
    EXPECT_FALSE(panes().pane(server.id, chat).shown);
    EXPECT_TRUE(visible(QStringLiteral("paneGroup")));
    ASSERT_TRUE(view_test::waitFor([&] { return !visible(QStringLiteral("paneGroup")); }));
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 1200);

    // Half and Half, then a drag before it has settled: the drag takes over at once.
    model->applyLayout(QStringLiteral("half"), layout);
    EXPECT_TRUE(model->springing());
    model->drag(600, -100, 1200, layout);
    EXPECT_FALSE(model->springing());
    view_test::drain();
    EXPECT_EQ(width(QStringLiteral("paneGroup")), 700);
    EXPECT_EQ(width(QStringLiteral("chatColumn")), 499);
}

TEST_F(ChatPaneViewTest, AnOpenPaneWithNothingInItOffersTheNewOpenings)
{
    loadPane();
    panes().updatePane(server.id, chat, [](ChatPane &p) { p.shown = true; });
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("chatPaneEmpty")));
    EXPECT_TRUE(visible(QStringLiteral("new:newBrowserTab")));
    keep("pane-empty");
    click(QStringLiteral("new:showFiles"));
    view_test::drain();
    const ChatPane pane = panes().pane(server.id, chat);
    ASSERT_EQ(pane.tabs.size(), 1);
    EXPECT_EQ(pane.tabs[0].kind, ChatOpening::Kind::files);
    EXPECT_EQ(fixture.app->fileItems().item(pane.tabs[0].itemID)->right.path, QStringLiteral("~"));
    EXPECT_TRUE(visible(QStringLiteral("paneFiles")));
}

TEST_F(ChatPaneViewTest, TheTrayStripsScrollsAndFolds)
{
    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh on alpha")),
                       terminalInfo(QStringLiteral("t-2"), QStringLiteral("build"))});
    add(terminal(QStringLiteral("t-1")));
    add(terminal(QStringLiteral("t-2")));
    loadTray(-1);
    EXPECT_EQ(property(QStringLiteral("tray"), "form").toString(), QStringLiteral("strip"));
    EXPECT_TRUE(visible(QStringLiteral("trayTab:terminal-t-1")));
    EXPECT_EQ(text(QStringLiteral("trayTabTitle")).isEmpty(), false);
    keep("tray-strip");
    const ChatOpening docs = page(QStringLiteral("https://example.com/docs"));
    add(docs);
    EXPECT_EQ(property(QStringLiteral("tray"), "form").toString(), QStringLiteral("scrolls"));
    keep("tray-scrolls");
    // The scrolling row brings the front tab into its middle, as far as its ends allow.
    const auto place = [&](const ChatOpening &o) {
        QQuickItem *row = item(QStringLiteral("trayScroller"));
        QQuickItem *tab = item(QStringLiteral("trayTab:") + o.id());
        return row && tab ? tab->mapRectToItem(row, tab->boundingRect()) : QRectF();
    };
    const auto middle = [&](const ChatOpening &o) {
        return std::abs(place(o).center().x() - item(QStringLiteral("trayScroller"))->width() / 2) < 1;
    };
    EXPECT_TRUE(view_test::waitFor([&] { return place(docs).right() <= item(QStringLiteral("trayScroller"))->width(); }));
    EXPECT_FALSE(middle(docs));

    // A click brings a tab to the front and shows the pane.
    panes().updatePane(server.id, chat, [](ChatPane &p) { p.shown = false; });
    view_test::drain();
    click(QStringLiteral("trayTab:") + docs.id());
    view_test::drain();
    EXPECT_TRUE(panes().pane(server.id, chat).shown);
    EXPECT_EQ(panes().pane(server.id, chat).current, docs.id());
    // Another front tab is scrolled to the middle.
    add(terminal(QStringLiteral("t-2")));
    EXPECT_TRUE(view_test::waitFor([&] { return middle(terminal(QStringLiteral("t-2"))); }));
}

TEST_F(ChatPaneViewTest, TabTitlesSymbolsMenusAndMoves)
{
    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh on ALPHA")),
                       terminalInfo(QStringLiteral("t-2"), QStringLiteral("build"), true)});
    const ChatOpening t1 = terminal(QStringLiteral("t-1")), t2 = terminal(QStringLiteral("t-2"));
    const ChatOpening outside = page(QStringLiteral("https://example.com/docs"));
    const ChatOpening local = page(QStringLiteral("http://localhost:3000/"));
    const ChatOpening blank = page(QStringLiteral("about:blank"));
    AppModel &app = *fixture.app;
    EXPECT_EQ(ChatPaneModel::openingTitle(t1, app), QStringLiteral("zsh on ALPHA"));
    EXPECT_EQ(ChatPaneModel::openingTitle(t2, app), QStringLiteral("build · Alpha"));
    EXPECT_EQ(ChatPaneModel::openingTitle(terminal(QStringLiteral("gone")), app), QStringLiteral("Terminal · Alpha"));
    EXPECT_EQ(ChatPaneModel::openingTitle(ChatOpening::files(server.id, QUuid::createUuid()), app),
              QStringLiteral("Files · Alpha"));
    EXPECT_EQ(ChatPaneModel::openingTitle(ChatOpening::browser(server.id, QUuid::createUuid()), app), QStringLiteral("Page"));
    EXPECT_EQ(ChatPaneModel::openingTitle(ChatOpening::terminal(QUuid::createUuid(), QStringLiteral("x")), app),
              QStringLiteral("Terminal · Server"));
    EXPECT_EQ(ChatPaneModel::openingSymbol(ChatOpening::browser(server.id, QUuid::createUuid()), app), QStringLiteral("globe"));
    EXPECT_TRUE(ChatPaneModel::canMoveToServer(ChatOpening::browser(server.id, QUuid::createUuid()), app));
    EXPECT_TRUE(ChatPaneModel::canMoveToServer(local, app));
    EXPECT_FALSE(ChatPaneModel::canMoveToServer(outside, app));
    EXPECT_FALSE(ChatPaneModel::canMoveToServer(blank, app));
    EXPECT_TRUE(ChatPaneModel::programRunning(t2, app));
    EXPECT_FALSE(ChatPaneModel::programRunning(t1, app));

    for (const auto &o : {t1, t2, outside, local, blank})
        add(o);
    loadTray(-1);
    auto *model = qobject_cast<ChatPaneModel *>(property(QStringLiteral("tray"), "model").value<QObject *>());
    ASSERT_TRUE(model);
    QHash<QString, QStringList> menus;
    for (const auto &tab : model->tabs())
        menus.insert(tab.toMap().value("id").toString(), tab.toMap().value("menu").toStringList());
    EXPECT_EQ(menus.value(t1.id()), (QStringList{"moveToServer", "close", "closeOthers"}));
    EXPECT_EQ(menus.value(outside.id()), (QStringList{"openInBrowser", "clearSiteData", "close", "closeOthers"}));
    EXPECT_EQ(menus.value(local.id()), (QStringList{"openInBrowser", "moveToServer", "close", "closeOthers"}));
    EXPECT_EQ(menus.value(blank.id()), (QStringList{"close", "closeOthers"}));
    EXPECT_TRUE(model->openOutsideLabel().startsWith(QStringLiteral("Open in ")));
    model->openOutside(outside.id());
    model->openOutside(blank.id());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});

    // An outside page's menu offers to clear its site's data; confirming clears its whole host.
    QStringList clearedSites;
    WebsiteData::install({{}, [&](const QString &host) { clearedSites << host; }});
    QVariantMap outsideTab;
    for (const auto &tab : model->tabs())
        if (tab.toMap().value("id") == outside.id())
            outsideTab = tab.toMap();
    EXPECT_EQ(outsideTab.value("clearSiteLabel").toString(), QStringLiteral("Clear Website Data for example.com\u2026"));
    model->clearSiteData(outsideTab.value("address").toString());
    model->clearSiteData(QStringLiteral("about:blank"));
    EXPECT_EQ(clearedSites, QStringList{QStringLiteral("example.com")});
    WebsiteData::install({});

    // Dropping one tab on another puts it before; onto itself or an unknown id does nothing.
    EXPECT_TRUE(model->drop(blank.id(), t1.id()));
    EXPECT_EQ(panes().pane(server.id, chat).tabs.first(), blank);
    EXPECT_FALSE(model->drop(blank.id(), blank.id()));
    EXPECT_FALSE(model->drop(QStringLiteral("nothing"), t1.id()));

    // A running program asks first; pages close at once; others with a terminal among them ask.
    EXPECT_TRUE(model->close(t2.id()));
    EXPECT_TRUE(panes().pane(server.id, chat).tabs.contains(t2));
    EXPECT_FALSE(model->close(outside.id()));
    EXPECT_FALSE(fixture.app->browserItems().item(outside.itemID).has_value());
    EXPECT_FALSE(panes().pane(server.id, chat).tabs.contains(outside));
    EXPECT_TRUE(model->closeOthers(blank.id(), false));
    EXPECT_EQ(model->otherCount(blank.id()), 3);
}

// The asks waiting in a chat's tabs: in tab order with the looked-at tab first, then the chat's
// pages that are not among its tabs; their words; how many are listed.
TEST_F(ChatPaneViewTest, WaitingAsksAreGatheredInTabOrderAndWorded)
{
    using Tray = WaitingTrayModel;
    BrowserAgent &agent = fixture.app->browserAgent();
    AppModel &app = *fixture.app;
    conn.setTerminals({terminalInfo(QStringLiteral("t-1"), QStringLiteral("zsh"))});
    const ChatOpening shell = terminal(QStringLiteral("t-1")), folder = filesView(QStringLiteral("/srv"));
    const ChatOpening first = page(QStringLiteral("https://a.example/")), third = page(QStringLiteral("https://b.example/"));
    for (const auto &o : {first, shell, third, folder})
        add(o);
    EXPECT_TRUE(Tray::collectAsks(app, chat, server.id, std::nullopt).isEmpty());

    const auto approval = [](const ChatOpening &o, const QString &words, std::optional<QString> why = std::nullopt) {
        BrowserAgent::Approval a;
        a.id = QUuid::createUuid();
        a.itemID = o.itemID;
        a.words = words;
        a.why = why;
        a.site = QStringLiteral("b.example");
        return a;
    };
    BrowserAgent::AccessAsk access;
    access.id = QUuid::createUuid();
    access.itemID = third.itemID;
    access.words = QStringLiteral("Fix the build wants to read b.example");
    // A tab with both kinds lists its approval alone.
    agent.putAsk(access);
    agent.putAsk(approval(third, QStringLiteral("Press “Pay”"), QStringLiteral("the order is ready")));
    auto asks = Tray::collectAsks(app, chat, server.id, std::nullopt);
    ASSERT_EQ(asks.size(), 1);
    EXPECT_EQ(Tray::whereText(asks[0]), QStringLiteral("Tab 3 · b.example"));
    EXPECT_EQ(Tray::title(asks[0]), QStringLiteral("Press “Pay”?"));
    EXPECT_EQ(Tray::detail(asks[0]), QStringLiteral("The order is ready"));

    // The looked-at tab comes first; a page of the chat on no tab of it has no number and comes last.
    agent.putAsk(approval(first, QStringLiteral("Scroll")));
    const Server other = fixture.add(QStringLiteral("Beta"));
    BrowserItem elsewhere;
    elsewhere.id = QUuid::createUuid();
    elsewhere.serverID = other.id;
    elsewhere.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("https://c.example/")));
    elsewhere.fromChat = chat;
    auto items = app.browserItems().items();
    items << elsewhere;
    app.browserItems().setItems(items);
    BrowserAgent::Approval far = approval(ChatOpening::browser(other.id, elsewhere.id), QStringLiteral("Type"));
    far.site.reset();
    agent.putAsk(far);
    asks = Tray::collectAsks(app, chat, server.id, third);
    ASSERT_EQ(asks.size(), 3);
    EXPECT_EQ(Tray::whereText(asks[0]), QStringLiteral("This tab · b.example"));
    EXPECT_EQ(asks[1].opening, first);
    EXPECT_EQ(asks[1].number, 1);
    EXPECT_EQ(asks[2].number, std::nullopt);
    EXPECT_EQ(Tray::whereText(asks[2]), QString());
    EXPECT_EQ(Tray::detail(asks[2]), QString());

    // Three asks are all listed; a fourth lists the first alone until expanded.
    EXPECT_EQ(Tray::shownAsks(asks, false).second, 0);
    asks << asks[0];
    EXPECT_EQ(Tray::shownAsks(asks, false).first.size(), 1);
    EXPECT_EQ(Tray::shownAsks(asks, false).second, 3);
    EXPECT_EQ(Tray::shownAsks(asks, true).first.size(), 4);

    // An access ask's detail always says to sign in first.
    const Tray::Entry reading{access, third, 3, false};
    EXPECT_EQ(Tray::detail(reading), QStringLiteral("Sign in first if you need to."));
    access.why = QStringLiteral("It reads the docs.");
    EXPECT_EQ(Tray::detail(Tray::Entry{access, third, 3, false}),
              QStringLiteral("It reads the docs. Sign in first if you need to."));
    EXPECT_EQ(Tray::question(reading), QStringLiteral("Fix the build wants to read b.example"));
    // Each ask waits five minutes; the line turns orange for the last 30 seconds.
    const Date asked = Date::fromReference(1000);
    for (const auto &[after, text, share] : {std::tuple{0.0, "5:00 left", 1.0},
                                             {0.5, "4:59 left", 299.5 / 300},
                                             {270.0, "0:30 left", 0.1},
                                             {301.0, "0:00 left", 0.0}}) {
        EXPECT_EQ(Tray::timeLeftText(asked, asked.addingSeconds(after)), QString::fromUtf8(text)) << after;
        EXPECT_NEAR(Tray::timeLeftShare(asked, asked.addingSeconds(after)), share, 1e-9) << after;
    }
    // An approval to open an address names it shortened; "Allow and Don't Ask Again" names the site.
    BrowserAgent::Approval open = approval(first, QStringLiteral("Open"));
    open.address = std::pair{QStringLiteral("Go to"), QUrl(QStringLiteral("https://www.example.com/"))};
    EXPECT_EQ(Tray::title(Tray::Entry{open, first, 1, false}), QStringLiteral("Go to example.com?"));
    EXPECT_EQ(Tray::question(Tray::Entry{open, first, 1, false}), QStringLiteral("Open?"));
    open.address->second = QUrl(QStringLiteral("https://docs.example.com/guides/getting-started/installing-on-linux"));
    EXPECT_EQ(Tray::title(Tray::Entry{open, first, 1, false}), QStringLiteral("Go to docs.example.com/guides/gett…n-linux?"));
    EXPECT_EQ(Tray::onlyHereTip(Tray::Entry{open, first, 1, false}),
              QStringLiteral("On b.example, until this tab closes. Payments always ask."));
    open.site = QString();
    EXPECT_EQ(Tray::onlyHereTip(Tray::Entry{open, first, 1, false}),
              QStringLiteral("On this site, until this tab closes. Payments always ask."));
    EXPECT_EQ(Tray::waitingTitle(1), QStringLiteral("Waiting for you: 1 browser request"));
    EXPECT_EQ(Tray::waitingTitle(2), QStringLiteral("Waiting for you: 2 browser requests"));
}

// Under the chat and its pane the waiting tray lists the asks; its answers go to the agent, the
// place of an ask shows its tab, and the tab in the tray carries the waiting dot.
TEST_F(ChatPaneViewTest, TheWaitingTrayStandsUnderThePaneAndAnswers)
{
    const ChatOpening docs = page(QStringLiteral("https://example.com/docs"));
    add(docs);
    panes().updatePane(server.id, chat, [](ChatPane &p) { p.shown = false; });
    loadPane(QSize(1200, 600));
    EXPECT_EQ(item(QStringLiteral("waitingTray"))->height(), 0);
    EXPECT_EQ(item(QStringLiteral("chatColumn"))->height(), 600);

    QList<bool> answers;
    BrowserAgent::Approval ask;
    ask.id = QUuid::createUuid();
    ask.itemID = docs.itemID;
    ask.words = QStringLiteral("Press “Deploy”");
    ask.site = QStringLiteral("example.com");
    ask.asked = Clock::current().now();
    ask.reply = [&](bool allow) { answers << allow; };
    fixture.app->browserAgent().putAsk(ask);
    view_test::drain();
    // It slides in to its full height.
    QQuickItem *tray = item(QStringLiteral("waitingTray"));
    ASSERT_TRUE(view_test::waitFor([&] { return tray->height() > 40 && tray->height() == tray->implicitHeight(); }));
    ASSERT_TRUE(view_test::waitFor(
        [&] { return item(QStringLiteral("chatColumn"))->height() == 600 - item(QStringLiteral("waitingTray"))->height(); }));
    EXPECT_TRUE(visible(QStringLiteral("waitingRow:") + docs.id()));
    EXPECT_EQ(text(QStringLiteral("waitingRowTitle")), QStringLiteral("Press “Deploy”?"));
    EXPECT_EQ(text(QStringLiteral("waitingWhere")), QStringLiteral("Tab 1 · example.com"));
    // The time left counts down once a second on the app clock, orange for the last 30 seconds.
    EXPECT_EQ(text(QStringLiteral("waitingTimeLeft")), QStringLiteral("5:00 left"));
    fixture.time.clock.advanceSeconds(271);
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("waitingTimeLeft")), QStringLiteral("0:29 left"));
    EXPECT_TRUE(property(QStringLiteral("waitingRow:") + docs.id(), "remaining").toMap().value("late").toBool());
    // Its line eases down to the share left: 29 of 300 seconds.
    EXPECT_TRUE(
        view_test::waitFor([&] { return std::abs(item(QStringLiteral("waitingTimeLine"))->width() - 1200 * 29.0 / 300) < 1; }));
    keep("waiting-tray");
    // The page's tab carries the waiting dot.
    auto *paneModel = root()->property("model").value<ChatPaneModel *>();
    ASSERT_TRUE(paneModel);
    EXPECT_TRUE(paneModel->tabs().value(0).toMap().value("waiting").toBool());

    click(QStringLiteral("dontAllow"));
    click(QStringLiteral("allow"));
    EXPECT_EQ(answers, (QList<bool>{false, true}));
    // The place shows the tab: the pane opens on it, and the row then says so.
    click(QStringLiteral("waitingWhere"));
    view_test::drain();
    EXPECT_TRUE(panes().pane(server.id, chat).shown);
    EXPECT_TRUE(
        view_test::waitFor([&] { return text(QStringLiteral("waitingWhere")) == QStringLiteral("This tab · example.com"); }));

    // The agent ends the ask: the tray goes.
    fixture.app->browserAgent().endAsk(ask.id);
    EXPECT_TRUE(view_test::waitFor([&] { return tray->height() == 0; }));
    EXPECT_FALSE(paneModel->tabs().value(0).toMap().value("waiting").toBool());
}

// Under a web tab the chat opened stands that chat's tray, looking at the page: an approval there
// offers Stop and "Allow and Don't Ask Again" (under "More" when two lines cannot hold it), and an
// address shows its host whole; an access ask offers neither. A page no chat opened has no tray.
TEST_F(ChatPaneViewTest, AWebTabsTrayAnswersItsAsks)
{
    const ChatOpening shop = page(QStringLiteral("https://shop.example/"));
    const ChatOpening own = [&] {
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = server.id;
        item.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("https://mine.example/")));
        auto items = fixture.app->browserItems().items();
        items << item;
        fixture.app->browserItems().setItems(items);
        return ChatOpening::browser(server.id, item.id);
    }();
    loadSource(QStringLiteral(R"(
import QtQuick
import Vantle.ChatPanes
Item {
    property alias trayWidth: tray.width
    WaitingTray { id: tray; objectName: "tray"; width: 1000; height: implicitHeight; itemID: "%1" }
    WaitingTray { objectName: "ownTray"; y: 300; width: 1000; height: implicitHeight; itemID: "%2" }
}
)")
                   .arg(uuidText(shop.itemID), uuidText(own.itemID))
                   .toUtf8(),
               QSize(1000, 600));
    QList<QString> answers;
    BrowserAgent::Approval go;
    go.id = QUuid::createUuid();
    go.itemID = shop.itemID;
    go.op = QStringLiteral("navigate");
    go.words = QStringLiteral("Open example.com");
    go.site = QStringLiteral("shop.example");
    go.opens = true;
    go.asked = Clock::current().now();
    go.address = std::pair{QStringLiteral("Open"), QUrl(QStringLiteral("https://example.com/"))};
    go.reply = [&](bool allow) { answers << (allow ? QStringLiteral("allow") : QStringLiteral("refuse")); };
    go.onlyHere = [&] { answers << QStringLiteral("only here"); };
    fixture.app->browserAgent().putAsk(go);
    BrowserAgent::Approval mine = go;
    mine.id = QUuid::createUuid();
    mine.itemID = own.itemID;
    fixture.app->browserAgent().putAsk(mine);
    view_test::drain();

    EXPECT_EQ(item(QStringLiteral("ownTray"))->height(), 0) << "no chat opened the page";
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("tray"))->height() > 40; }));
    EXPECT_EQ(text(QStringLiteral("waitingWhere")), QStringLiteral("This tab · shop.example"));
    EXPECT_EQ(text(QStringLiteral("waitingRowHost")), QStringLiteral("example.com?"));
    EXPECT_TRUE(visible(QStringLiteral("waitingOnlyHere")));
    EXPECT_TRUE(visible(QStringLiteral("waitingStop")));
    EXPECT_FALSE(visible(QStringLiteral("waitingMore:") + shop.id()));
    keep("waiting-tray-web");
    click(QStringLiteral("waitingOnlyHere"));
    EXPECT_EQ(answers, QList<QString>{QStringLiteral("only here")});

    // Two narrow lines put it under "More".
    root()->setProperty("trayWidth", 420);
    view_test::drain();
    ASSERT_TRUE(view_test::waitFor([&] { return visible(QStringLiteral("waitingMore:") + shop.id()); }));
    EXPECT_FALSE(visible(QStringLiteral("waitingOnlyHere")));
    keep("waiting-tray-narrow");

    // Stop refuses the act and marks the tab stopped.
    click(QStringLiteral("waitingStop"));
    EXPECT_EQ(answers.last(), QStringLiteral("refuse"));
    EXPECT_TRUE(fixture.app->browserAgent().isStopped(shop.itemID));
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("tray"))->height() == 0; }));

    // An access ask can be allowed or refused only.
    BrowserAgent::AccessAsk read;
    read.id = QUuid::createUuid();
    read.itemID = shop.itemID;
    read.site = QStringLiteral("shop.example");
    read.words = QStringLiteral("Fix the build wants to read shop.example");
    fixture.app->browserAgent().putAsk(read);
    root()->setProperty("trayWidth", 1000);
    ASSERT_TRUE(view_test::waitFor([&] { return item(QStringLiteral("tray"))->height() > 40; }));
    EXPECT_FALSE(visible(QStringLiteral("waitingStop")));
    EXPECT_FALSE(visible(QStringLiteral("waitingOnlyHere")));
    EXPECT_EQ(text(QStringLiteral("waitingRowTitle")), QStringLiteral("Fix the build wants to read shop.example"));
}

// In the tray's window Return allows the first ask once it has stood first for a second, and
// Escape refuses it at once; never with a modifier, a repeat, or a field taking the typing; an ask
// that involves money is not allowed by a key.
TEST_F(ChatPaneViewTest, KeysAnswerTheFirstWaitingAsk)
{
    const ChatOpening docs = page(QStringLiteral("https://example.com/docs"));
    const ChatOpening shop = page(QStringLiteral("https://shop.example/"));
    add(docs);
    add(shop);
    loadSource(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Vantle.ChatPanes
Item {
    ChatWithPane { anchors.fill: parent; chatID: "chat-a"; serverID: "%1" }
    TextField { objectName: "field"; width: 100 }
    TextEdit { objectName: "note"; y: 40; width: 100; height: 20; readOnly: true; text: "read me" }
}
)")
                   .arg(uuidText(server.id))
                   .toUtf8(),
               QSize(1000, 600));
    QList<std::pair<QString, bool>> answers;
    const auto ask = [&](const ChatOpening &o, bool money) {
        BrowserAgent::Approval a;
        a.id = QUuid::createUuid();
        a.itemID = o.itemID;
        a.words = QStringLiteral("Press “Go”");
        a.money = money;
        const QString id = o.id();
        a.reply = [&answers, id](bool allow) { answers << std::pair{id, allow}; };
        fixture.app->browserAgent().putAsk(a);
        return a.id;
    };
    const QUuid first = ask(shop, false);
    view_test::drain();
    QQuickWindow *w = window();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(w, &event);
    };

    press(Qt::Key_Return);
    EXPECT_TRUE(answers.isEmpty()) << "within a second of standing first";
    fixture.time.clock.advanceSeconds(1);
    press(Qt::Key_Return, Qt::ShiftModifier);
    press(Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_TRUE(answers.isEmpty());
    find(QStringLiteral("field"))->setProperty("focus", true);
    press(Qt::Key_Return);
    EXPECT_TRUE(answers.isEmpty()) << "a field takes the typing";
    find(QStringLiteral("note"))->setProperty("focus", true);
    press(Qt::Key_Tab);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(answers, (QList<std::pair<QString, bool>>{{shop.id(), true}})) << "a text that is only read takes no typing";

    // The next ask moves up: Return waits again, Escape does not. Money is never allowed by a key.
    fixture.app->browserAgent().endAsk(first);
    ask(docs, true);
    view_test::drain();
    answers.clear();
    fixture.time.clock.advanceSeconds(2);
    press(Qt::Key_Return);
    EXPECT_TRUE(answers.isEmpty());
    press(Qt::Key_Escape);
    EXPECT_EQ(answers, (QList<std::pair<QString, bool>>{{docs.id(), false}}));
}

TEST_F(ChatPaneViewTest, TheArchiveSheetListsSearchesAndOpensArchivedChats)
{
    load(QStringLiteral("Vantle.ChatPanes"), QStringLiteral("ArchivedChatsView"), {}, QSize(600, 560));
    EXPECT_TRUE(visible(QStringLiteral("archiveEmpty")));
    EXPECT_EQ(text(QStringLiteral("archiveEmpty")), QStringLiteral("No Archived Chats"));

    const Server other = fixture.add(QStringLiteral("Beta"));
    SessionInfo dated = ViewTestApp::chat(QStringLiteral("old-1"), QStringLiteral("Release notes"));
    dated.archivedAt = Date::fromReference(700000000);
    conn.setArchived({dated, ViewTestApp::chat(QStringLiteral("old-2"))});
    fixture.app->connection(other.id).setArchived({ViewTestApp::chat(QStringLiteral("old-3"), QStringLiteral("Beta work"))});
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("archiveEmpty")));
    EXPECT_TRUE(visible(QStringLiteral("archiveServer:Alpha")));
    EXPECT_TRUE(visible(QStringLiteral("archiveRow:New chat")));
    keep("archive-sheet");

    auto *search = find(QStringLiteral("archiveSearch"));
    ASSERT_TRUE(search);
    // Searching is by title, ignoring case; an untitled chat is "New chat".
    search->setProperty("text", QStringLiteral("NEW"));
    QMetaObject::invokeMethod(search, "textEdited");
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("archiveRow:New chat")));
    EXPECT_FALSE(item(QStringLiteral("archiveRow:Release notes")));
    EXPECT_FALSE(item(QStringLiteral("archiveServer:Beta")));
    search->setProperty("text", QStringLiteral("nothing like it"));
    QMetaObject::invokeMethod(search, "textEdited");
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("archiveEmpty")), QStringLiteral("No Matches"));
    EXPECT_EQ(property(QStringLiteral("archiveEmpty"), "description").toString(),
              QStringLiteral("No archived chat's title has “nothing like it”."));

    search->setProperty("text", QString());
    QMetaObject::invokeMethod(search, "textEdited");
    view_test::drain();
    QSignalSpy dismissed(root(), SIGNAL(dismiss()));
    click(QStringLiteral("archiveRow:Beta work"));
    EXPECT_EQ(fixture.app->selection(), (SessionSelection{other.id, QStringLiteral("old-3")}));
    EXPECT_EQ(dismissed.count(), 1);
}

} // namespace
