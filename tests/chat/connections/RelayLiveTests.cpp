// The relay between two chats on two servers, each a real vantled with the scripted agent behind
// a loopback sshd: a message with a file carried and acknowledged, one held while its receiving
// server is away and carried when it is back, an ask-first message carried once allowed, a
// refused attachment, an agent's request to connect, and, with the app gone, a message through
// the relay service.

#include "RelayTestHost.h"

#include "chat/connections/ConnectionRelay.h"

#include "DaemonControlLine.h"
#include "PeerArrivals.h"
#include "LiveConnectionFixture.h"
#include "ServiceProcess.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "testing/RecordingServices.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <memory>

using live_connection::await;
using testing_support::ControlLine;
using testing_support::eventually;
using testing_support::ScriptedAgentVantled;
using testing_support::SshServer;

namespace {

// The daemon's news about links goes to the relay; the rest is recorded.
class RelayServices : public RecordingServices {
public:
    ConnectionRelay *relay = nullptr;
    QCoro::Task<void> relayHandle(LinkMessage message, QUuid serverID) override
    {
        if (relay)
            co_await relay->receive(std::move(message), serverID);
    }
    QList<RelayRequest> relayRequests() const override { return relay ? relay->requests() : QList<RelayRequest>{}; }
    void setRelayRequests(const QList<RelayRequest> &requests) override
    {
        if (relay)
            relay->setRequests(requests);
    }
    void refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions) override
    {
        if (relay)
            relay->refreshEndTitles(serverID, sessions);
    }
    QCoro::Task<void> relayServerReady(QUuid serverID) override
    {
        if (relay)
            co_await relay->serverReady(serverID);
    }
};

class RelayApp : public testing_support::LiveConnectionApp {
public:
    RelayServices relayServices;
    ConnectionServices *services() override { return &relayServices; }
};

int arrivals(ControlLine &line, const QString &chat, const QString &text)
{
    return testing_support::peerArrivals(line, chat, text);
}

// The "from" of the first message from a linked chat.
QJsonObject peerFrom(ControlLine &line, const QString &chat)
{
    const QJsonObject history = line.call(QStringLiteral("session.history"), {{"session_id", chat}, {"limit", 500}});
    for (const QJsonValue &stored : history.value("events").toArray()) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("source") == QLatin1String("peer"))
            return event.value("from").toObject();
    }
    return {};
}

QJsonObject file(const QString &name, const QString &mime, const QByteArray &content)
{
    return {{"name", name}, {"mime", mime}, {"data", QString::fromLatin1(content.toBase64())}};
}

class RelayLive : public ::testing::Test {
protected:
    ScopedManualClock time;
    SshServer sshdA, sshdB;
    std::unique_ptr<ScriptedAgentVantled> daemonA = std::make_unique<ScriptedAgentVantled>(sshdA.daemonSocketPath());
    std::unique_ptr<ScriptedAgentVantled> daemonB = std::make_unique<ScriptedAgentVantled>(sshdB.daemonSocketPath());
    std::unique_ptr<RelayApp> app = std::make_unique<RelayApp>();
    RelayTestHost host;
    Defaults defaults{host.folder.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<ConnectionRelay> relay =
        std::make_unique<ConnectionRelay>(defaults, host.folder.filePath(QStringLiteral("traffic.json")));
    ControlLine lineA, lineB;
    QUuid alpha, beta;
    QString chatA, chatB;

    void SetUp() override
    {
        sshdA.authorize(app->key().publicLine);
        sshdB.authorize(app->key().publicLine);
        alpha = app->addServer(QStringLiteral("alpha"), sshdA).id;
        beta = app->addServer(QStringLiteral("beta"), sshdB).id;
        host.names = {{alpha, "alpha"}, {beta, "beta"}};
        host.connectionOf = [this](const QUuid &id) -> ServerConnection & { return app->connection(id); };
        relay->setHost(&host);
        app->relayServices.relay = relay.get();
        lineA.open(daemonA->socketPath());
        lineB.open(daemonB->socketPath());
        chatA = newChat(lineA);
        chatB = newChat(lineB);
    }
    void TearDown() override
    {
        if (app)
            app->relayServices.relay = nullptr;
        relay->setHost(nullptr);
        AppEnvironment::setAccountServiceAddress({});
    }

    static QString newChat(ControlLine &line)
    {
        return line.call(QStringLiteral("session.create"), {{"agent", "scripted"}, {"cwd", "/tmp"}})
            .value("session").toObject().value("id").toString();
    }
    bool connect(const QUuid &id)
    {
        ServerConnection &c = app->connection(id);
        c.connect(true);
        return eventually([&] { return c.state().is(ServerConnection::State::Kind::connected) && !c.connectTask; });
    }
    ChatConnection connection(bool ask = false, bool images = true, bool files = true)
    {
        ChatConnection c;
        c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.a = {alpha, chatA, QStringLiteral("Alpha chat"), std::nullopt};
        c.b = {beta, chatB, QStringLiteral("Beta chat"), std::nullopt};
        c.aSends = true;
        c.bSends = true;
        c.images = images;
        c.files = files;
        c.ask = ask;
        c.createdAt = time.clock.now();
        c.updatedAt = c.createdAt;
        return c;
    }
    // Saved and published to both daemons, with both servers connected.
    ChatConnection linked(ChatConnection c)
    {
        EXPECT_TRUE(connect(alpha));
        EXPECT_TRUE(connect(beta));
        // Both hellos handed their relay keys over.
        EXPECT_TRUE(eventually([&] { return relay->relayKeys().contains(alpha) && relay->relayKeys().contains(beta); }));
        host.store.apply(c);
        await(relay->publishLinks(c));
        return c;
    }
    QJsonObject send(const ChatConnection &c, const QString &text, const QJsonArray &files = {})
    {
        return lineA.call(QStringLiteral("test.link_send"),
                          {{"session_id", chatA}, {"link_id", ChatConnection::linkIdOf(c.id)}, {"text", text}, {"files", files}});
    }
    QString statusOf(const ChatConnection &c, const QString &messageID) const
    {
        for (const RelayTraffic &t : relay->traffic().value(c.id))
            if (t.messageID == messageID)
                return t.status;
        return {};
    }
    int pendingOnA()
    {
        return int(lineA.call(QStringLiteral("links.pending"), {{"watch", false}}).value("messages").toArray().size());
    }
};

} // namespace

