// The main window: its menus, the sidebar beside the detail, the recent chats block, what the
// detail shows, and the sheets and alerts of the root view.

#include "FullDisk.h"
#include "ViewTest.h"
#include "ViewTestApp.h"
#include "TestSupport.h"

#include "app/window/VantleCommands.h"
#include "app/window/views/MenuBarModel.h"
#include "app/window/views/RootViewModel.h"
#include "app/window/views/WindowManager.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "chat/panes/ChatOpenings.h"
#include "files/FilesItemStore.h"
#include "core/keys/SshKeys.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/screens/setup/AddServerModel.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeSsh.h"
#include "testing/SampleChat.h"
#include "chat/controls/ControlsRowModel.h"
#include "chat/session/SessionModel.h"
#include "chat/window/views/ChatViewModel.h"

#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Qt's complaints about a text missing its "%1", kept while a test listens for them.
QStringList argWarnings;
QtMessageHandler passOn = nullptr;
void keepArgWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QString::arg")))
        argWarnings << message;
    if (passOn)
        passOn(type, context, message);
}

class MainWindowTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        t.reset();
    }
    QQuickWindow *open()
    {
        load(QStringLiteral("Vantle.Window"), QStringLiteral("MainWindow"), {}, QSize(1100, 720));
        return qobject_cast<QQuickWindow *>(root());
    }
    RootViewModel *rootModel() const { return root()->findChild<RootViewModel *>(); }
    MenuBarModel *menus() const { return root()->findChild<MenuBarModel *>(); }
    bool waitFor(const std::function<bool()> &condition) { return view_test::waitFor(condition); }
    bool commandEnabled(const char *id) const { return menus()->entry(QString::fromLatin1(id)).value("enabled").toBool(); }
    // The one object of that name in the sheet on screen.
    QObject *inSheet(const char *name) const
    {
        const QList<QObject *> found = view_test::findAll(sheetContent(), QString::fromLatin1(name));
        EXPECT_EQ(found.size(), 1) << name;
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens the menus of those names (their items are made as a menu first opens) and closes them again.
    void openMenus(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            QObject *menu = find(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            QMetaObject::invokeMethod(menu, "open");
            view_test::drain();
            QMetaObject::invokeMethod(menu, "close");
        }
    }
    QObject *sheetContent() const
    {
        QObject *loader = find(QStringLiteral("sheetContent"));
        return loader ? loader->property("item").value<QObject *>() : nullptr;
    }
};

TEST_F(MainWindowTest, ShowsItsMenusAndTheSidebarBesideTheEmptyDetail)
{
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Vantle"));
    EXPECT_EQ(window->minimumSize(), QSize(480, 220));
    EXPECT_TRUE(visible(QStringLiteral("sidebar")));
    EXPECT_TRUE(visible(QStringLiteral("detail")));
    EXPECT_EQ(property(QStringLiteral("search"), "placeholderText").toString(), QStringLiteral("Search Chats"));
    EXPECT_EQ(text(QStringLiteral("placeholder")), QStringLiteral("No Chat Selected"));
    EXPECT_EQ(property(QStringLiteral("placeholder"), "description").toString(),
              QStringLiteral("Choose a chat, or a server to start one on."));
    QQuickItem *sidebar = item(QStringLiteral("sidebar"));
    EXPECT_GE(sidebar->width(), 240);
    // The menus, as the commands make them.
    for (const char *menu : {"appMenu", "fileMenu", "editMenu", "viewMenu"})
        EXPECT_NE(find(QString::fromLatin1(menu)), nullptr) << menu;
    // A menu's items are made as it first opens.
    EXPECT_EQ(find(QStringLiteral("command.newChat")), nullptr);
    openMenus({"fileMenu", "viewMenu"});
    EXPECT_EQ(property(QStringLiteral("command.newChat"), "text").toString(), QStringLiteral("New Chat"));
    EXPECT_FALSE(property(QStringLiteral("command.newChat"), "enabled").toBool());      // no servers yet
    EXPECT_TRUE(property(QStringLiteral("command.toggleSidebar"), "enabled").toBool()); // the main window publishes it
    EXPECT_FALSE(property(QStringLiteral("command.forkChat"), "enabled").toBool());
    t->add(QStringLiteral("Alpha"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("command.newChat"), "enabled").toBool());

    // Toggle Sidebar hides the sidebar and brings it back.
    menus()->run(QStringLiteral("toggleSidebar"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("sidebar")));
    menus()->run(QStringLiteral("toggleSidebar"));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("sidebar")));
}

TEST_F(MainWindowTest, TheChatCommandsFollowTheChatTheDetailShows)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    DaemonHello hello;
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    chat.status = SessionStatus::working;
    chat.unread = true;
    c.setSessions({chat});
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(commandEnabled("forkChat"));
    EXPECT_FALSE(commandEnabled("readChat"));

    t->app->openChat(SessionSelection{a.id, QStringLiteral("c1")});
    view_test::drain();
    EXPECT_TRUE(commandEnabled("readChat"));
    EXPECT_EQ(menus()->entry(QStringLiteral("readChat")).value("text").toString(), QStringLiteral("Mark as Read"));
    EXPECT_TRUE(commandEnabled("newBrowserTab"));
    // Working: the fork waits for the turn to end.
    EXPECT_FALSE(commandEnabled("forkChat"));
    chat.status = SessionStatus::idle;
    c.setSessions({chat});
    view_test::drain();
    EXPECT_TRUE(commandEnabled("forkChat"));
    EXPECT_TRUE(waitFor([&] { return commandEnabled("find.find"); })) << "the shown chat's find";
    // Its keys: Ctrl+F opens the find bar of the chat in the detail, with the menus never opened.
    EXPECT_EQ(menus()->entry(QStringLiteral("find.find")).value("shortcut").toString(), QStringLiteral("Ctrl+F"));
    EXPECT_EQ(menus()->entry(QStringLiteral("find.previous")).value("shortcut").toString(), QStringLiteral("Ctrl+Shift+G"));
    EXPECT_FALSE(visible(QStringLiteral("findBar")));
    QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("findBar")));
    EXPECT_TRUE(item(QStringLiteral("findField"))->hasActiveFocus()) << "the find field takes the keys";

    // Nothing shown, nothing to act on.
    t->app->setSelection(std::nullopt);
    view_test::drain();
    EXPECT_FALSE(commandEnabled("forkChat"));
    EXPECT_FALSE(commandEnabled("readChat"));
    EXPECT_FALSE(commandEnabled("find.find"));
}

