// The relay's rules: which links a chat gets (relay address and peer keys, names, directions,
// expiry), when two link lists are the same, publishing a chat and its failure rule, relay keys
// from a hello, the sync gate, end titles, relay status, and what a message may carry and what
// an approval is bound to.

#include "RelayTestHost.h"

#include "chat/connections/ConnectionRelay.h"

#include "GuardedTask.h"
#include "TestSupport.h"
#include "core/AppEnvironment.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "testing/ConnectionFakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The two pairs differ in both fields, so a check can tell which end's keys a link carries.
const RelayKeys keysA{QStringLiteral("sealA"), QStringLiteral("signA")};
const RelayKeys keysB{QStringLiteral("sealB"), QStringLiteral("signB")};

// A link with no relay address, expiry or peer keys set here, so that two of them with one id
// differ only in what a test changes.
ChatLink link(const QString &id)
{
    ChatLink l;
    l.linkId = id;
    l.peer = {QStringLiteral("Peer"), QStringLiteral("box"), std::nullopt};
    return l;
}

// Declaration order is part of the setup. The servers are added to app, the connections point at
// app, and the defaults and the relay use the host's folder. Destruction runs backwards, so the
// relay goes first, while everything it refers to still exists.
class RelayRulesTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    FakeApp app;
    const Server serverA = app.add(QStringLiteral("alpha"));
    const Server serverB = app.add(QStringLiteral("beta"));
    std::map<QUuid, std::unique_ptr<ServerConnection>> connections;
    RelayTestHost host;
    Defaults defaults{host.folder.filePath(QStringLiteral("defaults.json"))};
    ConnectionRelay relay{defaults, host.folder.filePath(QStringLiteral("traffic.json"))};

    void SetUp() override
    {
        // The trailing slash is deliberate: links are expected to carry the address without it.
        AppEnvironment::setAccountServiceAddress(QStringLiteral("https://relay.example/"));
        time.clock.setNow(Date::fromUnix(1'740'848'709)); // 2025-03-01T17:05:09Z
        host.names = {{serverA.id, serverA.name}, {serverB.id, serverB.name}};
        // Connections are made on first request and then reused, so the one connectA() brings up
        // is the one the relay gets for that server. Holding them by unique_ptr keeps the returned
        // references valid as the map grows.
        host.connectionOf = [this](const QUuid &id) -> ServerConnection & {
            auto &slot = connections[id];
            if (!slot)
                slot = std::make_unique<ServerConnection>(id, &app);
            return *slot;
        };
        relay.setHost(&host);
    }
    void TearDown() override
    {
        // The relay lets go of the host before either is destroyed, and the address is cleared
        // because it is shared by the whole process.
        relay.setHost(nullptr);
        AppEnvironment::setAccountServiceAddress({});
    }

    // Returns a plain value that is not in the store until a test applies it. Repeated calls use
    // the same id "L1", so applying a changed copy replaces the stored connection instead of
    // adding a second one.
    ChatConnection connection(const QString &id = QStringLiteral("L1"))
    {
        ChatConnection c;
        c.id = id;
        c.a = {serverA.id, QStringLiteral("ca"), QStringLiteral("Alpha chat"), std::nullopt};
        c.b = {serverB.id, QStringLiteral("cb"), QStringLiteral("Beta chat"), std::nullopt};
        c.aSends = true;
        c.images = true;
        c.createdAt = time.clock.now();
        c.updatedAt = c.createdAt;
        return c;
    }
    // Server A connected to a fake daemon whose "links.*" answers the test gives.
    FakeDaemon &connectA()
    {
        ServerConnection &c = host.connection(serverA.id);
        testing_support::wait(c.connect(true));
        EXPECT_TRUE(c.state().is(ServerConnection::State::Kind::connected));
        // The session added last is the one this connect opened, so its daemon sees the calls the
        // relay makes to server A.
        return *app.sessions.last()->daemon;
    }
};

// The links pass through the daemon's own encoder, so the reply has the form the relay would read
// from a real one. Each is parsed back into an object because the encoder yields finished JSON
// text.
QString linksReply(const QList<ChatLink> &links)
{
    QJsonArray array;
    for (const ChatLink &l : links)
        array.append(QJsonDocument::fromJson(daemonJSONEncoder.encode(l)).object());
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"links", array}}).toJson(QJsonDocument::Compact));
}

} // namespace

