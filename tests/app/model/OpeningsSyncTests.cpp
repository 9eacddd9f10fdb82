// The server-kept openings of a chat: one chat's list merged into its pages and Files views
// (order, linking, adopting, updating, closing), the full sync of a server with its registering
// of unlinked items, what is never sent, learning whether a daemon keeps openings, and two syncs
// overlapping on a slow daemon.

#include "AppModelFixture.h"

#include "app/model/OpeningsSync.h"
#include "connection/wire/Opening.h"

namespace app_model_test {
namespace {

using testing_support::eventually;

// Makes an opening as the merge receives it, tied to chat-a. The address comes before the path, so
// a document or files opening passes nullopt for the address to reach the path.
Opening opening(const QString &id, Opening::Kind kind, qint64 position, const std::optional<QString> &url,
                const std::optional<QString> &path = std::nullopt, const std::optional<QString> &title = std::nullopt)
{
    Opening o;
    o.id = id;
    o.sessionId = QStringLiteral("chat-a");
    o.kind = kind;
    o.url = url;
    o.path = path;
    o.title = title;
    o.position = position;
    return o;
}

// The wire form of one opening, as openings.list answers it. The key names the field that carries
// the value: "url" for a web opening, "path" for a files one. With no chat, session_id is left out
// altogether, which marks an opening of the server itself.
QJsonObject openingJson(const QString &id, const QString &kind, const QString &key, const QString &value,
                        const std::optional<QString> &chat = QStringLiteral("chat-a"))
{
    QJsonObject o{{"id", id}, {"kind", kind}, {key, value}, {"position", 0}};
    if (chat)
        o.insert("session_id", *chat);
    return o;
}

// Puts pages and Files views straight into the model's stores, so a test can choose which are
// linked before it runs a merge. The helpers read server.id, so they work only after SetUp has
// added the server. Tests that need the daemon to answer call connected(server) themselves.
class OpeningsSyncTest : public AppModelTest {
protected:
    Server server;
    const QString chatA = QStringLiteral("chat-a");

    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        server = add(QStringLiteral("Alpha"));
    }
    OpeningsSync &merge() { return app->openingsSync(); }
    // Hands a list straight to the merge, with no request to the daemon. The list counts as
    // complete for its chat: a linked item of that chat whose id is missing from it gets closed.
    void refresh(const QList<Opening> &list, const std::optional<QString> &chat = QStringLiteral("chat-a"))
    {
        merge().refresh(list, chat, server.id);
    }
    // Appends a page to the stored list by writing the whole list back. The returned item is a
    // copy, so what a merge does to the page is seen only by looking it up again by id.
    BrowserItem page(const QString &address, double at, const std::optional<QString> &openingID = std::nullopt,
                     const std::optional<QString> &fromChat = QStringLiteral("chat-a"))
    {
        BrowserItem item;
        item.id = QUuid::createUuid();
        item.serverID = server.id;
        item.kind = BrowserItem::Kind::web(QUrl(address));
        item.createdAt = Date::fromReference(at);
        item.fromChat = fromChat;
        item.openingID = openingID;
        auto items = app->browserItems().items();
        items << item;
        app->browserItems().setItems(items);
        return item;
    }
    // Makes a Files view of chat-a through the store, then sets its chat, link and place one by
    // one. The view is read again at the end because the copy that add() gave has none of these.
    FilesItem filesView(const std::optional<QString> &openingID = std::nullopt, const QString &path = QStringLiteral("/srv"))
    {
        const FilesItem view = app->fileItems().add(server.id);
        app->fileItems().setFromChat(view.id, chatA);
        app->fileItems().setOpeningID(view.id, openingID);
        app->fileItems().update(view.id, [&](FilesItem &v) {
            v.right = FilesPlace{FileLocation::server(server.id), path, std::nullopt};
        });
        return *app->fileItems().item(view.id);
    }
    QList<BrowserItem> pages() const { return app->browserItems().items(server.id); }
    // Finds the first page linked to the id, whatever its chat. A second page with the same link
    // would go unnoticed here, so tests that care about duplicates also count pages().
    std::optional<BrowserItem> pageOf(const QString &openingID) const
    {
        for (const auto &p : pages())
            if (p.openingID == openingID)
                return p;
        return std::nullopt;
    }
    // A daemon that keeps openings: lists `listed` and answers each add with a fresh id.
    void keepsOpenings(const QJsonArray &listed)
    {
        // The listed openings are captured once, so every request gets the same answer: an opening
        // added later does not appear in it.
        answers["openings.list"] = [listed](const QString &) { return text({{"openings", listed}}); };
        // Echoes the parameters back with an id and a position. The counter lives inside the
        // lambda, so ids run new-1, new-2 in the order of the calls, which lets a test tell which
        // item was added first.
        answers["openings.add"] = [n = 0](const QString &params) mutable {
            QJsonObject o = QJsonDocument::fromJson(params.toUtf8()).object();
            o.insert("id", QStringLiteral("new-%1").arg(++n));
            o.insert("position", 9);
            return text({{"opening", o}});
        };
    }
};

TEST_F(OpeningsSyncTest, NewOpeningsArePagesAndFilesViewsMadeInPositionOrder)
{
    // Given as positions 2, 1, 3: pages made in list order would put "w" before "d" and fail
    // below.
    refresh({opening("w", Opening::Kind::web, 2, "https://example.com/a", std::nullopt, "Example"),
             opening("d", Opening::Kind::document, 1, std::nullopt, "/srv/notes.md"),
             opening("f", Opening::Kind::files, 3, std::nullopt, "/srv/app")});
    const auto made = pages();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].openingID, QStringLiteral("d")); // made first
    EXPECT_EQ(made[0].kind, BrowserItem::Kind::document("/srv/notes.md"));
    EXPECT_EQ(made[1].openingID, QStringLiteral("w"));
    EXPECT_EQ(made[1].kind, BrowserItem::Kind::web(QUrl("https://example.com/a")));
    EXPECT_EQ(made[1].pageTitle, QStringLiteral("Example"));
    EXPECT_EQ(made[1].fromChat, chatA);
    const auto views = app->fileItems().items(server.id);
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0].openingID, QStringLiteral("f"));
    EXPECT_EQ(views[0].fromChat, chatA);
    EXPECT_EQ(views[0].right.path, QStringLiteral("/srv/app"));
    EXPECT_TRUE(views[0].right.location.isServer(server.id));
    // Taking over the daemon's list must not send removals back to it.
    EXPECT_TRUE(sent("openings.remove").isEmpty());
}