// The menus' keys after a click in the transcript, wherever it lands; Quit and Settings also over
// a sheet, which holds the window's own keys back.
TEST_F(MainWindowTest, TheMenusKeysWorkAfterAClickInTheTranscriptAndQuitAndSettingsOverASheet)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    DaemonHello hello;
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    SessionInfo info = SampleChat::info();
    info.status = SessionStatus::idle;
    c.insertSession(info);
    SessionModel *chat = c.model(SampleChat::chatID);
    chat->applyEvents(SampleChat::events());
    chat->setAwaitingHistory(false);
    ASSERT_NE(open(), nullptr);
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    int quits = 0, settings = 0;
    menus()->commands()->quit = [&] { ++quits; };
    menus()->commands()->openSettings = [&] { ++settings; };
    t->app->openChat(SessionSelection{a.id, SampleChat::chatID});
    view_test::drain();
    ASSERT_TRUE(waitFor([&] { return commandEnabled("find.find"); }));

    // A click on a reply's text, on a message, on a card, on the empty space below the rows.
    QQuickItem *list = item(QStringLiteral("transcriptList"));
    for (const double down : {0.08, 0.3, 0.55, 0.95}) {
        SCOPED_TRACE(down);
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() * down));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        view_test::drain();
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
        view_test::drain();
        EXPECT_TRUE(visible(QStringLiteral("findBar")));
        QTest::keyClick(window(), Qt::Key_Escape);
        view_test::drain();
        ASSERT_FALSE(visible(QStringLiteral("findBar")));
    }
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, list->mapToScene(QPointF(list->width() / 2, 40)).toPoint());
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    // A sheet is up: the window's keys wait, the app's go.
    t->app->setShowingArchive(true);
    ASSERT_TRUE(waitFor([&] {
        const QList<QObject *> sheets = view_test::findAll(root(), QStringLiteral("sheet"));
        return std::any_of(sheets.begin(), sheets.end(), [](QObject *sheet) { return sheet->property("opened").toBool(); });
    }));
    QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("findBar")));
    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);
}

// In a chat that has started, the model menu's pick of another agent's model switches the chat
// to that agent as the row menu's Switch Agent does: it asks first, in the same dialog.
TEST_F(MainWindowTest, TheModelMenusPickOfAnotherAgentsModelAsksToSwitchTheChat)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    DaemonHello hello;
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    QList<AgentInfo> agents;
    for (const char *id : {"claude", "codex"}) {
        AgentInfo agent;
        agent.id = QString::fromLatin1(id);
        agent.name = agent.id;
        agent.installed = agent.ready = true;
        agents << agent;
    }
    c.setAgents(agents);
    SessionInfo info = SampleChat::info();
    info.status = SessionStatus::idle;
    c.insertSession(info);
    c.model(SampleChat::chatID)->setAwaitingHistory(false);
    ASSERT_NE(open(), nullptr);
    t->app->openChat(SessionSelection{a.id, SampleChat::chatID});
    ChatViewModel *view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (ChatViewModel *shown : root()->findChildren<ChatViewModel *>())
            if (shown->controls() && shown->session() && shown->session()->chatID() == SampleChat::chatID)
                view = shown;
        return view != nullptr;
    }));

    Q_EMIT view->controls()->switchAgent(QStringLiteral("codex"), QStringLiteral("model"), QStringLiteral("o4-mini"),
                                         QStringLiteral("o4-mini"));
    ASSERT_TRUE(waitFor([&] { return property(QStringLiteral("switchDialog"), "opened").toBool(); }));
    const QString asked = property(QStringLiteral("switchDialog"), "title").toString();
    EXPECT_TRUE(asked.contains(QStringLiteral("codex"), Qt::CaseInsensitive)) << asked.toStdString();
    // The chat stays on its agent until the switch is made.
    EXPECT_EQ(c.model(SampleChat::chatID)->info().agent, QStringLiteral("claude"));
}

TEST_F(MainWindowTest, AChatShowsItsPaneTrayAndLayoutsAndTheArchiveIsASheet)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    DaemonHello hello;
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    c.setSessions({chat});
    TerminalInfo shell;
    shell.id = QStringLiteral("t1");
    shell.title = QStringLiteral("zsh");
    shell.status = QStringLiteral("running");
    c.setTerminals({shell});
    t->app->chatOpenings().updatePane(a.id, QStringLiteral("c1"),
                                      [&](ChatPane &p) { p.add(ChatOpening::terminal(a.id, QStringLiteral("t1"))); });
    ASSERT_NE(open(), nullptr);
    t->app->openChat(SessionSelection{a.id, QStringLiteral("c1")});
    view_test::drain();
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("chatTabTray")) != nullptr; }));
    EXPECT_TRUE(visible(QStringLiteral("paneGroup")));
    EXPECT_TRUE(visible(QStringLiteral("paneTerminal")));
    // The View menu acts on the chat's pane: Chat Only hides it, Pane Only shows it alone.
    EXPECT_TRUE(commandEnabled("layout.chatOnly"));
    EXPECT_TRUE(menus()->entry(QStringLiteral("layout.half")).value("checked").toBool());
    menus()->run(QStringLiteral("layout.chatOnly"));
    view_test::drain();
    EXPECT_FALSE(t->app->chatOpenings().pane(a.id, QStringLiteral("c1")).shown);
    EXPECT_TRUE(waitFor([&] { return !visible(QStringLiteral("paneGroup")); }));
    // With the chat's whole width, the toolbar's tray shows the terminal's tab.
    EXPECT_TRUE(waitFor([&] { return visible(QStringLiteral("trayTab:terminal-t1")); }));
    menus()->run(QStringLiteral("layout.paneOnly"));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("paneGroup")));
    // The chosen layout springs into place.
    EXPECT_TRUE(waitFor([&] { return item(QStringLiteral("chatColumn"))->width() == 0; }));

    // The archive sheet (over no chat, so that its content is the one sheet on screen).
    t->app->setSelection(std::nullopt);
    t->app->setShowingArchive(true);
    ASSERT_TRUE(waitFor([&] { return sheetContent() != nullptr; }));
    EXPECT_EQ(sheetContent()->objectName(), QStringLiteral("archivedChats"));
    EXPECT_TRUE(inSheet("archiveEmpty"));
}