TEST_F(RelayRulesTest, ALinkSeenFromEachEnd)
{
    ChatConnection c = connection();
    c.bSends = false;
    // Expiry lies at 17:05:09.4, and the link is expected to show it in whole seconds, as
    // 17:05:09.
    c.expiresAt = time.clock.now().addingSeconds(0.4);
    // chatLink() is handed the connection directly. wantedLinks() at the end gets only a server
    // and a chat, so it has to find this one in the store.
    host.store.apply(c);
    // The live title is preferred to the "Beta chat" stored in the end.
    host.titles.insert(ConnectionRelay::chatKey(serverB.id, "cb"), "Live beta");

    const auto fromA = relay.chatLink(c, serverA.id, "ca", {});
    ASSERT_TRUE(fromA);
    EXPECT_EQ(fromA->linkId, "L1");
    EXPECT_EQ(fromA->peer.name, "Live beta");
    EXPECT_EQ(fromA->peer.server, "beta");
    EXPECT_TRUE(fromA->send);
    EXPECT_FALSE(fromA->receive);
    EXPECT_TRUE(fromA->images);
    EXPECT_EQ(fromA->expiresAt, "2025-03-01T17:05:09Z");

    // Seen from B the directions swap: what A may send is what B receives. B itself may not send,
    // which from A's side was receive being false.
    const auto fromB = relay.chatLink(c, serverB.id, "cb", {});
    ASSERT_TRUE(fromB);
    EXPECT_FALSE(fromB->send);
    EXPECT_TRUE(fromB->receive);
    EXPECT_EQ(fromB->peer.name, "Alpha chat"); // no live title: the end's
    // The server matches but the chat is neither end, so there is no link at all.
    EXPECT_FALSE(relay.chatLink(c, serverB.id, "elsewhere", {}));

    // The peer's server unknown and no title anywhere.
    ChatConnection stray = connection("L2");
    stray.b = {QUuid::createUuid(), "gone", "", std::nullopt};
    EXPECT_EQ(relay.chatLink(stray, serverA.id, "ca", {})->peer.server, "another server");
    EXPECT_EQ(relay.chatLink(stray, serverA.id, "ca", {})->peer.name, "New chat");

    // Expiring exactly now: not wanted any more.
    time.clock.setNow(*c.expiresAt);
    EXPECT_TRUE(relay.wantedLinks(serverA.id, "ca", {}, time.clock.now()).isEmpty());
}

TEST_F(RelayRulesTest, EveryDeviceNamesAConnectionsLinksAlike)
{
    // The device that made the connection keeps its id in lower case; the account's item names it
    // in upper case, and so do the devices it came to through the account.
    const QUuid uuid = QUuid::createUuid();
    const ChatConnection made = connection(uuid.toString(QUuid::WithoutBraces).toLower());
    const ChatConnection synced = connection(uuidText(uuid));
    // Guards the premise: if both forms were equal, the checks below would prove nothing.
    ASSERT_NE(made.id, synced.id);
    const auto fromMaker = relay.chatLink(made, serverA.id, "ca", {});
    const auto fromOther = relay.chatLink(synced, serverA.id, "ca", {});
    ASSERT_TRUE(fromMaker && fromOther);
    EXPECT_EQ(fromMaker->linkId, fromOther->linkId) << "each device would replace the other's links";
    // The link another device published is this connection's, its details kept.
    ChatLink theirs = *fromOther;
    // With the live titles cleared, the name in the link the daemon already holds is expected, not
    // the stored "Beta chat". Otherwise two devices that know different titles would keep
    // rewriting each other's links.
    theirs.peer.name = QStringLiteral("Beta as the other device saw it");
    host.titles.clear();
    host.store.apply(made);
    EXPECT_EQ(relay.chatLink(made, serverA.id, "ca", {theirs})->peer.name, theirs.peer.name);

    // A message over the link finds the connection, whatever form this device keeps its id in.
    for (const QString &linkID : {fromOther->linkId, made.id}) {
        // Whichever form is asked for, the connection comes back under the id this device stored,
        // here the lower case one.
        const auto found = host.store.connection(linkID);
        ASSERT_TRUE(found) << linkID.toStdString();
        EXPECT_EQ(found->id, made.id);
    }
    // Ignoring case must not loosen the lookup further: an unrelated id still finds nothing.
    EXPECT_FALSE(host.store.connection(uuidText(QUuid::createUuid())));
}

