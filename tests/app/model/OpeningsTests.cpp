// Which chat an opening belongs to, a chat's openings as its pane lists them, folders beside a
// chat, and moving openings among tabs or out to their server.

#include "AppModelFixture.h"

namespace app_model_test {
namespace {

using testing_support::eventually;

// The fixture sets up one server with two live chats in the model. Tests then put terminals, Files
// views and pages straight into the stores, call the app, and read back the listed openings, the
// stored panes and the selections. Tests that look at what a daemon was sent call connected()
// first.
class OpeningsTest : public AppModelTest {
protected:
    Server server;
    ServerConnection *c = nullptr;
    const QString chatA = QStringLiteral("chat-a");
    const QString chatB = QStringLiteral("chat-b");

    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        server = add(QStringLiteral("Alpha"));
        c = &app->connection(server.id);
        SessionInfo a = chat(chatA);
        a.title = QStringLiteral("Fix the build");
        // Only chat A gets a title. Chat B keeps what chat() gives it, which the titles test reads
        // back as "New chat".
        c->setSessions({a, chat(chatB)});
    }
    void listTerminals(const QList<TerminalInfo> &terminals) { c->setTerminals(terminals); }
    // The item add() returned was copied before the chat was set, so the view is read from the
    // store again to hand back one that carries fromChat.
    FilesItem filesView(const std::optional<QString> &fromChat)
    {
        const FilesItem view = app->fileItems().add(server.id);
        app->fileItems().setFromChat(view.id, fromChat);
        return *app->fileItems().item(view.id);
    }
    // The creation time is given by the caller, so a page's age in the sort order does not depend
    // on when the test ran.
    BrowserItem page(const std::optional<QString> &fromChat, double at)
    {
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = server.id;
        item.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("https://example.com")));
        item.createdAt = Date::fromReference(at);
        item.fromChat = fromChat;
        auto items = app->browserItems().items();
        items << item;
        app->browserItems().setItems(items);
        return item;
    }
    QList<ChatOpening> listed(const QString &chatID) const { return app->openingsOfChat(chatID, server.id).tabs; }
};

TEST_F(OpeningsTest, AChatListsItsPanesTabsThenItsOwnOpeningsTerminalsFilesAndPagesOldestFirst)
{
    // This terminal does name chat A, so only its status can keep it out of the list.
    TerminalInfo ended = terminal(QStringLiteral("t-ended"), chatA);
    ended.status = QStringLiteral("ended");
    listTerminals({terminal(QStringLiteral("t-own"), chatA), terminal(QStringLiteral("t-other"), chatB), ended});
    const FilesItem files = filesView(chatA);
    const BrowserItem later = page(chatA, 900);
    const BrowserItem earlier = page(chatA, 100);
    const BrowserItem others = page(chatB, 50);
    const ChatOpening terminalOwn = ChatOpening::terminal(server.id, QStringLiteral("t-own"));
    const ChatOpening unlisted = ChatOpening::terminal(server.id, QStringLiteral("t-unlisted"));
    // The pane holds, in this order: a page of this chat, another chat's page, an ended terminal,
    // a terminal the server does not list, and this chat's terminal.
    app->chatOpenings().updatePane(server.id, chatA, [&](ChatPane &pane) {
        // Of these five tabs, three drop out of the listing: the other chat's page, the ended
        // terminal and the unlisted one. The page "later" and t-own stay, in the pane's order.
        pane.add(ChatOpening::browser(server.id, later.id));
        pane.add(ChatOpening::browser(server.id, others.id));
        pane.add(ChatOpening::terminal(server.id, QStringLiteral("t-ended")));
        pane.add(unlisted);
        pane.add(terminalOwn);
        // The front names no tab in the pane, which shows that listing does not correct it.
        pane.current = QStringLiteral("browser-gone");
    });
    const ChatPane shown = app->openingsOfChat(chatA, server.id);
    // First come the pane's two surviving tabs, then the chat's openings that the pane lacks: the
    // Files view and the page made at 100. That page comes last although it is older than the one
    // made at 900, because pane tabs keep their place and are not listed twice.
    EXPECT_EQ(shown.tabs,
              (QList<ChatOpening>{ChatOpening::browser(server.id, later.id), terminalOwn, ChatOpening::files(server.id, files.id),
                                  ChatOpening::browser(server.id, earlier.id)}));
    EXPECT_EQ(shown.current, QStringLiteral("browser-gone")); // the stored pane's front, as it was
    EXPECT_EQ(listed(chatB),
              (QList<ChatOpening>{ChatOpening::terminal(server.id, QStringLiteral("t-other")),
                                  ChatOpening::browser(server.id, others.id)}));
    // A chat id the server has no session for gives an empty list, not a failure.
    EXPECT_TRUE(listed(QStringLiteral("quiet")).isEmpty());
    // The stored pane is not changed by listing.
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatA).tabs.size(), 5);
}