// A Files tab beside a chat is the files view, narrow: the right pane alone, listing its folder.
TEST_F(MainWindowTest, AFilesTabBesideAChatListsItsFolder)
{
    QTemporaryDir dir;
    for (const char *name : {"notes.txt", "Makefile"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const Server a = t->add(QStringLiteral("Alpha"));
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    t->app->connection(a.id).setSessions({chat});
    const FilesItem view = t->app->fileItems().add(a.id);
    t->app->fileItems().setFromChat(view.id, QStringLiteral("c1"));
    t->app->fileItems().update(view.id, [&](FilesItem &v) {
        v.right = FilesPlace{FileLocation::thisDevice(), dir.path(), std::nullopt};
    });
    t->app->chatOpenings().updatePane(a.id, QStringLiteral("c1"), [&](ChatPane &p) { p.add(ChatOpening::files(a.id, view.id)); });
    ASSERT_NE(open(), nullptr);
    t->app->openChat(SessionSelection{a.id, QStringLiteral("c1")});
    ASSERT_TRUE(waitFor([&] { return item(QStringLiteral("filesView")) != nullptr; }));
    auto *files = find(QStringLiteral("filesView"))->property("model").value<QObject *>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->property("chatID").toString(), QStringLiteral("c1"));
    EXPECT_EQ(files->property("chatServerID").toString(), uuidText(a.id));
    EXPECT_FALSE(files->property("wide").toBool());
    ASSERT_TRUE(waitFor([&] {
        auto *right = files->property("right").value<QObject *>();
        return right && right->property("path").toString() == dir.path() && right->property("rows").toList().size() >= 2;
    }));
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("rightPane")));
    EXPECT_FALSE(visible(QStringLiteral("leftPane")));
    EXPECT_FALSE(visible(QStringLiteral("titleRow")));
    EXPECT_FALSE(item(QStringLiteral("paneFiles")));

    // Pane Only gives the files view the whole window: both panes.
    menus()->run(QStringLiteral("layout.paneOnly"));
    view_test::drain();
    EXPECT_TRUE(files->property("wide").toBool());
    EXPECT_TRUE(visible(QStringLiteral("leftPane")));
}

TEST_F(MainWindowTest, FollowsTheStoredThemeAndSizes)
{
    Defaults::shared().setString(QStringLiteral("theme.color"), QStringLiteral("sand"));
    Defaults::shared().setString(QStringLiteral("theme.appearance"), QStringLiteral("dark"));
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->color(), QColor(0x181511));
    Defaults::shared().setString(QStringLiteral("theme.appearance"), QStringLiteral("light"));
    view_test::drain();
    EXPECT_EQ(window->color(), QColor(0xF5F0E6));
}

TEST_F(MainWindowTest, RecentChatsShowAtTheTopOfTheSidebarAndOpenTheirChat)
{
    const Server alpha = t->add(QStringLiteral("Alpha"));
    t->app->connection(alpha.id).setSessions({ViewTestApp::chat(QStringLiteral("c1"), QStringLiteral("Fix <b>it</b>")),
                                              ViewTestApp::chat(QStringLiteral("c2"), QString(), SessionStatus::needsApproval),
                                              ViewTestApp::chat(QStringLiteral("c3"))});
    t->app->recentChats().record({alpha.id, QStringLiteral("c1")}, t->time.clock.now());
    open();
    EXPECT_TRUE(visible(QStringLiteral("recentHeader")));
    QList<QObject *> rows = view_test::findAll(root(), QStringLiteral("recentRow"));
    ASSERT_EQ(rows.size(), 2);
    QList<QObject *> titles = view_test::findAll(root(), QStringLiteral("rowTitle"));
    QStringList shown;
    for (QObject *title : titles)
        shown << title->property("text").toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Fix <b>it</b>"))); // as it is, plain text
    EXPECT_TRUE(shown.contains(QString()));                       // a chat with an empty title

    // Folded: only the header, with the mark of the one chat that needs the user.
    QObject *model = find(QStringLiteral("recentHeader"))->property("model").value<QObject *>();
    QMetaObject::invokeMethod(model, "toggleFolded");
    view_test::drain();
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("recentRow")).isEmpty());
    EXPECT_EQ(text(QStringLiteral("recentMark")), QStringLiteral("!"));
    EXPECT_TRUE(Defaults::shared().boolValue(QStringLiteral("sidebar.recentFolded")).value_or(false));
    QMetaObject::invokeMethod(model, "toggleFolded");
    view_test::drain();

    QObject *first = view_test::findAll(root(), QStringLiteral("recentRow")).first();
    QMetaObject::invokeMethod(first, "clicked");
    view_test::drain();
    ASSERT_TRUE(t->app->selection().has_value());
    EXPECT_EQ(property(QStringLiteral("detailContent"), "item").value<QObject *>()->objectName(), QStringLiteral("chatSlot"));

    // Turned off in the settings: nothing shows, even chats that need the user.
    Defaults::shared().setBool(QStringLiteral("sidebar.recentChats"), false);
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("recentHeader")));
}

TEST_F(MainWindowTest, AChatWhoseServerNeedsALoginShowsTheLoginPanel)
{
    const Server alpha = t->add(QStringLiteral("Alpha"));
    t->app->connection(alpha.id).setNeedsLogin(true);
    open();
    t->app->openChat({alpha.id, QStringLiteral("c1")});
    view_test::drain();
    bool shown = false;
    for (QObject *o : view_test::findAll(root(), QStringLiteral("title")))
        shown |= o->property("text").toString() == QStringLiteral("Can't log in to Alpha") && o->property("visible").toBool();
    EXPECT_TRUE(shown);
    t->app->showPage(AppModel::Page::keys);
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("slotLabel")), QStringLiteral("SSH Keys"));
}

TEST_F(MainWindowTest, AServerThatReachesTheAccountServiceOnlyThroughThisAppSaysSoOnItsPage)
{
    const Server alpha = t->add(QStringLiteral("Alpha"));
    // A service on this computer's loopback: Alpha, elsewhere, reaches it only through this app.
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("https://127.0.0.1:18443"));
    WindowManager::create(&engine(), nullptr)
        ->setServerPage(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/ServerPages/ServerDetail.qml")));
    open();
    t->app->setSelectedServerID(alpha.id);
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("serverPage")));
    EXPECT_TRUE(visible(QStringLiteral("serviceNotice")));
    EXPECT_EQ(property(QStringLiteral("serviceNotice"), "title").toString(),
              QStringLiteral("Pushes and relayed messages from Alpha need the account service to be reachable from it"));
    // An address Alpha reaches itself: the notice goes.
    Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("https://vantle.example.org:8443"));
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("serviceNotice")));
    Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
}