TEST_F(RelayRulesTest, RelayAddressAndPeerKeysGoTogether)
{
    // Stands for what the daemon holds from an earlier publish. Its address differs from the
    // current relay's, so a kept address can be told from a fresh one.
    ChatLink relayed = link("L1");
    relayed.relay = "https://old.example";
    relayed.peer.keys = keysB;
    ChatLink keyless = link("L1");
    keyless.relay = "https://old.example";

    // In each row the address and the peer's keys are both present or both absent. While B's keys
    // are merely unknown, a complete pair the daemon already holds is kept, old address included,
    // so a working link is not torn down. An address held without keys is not kept, nor is a pair
    // once B is known to lack relay support.
    const struct {
        const char *what;
        bool relayOff;
        std::optional<RelayKeys> a, b;
        bool bUnrelayed;
        QList<ChatLink> current;
        std::optional<QString> relay;
        std::optional<RelayKeys> peerKeys;
    } cases[] = {
        {"both known", false, keysA, keysB, false, {}, "https://relay.example", keysB},
        {"relay off", true, keysA, keysB, false, {}, std::nullopt, std::nullopt},
        {"peer pending keeps what the daemon holds", false, keysA, std::nullopt, false, {relayed}, "https://old.example", keysB},
        {"peer pending, nothing held", false, keysA, std::nullopt, false, {}, std::nullopt, std::nullopt},
        {"peer without relay support", false, keysA, std::nullopt, true, {relayed}, std::nullopt, std::nullopt},
        {"held address without keys", false, keysA, std::nullopt, false, {keyless}, std::nullopt, std::nullopt},
    };
    for (const auto &k : cases) {
        // Each row gets its own relay because B being marked as unrelayed is remembered in the
        // relay. Sharing one would carry the mark of the fifth row into the sixth.
        ConnectionRelay fresh{defaults, host.folder.filePath(QStringLiteral("t2.json"))};
        fresh.setHost(&host);
        ChatConnection c = connection();
        c.relayOff = k.relayOff;
        c.a.relayKeys = k.a;
        c.b.relayKeys = k.b;
        // Storing no keys records that B greeted without them, which is a different state from not
        // having heard from B yet.
        if (k.bUnrelayed)
            fresh.storeRelayKeys(serverB.id, std::nullopt);
        const auto l = fresh.chatLink(c, serverA.id, "ca", k.current);
        ASSERT_TRUE(l) << k.what;
        EXPECT_EQ(l->relay, k.relay) << k.what;
        EXPECT_EQ(l->peer.keys, k.peerKeys) << k.what;
        fresh.setHost(nullptr);
    }
}

TEST_F(RelayRulesTest, ALinkNamesTheRelayAsItsOwnDaemonReachesItAndOnlyWhenBothEndsDo)
{
    ChatConnection c = connection();
    c.a.relayKeys = keysA;
    c.b.relayKeys = keysB;
    // Beta reaches the service only through this app: neither end relays, the app carries them.
    host.serviceFrom[serverA.id] = QStringLiteral("https://127.0.0.1:8443/#sha256:ab12");
    host.serviceFrom[serverB.id] = std::nullopt;
    // A has an address of its own and still gets no relay, because its peer could not be reached
    // there.
    for (const auto &[server, chat] : {std::pair{serverA.id, "ca"}, std::pair{serverB.id, "cb"}}) {
        const auto l = relay.chatLink(c, server, QString::fromLatin1(chat), {});
        ASSERT_TRUE(l);
        EXPECT_FALSE(l->relay) << chat;
        EXPECT_FALSE(l->peer.keys) << chat;
    }
    // Both reach it, each at its own address.
    host.serviceFrom[serverB.id] = QStringLiteral("https://relay.example");
    // Each link names the address that works for its own daemon, so the two ends of one connection
    // may differ. The slash before the pin is dropped as it is for the app's own address.
    EXPECT_EQ(relay.chatLink(c, serverA.id, "ca", {})->relay, QStringLiteral("https://127.0.0.1:8443#sha256:ab12"));
    EXPECT_EQ(relay.chatLink(c, serverB.id, "cb", {})->relay, QStringLiteral("https://relay.example"));
    EXPECT_EQ(relay.chatLink(c, serverB.id, "cb", {})->peer.keys, keysA);
}