// Checks each address twice, against the filter itself and through a merge, so a merge that
// bypassed the filter would fail too.
TEST_F(OpeningsSyncTest, AddressesFromTheDaemonAreTakenOnlyForTheWeb)
{
    struct Case {
        const char *url;
        bool taken;
    };
    const QList<Case> cases{{"https://example.com", true},  {"http://localhost:3000/x", true},
                            {"about:blank", true},          {"", false},
                            {"not a url", false},           {"file:///etc/passwd", false},
                            {"javascript:alert(1)", false}, {"vantle://open", false},
                            {"about:config", false},        {"http://", false}};
    for (const auto &test : cases) {
        EXPECT_EQ(OpeningsSync::acceptedAddress(QString::fromUtf8(test.url)).has_value(), test.taken) << test.url;
        // The address doubles as the opening's id, so pageOf can find the page by it. Each round
        // lists one opening only, so the page of the round before is dropped and closed.
        refresh({opening(QString::fromUtf8(test.url), Opening::Kind::web, 0, QString::fromUtf8(test.url))});
        EXPECT_EQ(pageOf(QString::fromUtf8(test.url)).has_value(), test.taken) << test.url;
    }
    // A web opening without an address, or a document without a path, makes nothing and closes
    // nothing: its id still counts as listed.
    const BrowserItem linked = page("https://example.com/kept", 1, QStringLiteral("bad"));
    refresh({opening("bad", Opening::Kind::web, 0, std::nullopt), opening("doc", Opening::Kind::document, 0, std::nullopt)});
    EXPECT_TRUE(app->browserItems().item(linked.id).has_value());
    EXPECT_FALSE(pageOf("doc").has_value());
}