TEST_F(MainWindowTest, AChosenServerShowsItsPageWithItsSections)
{
    Server alpha = t->add(QStringLiteral("Alpha"));
    alpha.setTags({QStringLiteral("web")});
    t->app->store().replace(alpha);
    WindowManager::create(&engine(), nullptr)
        ->setServerPage(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/ServerPages/ServerDetail.qml")));
    open();
    t->app->setSelectedServerID(alpha.id);
    view_test::drain();
    ASSERT_TRUE(visible(QStringLiteral("serverPage")));
    EXPECT_EQ(property(QStringLiteral("serverTitle"), "title").toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(property(QStringLiteral("serverTagsEditor"), "tags").toStringList(), QStringList{QStringLiteral("web")});
    EXPECT_TRUE(find(QStringLiteral("loginMethod")));
    // The agents' own sections, given to the page by the window.
    EXPECT_TRUE(find(QStringLiteral("serverAgentsSection")));
    EXPECT_TRUE(find(QStringLiteral("serverAdvancedSection")));
    // The AI section: agents on (no stored flag), no daemon row while not connected.
    ASSERT_TRUE(find(QStringLiteral("serverAISection")));
    EXPECT_TRUE(visible(QStringLiteral("aiSwitch")));
    EXPECT_TRUE(property(QStringLiteral("aiSwitch"), "checked").toBool());
    EXPECT_FALSE(visible(QStringLiteral("daemonRow")));
    EXPECT_FALSE(visible(QStringLiteral("serverSSHKeysSection")));
    // The section's card ends at its last shown row: its sheets take no room in it.
    {
        grab();
        QQuickItem *rows = item(QStringLiteral("aiSwitch"))->parentItem();
        QQuickItem *card = rows->parentItem();
        qreal lastBottom = 0;
        for (QQuickItem *row : rows->childItems())
            if (row->isVisible() && row->height() > 0)
                lastBottom = std::max(lastBottom, row->mapRectToItem(card, QRectF(0, 0, row->width(), row->height())).bottom());
        EXPECT_LE(card->height() - lastBottom, 10.5);
    }
    // Turning AI off opens its sheet, which gives way to the removal sheet.
    auto *ai = property(QStringLiteral("serverAISection"), "ai").value<QObject *>();
    ASSERT_NE(ai, nullptr);
    QMetaObject::invokeMethod(ai, "setAIOn", Q_ARG(bool, false));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("turnOffAISheet")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("turnOffAI")), QStringLiteral("Turn Off AI"));
    QMetaObject::invokeMethod(ai, "alsoRemove");
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("removeVantleSheet")) != nullptr; }));
    EXPECT_TRUE(visible(QStringLiteral("deleteHistory")));
    ai->setProperty("removing", false);
    // The owner's password prompt comes when a check asks.
    EXPECT_EQ(find(QStringLiteral("ownerPasswordPrompt")), nullptr);
    auto asked = t->app->ownerCheck().authenticate(QStringLiteral("to show a saved password"));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("ownerPasswordPrompt"), "visible").toBool());
    t->app->ownerCheck().cancel();
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("ownerPasswordPrompt"), "visible").toBool());
}

TEST_F(MainWindowTest, AnotherServersPageStartsWithAnEmptyTagField)
{
    const Server alpha = t->add(QStringLiteral("Alpha"));
    const Server beta = t->add(QStringLiteral("Beta"));
    WindowManager::create(&engine(), nullptr)
        ->setServerPage(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/ServerPages/ServerDetail.qml")));
    open();
    t->app->setSelectedServerID(alpha.id);
    view_test::drain();
    QObject *editor = find(QStringLiteral("serverTagsEditor"));
    ASSERT_TRUE(editor);
    editor->setProperty("typed", QStringLiteral("half"));
    t->app->setSelectedServerID(beta.id);
    view_test::drain();
    ASSERT_TRUE(waitFor([&] { return property(QStringLiteral("serverTitle"), "title").toString() == QStringLiteral("Beta"); }));
    EXPECT_EQ(property(QStringLiteral("serverTagsEditor"), "typed").toString(), QString());
}

TEST_F(MainWindowTest, AChatOnAServerWithAIOffShowsTheBarInsteadOfTheComposer)
{
    Server alpha = t->add(QStringLiteral("Alpha"));
    alpha.storedAI = false;
    t->app->store().replace(alpha);
    SessionInfo chat;
    chat.id = QStringLiteral("c1");
    chat.agent = QStringLiteral("claude");
    t->app->connection(alpha.id).setSessions({chat});
    open();
    t->app->openChat({alpha.id, QStringLiteral("c1")});
    view_test::drain();
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("aiOffBar")); }));
    EXPECT_EQ(text(QStringLiteral("aiOffText")),
              QStringLiteral("AI is off on Alpha. Vantle only uses SSH and file transfer here, "
                             "and nothing from this server is sent to a model provider."));
    EXPECT_FALSE(visible(QStringLiteral("composer")));
}

TEST_F(MainWindowTest, TheAddServerSheetTakesTheKeyboard)
{
    FakeSshConnector ssh;
    ScopedSshConnector scopedSsh(ssh);
    ssh.addServer(QStringLiteral("box.example.com"), 22,
                  {.hostKey = generateSshKey(QStringLiteral("ed25519"), QString()).publicLine.section(QLatin1Char(' '), 0, 1)});
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    const auto openSheet = [&] {
        rootModel()->addServer(QString());
        return waitFor([&] { return sheetContent() && inSheet("nameField"); });
    };
    const auto focusedField = [&](const char *name) {
        QObject *form = inSheet(name);
        auto *field = form ? form->property("field").value<QQuickItem *>() : nullptr;
        return field && field->hasActiveFocus();
    };

    // The first field has the keys; Escape closes the sheet.
    ASSERT_TRUE(openSheet());
    EXPECT_TRUE(waitFor([&] { return focusedField("nameField"); })) << "the name field has the focus";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !property(QStringLiteral("sheet"), "visible").toBool(); }));

    // Return presses Continue once the details are complete, and not before.
    ASSERT_TRUE(openSheet());
    auto *wizard = qobject_cast<AddServerModel *>(sheetContent()->property("wizard").value<QObject *>());
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(waitFor([&] { return focusedField("nameField"); }));
    QTest::keyClick(window, Qt::Key_Return);
    view_test::drain();
    EXPECT_EQ(wizard->stepName(), QStringLiteral("details"));
    wizard->details().setHost(QStringLiteral("box.example.com"));
    wizard->details().setUser(QStringLiteral("deploy"));
    view_test::drain();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return wizard->stepName() == QLatin1String("identity"); })) << wizard->problemText().toStdString();
    // The next step's default button answers Return too.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return wizard->stepName() == QLatin1String("login"); }));
}