TEST(SameLinks, ComparesInAnyOrderWithExpiriesToTheNearestSecond)
{
    // The expiry is given as text, since links carry it that way and the comparison has to read it
    // as a time.
    const auto with = [](QString id, std::optional<QString> expires = std::nullopt) {
        ChatLink l = link(id);
        l.expiresAt = expires;
        return l;
    };
    ChatLink asking = with("a");
    asking.ask = true;
    ChatLink keyed = with("a");
    keyed.peer.keys = keysA;
    // Expiries are rounded before they are compared: 10:00:00.400 becomes 10:00:00 and matches,
    // 10:00:00.600 becomes 10:00:01 and does not. Text that is no time, such as "soon", equals a
    // missing expiry, but a real expiry never equals a missing one.
    const struct {
        const char *what;
        QList<ChatLink> x, y;
        bool same;
    } cases[] = {
        {"empty", {}, {}, true},
        {"fraction below a half", {with("a", "2025-05-01T10:00:00Z")}, {with("a", "2025-05-01T10:00:00.400Z")}, true},
        {"fraction above a half", {with("a", "2025-05-01T10:00:00Z")}, {with("a", "2025-05-01T10:00:00.600Z")}, false},
        {"one without expiry", {with("a", "2025-05-01T10:00:00Z")}, {with("a")}, false},
        {"unreadable expiry counts as none", {with("a", "soon")}, {with("a")}, true},
        {"ask differs", {with("a")}, {asking}, false},
        {"keys on one side", {with("a")}, {keyed}, false},
        {"another order", {with("a"), with("b")}, {with("b"), with("a")}, true},
        {"another length", {with("a")}, {with("a"), with("b")}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameLinks(c.x, c.y), c.same) << c.what;
}

TEST_F(RelayRulesTest, PublishingAChatSetsOnlyWhatChangedAndKeepsTheLinkedChats)
{
    FakeDaemon &daemon = connectA();
    host.store.apply(connection());
    const QString key = ConnectionRelay::chatKey(serverA.id, "ca");
    // The clock stands still, so this link equals the one the relay derives from the stored
    // connection, timestamps included.
    const ChatLink wanted = *relay.chatLink(connection(), serverA.id, "ca", {});

    // Holding exactly the wanted links: nothing is set, the chat is linked.
    QString held = linksReply({wanted});
    // The handler reads code and held by reference at each call, so later steps change the
    // daemon's answers by assigning to them. A nonzero code makes each call fail.
    int code = 0;
    daemon.onCall = [&](QString method, QString) -> QCoro::Task<QString> {
        if (code)
            throw CoreError::daemonError(code, QStringLiteral("no"));
        // Only links.get returns the held list. A links.set is answered with an empty one.
        co_return method == "links.get" ? held : QStringLiteral(R"({"links":[]})");
    };
    testing_support::wait(relay.publishChatLinks(serverA.id, "ca"));
    // The relay reads the daemon's list first and writes only on a difference. A chat found
    // already up to date still has to enter the linked set, or its links would not be remembered
    // for clearing later.
    EXPECT_EQ(daemon.calls.filter("links.set").size(), 0);
    EXPECT_TRUE(relay.linkedChats().contains(key));
    // The set is saved as it changes, which is how a later start knows which daemons hold links.
    EXPECT_EQ(defaults.arrayValue("connections.linkedChats"), QJsonArray{key});

    // Paused: the daemon's list is emptied and the chat leaves the set.
    ChatConnection paused = connection();
    paused.paused = true;
    host.store.apply(paused);
    testing_support::wait(relay.publishChatLinks(serverA.id, "ca"));
    // The daemon still reports the old link while a paused connection wants none, so the lists
    // differ and one call empties it. The count covers the whole test, and the first publish added
    // nothing to it.
    ASSERT_EQ(daemon.calls.filter("links.set").size(), 1);
    EXPECT_TRUE(daemon.calls.filter("links.set").first().contains(R"("links":[])"));
    EXPECT_FALSE(relay.linkedChats().contains(key));

    // The failure rule: an unknown method changes nothing; another daemon error drops a chat
    // that wants no links, and keeps one that does.
    const struct {
        // -32601 is JSON-RPC's code for an unknown method. The live flag says whether the
        // connection wants links when the call fails; with it off, the paused copy is applied.
        int code;
        bool live;
        bool linkedAfter;
    } failures[] = {{-32601, false, true}, {-32004, false, false}, {-32004, true, true}};
    for (const auto &f : failures) {
        // Linked first, through the live connection.
        host.store.apply(connection());
        code = 0;
        // The daemon holds nothing while the connection wants a link, so this publish succeeds and
        // links the chat again. Each row needs that start, since otherwise a chat that was kept
        // could not be told from one that was never linked.
        held = QStringLiteral(R"({"links":[]})");
        testing_support::wait(relay.publishChatLinks(serverA.id, "ca"));
        ASSERT_TRUE(relay.linkedChats().contains(key));
        host.store.apply(f.live ? connection() : paused);
        code = f.code;
        testing_support::wait(relay.publishChatLinks(serverA.id, "ca"));
        EXPECT_EQ(relay.linkedChats().contains(key), f.linkedAfter) << f.code << " live " << f.live;
    }
}

TEST_F(RelayRulesTest, AHelloSyncsUpWithTheAccountBeforeItPublishes)
{
    FakeDaemon &daemon = connectA();
    // Drops what connecting itself may have called, so the counts below start from zero.
    daemon.calls.clear();
    host.store.apply(connection());
    host.signedIn = true; // and no run since the relay was made
    // Signed in but without a completed sync, the relay might publish from an outdated list. It
    // therefore only notes the server as unreconciled and does not even ask for its links.
    testing_support::wait(relay.serverReady(serverA.id));
    EXPECT_TRUE(relay.unreconciled().contains(serverA.id));
    EXPECT_EQ(daemon.calls.filter("links.get").size(), 0);

    // The gate compares two times: a run counts only if it completed after the moment the relay
    // last became stale.
    host.synced = relay.staleSince().addingSeconds(1); // a run completed since
    // Works off the servers that were waiting. Server A has one chat with a connection, hence one
    // links.get.
    testing_support::wait(relay.reconcileAfterSync());
    EXPECT_TRUE(relay.unreconciled().isEmpty());
    EXPECT_EQ(daemon.calls.filter("links.get").size(), 1);

    // Marked stale again: a sync run is asked for, and a hello waits for it.
    time.clock.setNow(host.synced->addingSeconds(5));
    relay.markStale();
    // One run in total, so neither the waiting hello nor the reconcile asked for another.
    EXPECT_EQ(host.syncRuns, 1);
    EXPECT_FALSE(relay.isCaughtUp());
    // Without an account there is no list to wait for, so the gate opens even though the relay is
    // still marked stale.
    host.signedIn = false;
    EXPECT_TRUE(relay.isCaughtUp());
}

TEST_F(RelayRulesTest, RelayKeysFromAHelloReachTheConnectionEnds)
{
    host.store.apply(connection());
    // A hello without keys marks the server as lacking relay support, and the status then names it
    // so the person knows which server to update.
    relay.storeRelayKeys(serverA.id, std::nullopt);
    EXPECT_TRUE(relay.unrelayed().contains(serverA.id));
    EXPECT_EQ(relay.relayStatus(connection()).kind, RelayStatus::Kind::needsUpdate);
    EXPECT_EQ(relay.relayStatus(connection()).servers, QStringList{"alpha"});
    // The same status as a map, looked up by connection id. An unknown id gives an empty map
    // instead of a status.
    EXPECT_EQ(relay.relayStatusOf("L1"), (QVariantMap{{"kind", "needsUpdate"}, {"servers", QStringList{"alpha"}}}));
    EXPECT_TRUE(relay.relayStatusOf("unknown").isEmpty());

    // One call does several things: it lifts the mark, saves the keys in the defaults and writes
    // them into end a of the stored connection.
    relay.storeRelayKeys(serverA.id, keysA);
    EXPECT_FALSE(relay.unrelayed().contains(serverA.id));
    EXPECT_EQ(ConnectionRelay::loadRelayKeys(defaults).value(serverA.id), keysA);
    EXPECT_EQ(host.store.connection("L1")->a.relayKeys, keysA);
    // The connection is read from the store again because connection() builds one without keys. B
    // has sent none and is not marked either, so the status is pending rather than needsUpdate.
    EXPECT_EQ(relay.relayStatus(*host.store.connection("L1")).kind, RelayStatus::Kind::pending);

    relay.storeRelayKeys(serverB.id, keysB);
    EXPECT_EQ(relay.relayStatus(*host.store.connection("L1")).kind, RelayStatus::Kind::relayed);
    // Stored keys count even for a server that greeted without them since.
    relay.storeRelayKeys(serverB.id, std::nullopt);
    EXPECT_EQ(relay.relayStatus(*host.store.connection("L1")).kind, RelayStatus::Kind::relayed);
    ChatConnection off = *host.store.connection("L1");
    // The person's switch comes first: both ends have keys, and the status is still off.
    off.relayOff = true;
    EXPECT_EQ(relay.relayStatus(off).kind, RelayStatus::Kind::off);
}

TEST_F(RelayRulesTest, EndTitlesFollowTheDaemonsLists)
{
    ChatConnection both = connection();
    // Both ends sit on server A, so a single list from that server covers them both.
    both.b = {serverA.id, "cb", "Old b", std::nullopt};
    host.store.apply(both);
    int saves = 0;
    // Attached after the connection is applied, so only saves caused by the title refresh are
    // counted.
    host.store.onChange = [&](const ChatConnectionChange &) { ++saves; };
    SessionInfo a, b;
    a.id = "ca";
    a.title = QStringLiteral("New a");
    b.id = "cb";
    // An empty title must not wipe out a known one: "Old b" stays, and the only change in the
    // first refresh is a's title.
    b.title = QStringLiteral("");
    relay.refreshEndTitles(serverA.id, {a, b});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(host.store.connection("L1")->a.title, "New a");
    EXPECT_EQ(host.store.connection("L1")->b.title, "Old b");
    b.title = QStringLiteral("New b");
    relay.refreshEndTitles(serverA.id, {a, b});
    EXPECT_EQ(saves, 2);
    // The same list again saves nothing. Without that, each list from the daemon would cause a
    // save even when no title had changed.
    relay.refreshEndTitles(serverA.id, {a, b});
    EXPECT_EQ(saves, 2);
}

TEST_F(RelayRulesTest, WhatAMessageMayCarry)
{
    ChatConnection c = connection();
    c.images = true;
    c.files = false;
    // Copied from c and then reversed, so each connection permits exactly one of the two kinds.
    ChatConnection filesOnly = c;
    filesOnly.images = false;
    filesOnly.files = true;
    const auto msg = [](QList<LinkMessage::Attachment> attachments) {
        LinkMessage m;
        m.text = QStringLiteral("look");
        m.attachments = std::move(attachments);
        return m;
    };
    // huge is one byte over the limit: 25 * 1024 * 1024 is 26,214,400, and it announces
    // 26,214,401. unsized announces no size and spells its type in capitals, yet it has to pass as
    // an image.
    const LinkMessage::Attachment png{"a.png", "image/png", 100}, pdf{"a.pdf", "application/pdf", 100},
        huge{"b.png", "image/png", 25 * 1024 * 1024 + 1}, unsized{"c.png", "IMAGE/PNG", std::nullopt};
    // One attachment that is not allowed refuses the whole message, wherever it stands in the
    // list: the second row fails on its second attachment. The count limit includes ten itself, so
    // ten pass and eleven do not.
    const struct {
        const char *what;
        const ChatConnection *connection;
        LinkMessage message;
        std::optional<QString> refusal;
    } cases[] = {
        {"an image where images pass", &c, msg({png, unsized}), std::nullopt},
        {"a file where files are off", &c, msg({png, pdf}), "Files aren't allowed on this connection."},
        {"an image where images are off", &filesOnly, msg({pdf, png}), "Images aren't allowed on this connection."},
        {"over 25 MB", &c, msg({huge}), "An attachment is larger than 25 MB."},
        {"eleven files", &filesOnly, msg(QList<LinkMessage::Attachment>(11, pdf)), "A message may carry at most 10 files."},
        {"ten files", &filesOnly, msg(QList<LinkMessage::Attachment>(10, pdf)), std::nullopt},
    };
    for (const auto &k : cases)
        EXPECT_EQ(ConnectionRelay::attachmentRefusal(*k.connection, k.message), k.refusal) << k.what;

    // The fetched content counts by its actual size and must be what was announced.
    const QString small = QString::fromLatin1(QByteArray(100, 'x').toBase64());
    const QString big = QString::fromLatin1(QByteArray(25 * 1024 * 1024 + 1, 'x').toBase64());
    EXPECT_EQ(ConnectionRelay::fileRefusal({"a.png", "image/png", small}, png), std::nullopt);
    // No size was announced, so the message itself passed. Only this second check, on the fetched
    // content, can enforce the limit here.
    EXPECT_EQ(ConnectionRelay::fileRefusal({"c.png", "IMAGE/PNG", big}, unsized), "An attachment is larger than 25 MB.");
    EXPECT_EQ(ConnectionRelay::fileRefusal({"a.png", "image/png", small + small}, png),
              "An attachment isn't the one the message announced.");

    // An approval is bound to the text and the attachments, not to the id.
    LinkMessage seen = msg({png});
    seen.messageId = "m1";
    LinkMessage other = seen;
    other.text = "something else";
    LinkMessage moreFiles = seen;
    moreFiles.attachments << pdf;
    LinkMessage sameContent = seen;
    // A different id and time leave the hash as it was, because neither changes what the person
    // read and approved.
    sameContent.messageId = "m2";
    sameContent.createdAt = Date::fromReference(5);
    EXPECT_NE(ConnectionRelay::contentHash(seen), ConnectionRelay::contentHash(other));
    EXPECT_NE(ConnectionRelay::contentHash(seen), ConnectionRelay::contentHash(moreFiles));
    EXPECT_EQ(ConnectionRelay::contentHash(seen), ConnectionRelay::contentHash(sameContent));
}

TEST_F(RelayRulesTest, LiveConnectionsForTheRestKeeper)
{
    ChatConnection c = connection();
    c.expiresAt = time.clock.now().addingSeconds(60);
    host.store.apply(c);
    EXPECT_TRUE(relay.hasConnection(serverA.id, time.clock.now()));
    // The moment of expiry already counts as over, the same bound wantedLinks() keeps.
    EXPECT_FALSE(relay.hasConnection(serverA.id, *c.expiresAt));
    EXPECT_FALSE(relay.hasConnection(QUuid::createUuid(), time.clock.now()));
    // Without a host there is no store to look in, and the answer is a plain no. TearDown()
    // detaches again, so doing it twice has to work.
    relay.setHost(nullptr);
    EXPECT_FALSE(relay.hasConnection(serverA.id, time.clock.now()));
}

TEST_F(RelayRulesTest, AnApprovalHoldsOnlyForTheMessageThePersonSaw)
{
    ChatConnection c = connection();
    // With ask set, a message from either end is queued for the person instead of being carried.
    c.ask = true;
    host.store.apply(c);
    LinkMessage seen;
    seen.messageId = "m1";
    // The sender is end a: chat "ca" on the server passed to handle(). The message is therefore
    // bound for B, which is why the waiting count below is read for B.
    seen.sessionId = "ca";
    seen.linkId = c.id;
    seen.text = "Deploy to staging";
    testing_support::wait(relay.handle(seen, serverA.id));
    ASSERT_EQ(relay.asks().size(), 1);

    // Allowed, it is carried; the receiving daemon's reply does not read, so it is held.
    EXPECT_TRUE(relay.allowAsk("m1"));
    // allowAsk() returns before the carrying is done, so the test waits for the held message to
    // turn up.
    ASSERT_TRUE(testing_support::eventually([&] { return relay.waitingCount(serverB.id) == 1; }));

    // Offered again under the same id with other text: asked anew, not carried.
    LinkMessage changed = seen;
    changed.text = "Deploy to production";
    testing_support::wait(relay.handle(changed, serverA.id));
    // The first ask left the list when it was allowed, so this one is new. Had the approval been
    // tied to the id "m1" alone, the changed text would have gone through unseen and the list
    // would be empty.
    ASSERT_EQ(relay.asks().size(), 1);
    EXPECT_EQ(relay.asks().first().message.text, "Deploy to production");
    EXPECT_EQ(relay.askList().first().toMap().value("text").toString(), "Deploy to production");
}