TEST_F(OpeningsSyncTest, LinkedPagesFollowUnlinkedOnesAreAdoptedAndDroppedOnesClosed)
{
    const BrowserItem linked = page("https://example.com/old", 1, QStringLiteral("o-1"));
    const BrowserItem sameAddress = page("https://example.com/same", 2);
    const BrowserItem elsewhere = page("https://example.com/elsewhere", 3);
    const BrowserItem dropped = page("https://example.com/dropped", 4, QStringLiteral("o-gone"));
    const BrowserItem otherChat = page("https://example.com/other", 5, QStringLiteral("o-other"), QStringLiteral("chat-b"));
    // The page about to be dropped is also a tab of its chat, so closing it has to clear the tab
    // as well; otherwise the pane would keep a tab for a page that is gone.
    app->chatOpenings().updatePane(server.id, chatA, [&](ChatPane &p) { p.add(ChatOpening::browser(server.id, dropped.id)); });
    refresh({opening("o-1", Opening::Kind::web, 0, "https://example.com/new", std::nullopt, "New"),
             opening("o-2", Opening::Kind::web, 1, "https://example.com/same")});
    EXPECT_EQ(app->browserItems().item(linked.id)->kind, BrowserItem::Kind::web(QUrl("https://example.com/new")));
    EXPECT_EQ(app->browserItems().item(linked.id)->pageTitle, QStringLiteral("New"));
    // Adoption goes by address: this page shows what o-2 names, so it takes that id.
    EXPECT_EQ(app->browserItems().item(sameAddress.id)->openingID, QStringLiteral("o-2"));
    // No listed opening has this address, so the page stays unlinked. It also stays open, because
    // only a linked page can be missing from the list.
    EXPECT_EQ(app->browserItems().item(elsewhere.id)->openingID, std::nullopt);
    EXPECT_FALSE(app->browserItems().item(dropped.id).has_value());
    EXPECT_TRUE(app->chatOpenings().pane(server.id, chatA).tabs.isEmpty());
    // o-other is not in the list either, but the list speaks for chat-a alone and this page
    // belongs to chat-b.
    EXPECT_TRUE(app->browserItems().item(otherChat.id).has_value());
    // Five pages less the dropped one.
    EXPECT_EQ(pages().size(), 4); // no second page for the adopted address
    // A list for no chat changes nothing.
    refresh({}, std::nullopt);
    // The same empty list given for chat-a would have closed the pages linked to o-1 and o-2.
    EXPECT_EQ(pages().size(), 4);
}

// Unlike pages, Files views are not matched by what they show: the unlinked view at /home takes an
// opening for /srv/one and stays at /home.
TEST_F(OpeningsSyncTest, AnUnlinkedFilesViewAdoptsTheFirstFilesOpeningWhateverItShows)
{
    const FilesItem unlinked = filesView(std::nullopt, QStringLiteral("/home"));
    const FilesItem linked = filesView(QStringLiteral("f-linked"), QStringLiteral("/var"));
    // f-linked already has its view, so f-1 is the first one free for the unlinked view. That
    // leaves none for f-2, which gets a new view.
    refresh({opening("f-linked", Opening::Kind::files, 0, std::nullopt, "/elsewhere"),
             opening("f-1", Opening::Kind::files, 1, std::nullopt, "/srv/one"),
             opening("f-2", Opening::Kind::files, 2, std::nullopt, "/srv/two")});
    EXPECT_EQ(app->fileItems().item(unlinked.id)->openingID, QStringLiteral("f-1"));
    EXPECT_EQ(app->fileItems().item(unlinked.id)->right.path, QStringLiteral("/home"));
    EXPECT_EQ(app->fileItems().item(linked.id)->right.path, QStringLiteral("/var")); // keeps its panes
    const auto views = app->fileItems().items(server.id);
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[2].openingID, QStringLiteral("f-2"));
    EXPECT_EQ(views[2].right.path, QStringLiteral("/srv/two"));
    // Now f-linked and f-1 are both missing. The view that adopted f-1 is closed just like the one
    // linked from the start.
    refresh({opening("f-2", Opening::Kind::files, 0, std::nullopt, "/srv/two")});
    EXPECT_FALSE(app->fileItems().item(linked.id).has_value());
    EXPECT_FALSE(app->fileItems().item(unlinked.id).has_value());
}

