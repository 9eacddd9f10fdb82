// Saving, adding, renaming, deleting, replacing and taking in servers: what reaches account sync,
// when the link is reset, and what goes with a server.

#include "AppModelFixture.h"

#include "app/model/RelayNeedsAttention.h"
#include "core/push/PushServerNames.h"

#include <QDir>

namespace app_model_test {
namespace {

using Kind = ServerConnection::State::Kind;
using testing_support::eventually;

// Makes changes to servers through the app model and checks what they do to the store, the live
// link, the account's sync queue and the data kept under a server's id. A test sets up its state,
// empties the queue so that the set-up doesn't count, makes the change, and then compares the
// queue, the store's write count or the SSH session with what they were. Where something should
// happen the tests wait for it; where nothing should, they drain the pending events first.
class ServerChangesTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        start();
        sync->queued.clear(); // this device's key, recorded at start
    }
    // From now on servers.json cannot be written.
    void breakTheServersFile()
    {
        // A directory in the file's place makes writing fail whatever rights the user has. The
        // file must go first, as mkpath() cannot make a directory where a file stands.
        QFile::remove(path("servers.json"));
        QDir().mkpath(path("servers.json"));
    }
};

TEST_F(ServerChangesTest, SavingResetsTheLinkOnlyWhenTheWayToTheServerChanged)
{
    const Server s = add(QStringLiteral("Alpha"));
    ServerConnection &c = connected(s);
    // Each case starts from the stored record, so the changes pile up: by the port case the user
    // is root already. Each case is compared with the link of its own moment.
    const struct {
        const char *what;
        std::function<void(Server &)> change;
        bool resets;
    } cases[] = {
        {"name", [](Server &r) { r.name = QStringLiteral("Renamed"); }, false},
        {"group", [](Server &r) { r.group = QStringLiteral("Lab"); }, false},
        {"colour", [](Server &r) { r.color = QStringLiteral("#ff0000"); }, false},
        {"tags", [](Server &r) { r.setTags({QStringLiteral("prod")}); }, false},
        {"user", [](Server &r) { r.user = QStringLiteral("root"); }, true},
        {"port", [](Server &r) { r.port = 2222; }, true},
        {"host key", [](Server &r) { r.hostKey = QStringLiteral("ssh-ed25519 AAAAother"); }, true},
        {"relay", [](Server &r) { r.viaID = QUuid::createUuid(); }, true}, // last: the relay is nowhere
    };
    for (const auto &k : cases) {
        // A case that resets may leave no link, and the next one needs a link to keep or lose.
        if (!c.state().is(Kind::connected))
            connected(s);
        const qsizetype before = logins.size();
        // Holding the old session keeps its memory in use, so a new session can't get the same
        // address and pass for the old one in the comparison.
        const std::shared_ptr<SshSession> session = c.ssh();
        sync->queued.clear();
        Server changed = *app->store().server(s.id);
        k.change(changed);
        app->saveServer(changed, false);
        EXPECT_EQ(app->store().server(s.id), changed) << k.what;
        // The space after "server" keeps server_access entries out.
        EXPECT_EQ(sync->with(QStringLiteral("server ")), QStringList{"server " + uuidText(s.id) + " put"}) << k.what;
        if (k.resets) {
            EXPECT_NE(c.ssh(), session) << k.what; // the link was dropped, and a connect started
            // The connect must end here, or it would run on into the next case.
            ASSERT_TRUE(eventually([&] { return !c.connectTask; })) << k.what;
        } else {
            // Gives a wrongly queued reset or connect the chance to run before the link is found
            // unchanged.
            testing_support::drainEvents();
            EXPECT_EQ(c.ssh(), session) << k.what;
            EXPECT_EQ(logins.size(), before) << k.what;
        }
    }
    // The server's name goes with pushes.
    EXPECT_TRUE(PushServerNames::name(QStringLiteral("box")).has_value());
}

TEST_F(ServerChangesTest, ChangesOfServersTheStoreDoesNotHoldReachNobody)
{
    const Server stranger = makeServer(QStringLiteral("Stranger"));
    // saveServer() changes a record that exists; it doesn't add one, and the account hears
    // nothing.
    app->saveServer(stranger, false);
    EXPECT_TRUE(app->store().servers().isEmpty());
    EXPECT_TRUE(sync->queued.isEmpty());

    // Adding an id that is saved already keeps the saved record and syncs nothing new.
    app->isDeviceLocked = [] { return true; }; // no login: what the hello teaches stays out of this
    const Server s = makeServer(QStringLiteral("Alpha"));
    app->addServer(s);
    EXPECT_EQ(sync->with(QStringLiteral("server ")), QStringList{"server " + uuidText(s.id) + " put"});
    Server again = s;
    again.name = QStringLiteral("Impostor");
    app->addServer(again);
    EXPECT_EQ(app->store().server(s.id)->name, QStringLiteral("Alpha"));
    EXPECT_EQ(sync->with(QStringLiteral("server ")).size(), 1);
    EXPECT_NE(app->existingConnection(s.id), nullptr);
}

