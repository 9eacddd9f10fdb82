// New chats, terminals, Files views and pages: which server they are for, what they show, links
// opened in the system browser, and closing pages and Files views.

#include "AppModelFixture.h"

#include "app/model/TunnelChoices.h"
#include "browser/BrowserDocuments.h"
#include "chat/session/ChatDefaults.h"
#include "core/Defaults.h"
#include "forwards/ForwardRunner.h"
#include "forwards/SavedForward.h"
#include "tunnel/TunnelController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace app_model_test {
namespace {

using testing_support::eventually;

// Every test starts with a running app model and no saved servers; each adds the ones it needs.
// Order inside a test matters, because selections, drafts and the saved last server carry over
// from one step to the next.
class NewThingsTest : public AppModelTest {
protected:
    void SetUp() override
    {
        // GoogleTest runs just the most derived SetUp, so without this call the base fixture would
        // never be prepared. start() follows it, before any test body touches app.
        AppModelTest::SetUp();
        start();
    }
};

// Walks startNew through none, one and two saved servers. With none it makes neither a draft nor a
// chooser, with one it goes straight to that server, and from two on it has to ask.
TEST_F(NewThingsTest, TheServerChooserOpensOnlyWhenThereIsAChoice)
{
    app->startNew(AppModel::NewThing::chat);
    EXPECT_EQ(app->draft(), nullptr);
    EXPECT_FALSE(app->choosingChatServer());

    const Server only = add(QStringLiteral("Only"));
    app->startNew(AppModel::NewThing::files);
    EXPECT_FALSE(app->choosingChatServer());
    ASSERT_TRUE(app->filesSelection().has_value());
    EXPECT_EQ(app->filesSelection()->serverID, only.id);

    add(QStringLiteral("Second"));
    // The chooser must remember what was asked for. A Files view was started just before, so
    // reading terminal here also shows that the earlier request is not reused.
    app->startNew(AppModel::NewThing::terminal);
    EXPECT_TRUE(app->choosingChatServer());
    EXPECT_EQ(app->choosingServerFor(), AppModel::NewThing::terminal);
}

TEST_F(NewThingsTest, ADraftStaysWithItsServerAndCarriesItsContentToAnother)
{
    const Server a = add(QStringLiteral("Alpha"));
    const Server b = add(QStringLiteral("Beta"));
    app->newChat(a);
    // QPointer turns null when the model is destroyed, so the end of the test can see the deletion
    // without touching freed memory.
    QPointer<SessionModel> first = app->draft();
    ASSERT_TRUE(first);
    first->setComposerText(QStringLiteral("deploy the thing"));
    first->setComposerPastes(PastedTexts{PastedText{QUuid::createUuid(), QStringLiteral("trace"), 1, 5}});
    // Asking again for the same server must return to the very same object. The check compares
    // addresses, so a fresh draft holding the same text would fail it.
    app->newChat(a);
    EXPECT_EQ(app->draft(), first.data());
    EXPECT_TRUE(app->showingDraft());
    EXPECT_EQ(app->selectedServerID(), a.id);

    // Moving to another server makes a second model bound to Beta's connection and hands it the
    // text and the pastes, since a draft's connection stays that of its own server.
    app->newChat(b);
    QPointer<SessionModel> second = app->draft();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(second->composerText(), QStringLiteral("deploy the thing"));
    EXPECT_EQ(second->composerPastes().size(), 1);
    EXPECT_EQ(second->connection->serverID(), b.id);
    // The old draft is looked at only after settle(), so its deletion may be deferred and need not
    // happen inside newChat.
    settle();
    EXPECT_FALSE(first); // the draft of Alpha is gone
}

// Each step removes the choice that would win, to uncover the next one. The expected order is the
// window's server, then the last new chat's, then the first saved.
TEST_F(NewThingsTest, WithoutAServerGivenTheWindowsServerThenTheLastNewChatsThenTheFirst)
{
    const Server a = add(QStringLiteral("Alpha"));
    const Server b = add(QStringLiteral("Beta"));
    // The last new chat's server is no longer saved: the first saved server.
    ChatDefaults{}.save(QUuid::createUuid(), defaults);
    app->newChat();
    EXPECT_EQ(app->draft()->connection->serverID(), a.id);
    app->leaveDraft();
    // A saved last server comes before the first one.
    ChatDefaults{}.save(b.id, defaults);
    // The first newChat left Alpha as the window's server, which would win over the saved Beta.
    // Clearing it lets the saved one decide.
    app->setSelectedServerID(std::nullopt);
    app->newChat();
    EXPECT_EQ(app->selectedServerID(), b.id);
    // The window's server comes before both; Files never look at the last new chat.
    app->showServer(a.id);
    // Beta is still the saved last server at this point, so getting Alpha shows that it had no
    // say.
    app->newFilesView();
    EXPECT_EQ(app->filesSelection()->serverID, a.id);
}

TEST_F(NewThingsTest, ANewChatOverABrowserPageLeavesThePageSelectedBehindTheDraft)
{
    const Server a = add(QStringLiteral("Alpha"));
    // The page id is made up and no page is opened for it. The test needs just a selection value
    // that can be compared before and after the draft.
    const BrowserSelection page{a.id, QUuid::createUuid()};
    app->setBrowserSelection(page);
    app->newChat(a);
    EXPECT_TRUE(app->showingDraft());
    // The draft covers the page and does not clear its selection, which is why leaving the draft
    // has something to return to.
    EXPECT_EQ(app->browserSelection(), page);
    app->leaveDraft();
    EXPECT_EQ(app->browserSelection(), page);
}

TEST_F(NewThingsTest, FilesViewsAreNamedReusedAndPointedAtAPath)
{
    const Server a = add(QStringLiteral("Alpha"));
    app->newFilesView(a);
    // newFilesView adds a view on each call, unlike showFiles further down. The first name has no
    // number and the second gets 2.
    app->newFilesView(a);
    const auto views = app->fileItems().items(a.id);
    // Has to be an ASSERT: the lines below index views[0] and views[1], which would be out of
    // range if a view were missing.
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0].name, QStringLiteral("Files"));
    EXPECT_EQ(views[1].name, QStringLiteral("Files 2"));
    // showFiles goes to the server's first view, and calling it again lands on the same one.
    app->showFiles(a);
    EXPECT_EQ(app->filesSelection()->itemID, views[0].id);
    app->showFiles(a);
    EXPECT_EQ(app->filesSelection()->itemID, views[0].id);

    // The right pane keeps its sort when it already showed this server, and loses it when it
    // showed this device.
    const FileSort bySize{FileSort::Column::size, false};
    app->fileItems().update(views[0].id, [&](FilesItem &v) { v.right.sort = bySize; });
    // Two things are expected of showInFiles: the right pane of the existing view gets the new
    // path, and filesGoTo holds a request naming that view.
    app->showInFiles(a.id, QStringLiteral("/srv/www"));
    auto shown = app->fileItems().item(views[0].id);
    EXPECT_EQ(shown->right.path, QStringLiteral("/srv/www"));
    EXPECT_EQ(shown->right.sort, bySize);
    ASSERT_TRUE(app->filesGoTo().has_value());
    EXPECT_EQ(app->filesGoTo()->itemID, views[0].id);
    // Kept for comparison at the end. A second showInFiles lands on the same view, so the request
    // id is what tells the two calls apart.
    const QUuid firstRequest = app->filesGoTo()->id;
    app->fileItems().update(views[0].id, [&](FilesItem &v) {
        // The pane is given a sort here too, so that finding none afterwards can be put down to
        // the change from this device to the server and not to a sort that was never set.
        v.right = FilesPlace{FileLocation::thisDevice(), QStringLiteral("/tmp"), bySize};
    });
    app->showInFiles(a.id, QStringLiteral("/etc"));
    shown = app->fileItems().item(views[0].id);
    EXPECT_TRUE(shown->right.location.isServer(a.id));
    EXPECT_FALSE(shown->right.sort.has_value());
    EXPECT_NE(app->filesGoTo()->id, firstRequest);

    // Closing a view that is gone still clears the selection that names it.
    const QUuid gone = QUuid::createUuid();
    app->setFilesSelection(FilesSelection{a.id, gone});
    // No view has this id, so closeFilesView must not stop when it finds nothing to close;
    // otherwise the selection would go on naming a missing view.
    app->closeFilesView(gone, true);
    EXPECT_FALSE(app->filesSelection().has_value());
}