TEST_F(OpeningsTest, TitlesOfAnOpeningsChat)
{
    SessionInfo archived = chat(QStringLiteral("old"));
    archived.title = QStringLiteral("Last year's work");
    // The archived chat is not among the live sessions, so its title has to come from this second
    // list.
    c->setArchived({archived});
    const FilesItem ofA = filesView(chatA);
    const FilesItem ofB = filesView(chatB);
    const FilesItem ofOld = filesView(QStringLiteral("old"));
    const FilesItem ofNone = filesView(std::nullopt);
    EXPECT_EQ(app->chatTitle(ChatOpening::files(server.id, ofA.id), std::nullopt), QStringLiteral("Fix the build"));
    EXPECT_EQ(app->chatTitle(ChatOpening::files(server.id, ofB.id), std::nullopt), QStringLiteral("New chat"));
    EXPECT_EQ(app->chatTitle(ChatOpening::files(server.id, ofOld.id), std::nullopt), QStringLiteral("Last year's work"));
    // A view without a chat has no title at all, unlike chat B's view, whose chat exists but is
    // untitled.
    EXPECT_EQ(app->chatTitle(ChatOpening::files(server.id, ofNone.id), std::nullopt), std::nullopt);
    // Terminal "t" is not listed, so the chat can only come from the second argument. That id is
    // neither a live nor an archived chat, so there is no title.
    EXPECT_EQ(app->chatTitle(ChatOpening::terminal(server.id, QStringLiteral("t")), QStringLiteral("missing")), std::nullopt);
}

TEST_F(OpeningsTest, AFolderBesideAChatReusesItsLatestFilesViewOfTheServer)
{
    // With no Files view for this chat yet, one is made. No folder was named and the chat is not
    // listed, so it starts at the home folder.
    app->showFileBesideSession(QStringLiteral("unlisted-chat"), server.id);
    const auto firstViews = app->fileItems().items(server.id);
    ASSERT_EQ(firstViews.size(), 1);
    EXPECT_EQ(firstViews[0].right.path, QStringLiteral("~"));
    EXPECT_EQ(firstViews[0].fromChat, QStringLiteral("unlisted-chat"));

    const FilesItem older = filesView(chatA);
    FilesItem newer = filesView(chatA);
    // The newer view is pointed at this device, with a sort order, so that reusing it has to
    // change its location as well as its path.
    app->fileItems().update(newer.id, [](FilesItem &v) {
        v.right = FilesPlace{FileLocation::thisDevice(), QStringLiteral("/tmp"), FileSort{FileSort::Column::name, true}};
    });
    app->showFileBesideChat(QStringLiteral("/srv/app"), QStringLiteral("/srv/app/main.c"), QStringLiteral("/srv/app"), chatA,
                            server.id);
    newer = *app->fileItems().item(newer.id);
    EXPECT_EQ(newer.right.path, QStringLiteral("/srv/app"));
    EXPECT_TRUE(newer.right.location.isServer(server.id));
    EXPECT_FALSE(newer.right.sort.has_value()); // it showed this device before
    // The older view never had a path and still has none, so just one of the chat's two views was
    // taken.
    EXPECT_EQ(app->fileItems().item(older.id)->right.path, std::nullopt);
    EXPECT_EQ(app->filesGoTo()->select, QStringLiteral("/srv/app/main.c"));
    const ChatPane pane = app->chatOpenings().pane(server.id, chatA);
    EXPECT_EQ(pane.front(), ChatOpening::files(server.id, newer.id));
    // The pane also remembers which view the path was opened in, keyed by the path as text.
    EXPECT_EQ(pane.paths.value(QStringLiteral("/srv/app")), newer.id);
    EXPECT_TRUE(pane.shown);
    EXPECT_FALSE(app->filesSelection().has_value()); // the main window is not changed
}

TEST_F(OpeningsTest, PickingOpeningsAndChatsInTheSidebar)
{
    listTerminals({terminal(QStringLiteral("t-1"), chatA)});
    const ChatOpening t = ChatOpening::terminal(server.id, QStringLiteral("t-1"));
    // The pane was never filled here: picking the terminal selects its chat and puts the terminal
    // at the pane's front in one call.
    EXPECT_TRUE(app->showOpeningInChat(t));
    EXPECT_EQ(app->selection(), (SessionSelection{server.id, chatA}));
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatA).front(), t);

    // Picking the chat itself, even when it is already selected, hides the pane so the chat stands
    // alone.
    app->openChatFromSidebar(SessionSelection{server.id, chatA});
    EXPECT_FALSE(app->chatOpenings().pane(server.id, chatA).shown);

    // An archived chat, a moved opening and an ended terminal are not shown beside a chat.
    c->setArchived({chat(QStringLiteral("old"))});
    const FilesItem archivedView = filesView(QStringLiteral("old"));
    EXPECT_FALSE(app->showOpeningInChat(ChatOpening::files(server.id, archivedView.id)));
    TerminalInfo ended = terminal(QStringLiteral("t-2"), chatA);
    ended.status = QStringLiteral("ended");
    listTerminals({terminal(QStringLiteral("t-1"), chatA), ended});
    // The terminal is still listed and its chat is live; having ended is enough to refuse it.
    EXPECT_FALSE(app->showOpeningInChat(ChatOpening::terminal(server.id, QStringLiteral("t-2"))));
}

