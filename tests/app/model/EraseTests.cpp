// Erasing this device's data: daemons are told first, everything synced or kept per server goes,
// and nothing of it is deleted from the account or from servers.

#include "AppModelFixture.h"

#include "core/keys/SshKeyVault.h"
#include "tunnel/TunnelController.h"

#include <QFile>

namespace app_model_test {
namespace {

// Fills the stores an app keeps per server, erases, and then reads each store back through the
// app's own accessors. The daemon and sync doubles record what reaches them, so the first test
// empties both records right before the erase and can then tell what the erase itself sent. The
// second test runs the same erase on an app with no servers added, where it must finish without a
// daemon call or a tunnel phase change.
class EraseTest : public AppModelTest {};

TEST_F(EraseTest, ErasingLeavesThisDevicesKeysAndDeletesNothingFromTheAccount)
{
    // No saved server has this id, so what is stored under it goes only if the erase clears whole
    // stores instead of walking the server list.
    const QUuid gone = QUuid::createUuid(); // a server this device no longer saves
    {
        // Written before start(), because the app has to find the file when it loads. The inner
        // scope closes the QFile, which flushes it to disk.
        QFile snippets(path("snippets.json"));
        ASSERT_TRUE(snippets.open(QIODevice::WriteOnly));
        snippets.write(R"([{"id":"0A1B2C3D-4E5F-6789-ABCD-EF0123456789","data":{"name":"logs","command":"journalctl -f",)"
                       R"("note":"","run":false,"servers":[],"tags":[],"sort":1,"updatedAt":0}}])");
    }
    ApiKeyVault::store(QStringLiteral("sk-secret"), QStringLiteral("F1"));
    // One live key, F1, and one already removed, F0. The erase has to empty both lists, not move
    // F1 into the removed one.
    ApiKeyVault::saveIndex(QByteArray(R"({"keys":[{"fingerprint":"F1","label":"work","envName":"OPENAI_API_KEY",)"
                                      R"("last4":"cret","addedAt":1}],"defaults":{"OPENAI_API_KEY":"F1"},)"
                                      R"("removed":{"F0":{"envName":"OPENAI_API_KEY","removedAt":2}}})"));
    start();
    // Shows that the file was really read; without this the empty list expected at the end would
    // prove nothing.
    ASSERT_EQ(app->snippets().snippets().size(), 1);
    const Server a = add(QStringLiteral("Alpha"));
    const Server b = add(QStringLiteral("Beta"));
    connected(a);
    app->connection(b.id); // never connected: it has no daemon session to tell
    const ManagedKey held = app->sshKeys().generate(QStringLiteral("laptop"), false);
    app->passwords().save(SavedPassword{QStringLiteral("pw"), QStringLiteral("pw")}, a.id);
    app->passwords().store(SavedPassword{QStringLiteral("left"), QStringLiteral("left")}, gone);
    app->forwards().put(SavedForward::newFor(a.id));
    ChatConnection linked;
    linked.id = QStringLiteral("c-1");
    linked.a = ChatConnection::End{a.id, QStringLiteral("c"), QStringLiteral("Chat"), std::nullopt};
    linked.b = linked.a;
    app->chatConnections().setConnections({linked});
    app->relay().setRequests({RelayRequest{a.id, QStringLiteral("c"), QStringLiteral("r"), QString()}});
    app->chatLooks().setLook(ChatLook{{QStringLiteral("hat"), QStringLiteral("cap")}}, a.id, QStringLiteral("c1"));
    app->notices().dismiss(NoticeDismissals::Kind::linger, a.id, QString());
    app->recentChats().record(SessionSelection{a.id, QStringLiteral("c1")}, time.clock.now());
    app->fileItems().add(gone);
    const FilesItem aView = app->fileItems().add(a.id);
    app->chatOpenings().updatePane(gone, QStringLiteral("c2"),
                                   [&](ChatPane &p) { p.add(ChatOpening::terminal(gone, QStringLiteral("t"))); });
    app->newChat(a);
    app->draft()->setComposerText(QStringLiteral("half a thought"));
    // The selection, the filter, the page and the open draft are state of the running app and not
    // per-server stores, yet the erase has to reset them too.
    app->setFilesSelection(FilesSelection{a.id, aView.id});
    app->setTagFilter(QStringLiteral("prod"));
    app->setPage(AppModel::Page::servers);
    sync->signIn();
    // Emptied after signing in, so an entry found later comes from the erase and not from the
    // preparation above.
    sync->whileSignedIn.clear();
    daemon->calls.clear();
    // Counted before the erase, which empties the connection list. Alpha is connected and has a
    // session to count; Beta has none and adds nothing.
    qsizetype withSessions = 0;
    for (const auto *connection : app->connections())
        withSessions += connection->daemon() ? 1 : 0;
    ASSERT_GT(withSessions, 0);

    testing_support::wait(app->eraseLocalData());
    settle();

    // Every daemon with a session heard this device takes no more pushes.
    EXPECT_EQ(sent("devices.register").size(), withSessions);
    // The message is an ordinary registration that leaves out its push member, not a call of its
    // own.
    for (const auto &params : sent("devices.register"))
        EXPECT_FALSE(params.contains(QStringLiteral("push")));
    // The account is left as it was: this device signed out before anything went.
    EXPECT_EQ(sync->state(), SyncService::State::signedOut);
    EXPECT_TRUE(sync->whileSignedIn.isEmpty()) << sync->whileSignedIn.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(app->keys().keys().isEmpty());
    EXPECT_TRUE(app->keys().removed().isEmpty()); // no tombstone for servers to act on
    // Read from the vault itself, since an empty key list would not show that the secret is gone
    // as well.
    EXPECT_FALSE(ApiKeyVault::value(QStringLiteral("F1")).has_value());

    EXPECT_TRUE(app->store().servers().isEmpty());
    EXPECT_TRUE(app->connections().isEmpty());
    EXPECT_TRUE(app->passwords().saved().isEmpty());
    // This password was kept under an id without a server, so its vault item is looked up
    // directly.
    EXPECT_FALSE(PasswordVault::read(uuidText(gone)).has_value());
    EXPECT_TRUE(app->snippets().snippets().isEmpty());
    EXPECT_TRUE(app->forwards().forwards().isEmpty());
    EXPECT_TRUE(app->chatConnections().connections().isEmpty());
    EXPECT_TRUE(app->relay().requests().isEmpty());
    EXPECT_TRUE(app->chatLooks().looks().isEmpty());
    EXPECT_TRUE(app->notices().dismissed().isEmpty());
    EXPECT_TRUE(app->recentChats().entries().isEmpty());
    EXPECT_TRUE(app->fileItems().items().isEmpty());
    EXPECT_TRUE(app->chatOpenings().panes().isEmpty());
    EXPECT_EQ(app->draft(), nullptr);
    EXPECT_FALSE(app->filesSelection().has_value());
    EXPECT_FALSE(app->tagFilter().has_value());
    EXPECT_FALSE(app->page().has_value());

    // This device's own key and the keys held here stay.
    EXPECT_TRUE(app->sshKeys().deviceKey().has_value());
    EXPECT_TRUE(app->sshKeys().key(held.fingerprint).has_value());
}

TEST_F(EraseTest, WithNothingToStopItGoesStraightToClearing)
{
    start();
    bool ended = false;
    // Connected before the erase and set by any phase change, so even a tunnel that went through a
    // stop and ended up off again would be noticed.
    QObject::connect(&app->tunnel(), &TunnelController::phaseChanged, [&] { ended = true; });
    testing_support::wait(app->eraseLocalData());
    EXPECT_FALSE(ended); // a tunnel that is off is left alone
    EXPECT_TRUE(daemon->calls.isEmpty());
}

} // namespace
} // namespace app_model_test