TEST_F(NewThingsTest, OnlyWebAddressesLeaveForTheSystemBrowser)
{
    // This id is never added as a saved server. The two loopback rows pass the scheme check but
    // are then treated as addresses on the server, and end in a forwarding problem.
    const QUuid server = QUuid::createUuid();
    const struct {
        const char *address;
        const char *problem; // none: opened
    } cases[] = {
        {"https://example.com/docs?q=1", nullptr},
        {"HTTP://example.com", nullptr},
        {"file:///etc/passwd", "Only web addresses (http and https) open in your browser."},
        {"javascript:alert(1)", "Only web addresses (http and https) open in your browser."},
        {"vantle-show-in-files:/etc", "Only web addresses (http and https) open in your browser."},
        {"http://localhost:3000/", "localhost:3000 couldn't be forwarded."},
        {"http://127.0.0.1/", "127.0.0.1 couldn't be forwarded."},
    };
    for (const auto &c : cases) {
        // Both results outlive a row. Left in place, an address opened by one row or a problem set
        // by it would be taken for the outcome of the next.
        opened.clear();
        app->setLinkProblem(std::nullopt);
        const QUrl url(QString::fromLatin1(c.address));
        // openLink finishes asynchronously, so the checks are valid only once the wait returns.
        testing_support::wait(app->openLink(url, server));
        if (!c.problem) {
            EXPECT_EQ(opened, QList<QUrl>{url}) << c.address;
            EXPECT_FALSE(app->linkProblem().has_value()) << c.address;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.address;
            ASSERT_TRUE(app->linkProblem().has_value()) << c.address;
            EXPECT_EQ(app->linkProblem()->message, QString::fromLatin1(c.problem));
            // The problem keeps the whole link and the server id beside its sentence, so neither
            // has to be read back out of the text.
            EXPECT_EQ(app->linkProblem()->url, url);
            EXPECT_EQ(app->linkProblem()->serverID, server);
        }
    }
}