TEST_F(ServerChangesTest, RenamingTrimsAndIgnoresEmptyOrSameNames)
{
    const Server s = add(QStringLiteral("Alpha"));
    sync->queued.clear();
    const qint64 writes = app->store().writes();
    // Three calls that must not write: a name that is empty once trimmed, one that trims to the
    // present Alpha, and an id nobody has.
    app->renameServer(s.id, QStringLiteral("   "));
    app->renameServer(s.id, QStringLiteral(" Alpha\n"));
    app->renameServer(QUuid::createUuid(), QStringLiteral("Ghost"));
    EXPECT_EQ(app->store().writes(), writes);
    EXPECT_TRUE(sync->queued.isEmpty());
    app->renameServer(s.id, QStringLiteral("\tBuild box \n"));
    EXPECT_EQ(app->store().server(s.id)->name, QStringLiteral("Build box"));
    EXPECT_EQ(app->store().writes(), writes + 1);
    EXPECT_EQ(sync->queued.size(), 1);
}

TEST_F(ServerChangesTest, DeletingAServerTakesItsStateAndForwardsButLeavesOtherServersAlone)
{
    const Server a = add(QStringLiteral("Alpha"));
    const Server b = add(QStringLiteral("Beta"));
    connected(a);
    app->forwards().put(SavedForward::newFor(a.id));
    app->forwards().put(SavedForward::newFor(a.id));
    const SavedForward kept = SavedForward::newFor(b.id);
    app->forwards().put(kept);
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, a.id);
    app->fileItems().add(a.id);
    app->chatOpenings().updatePane(a.id, QStringLiteral("c1"),
                                   [&](ChatPane &p) { p.add(ChatOpening::terminal(a.id, QStringLiteral("t"))); });
    // The terminal belongs to Beta, so deleting Alpha must leave this selection, while the server
    // selected on the next line is Alpha itself.
    app->setTerminalSelection(TerminalSelection{b.id, QStringLiteral("t-b")});
    app->setSelectedServerID(a.id);
    sync->signIn();
    // Drops what the set-up and the sign-in queued, so the checks below see the deletion alone.
    sync->queued.clear();

    app->deleteServer(a.id);
    settle();
    EXPECT_FALSE(app->store().server(a.id).has_value());
    EXPECT_EQ(app->existingConnection(a.id), nullptr);
    EXPECT_EQ(app->terminalSelection(), (TerminalSelection{b.id, QStringLiteral("t-b")}));
    EXPECT_EQ(app->selectedServerID(), a.id); // the page shown stays
    EXPECT_TRUE(app->fileItems().items(a.id).isEmpty());
    EXPECT_TRUE(app->chatOpenings().pane(a.id, QStringLiteral("c1")).tabs.isEmpty());
    EXPECT_FALSE(app->passwords().saved().contains(a.id));
    ASSERT_EQ(app->forwards().forwards().size(), 1);
    EXPECT_EQ(app->forwards().forwards().first().id, kept.id);
    EXPECT_TRUE(sync->queued.contains("server " + uuidText(a.id) + " delete"));
    EXPECT_TRUE(sync->queued.contains("server_access " + uuidText(a.id) + " delete"));
    EXPECT_TRUE(sync->queued.contains("password " + uuidText(a.id) + " delete"));
    // One for each of Alpha's two forwards; the one kept for Beta adds none.
    EXPECT_EQ(sync->with(QStringLiteral("forward")).size(), 2);
}