TEST_F(RelayLive, AMessageWithAFileIsCarriedAndAcknowledged)
{
    const ChatConnection c = linked(connection());
    // Each daemon holds the chat's link as seen from its end, and the chats are linked.
    const QJsonArray linksB = lineB.call(QStringLiteral("links.get"), {{"session_id", chatB}}).value("links").toArray();
    ASSERT_EQ(linksB.size(), 1);
    // The link carries the connection's id in the form every device publishes it in.
    EXPECT_EQ(linksB.first().toObject().value("link_id").toString(), ChatConnection::linkIdOf(c.id));
    EXPECT_EQ(linksB.first().toObject().value("peer").toObject().value("server").toString(), "alpha");
    EXPECT_EQ(relay->linkedChats().size(), 2);

    const QJsonObject sent = send(c, QStringLiteral("Hello beta"), {file("notes.txt", "text/plain", "some notes")});
    const QString id = sent.value("message").toObject().value("message_id").toString();
    ASSERT_FALSE(id.isEmpty()) << QJsonDocument(sent).toJson().toStdString();

    ASSERT_TRUE(eventually([&] { return statusOf(c, id) == "delivered"; }));
    EXPECT_EQ(arrivals(lineB, chatB, "Hello beta"), 1);
    const QJsonArray attachments = peerFrom(lineB, chatB).value("attachments").toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().toObject().value("name").toString(), "notes.txt");
    EXPECT_EQ(attachments.first().toObject().value("size").toInt(), 10);
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
    const RelayTraffic entry = relay->traffic().value(c.id).first();
    EXPECT_EQ(entry.preview, "Hello beta");
    EXPECT_EQ(entry.fromServerID, alpha);
    EXPECT_EQ(entry.sender(c)->sessionID, chatA);
}

TEST_F(RelayLive, AMessageWaitsWhileItsReceiverIsAwayAndGoesWhenItIsBack)
{
    const ChatConnection c = linked(connection());
    daemonB->kill();
    ASSERT_TRUE(eventually([&] { return !app->connection(beta).state().is(ServerConnection::State::Kind::connected); }));

    const QString id = send(c, QStringLiteral("Are you there?")).value("message").toObject().value("message_id").toString();
    ASSERT_TRUE(eventually([&] { return relay->waitingCount(beta) == 1; }));
    EXPECT_TRUE(relay->traffic().value(c.id).isEmpty()); // nothing logged or acknowledged while held
    EXPECT_EQ(pendingOnA(), 1);

    daemonB->restart();
    lineB.open(daemonB->socketPath());
    ASSERT_TRUE(connect(beta));
    ASSERT_TRUE(eventually([&] { return statusOf(c, id) == "delivered"; }));
    EXPECT_EQ(relay->waitingCount(beta), 0);
    EXPECT_EQ(arrivals(lineB, chatB, "Are you there?"), 1);
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
}

TEST_F(RelayLive, AnAskFirstMessageGoesOnceAllowedAndADeniedOneNever)
{
    const ChatConnection c = linked(connection(true));
    const QString id = send(c, QStringLiteral("May I?")).value("message").toObject().value("message_id").toString();
    ASSERT_TRUE(eventually([&] { return relay->asks().size() == 1; }));
    EXPECT_EQ(statusOf(c, id), "waiting");
    // Offered again before the person answers: still one ask.
    await(relay->fetchPending(alpha));
    EXPECT_EQ(relay->asks().size(), 1);
    EXPECT_EQ(arrivals(lineB, chatB, "May I?"), 0);
    const RelayAsk ask = relay->asks().first();
    EXPECT_EQ(ask.fromServer, "alpha");
    EXPECT_EQ(ask.toTitle, "Beta chat");

    EXPECT_EQ(relay->askList().first().toMap().value("text").toString(), "May I?");
    EXPECT_TRUE(relay->allowAsk(ask.id()));
    EXPECT_TRUE(relay->asks().isEmpty());
    ASSERT_TRUE(eventually([&] { return statusOf(c, id) == "delivered"; }));
    EXPECT_EQ(arrivals(lineB, chatB, "May I?"), 1);

    const QString no = send(c, QStringLiteral("And this?")).value("message").toObject().value("message_id").toString();
    ASSERT_TRUE(eventually([&] { return relay->asks().size() == 1; }));
    EXPECT_TRUE(relay->denyAsk(relay->asks().first().id()));
    EXPECT_EQ(statusOf(c, no), "denied");
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
    EXPECT_EQ(arrivals(lineB, chatB, "And this?"), 0);
}