TEST_F(OpeningsSyncTest, AFullSyncMergesEveryChatThenRegistersWhatIsUnlinked)
{
    // The sync that runs when the link becomes ready.
    const BrowserItem linked = page("https://example.com/linked", 1, QStringLiteral("o-gone"));
    const BrowserItem unlinked = page("https://example.com/mine", 2);
    const BrowserItem blank = page("about:blank", 3);
    const FilesItem view = filesView();
    // The answer names chat-b and one opening of no chat. chat-a is absent, yet its linked page
    // must close, so the sync has to cover chats with local items as well as those listed.
    keepsOpenings(QJsonArray{openingJson("o-b", "web", "url", "https://example.com/b", QStringLiteral("chat-b")),
                             openingJson("o-own", "files", "path", "/srv", std::nullopt)});
    // Connecting starts the sync by itself, so the items and the daemon's answers have to be in
    // place before this.
    ServerConnection &c = connected(server);
    // Two adds out of four items: the page linked to o-gone is closed and about:blank is skipped,
    // which leaves one page and the Files view.
    ASSERT_TRUE(eventually([&] { return sent("openings.add").size() == 2; }));
    EXPECT_EQ(c.openingsSupported(), true);
    EXPECT_FALSE(app->browserItems().item(linked.id).has_value()); // the daemon lists nothing of chat A
    EXPECT_EQ(app->browserItems().item(unlinked.id)->openingID, QStringLiteral("new-1"));
    EXPECT_EQ(app->browserItems().item(blank.id)->openingID, std::nullopt);
    EXPECT_EQ(app->fileItems().item(view.id)->openingID, QStringLiteral("new-2"));
    EXPECT_TRUE(pageOf("o-b").has_value());
    EXPECT_EQ(pageOf("o-b")->fromChat, QStringLiteral("chat-b"));
    EXPECT_EQ(app->fileItems().items(server.id).size(), 1); // the server's own opening makes nothing
    // One request covers the whole server, rather than one for each chat.
    EXPECT_EQ(sent("openings.list"), QStringList{R"({"all":true})"});
    // Compared as exact text, with keys in alphabetical order and slashes escaped. The page goes
    // before the Files view, which is why they hold new-1 and new-2.
    EXPECT_EQ(sent("openings.add"),
              (QStringList{R"({"kind":"web","session_id":"chat-a","url":"https:\/\/example.com\/mine"})",
                           R"({"kind":"files","path":"\/srv","session_id":"chat-a"})"}));
    // The page linked to o-gone was closed because the daemon no longer lists it, so there is
    // nothing to tell the daemon.
    EXPECT_TRUE(sent("openings.remove").isEmpty());

    // Closing a linked page now tells the daemon; about:blank is never sent however often tried.
    testing_support::wait(merge().addPage(blank.id));
    // The local copy still has no link, but the stored page has held new-1 since the sync, and
    // that gives the removal its id.
    app->closeBrowserPage(unlinked.id, true);
    ASSERT_TRUE(eventually([&] { return sent("openings.remove").size() == 1; }));
    EXPECT_EQ(sent("openings.add").size(), 2);
}

TEST_F(OpeningsSyncTest, ADaemonWithoutOpeningsIsNotAskedAgainAndOtherFailuresChangeNothing)
{
    ServerConnection &c = connected(server);
    // Connecting has already run a sync of its own; its calls are cleared so that the counts below
    // start from zero.
    daemon->calls.clear();
    // -32601 is the JSON-RPC code for an unknown method. This failure, unlike a dropped link, says
    // that the daemon does not keep openings.
    answers["openings.list"] = [](const QString &) -> QString {
        throw CoreError::daemonError(-32601, QStringLiteral("no method"));
    };
    page("https://example.com/mine", 2);
    testing_support::wait(merge().sync(server.id));
    EXPECT_EQ(c.openingsSupported(), false);
    testing_support::wait(merge().sync(server.id));
    // The second sync stopped at what the first had learnt and sent no request, so the count stays
    // at one.
    EXPECT_EQ(sent("openings.list").size(), 1);
    EXPECT_TRUE(sent("openings.add").isEmpty());
    // Another failure leaves what was learnt.
    c.setOpeningsSupported(true);
    answers["openings.list"] = [](const QString &) -> QString { throw CoreError::failed(QStringLiteral("link dropped")); };
    testing_support::wait(merge().sync(server.id));
    // A dropped link tells nothing about what the daemon can do. Were it taken as false, later
    // syncs would stop asking, as above.
    EXPECT_EQ(c.openingsSupported(), true);
}