TEST_F(NewThingsTest, ALinkOnlyTheVPNReachesSaysWhatToTurnOnWhileTheVPNIsOff)
{
    const Server box = add(QStringLiteral("Box"));
    Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
    SavedForward served = SavedForward::newFor(box.id);
    served.targetHost = QStringLiteral("localhost");
    served.targetPort = 5173;
    app->forwards().setForwards({served});
    testing_support::wait(app->tunnelChoices().serve(served, true));
    // Guards the premise. With the VPN on, the message asked for below would not apply and the
    // test would show nothing.
    ASSERT_NE(app->tunnel().phase(), TunnelController::Phase::on);
    const QUrl url(QStringLiteral("http://localhost:5173/app"));
    testing_support::wait(app->openLink(url, box.id));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(app->linkProblem().has_value());
    EXPECT_EQ(
        app->linkProblem()->message,
        QStringLiteral("Vantle reaches localhost:5173 on Box through its VPN. Turn on the forward to open it in your browser."));
    EXPECT_TRUE(app->forwardRunner().pages().isEmpty()) << "no page forward is made in its place";
}

// Any running forward's page opens in the browser, once something answers there over HTTP (a
// 404 is a page too); a forward whose far end sends no page (the forward takes the connection,
// then closes it, as it does when nothing listens on the server) says so instead.
TEST_F(NewThingsTest, AForwardsPageOpensOnlyWhereAPageAnswers)
{
    const Server box = add(QStringLiteral("Box"));
    // The last row matters most: something does answer there, but an SSH greeting is not an HTTP
    // reply, so a connection that sends bytes is not enough to count as a page.
    const struct {
        const char *name;
        QByteArray reply; // empty: closed at once
        bool opens;
    } cases[] = {
        {"a page", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true},
        {"a missing page", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true},
        {"no web server", {}, false},
        {"another protocol", "SSH-2.0-OpenSSH_9.2p1\r\n", false},
    };
    for (const auto &c : cases) {
        // Plays the listening end of the forward. It lives for one row, so each row gets its own
        // port and no connection reaches into the next.
        QTcpServer listener;
        // No port is given, so the system picks a free one; it is read back through serverPort()
        // below.
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            QTcpSocket *socket = listener.nextPendingConnection();
            if (c.reply.isEmpty()) {
                // Accepting and then closing without a byte is how a forward looks when nothing
                // listens at its far end.
                socket->close();
                return;
            }
            // The reply is captured by value and waits for the client's request, so even the SSH
            // greeting is sent only after the client has written something.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, reply = c.reply] {
                socket->readAll();
                socket->write(reply);
                // disconnectFromHost lets pending bytes go out before closing, so the reply is not
                // cut short.
                socket->disconnectFromHost();
            });
        });
        SavedForward forward = SavedForward::newFor(box.id);
        // The listen port changes from row to row, while the target port stays 9999. The message
        // names the target, which is why its text can be fixed.
        forward.listenPort = listener.serverPort();
        forward.targetHost = QStringLiteral("localhost");
        forward.targetPort = 9999;
        const auto url = forward.link(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(url) << c.name;
        opened.clear();
        app->setLinkProblem(std::nullopt);
        testing_support::wait(app->openForward(forward, *url));
        if (c.opens) {
            EXPECT_EQ(opened, QList<QUrl>{*url}) << c.name;
            EXPECT_FALSE(app->linkProblem()) << c.name;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.name;
            ASSERT_TRUE(app->linkProblem()) << c.name;
            EXPECT_EQ(app->linkProblem()->message,
                      QStringLiteral("Port 9999 on Box sent no web page. If a web server should answer there, start it (or check "
                                     "its port), then open it again."));
            EXPECT_EQ(app->linkProblem()->url, *url);
        }
    }
}