TEST_F(MainWindowTest, AnOpenSheetTakesALookThatChangesUnderIt)
{
    // The look the person chose, put back afterwards.
    struct Appearance {
        Appearance(const char *raw) { Defaults::shared().setValue(QStringLiteral("theme.appearance"), QString::fromLatin1(raw)); }
        ~Appearance() { Defaults::shared().remove(QStringLiteral("theme.appearance")); }
    } light("light");
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    rootModel()->addServer(QString());
    ASSERT_TRUE(waitFor([&] { return sheetContent() && inSheet("nameField") && inSheet("cancelSide"); }));
    auto *field = inSheet("nameField")->property("field").value<QQuickItem *>();
    QObject *cancel = inSheet("cancelSide");
    ASSERT_TRUE(field && cancel);
    const auto paletteColor = [](QObject *item, const char *role) {
        return item->property("palette").value<QObject *>()->property(role).value<QColor>();
    };
    EXPECT_GT(paletteColor(field, "base").lightness(), 200);

    // The desktop turns dark while the sheet is open: its field and its buttons turn dark with it.
    Defaults::shared().setValue(QStringLiteral("theme.appearance"), QStringLiteral("dark"));
    view_test::drain();
    EXPECT_LT(paletteColor(field, "base").lightness(), 100);
    EXPECT_LT(paletteColor(cancel, "button").lightness(), 100);
    EXPECT_GT(paletteColor(cancel, "buttonText").lightness(), 150);
}

// The device settings as a sheet: each of its menus is as wide as its longest choice in the font
// the sheet shows it in.
TEST_F(MainWindowTest, TheDeviceSheetsMenusShowTheirLongestChoicesUncut)
{
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    rootModel()->showSettings();
    ASSERT_TRUE(waitFor([&] { return sheetContent() && sheetContent()->objectName() == QStringLiteral("deviceSheet"); }));
    ASSERT_TRUE(waitFor([&] { return inSheet("replyFiles") != nullptr; }));
    window->grabWindow(); // lays the sheet out
    for (const char *name : {"sidebarSize", "chatText", "replyFiles"}) {
        auto *menu = qobject_cast<QQuickItem *>(inSheet(name));
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_GT(menu->property("count").toInt(), 1) << name;
        EXPECT_EQ(view_test::cutChoices(menu).join(QStringLiteral(", ")), QString()) << name;
    }
}

TEST_F(MainWindowTest, MenusShowTheirShortcuts)
{
    open();
    // The Find submenu's items come with the Edit menu's.
    openMenus({"fileMenu", "editMenu"});
    QObject *item = find(QStringLiteral("command.addServer"));
    ASSERT_NE(item, nullptr);
    const QList<QObject *> keys = view_test::findAll(item, QStringLiteral("itemKeys"));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first()->property("text").toString(), QStringLiteral("Ctrl+Shift+N"));
    QObject *findNext = find(QStringLiteral("command.find.next"));
    ASSERT_NE(findNext, nullptr);
    const QList<QObject *> findKeys = view_test::findAll(findNext, QStringLiteral("itemKeys"));
    ASSERT_EQ(findKeys.size(), 1);
    EXPECT_EQ(findKeys.first()->property("text").toString(), QStringLiteral("Ctrl+G"));
}

TEST_F(MainWindowTest, TheEditMenuOpensByItsKeyAndHandsTextCommandsToTheFocusedField)
{
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *search = item(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus();
    search->setProperty("text", QStringLiteral("deploy fix"));

    // Alt+E opens it, with the text commands above Find; their keys are shown.
    QObject *edit = find(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(window, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return edit->property("opened").toBool(); }));
    const struct {
        const char *id, *title, *keys;
    } items[] = {{"command.edit.cut", "Cut", "Ctrl+X"},
                 {"command.edit.copy", "Copy", "Ctrl+C"},
                 {"command.edit.paste", "Paste", "Ctrl+V"},
                 {"command.edit.selectAll", "Select All", "Ctrl+A"}};
    for (const auto &i : items) {
        QObject *menuItem = find(QString::fromLatin1(i.id));
        ASSERT_NE(menuItem, nullptr) << i.id;
        EXPECT_EQ(menuItem->property("text").toString(), QString::fromLatin1(i.title));
        const QList<QObject *> keys = view_test::findAll(menuItem, QStringLiteral("itemKeys"));
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys.first()->property("text").toString(), QString::fromLatin1(i.keys));
    }
    EXPECT_NE(find(QStringLiteral("command.find.next")), nullptr);

    // Chosen while the menu is open, each goes to the field that had the keys before it opened.
    const auto choose = [&](const char *id) {
        QObject *action = find(QString::fromLatin1(id))->property("action").value<QObject *>();
        ASSERT_NE(action, nullptr) << id;
        QMetaObject::invokeMethod(action, "trigger");
        QMetaObject::invokeMethod(edit, "close");
        view_test::drain();
    };
    choose("command.edit.selectAll");
    EXPECT_EQ(search->property("selectedText").toString(), QStringLiteral("deploy fix"));
    choose("command.edit.cut");
    EXPECT_EQ(search->property("text").toString(), QString());
    choose("command.edit.paste");
    EXPECT_EQ(search->property("text").toString(), QStringLiteral("deploy fix"));
    EXPECT_TRUE(search->hasActiveFocus());
}

TEST_F(MainWindowTest, TheServerPickerIsASheetOfTheMainWindow)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    t->add(QStringLiteral("Beta"));
    open();
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());
    t->app->startNew(AppModel::NewThing::terminal);
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    QObject *sheet = sheetContent();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->property("title").toString(), QStringLiteral("New Terminal on…"));
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("newChatServer")).size(), 2);
    // Cancel only closes it.
    click(QStringLiteral("cancelButton"));
    view_test::drain();
    EXPECT_FALSE(t->app->choosingChatServer());
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());

    // Choosing closes it and makes the new thing.
    t->app->startNew(AppModel::NewThing::files);
    view_test::drain();
    QObject *picker = sheetContent()->property("picker").value<QObject *>();
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "choose", Q_ARG(QString, uuidText(a.id)));
    view_test::drain();
    EXPECT_FALSE(t->app->choosingChatServer());
    ASSERT_TRUE(t->app->filesSelection().has_value());
    EXPECT_EQ(t->app->filesSelection()->serverID, a.id);
}