TEST_F(ServerChangesTest, WhenTheServersFileCannotBeWrittenNothingOfTheServerIsTornDown)
{
    const Server a = add(QStringLiteral("Alpha"));
    ServerConnection &c = connected(a);
    const FilesItem view = app->fileItems().add(a.id);
    app->forwards().put(SavedForward::newFor(a.id));
    app->setFilesSelection(FilesSelection{a.id, view.id});
    sync->signIn();
    sync->queued.clear();
    // Broken only now, since the set-up above still has to save the server.
    breakTheServersFile();

    // The failed write has to throw before the link, selection, views, forwards or sync queue are
    // touched. A teardown moved ahead of it would lose data of a server that is still listed.
    EXPECT_THROW(app->deleteServer(a.id), std::exception);
    EXPECT_TRUE(app->store().server(a.id).has_value());
    EXPECT_EQ(app->existingConnection(a.id), &c);
    EXPECT_TRUE(c.state().is(Kind::connected));
    EXPECT_EQ(app->filesSelection(), (FilesSelection{a.id, view.id}));
    EXPECT_EQ(app->fileItems().items(a.id).size(), 1);
    EXPECT_EQ(app->forwards().forwards(a.id).size(), 1);
    EXPECT_TRUE(sync->queued.isEmpty());
}

TEST_F(ServerChangesTest, RecordsFromTheAccountResetOnlyWhenTheWayToTheServerChanged)
{
    const Server s = add(QStringLiteral("Alpha"));
    ServerConnection &c = connected(s);
    // Kept for the whole test, so that no later session can reuse its address.
    auto session = c.ssh();
    // The same record: nothing.
    app->applySyncedServer(*app->store().server(s.id));
    testing_support::drainEvents();
    EXPECT_EQ(c.ssh(), session);
    // Only a new name: the link stays.
    Server renamed = *app->store().server(s.id);
    renamed.name = QStringLiteral("Alpha prime");
    sync->queued.clear();
    app->applySyncedServer(renamed);
    testing_support::drainEvents();
    EXPECT_EQ(c.ssh(), session);
    EXPECT_TRUE(sync->queued.isEmpty()); // nothing goes back to the account
    EXPECT_EQ(app->store().server(s.id)->name, QStringLiteral("Alpha prime"));
    // Port 22 to 2222: reset, then connected again.
    Server moved = renamed;
    moved.port = 2222;
    app->applySyncedServer(moved);
    // Both conditions are needed: connected alone could still be true of the old link before the
    // reset, and a changed session alone could belong to a connect that is still under way.
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.ssh() != session; }));
    // A server not saved here: its connection is made and connects.
    const Server fresh = makeServer(QStringLiteral("Fresh"));
    app->applySyncedServer(fresh);
    // Checked without waiting: the connection exists when applySyncedServer() returns, and only
    // its login takes time.
    ASSERT_NE(app->existingConnection(fresh.id), nullptr);
    ASSERT_TRUE(eventually([&] { return app->connection(fresh.id).state().is(Kind::connected); }));
}

TEST_F(ServerChangesTest, ReplacingAServerMovesAllItsDataToTheAccountsId)
{
    const Server old = add(QStringLiteral("Alpha"));
    // The two share a name but not an id, and the new one isn't in the store yet; replaceServer()
    // has to put it there.
    Server replacement = makeServer(QStringLiteral("Alpha"));
    const QString chatID = QStringLiteral("c-1");
    const FilesItem view = app->fileItems().add(old.id);
    BrowserItem page;
    page.id = QUuid::createUuid();
    page.serverID = old.id;
    page.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:8080")));
    app->browserItems().setItems({page});
    // The tab names both a server and a page: the server id must change while the page id stays.
    app->chatOpenings().updatePane(old.id, chatID, [&](ChatPane &p) { p.add(ChatOpening::browser(old.id, page.id)); });
    app->forwards().put(SavedForward::newFor(old.id));
    app->sshKeys().noteKeyLogin(old.id, QStringLiteral("ann"), {QStringLiteral("SHA256:k")});
    app->sshKeys().setLoginMethod(LoginMethod::password(), old.id);
    app->chatLooks().setLook(ChatLook{{QStringLiteral("hat"), QStringLiteral("cap")}}, old.id, chatID);
    app->notices().dismiss(NoticeDismissals::Kind::sandbox, old.id, QStringLiteral("no bubblewrap"));
    app->passwords().save(SavedPassword{QStringLiteral("old-pw"), QStringLiteral("old-pw")}, old.id);
    app->setSelection(SessionSelection{old.id, chatID});

    app->replaceServer(old, replacement);
    settle();
    EXPECT_FALSE(app->store().server(old.id).has_value());
    EXPECT_TRUE(app->store().server(replacement.id).has_value());
    EXPECT_EQ(app->selection(), (SessionSelection{replacement.id, chatID}));
    EXPECT_EQ(app->fileItems().item(view.id)->serverID, replacement.id);
    // The view's right side holds a server id of its own besides serverID, and both have to
    // follow.
    EXPECT_TRUE(app->fileItems().item(view.id)->right.location.isServer(replacement.id));
    EXPECT_EQ(app->browserItems().item(page.id)->serverID, replacement.id);
    EXPECT_EQ(app->chatOpenings().pane(replacement.id, chatID).tabs,
              QList<ChatOpening>{ChatOpening::browser(replacement.id, page.id)});
    EXPECT_EQ(app->forwards().forwards(replacement.id).size(), 1);
    EXPECT_TRUE(app->sshKeys().access().contains(replacement.id));
    EXPECT_FALSE(app->sshKeys().access().contains(old.id));
    EXPECT_EQ(app->sshKeys().loginMethodFor(replacement.id), LoginMethod::password());
    // The key is built from the server and chat ids, so the look has to move to a new key and the
    // old key has to go.
    EXPECT_TRUE(app->chatLooks().looks().contains(ChatLookStore::key(replacement.id, chatID)));
    EXPECT_FALSE(app->chatLooks().looks().contains(ChatLookStore::key(old.id, chatID)));
    EXPECT_TRUE(app->notices().isDismissed(NoticeDismissals::Kind::sandbox, replacement.id, QStringLiteral("no bubblewrap")));
    // The exact set shows that the password was moved, not copied.
    EXPECT_EQ(app->passwords().saved(), QSet<QUuid>{replacement.id});
    EXPECT_EQ(app->passwords().sshPassword(replacement.id), QStringLiteral("old-pw"));
}