TEST_F(NewThingsTest, ClosingADocumentPageRemovesItsLocalCopy)
{
    const Server a = add(QStringLiteral("Alpha"));
    const QString path = QStringLiteral("/srv/notes/readme.md");
    const BrowserItem doc = app->browserItems().open(BrowserItem::Kind::document(path), a.id, std::nullopt);
    // The path is worked out from the server id and the remote path, so the test and the model
    // arrive at the same file without passing it along.
    const QString copy = BrowserDocuments::localCopyPath(a.id, path);
    // Opening a file for writing does not create its folders, so they are made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret notes");
    // Closed before the page is, so that the text is on disk and the test holds no open handle
    // while the copy is being removed.
    file.close();

    app->closeBrowserPage(doc.id, true);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(app->browserItems().item(doc.id));
}

TEST_F(NewThingsTest, BlankPagesBesideAChatAndClosingThem)
{
    const Server a = add(QStringLiteral("Alpha"));
    // Each call makes a new page, even for the same chat. Tabs keep the order of opening, and the
    // newest becomes the current one.
    const BrowserItem one = app->openBrowserTabBesideChat(QStringLiteral("c1"), a.id);
    const BrowserItem two = app->openBrowserTabBesideChat(QStringLiteral("c1"), a.id);
    EXPECT_NE(one.id, two.id);
    EXPECT_EQ(one.title(), QStringLiteral("New Tab"));
    const ChatPane pane = app->chatOpenings().pane(a.id, QStringLiteral("c1"));
    EXPECT_EQ(pane.tabs, (QList<ChatOpening>{ChatOpening::browser(a.id, one.id), ChatOpening::browser(a.id, two.id)}));
    EXPECT_EQ(pane.current, ChatOpening::browser(a.id, two.id).id());

    // Closing tells a daemon that keeps openings to forget the page's opening.
    ServerConnection &c = connected(a);
    // The removal is sent to a daemon that supports openings, and it needs the opening id, so both
    // are put in place before the page is closed.
    c.setOpeningsSupported(true);
    app->browserItems().setOpeningID(QStringLiteral("op-1"), one.id);
    // The page is selected as well, so closing it has three places to clean up: the selection, the
    // list of pages and the chat's tabs.
    app->setBrowserSelection(BrowserSelection{a.id, one.id});
    app->closeBrowserPage(one.id, true);
    EXPECT_FALSE(app->browserSelection().has_value());
    EXPECT_FALSE(app->browserItems().item(one.id).has_value());
    EXPECT_EQ(app->chatOpenings().pane(a.id, QStringLiteral("c1")).tabs, QList<ChatOpening>{ChatOpening::browser(a.id, two.id)});
    // The request goes out asynchronously, so the test polls for it. The comparison after that
    // also requires that exactly one was sent.
    ASSERT_TRUE(eventually([&] { return !sent("openings.remove").isEmpty(); }));
    EXPECT_EQ(sent("openings.remove"), QStringList{R"({"id":"op-1","session_id":"c1"})"});
}