// A login that needs a key whose private half only another device holds opens the copy of that
// key from there, not a stand-in.
TEST_F(MainWindowTest, ALoginNeedingAKeyFromAnotherDeviceOpensItsCopy)
{
    const Server web = t->add(QStringLiteral("Web"));
    const SshKey laptop = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("laptop"));
    ManagedKey record;
    record.fingerprint = laptop.fingerprint;
    record.name = QStringLiteral("Laptop");
    record.publicLine = laptop.publicLine;
    record.algorithm = laptop.algorithm;
    record.privateOn = {QStringLiteral("laptop-id")};
    t->app->sshKeys().add(record);
    open();
    t->app->setRequestedSheet(SidebarSheet::copyKey(web, record));
    view_test::drain();
    ASSERT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    ASSERT_NE(sheetContent(), nullptr);
    EXPECT_EQ(sheetContent()->objectName(), QStringLiteral("serverKeyCopySheet"));
    EXPECT_EQ(find(QStringLiteral("placeholderNote")), nullptr);
    EXPECT_EQ(sheetContent()->property("title").toString(), QStringLiteral("Copy Laptop"));
    // This computer is signed in to no account: the copy says so and offers the key file instead.
    ASSERT_TRUE(waitFor([&] { return visible(QStringLiteral("importInstead")); }));
    EXPECT_EQ(property(QStringLiteral("copyOutcome"), "title").toString(),
              QStringLiteral("This device isn't signed in to an account."));
    EXPECT_TRUE(visible(QStringLiteral("tryAgain")));
    // "Done" closes it.
    QMetaObject::invokeMethod(inSheet("cancelButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());
    EXPECT_EQ(rootModel()->property("sheet").toString(), QStringLiteral("none"));
}

TEST_F(MainWindowTest, SheetRequestsAndAlerts)
{
    const Server a = t->add(QStringLiteral("Alpha & Co"));
    open();
    argWarnings.clear();
    passOn = qInstallMessageHandler(keepArgWarnings);
    t->app->setRequestedSheet(SidebarSheet::logIn(a));
    view_test::drain();
    qInstallMessageHandler(passOn);
    EXPECT_TRUE(argWarnings.isEmpty()) << qPrintable(argWarnings.join(QLatin1Char('\n')));
    EXPECT_FALSE(t->app->requestedSheet().has_value()); // taken at once
    ASSERT_NE(sheetContent(), nullptr);
    EXPECT_EQ(sheetContent()->objectName(), QStringLiteral("serverLoginSheet"));
    EXPECT_EQ(sheetContent()->property("title").toString(), QStringLiteral("Log In"));
    rootModel()->dismissSheet();
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());

    // A server's sheet stays the one on screen while the saved servers change, and another
    // server's sheet of the same kind is a sheet of its own.
    t->app->setRequestedSheet(SidebarSheet::logIn(a));
    view_test::drain();
    const QPointer<QObject> shown = sheetContent();
    ASSERT_NE(shown, nullptr);
    const Server b = t->add(QStringLiteral("Beta"));
    view_test::drain();
    EXPECT_EQ(sheetContent(), shown.data());
    t->app->setRequestedSheet(SidebarSheet::logIn(b));
    view_test::drain();
    ASSERT_NE(sheetContent(), nullptr);
    EXPECT_NE(sheetContent(), shown.data());
    EXPECT_EQ(sheetContent()->property("serverID").toString(), uuidText(b.id));
    rootModel()->dismissSheet();
    view_test::drain();

    // The usage sheet is the usage view, closed by its "Done".
    QMetaObject::invokeMethod(rootModel(), "showUsage");
    view_test::drain();
    ASSERT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    ASSERT_NE(sheetContent(), nullptr);
    EXPECT_EQ(sheetContent()->objectName(), QStringLiteral("usageSheet"));
    EXPECT_NE(inSheet("usageView"), nullptr);
    QMetaObject::invokeMethod(inSheet("doneButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());
    EXPECT_EQ(rootModel()->property("sheet").toString(), QStringLiteral("none"));

    t->app->setTerminalProblem(QStringLiteral("No <i>shell</i> here."));
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("alert"), "visible").toBool());
    EXPECT_EQ(property(QStringLiteral("alert"), "title").toString(), QStringLiteral("Couldn't open a terminal"));
    EXPECT_EQ(text(QStringLiteral("alertMessage")), QStringLiteral("No <i>shell</i> here."));
    QMetaObject::invokeMethod(find(QStringLiteral("alert")), "close");
    view_test::drain();
    EXPECT_FALSE(t->app->terminalProblem().has_value());

    // A server's page that could not be opened names its host and port, then says why.
    t->app->setLinkProblem(LinkProblem{QUuid::createUuid(), QUrl(QStringLiteral("http://localhost:5173/app")), a.id,
                                       QStringLiteral("Nothing is listening on port 5173 on <b>Alpha</b>.")});
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("alert"), "visible").toBool());
    EXPECT_EQ(property(QStringLiteral("alert"), "title").toString(), QStringLiteral("Couldn't Open localhost:5173"));
    EXPECT_EQ(text(QStringLiteral("alertMessage")), QStringLiteral("Nothing is listening on port 5173 on <b>Alpha</b>."));
    QMetaObject::invokeMethod(find(QStringLiteral("alert")), "close");
    view_test::drain();
    EXPECT_FALSE(t->app->linkProblem().has_value());
}