TEST_F(OpeningsSyncTest, ANewAddressOfALinkedPageIsSentOnlyToADaemonKnownToKeepOpenings)
{
    ServerConnection &c = connected(server);
    daemon->calls.clear();
    keepsOpenings({});
    const BrowserItem linked = page("https://example.com/a", 1, QStringLiteral("o-1"));
    const BrowserItem unlinked = page("https://example.com/b", 2);
    const QUrl next(QStringLiteral("https://example.com/next"));
    // Support has three states: yes, no and not yet known. Not known is treated like no here, so
    // the same call sends nothing now and goes out once support is set to true.
    c.setOpeningsSupported(std::nullopt);
    testing_support::wait(merge().updatePage(linked.id, next, QStringLiteral("Next")));
    EXPECT_TRUE(sent("openings.update").isEmpty());
    c.setOpeningsSupported(true);
    testing_support::wait(merge().updatePage(linked.id, next, QStringLiteral("Next")));
    EXPECT_EQ(sent("openings.update"),
              QStringList{R"({"id":"o-1","session_id":"chat-a","title":"Next","url":"https:\/\/example.com\/next"})"});
    // An unlinked page is added with its own address instead.
    testing_support::wait(merge().updatePage(unlinked.id, next, std::nullopt));
    // The page has no opening to update yet. It is added with its stored address, ending in /b,
    // and not with the one passed to updatePage.
    EXPECT_EQ(sent("openings.add"), QStringList{R"({"kind":"web","session_id":"chat-a","url":"https:\/\/example.com\/b"})"});
    EXPECT_EQ(sent("openings.update").size(), 1);
}

TEST_F(OpeningsSyncTest, TwoSyncsOverlappingOnASlowDaemonAddEachItemOnce)
{
    connected(server);
    const BrowserItem mine = page("https://example.com/mine", 2);
    keepsOpenings({});
    auto reply = answers["openings.add"];
    int adds = 0;
    // Takes over all calls to the daemon: an add is held back, everything else is answered as
    // usual. Adds are counted before the wait, so a second one shows up while the first is still
    // unanswered.
    daemon->onCall = [this, reply, &adds](QString method, QString params) -> QCoro::Task<QString> {
        if (method == QLatin1String("openings.add")) {
            ++adds;
            co_await sleep(seconds(1));
            co_return reply(params);
        }
        if (const auto it = answers.find(method); it != answers.end())
            co_return (*it)(params);
        co_return FakeDaemon::defaultReply(method);
    };
    // Both syncs are started before either is awaited, so the second runs while the first is held
    // in its add.
    auto first = merge().sync(server.id);
    auto second = merge().sync(server.id);
    ASSERT_TRUE(eventually([&] { return adds == 1; }));
    // Gives the second sync the chance to send an add of its own, which the final count would
    // reveal.
    testing_support::drainEvents();
    // Meanwhile the daemon tells of the page's opening under another id: the change is applied
    // while the syncs wait, and the late reply does not replace the link.
    merge().refresh({opening("o-seen", Opening::Kind::web, 0, "https://example.com/mine")}, chatA, server.id);
    EXPECT_EQ(app->browserItems().item(mine.id)->openingID, QStringLiteral("o-seen"));
    // Lets the held add answer. Its reply names the opening new-1, so a link replaced by it would
    // fail the last check.
    advance(1);
    // Both syncs have to finish inside the test, because the handler counts into a local variable
    // by reference.
    testing_support::wait(std::move(first));
    testing_support::wait(std::move(second));
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(app->browserItems().item(mine.id)->openingID, QStringLiteral("o-seen"));
}

} // namespace
} // namespace app_model_test