TEST_F(NewThingsTest, ATerminalInTheMainWindowOrTheSentenceOfWhyNot)
{
    const Server a = add(QStringLiteral("Alpha"));
    answers["terminal.create"] = [](const QString &) { return text({{"terminal", terminalJson("t-1")}}); };
    // A chat is selected before each attempt, because the two outcomes treat it differently: a new
    // terminal replaces the selection, a failure leaves it alone.
    app->setSelection(SessionSelection{a.id, QStringLiteral("c1")});
    testing_support::wait(app->newTerminal(a));
    EXPECT_EQ(app->terminalSelection(), (TerminalSelection{a.id, QStringLiteral("t-1")}));
    EXPECT_FALSE(app->selection().has_value());
    ASSERT_NE(app->connection(a.id).terminalModel("t-1"), nullptr);
    EXPECT_TRUE(app->connection(a.id).terminalModel("t-1")->focusRequested());

    answers["terminal.create"] = [](const QString &) -> QString {
        throw CoreError::daemonError(-32000, QStringLiteral("Too many terminals."));
    };
    // The successful attempt cleared the selection, so it has to be set again for the last check
    // to mean anything.
    app->setSelection(SessionSelection{a.id, QStringLiteral("c1")});
    testing_support::wait(app->newTerminal(a));
    ASSERT_TRUE(app->terminalProblem().has_value());
    // Checks for containment, not equality, so the daemon's reason may stand inside a longer
    // sentence.
    EXPECT_TRUE(app->terminalProblem()->contains(QStringLiteral("Too many terminals.")));
    EXPECT_EQ(app->selection(), (SessionSelection{a.id, QStringLiteral("c1")}));
}

TEST_F(NewThingsTest, AnAdoptedDraftIsSelectedWhileANewerDraftStaysHidden)
{
    const Server a = add(QStringLiteral("Alpha"));
    const Server b = add(QStringLiteral("Beta"));
    app->newChat(a);
    QPointer<SessionModel> older = app->draft();
    older->setIsCreating(true); // its first message is making the chat on the daemon
    // Starting a draft on another server normally drops the older one. The creating flag is what
    // keeps it alive through this call and the settle() after it.
    app->newChat(b);
    QPointer<SessionModel> newer = app->draft();
    settle();
    ASSERT_TRUE(older); // not dropped while it is being created
    // Set by hand in place of the daemon's answer. adoptDraft builds the selection from this id,
    // so it must be filled in before the call.
    older->state.info.id = QStringLiteral("s-9");
    app->adoptDraft(older, a.id);
    EXPECT_EQ(app->selection(), (SessionSelection{a.id, QStringLiteral("s-9")}));
    EXPECT_EQ(app->selectedServerID(), a.id);
    EXPECT_FALSE(app->showingDraft());
    // Adopting the older draft hides the newer one without replacing or deleting it.
    EXPECT_EQ(app->draft(), newer.data());
    // A creation that failed leaves nothing behind.
    older->setIsCreating(false);
    // Once the flag is off nothing holds the older model, but it may go only when pending work has
    // run.
    settle();
    EXPECT_FALSE(older);
}

} // namespace
} // namespace app_model_test