TEST_F(MainWindowTest, ASaveThatFailsOnAFullDiskIsToldInTheWindowAndKeepsTheEarlierFile)
{
    t->add(QStringLiteral("Alpha"));
    open();
    const auto saved = [this] {
        QFile file(t->path("servers.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = saved();
    ASSERT_TRUE(before.contains("Alpha"));
    EXPECT_FALSE(property(QStringLiteral("alert"), "visible").toBool());
    {
        testing_support::FullDisk disk(64);
        EXPECT_THROW(t->add(QStringLiteral("Beta")), UserError);
    }
    ASSERT_TRUE(waitFor([&] { return property(QStringLiteral("alert"), "visible").toBool(); }));
    EXPECT_EQ(property(QStringLiteral("alert"), "title").toString(), QStringLiteral("Couldn't save your changes"));
    const QString message = text(QStringLiteral("alertMessage"));
    // With the system's reason: the limit this test sets makes a write fail as "File too large".
    EXPECT_TRUE(message.startsWith(QStringLiteral("Vantle couldn't write servers.json (File too large)")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("), so your latest changes aren't saved. The earlier version was kept; "
                                                "make room on the disk and they are saved with the next change.")))
        << message.toStdString();
    EXPECT_EQ(saved(), before); // the earlier file, whole
    // Dismissed, the alert goes; the next change, with room again, saves the whole store.
    QMetaObject::invokeMethod(find(QStringLiteral("alert")), "close");
    view_test::drain();
    EXPECT_FALSE(t->app->saveProblem().has_value());
    t->add(QStringLiteral("Gamma"));
    EXPECT_TRUE(saved().contains("Beta"));
    EXPECT_TRUE(saved().contains("Gamma"));
}

TEST_F(MainWindowTest, TheAccountAsksForItsPasswordAndShowsItsRemoval)
{
    open();
    t->sync->setNeedsUnlock(true);
    view_test::drain();
    ASSERT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    EXPECT_EQ(sheetContent()->property("title").toString(), QStringLiteral("Unlock Your Account"));
    EXPECT_FALSE(inSheet("confirmButton")->property("enabled").toBool()); // no password yet

    // A wrong password says so and keeps the prompt; the right one closes it.
    QObject *field = find(QStringLiteral("masterPassword"));
    ASSERT_NE(field, nullptr);
    field->setProperty("text", QStringLiteral("wrong"));
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(inSheet("confirmButton"), "clicked");
    view_test::drain();
    EXPECT_EQ(text(QStringLiteral("unlockProblem")), QStringLiteral("That isn't the master password."));
    EXPECT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    // While the unlock runs, the form gives way to "Unlocking…".
    EXPECT_FALSE(visible(QStringLiteral("busy")));
    t->sync->holdUnlock = Promise<void>();
    field->setProperty("text", QStringLiteral("correct horse"));
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(field, "accepted");
    view_test::drain();
    EXPECT_TRUE(visible(QStringLiteral("busy")));
    EXPECT_EQ(text(QStringLiteral("busyText")), QStringLiteral("Unlocking…"));
    EXPECT_FALSE(field->property("enabled").toBool());
    EXPECT_FALSE(inSheet("confirmButton")->property("enabled").toBool());
    t->sync->holdUnlock->fulfil();
    t->sync->holdUnlock.reset();
    view_test::drain();
    EXPECT_EQ(t->sync->tried, (QStringList{QStringLiteral("wrong"), QStringLiteral("correct horse")}));
    EXPECT_FALSE(t->sync->needsUnlock());
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());

    // "Later" keeps it away in this window until it is next made active.
    t->sync->setNeedsUnlock(true);
    view_test::drain();
    QMetaObject::invokeMethod(inSheet("cancelButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());
    EXPECT_TRUE(rootModel()->property("sheet").toString() == QStringLiteral("none"));
    t->sync->setNeedsUnlock(false);

    // This computer removed from the account: the account sheet shows the page with the notice,
    // read once.
    Defaults::shared().setValue(QStringLiteral("account.serviceAddress"), QStringLiteral("http://127.0.0.1:9"));
    t->sync->setRemovedNotice(QStringLiteral("This computer was removed from your account on <b>Ann's laptop</b>."));
    view_test::drain();
    ASSERT_TRUE(property(QStringLiteral("sheet"), "visible").toBool());
    EXPECT_EQ(sheetContent()->property("title").toString(), QStringLiteral("Account"));
    EXPECT_EQ(text(QStringLiteral("removedNotice")),
              QStringLiteral("This computer was removed from your account on <b>Ann's laptop</b>."));
    EXPECT_TRUE(visible(QStringLiteral("signIn")));
    QMetaObject::invokeMethod(inSheet("confirmButton"), "clicked");
    view_test::drain();
    EXPECT_FALSE(t->sync->removedNotice().has_value());
    EXPECT_FALSE(property(QStringLiteral("sheet"), "visible").toBool());
    Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
}

TEST_F(MainWindowTest, AgentsAskingToConnectShowAsBannersOverTheWindow)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    open();
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("requestBanner")).isEmpty());
    t->app->relay().setRequests(
        {RelayRequest{a.id, QStringLiteral("c9"), QStringLiteral("r1"), QStringLiteral("I need <b>the</b> other repo")}});
    view_test::drain();
    ASSERT_EQ(view_test::findAll(root(), QStringLiteral("requestBanner")).size(), 1);
    EXPECT_EQ(property(QStringLiteral("requestTitle"), "title").toString(), QStringLiteral("New chat asks to connect"));
    EXPECT_EQ(text(QStringLiteral("requestReason")), QStringLiteral("I need <b>the</b> other repo"));
    // Connect… opens the connect sheet answering the request; its Cancel keeps the request.
    click(QStringLiteral("connectRequest"));
    view_test::drain();
    EXPECT_EQ(property(QStringLiteral("requestLine"), "title").toString(),
              QStringLiteral("New chat asks to connect: I need <b>the</b> other repo"));
    QObject *sheet = view_test::findAll(root(), QStringLiteral("requestLine")).value(0);
    while (sheet && !sheet->property("sheetWidth").isValid())
        sheet = sheet->parent();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->property("title").toString(), QStringLiteral("Connect Chat"));
    QObject *confirm = view_test::findAll(sheet, QStringLiteral("confirmButton")).value(0);
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->property("enabled").toBool()); // no chat chosen yet
    QMetaObject::invokeMethod(view_test::findAll(sheet, QStringLiteral("cancelButton")).value(0), "clicked");
    view_test::drain();
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("requestLine")).isEmpty());
    ASSERT_EQ(t->app->relay().requests().size(), 1);
    click(QStringLiteral("dismissRequest"));
    view_test::drain();
    EXPECT_TRUE(t->app->relay().requests().isEmpty());
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("requestBanner")).isEmpty());
}