TEST_F(ServerChangesTest, ReplacingKeepsTheNewIdsOwnPassword)
{
    const Server old = add(QStringLiteral("Alpha"));
    const Server replacement = makeServer(QStringLiteral("Alpha"));
    app->passwords().save(SavedPassword{QStringLiteral("old"), QStringLiteral("old")}, old.id);
    // Both ids have a password here; the account's id keeps its own, and the old id's is dropped
    // rather than carried over.
    app->passwords().save(SavedPassword{QStringLiteral("new"), QStringLiteral("new")}, replacement.id);
    app->replaceServer(old, replacement);
    EXPECT_EQ(app->passwords().saved(), QSet<QUuid>{replacement.id});
    EXPECT_EQ(app->passwords().sshPassword(replacement.id), QStringLiteral("new"));
}

TEST_F(ServerChangesTest, ARelayConnectsOnRequestOrSaysWhyNot)
{
    const Server relay = add(QStringLiteral("Gateway"));
    const auto session = testing_support::wait(app->connect(relay.id));
    EXPECT_EQ(session, app->connection(relay.id).ssh());

    // A relay that waits for the user's login fails at once, without a login.
    const Server locked = add(QStringLiteral("Locked"));
    app->connection(locked.id).setNeedsLogin(true);
    const qsizetype before = logins.size();
    try {
        testing_support::wait(app->connect(locked.id));
        ADD_FAILURE() << "connected a relay that needs a login";
    } catch (const RelayNeedsAttention &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Locked, the relay this server is reached through, isn't connected. Check it first."));
    }
    EXPECT_EQ(logins.size(), before);
    // An id no saved server has is "the relay".
    const QUuid unknown = QUuid::createUuid();
    // connection() gives one even for an id the store lacks, so the flag can be set. With no
    // record to take a name from, the error falls back to a general one.
    app->connection(unknown).setNeedsLogin(true);
    try {
        testing_support::wait(app->connect(unknown));
        ADD_FAILURE() << "connected an unknown relay";
    } catch (const RelayNeedsAttention &e) {
        EXPECT_EQ(e.name(), QStringLiteral("the relay"));
    }
}

TEST_F(ServerChangesTest, TurningAgentsOnAskesTheDaemonOrOpensSetUp)
{
    const Server s = add(QStringLiteral("Alpha"));
    // Without a link there is no daemon to ask, so the server becomes the set-up request and no
    // ai.set goes out.
    testing_support::wait(app->setAI(s));
    EXPECT_EQ(app->setUpRequest(), app->store().server(s.id));
    EXPECT_TRUE(sent("ai.set").isEmpty());
    ServerConnection &c = connected(s);
    answers["ai.set"] = [](const QString &) { return QStringLiteral(R"({"enabled":true})"); };
    // The same call with a link sends the request instead, and the answer ends up in the
    // connection's hello, which the checks below read.
    testing_support::wait(app->setAI(s));
    EXPECT_EQ(sent("ai.set"), QStringList{R"({"enabled":true})"});
    ASSERT_TRUE(c.hello().has_value());
    ASSERT_TRUE(c.hello()->ai.has_value());
    EXPECT_TRUE(c.hello()->ai->enabled);
}

} // namespace
} // namespace app_model_test