TEST_F(OpeningsTest, MovingATabReordersItAndTellsADaemonThatKeepsOpeningsOfItsPages)
{
    connected(server);
    c->setSessions({chat(chatA)});
    const BrowserItem p1 = page(chatA, 1);
    const BrowserItem p2 = page(chatA, 2);
    const FilesItem files = filesView(chatA);
    // Only the two pages get opening ids. The Files view has none, so it takes part in the order
    // on screen but cannot be named to the daemon.
    app->browserItems().setOpeningID(QStringLiteral("o-1"), p1.id);
    app->browserItems().setOpeningID(QStringLiteral("o-2"), p2.id);
    const ChatOpening a = ChatOpening::browser(server.id, p1.id);
    const ChatOpening b = ChatOpening::browser(server.id, p2.id);
    const ChatOpening f = ChatOpening::files(server.id, files.id);

    // Not known whether the daemon keeps openings: nothing is sent.
    c->setOpeningsSupported(std::nullopt);
    // The stored pane starts empty, so the move begins from the listed order f, a, b (files before
    // pages, older page first). Putting b before a gives f, b, a, and that whole order is stored.
    app->moveOpening(chatA, b, a);
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatA).tabs, (QList<ChatOpening>{f, b, a}));
    // A target that is not listed puts the tab last.
    c->setOpeningsSupported(true);
    app->moveOpening(chatA, b, ChatOpening::terminal(server.id, QStringLiteral("nowhere")));
    EXPECT_EQ(app->chatOpenings().pane(server.id, chatA).tabs, (QList<ChatOpening>{f, a, b}));
    // The exact count also covers the first move: had it sent a request, there would be two.
    ASSERT_TRUE(eventually([&] { return sent("openings.reorder").size() == 1; }));
    // The tabs are f, a, b, but the message holds just o-1 and o-2, in tab order, because f has no
    // opening id.
    EXPECT_EQ(sent("openings.reorder"), QStringList{R"({"ids":["o-1","o-2"],"session_id":"chat-a"})"});
}

TEST_F(OpeningsTest, AnOpeningMovedToItsServerBelongsToNoChatFromThenOn)
{
    connected(server);
    c->setSessions({chat(chatA)});
    listTerminals({terminal(QStringLiteral("t-1"), chatA)});
    const ChatOpening t = ChatOpening::terminal(server.id, QStringLiteral("t-1"));
    app->chatOpenings().updatePane(server.id, chatA, [&](ChatPane &pane) { pane.add(t); });
    // The terminal is both a tab and the chat's pushed opening, so the move has two places to
    // clear.
    app->chatOpenings().setPushed(server.id, chatA, t);
    app->moveOpeningToServer(t);
    EXPECT_EQ(app->terminalSelection(), (TerminalSelection{server.id, QStringLiteral("t-1")}));
    EXPECT_EQ(app->selectedServerID(), server.id);
    EXPECT_FALSE(app->chatOpenings().pushed().contains(ChatKey{server.id, chatA}));
    EXPECT_TRUE(app->chatOpenings().pane(server.id, chatA).tabs.isEmpty());
    EXPECT_EQ(app->liveChatOfOpening(t, std::nullopt), std::nullopt); // even though the daemon still names the chat
    ASSERT_TRUE(eventually([&] { return sent("terminal.move_to_server").size() == 1; }));

    // A Files view with an opening id, on a daemon that keeps openings, is moved there too and
    // takes the opening id the daemon answers with.
    c->setOpeningsSupported(true);
    answers["openings.move_to_server"] = [](const QString &) {
        return text({{"opening", QJsonObject{{"id", "o-server"}, {"kind", "files"}, {"position", 0}}}});
    };
    const FilesItem view = filesView(chatA);
    // The request names the view by this id, so it has to be set before the move.
    app->fileItems().setOpeningID(view.id, QStringLiteral("o-chat"));
    app->moveOpeningToServer(ChatOpening::files(server.id, view.id));
    EXPECT_FALSE(app->fileItems().item(view.id)->fromChat.has_value());
    EXPECT_EQ(app->filesSelection(), (FilesSelection{server.id, view.id}));
    // The chat and the selection change at once, before the daemon has answered; only the new
    // opening id has to be waited for.
    ASSERT_TRUE(eventually([&] { return app->fileItems().item(view.id)->openingID == QStringLiteral("o-server"); }));
    EXPECT_EQ(sent("openings.move_to_server"), QStringList{R"({"id":"o-chat","session_id":"chat-a"})"});

    // A page with no opening id sends nothing.
    const BrowserItem p = page(chatA, 5);
    app->moveOpeningToServer(ChatOpening::browser(server.id, p.id));
    // Pending events run first, so a request still queued would be counted. Without this the count
    // could hold merely because it was read too early.
    testing_support::drainEvents();
    EXPECT_EQ(sent("openings.move_to_server").size(), 1);
    EXPECT_FALSE(app->browserItems().item(p.id)->fromChat.has_value());
}

} // namespace
} // namespace app_model_test