TEST_F(MainWindowTest, AHeldMessageIsDeniedOrAllowedFromItsBanner)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    const Server b = t->add(QStringLiteral("Beta"));
    open();
    ChatConnection asking;
    asking.id = QStringLiteral("held");
    asking.a = {a.id, QStringLiteral("ca"), QStringLiteral("Planner"), std::nullopt};
    asking.b = {b.id, QStringLiteral("cb"), QStringLiteral("Builder"), std::nullopt};
    asking.aSends = true;
    asking.bSends = true;
    asking.files = true;
    asking.ask = true;
    t->app->chatConnections().setConnections({asking});
    // The sending daemon offers a message on the connection that asks first: the relay holds it.
    const auto offer = [&](const QString &id, const QString &text, QList<LinkMessage::Attachment> files) {
        LinkMessage message;
        message.messageId = id;
        message.sessionId = QStringLiteral("ca");
        message.linkId = asking.id;
        message.text = text;
        message.attachments = std::move(files);
        testing_support::wait(t->app->relay().receive(message, a.id));
        view_test::drain();
    };
    offer(QStringLiteral("m1"), QStringLiteral("Deploy <b>now</b>"),
          {{QStringLiteral("plan.md"), QStringLiteral("text/markdown"), 120},
           {QStringLiteral("log.txt"), QStringLiteral("text/plain"), 80}});
    ASSERT_EQ(view_test::findAll(root(), QStringLiteral("askBanner")).size(), 1);
    EXPECT_EQ(property(QStringLiteral("askLine"), "title").toString(), QStringLiteral("Planner on Alpha \u2192 Builder on Beta"));
    EXPECT_EQ(text(QStringLiteral("askText")), QStringLiteral("Deploy <b>now</b>"));
    EXPECT_EQ(text(QStringLiteral("askFiles")), QStringLiteral("plan.md, log.txt"));
    EXPECT_TRUE(visible(QStringLiteral("askFiles")));

    click(QStringLiteral("denyAsk"));
    view_test::drain();
    EXPECT_TRUE(t->app->relay().asks().isEmpty());
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("askBanner")).isEmpty());
    ASSERT_FALSE(t->app->relay().traffic().value(asking.id).isEmpty());
    EXPECT_EQ(t->app->relay().traffic().value(asking.id).first().status, QStringLiteral("denied"));

    // Another one, without files: no attachment line; Allow lets it on its way.
    offer(QStringLiteral("m2"), QStringLiteral("Run the tests"), {});
    ASSERT_EQ(view_test::findAll(root(), QStringLiteral("askBanner")).size(), 1);
    EXPECT_FALSE(visible(QStringLiteral("askFiles")));
    click(QStringLiteral("allowAsk"));
    view_test::drain();
    EXPECT_TRUE(t->app->relay().asks().isEmpty());
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("askBanner")).isEmpty());
    // Allowed, the relay handles it again and carries it instead of holding it once more.
    view_test::drain();
    EXPECT_TRUE(t->app->relay().asks().isEmpty());
    EXPECT_TRUE(view_test::findAll(root(), QStringLiteral("askBanner")).isEmpty());
}

TEST_F(MainWindowTest, TheWindowRemembersWhatItShowed)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    Defaults::shared().setString(QStringLiteral("windowState.main.selection"), uuidText(a.id) + QStringLiteral("/c7"));
    open();
    ASSERT_TRUE(t->app->selection().has_value());
    EXPECT_EQ(t->app->selection()->sessionID, QStringLiteral("c7"));
    t->app->showServer(a.id);
    EXPECT_EQ(Defaults::shared().stringValue(QStringLiteral("windowState.main.selection")), uuidText(a.id) + QStringLiteral("/"));
}


// Runs `call` on a signal of a QML object, found by its name (a property's change signal, say).
class OnSignal : public QObject {
    Q_OBJECT
public:
    OnSignal(QObject *sender, const char *signal, std::function<void()> call) : m_call(std::move(call))
    {
        const int index = sender->metaObject()->indexOfSignal(signal);
        EXPECT_GE(index, 0) << signal;
        if (index >= 0)
            QMetaObject::connect(sender, index, this, metaObject()->indexOfSlot("fire()"));
    }
public Q_SLOTS:
    void fire() { m_call(); }

private:
    std::function<void()> m_call;
};

// A chat list that changes while the view of the chat opened is being made (the chat marked read
// as it opens) leaves that view be: the chat gets one view, not a second made from within the
// first, which Qt would throw away half made and go on making rows in what it had freed.
TEST_F(MainWindowTest, AnotherChatsViewIsMadeOnceWhenTheChatListChangesWhileItIsMade)
{
    const Server a = t->add(QStringLiteral("Alpha"));
    ServerConnection &c = t->app->connection(a.id);
    DaemonHello hello;
    hello.daemon.version = QStringLiteral("0.6.0");
    c.setHello(hello);
    QList<SessionInfo> chats{ViewTestApp::chat(QStringLiteral("c1"), QStringLiteral("North")),
                             ViewTestApp::chat(QStringLiteral("c2"), QStringLiteral("South"))};
    chats[1].unread = true;
    c.setSessions(chats);
    ASSERT_NE(c.model(QStringLiteral("c1")), nullptr);
    ASSERT_NE(c.model(QStringLiteral("c2")), nullptr);
    ASSERT_NE(open(), nullptr);
    t->app->openChat(SessionSelection{a.id, QStringLiteral("c1")});
    view_test::drain();
    QObject *slotView = find(QStringLiteral("chatSlot"));
    QObject *loader = find(QStringLiteral("chatContent"));
    ASSERT_NE(slotView, nullptr);
    ASSERT_NE(loader, nullptr);
    QObject *first = loader->property("item").value<QObject *>();
    ASSERT_NE(first, nullptr);

    // The list changes as the new view's commands reach the slot, while the view is made.
    chats[1].unread = false;
    int changes = 0;
    OnSignal whileMade(slotView, "chatFindCommandChanged()", [&] {
        QObject *made = loader->property("item").value<QObject *>();
        if (changes == 0 && made && made != first) {
            ++changes;
            c.setSessions(chats);
        }
    });
    QSignalSpy toggles(loader, SIGNAL(activeChanged()));
    t->app->openChat(SessionSelection{a.id, QStringLiteral("c2")});
    view_test::drain();
    EXPECT_EQ(changes, 1) << "the list never changed while the view was made";
    EXPECT_EQ(toggles.count(), 2) << "the view was made again from within its making (off and on each time)";
    QObject *shown = loader->property("item").value<QObject *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("chatID").toString(), QStringLiteral("c2"));
    EXPECT_EQ(view_test::findAll(root(), QStringLiteral("chatWithPane")).size(), 1);
}

} // namespace

#include "MainWindowTests.moc"