TEST_F(RelayLive, AnAttachmentTheConnectionDoesNotAllowIsRefused)
{
    const ChatConnection c = linked(connection(false, false, true));
    const QString id = send(c, QStringLiteral("A picture"), {file("cat.png", "image/png", "not really a png")})
                           .value("message").toObject().value("message_id").toString();
    ASSERT_TRUE(eventually([&] { return statusOf(c, id) == "refused"; }));
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
    EXPECT_EQ(arrivals(lineB, chatB, "A picture"), 0);

    // The receiving daemon keeps the rule too, whoever hands it the message.
    const QJsonObject direct{{"session_id", chatB}, {"message_id", "m-direct"}, {"link_id", ChatConnection::linkIdOf(c.id)}, {"text", "x"},
                             {"attachments", QJsonArray{file("cat.png", "image/png", "x")}}};
    try {
        lineB.call(QStringLiteral("links.deliver"), direct);
        ADD_FAILURE() << "an image was delivered where images are off";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.code(), -32009);
        EXPECT_EQ(error.text(), "Images aren't allowed on this connection.");
    }
    EXPECT_EQ(arrivals(lineB, chatB, "x"), 0);
}

TEST_F(RelayLive, AnAgentAsksToBeConnected)
{
    ASSERT_TRUE(connect(alpha));
    const QString requestID =
        lineA.call(QStringLiteral("test.link_request"), {{"session_id", chatA}, {"reason", "Needs the API docs"}})
            .value("request_id").toString();
    ASSERT_TRUE(eventually([&] { return relay->requests().size() == 1; }));
    EXPECT_EQ(relay->requests().first(), (RelayRequest{alpha, chatA, requestID, "Needs the API docs"}));
    relay->dismissRequest(relay->requests().first());
    EXPECT_TRUE(relay->requests().isEmpty());
}

TEST_F(RelayLive, WithTheAppClosedAMessageGoesThroughTheRelayService)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    AppEnvironment::setAccountServiceAddress(service.address());
    const ChatConnection c = linked(connection());
    // Both daemons greeted with their keys: the links name the relay and the peer's keys.
    EXPECT_EQ(relay->relayStatus(*host.store.connection(c.id)).kind, RelayStatus::Kind::relayed);
    const QJsonObject link = lineA.call(QStringLiteral("links.get"), {{"session_id", chatA}}).value("links").toArray().first().toObject();
    EXPECT_EQ(link.value("relay").toString(), ConnectionRelay::relayBaseAddress());
    EXPECT_FALSE(link.value("peer").toObject().value("keys").toObject().value("seal").toString().isEmpty());

    // The app goes away: no device carries anything now.
    app->relayServices.relay = nullptr;
    relay->setHost(nullptr);
    app.reset();
    send(c, QStringLiteral("While you were out"));
    for (QDeadlineTimer relayed(testing_support::guardMs); !relayed.hasExpired() && arrivals(lineB, chatB, "While you were out") == 0;) {
        lineB.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(lineB, chatB, "While you were out"), 1);
}

TEST_F(RelayLive, ForgettingTakesThePublishedLinksDownAsEachDaemonIsReached)
{
    const ChatConnection c = linked(connection());
    const auto linksOn = [](ControlLine &line, const QString &chat) {
        return line.call(QStringLiteral("links.get"), {{"session_id", chat}}).value("links").toArray().size();
    };
    ASSERT_EQ(linksOn(lineA, chatA), 1);
    ASSERT_EQ(linksOn(lineB, chatB), 1);
    daemonB->kill();
    ASSERT_TRUE(eventually([&] { return !app->connection(beta).state().is(ServerConnection::State::Kind::connected); }));

    // The reset empties the store, then the relay: alpha's chat is cleared at once, beta's waits.
    host.store.setConnections({});
    relay->forgetAll();
    await(relay->clearPublished());
    EXPECT_EQ(linksOn(lineA, chatA), 0);
    EXPECT_EQ(relay->toClear(), QSet<QString>{ConnectionRelay::chatKey(beta, chatB)});

    daemonB->restart();
    lineB.open(daemonB->socketPath());
    ASSERT_TRUE(connect(beta));
    EXPECT_TRUE(eventually([&] { return relay->toClear().isEmpty(); }));
    EXPECT_EQ(linksOn(lineB, chatB), 0);
}
