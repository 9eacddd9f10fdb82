// The relay between two chats on two servers, each a real vantled with the scripted agent behind
// a loopback sshd: a message with a file carried and acknowledged, one held while its receiving
// server is away and carried when it is back, an ask-first message carried once allowed, a
// refused attachment, an agent's request to connect, and, with the app gone, a message through
// the relay service; the sender's card in its chat follows each message to how it ended.

#include "RelayTestHost.h"

#include "chat/connections/ConnectionRelay.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/PeerTexts.h"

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
    std::unique_ptr<ConnectionRelay> relay = std::make_unique<ConnectionRelay>(
        defaults, host.folder.filePath(QStringLiteral("traffic.json")));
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
            .value("session")
            .toObject()
            .value("id")
            .toString();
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
    // The sender's card of a message in its chat's transcript, as "Status" or "Status: warning";
    // "" until the chat shows it.
    QString cardOf(const QString &messageID)
    {
        SessionModel *chat = app->connection(alpha).model(chatA);
        if (!chat)
            return {};
        for (const TranscriptItem &item : chat->state.items)
            if (const auto *out = item.as<PeerOutItem>(); out && out->message.messageId == messageID) {
                const QVariantMap card = PeerTexts::sent(*out);
                const QString warning = card.value("warning").toString();
                return card.value("status").toString() + (warning.isEmpty() ? QString() : ": " + warning);
            }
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
    // The sender's card follows: the chat shows it delivered.
    EXPECT_TRUE(eventually([&] { return cardOf(id) == "Delivered"; })) << cardOf(id).toStdString();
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
    EXPECT_TRUE(eventually([&] { return cardOf(no) == "Denied"; })) << cardOf(no).toStdString();
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
    EXPECT_EQ(arrivals(lineB, chatB, "And this?"), 0);
}

TEST_F(RelayLive, AnAttachmentTheConnectionDoesNotAllowIsRefused)
{
    const ChatConnection c = linked(connection(false, false, true));
    const QString id = send(c, QStringLiteral("A picture"), {file("cat.png", "image/png", "not really a png")})
                           .value("message")
                           .toObject()
                           .value("message_id")
                           .toString();
    ASSERT_TRUE(eventually([&] { return statusOf(c, id) == "refused"; }));
    EXPECT_TRUE(eventually([&] { return pendingOnA() == 0; }));
    EXPECT_TRUE(eventually([&] { return cardOf(id) == "Refused: Images aren't allowed on this connection."; }))
        << cardOf(id).toStdString();
    EXPECT_EQ(arrivals(lineB, chatB, "A picture"), 0);

    // The receiving daemon keeps the rule too, whoever hands it the message.
    const QJsonObject direct{{"session_id", chatB},
                             {"message_id", "m-direct"},
                             {"link_id", ChatConnection::linkIdOf(c.id)},
                             {"text", "x"},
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

// The flood that cut the person's app off from a server: with the app away, the agents of two
// chats send 50 messages of 255 KiB each (25 MB, more than a client may have unsent here: the
// daemon's bound is made 16 MiB, a quarter of its own, so that a hundred messages show what
// three hundred do) and a 51st is refused. The app that connects then lists them a page at a
// time, fetches each text by itself, and carries every one to its chat on the other server,
// staying connected throughout.
TEST_F(RelayLive, AFloodWaitingOnAServerNeitherCutsTheAppOffNorKeepsItsMessagesFromGoing)
{
    constexpr int chats = 2, each = 50;
    const QString filler(255 * 1024 - 16, QLatin1Char('f'));
    const auto textOf = [&](int chat, int n) {
        return QStringLiteral("%1-%2 ").arg(chat).arg(n, 3, 10, QLatin1Char('0')) + filler;
    };
    // Chats the echo runtime plays: each message a prompt it answers at once.
    const auto echoChat = [](ControlLine &line) {
        return line.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "/tmp"}})
            .value("session")
            .toObject()
            .value("id")
            .toString();
    };
    std::vector<ChatConnection> connections;
    QStringList senders, receivers;
    for (int i = 0; i < chats; ++i) {
        ChatConnection c = connection();
        c.a.sessionID = echoChat(lineA);
        c.b.sessionID = echoChat(lineB);
        c.a.title = QStringLiteral("Sender %1").arg(i);
        c.b.title = QStringLiteral("Receiver %1").arg(i);
        connections.push_back(linked(c));
        senders << c.a.sessionID;
        receivers << c.b.sessionID;
    }
    // The app goes away from alpha (its clock is the test's, so it does not come back by itself).
    daemonA->kill();
    ASSERT_TRUE(eventually([&] { return !app->connection(alpha).state().is(ServerConnection::State::Kind::connected); }));
    daemonA->restart();
    lineA.open(daemonA->socketPath());
    lineA.call(QStringLiteral("test.client_output_limit"), {{"bytes", 16 * 1024 * 1024}});
    for (int i = 0; i < chats; ++i)
        for (int n = 0; n < each; ++n) {
            const QJsonObject sent = lineA.call(QStringLiteral("test.link_send"),
                                                {{"session_id", senders[i]},
                                                 {"link_id", ChatConnection::linkIdOf(connections[size_t(i)].id)},
                                                 {"text", textOf(i, n)}});
            ASSERT_TRUE(sent.contains("message")) << i << " " << n << QJsonDocument(sent).toJson().toStdString();
        }
    const QJsonObject past = lineA.call(QStringLiteral("test.link_send"),
                                        {{"session_id", senders[0]},
                                         {"link_id", ChatConnection::linkIdOf(connections[0].id)},
                                         {"text", QStringLiteral("one too many")}});
    EXPECT_TRUE(past.value("refused").toString().startsWith(QStringLiteral("50 messages to \"Receiver 0\"")))
        << QJsonDocument(past).toJson().toStdString();

    ASSERT_TRUE(connect(alpha));
    // Whether anything still waits on alpha, asked the light way.
    ControlLine paged;
    paged.open(daemonA->socketPath(), {QStringLiteral("links_paged")});
    const auto waitingOnA = [&] {
        return paged.call(QStringLiteral("links.pending"), {{"limit", 1}}).value("messages").toArray().size();
    };
    const auto arrived = [&](int i) {
        const QJsonObject history = lineB.call(QStringLiteral("session.history"),
                                               {{"session_id", receivers[i]}, {"limit", 1000}});
        QSet<QString> texts;
        for (const QJsonValue &stored : history.value("events").toArray()) {
            const QJsonObject event = stored.toObject().value("event").toObject();
            if (event.value("type") == QLatin1String("user_message") && event.value("source") == QLatin1String("peer"))
                texts.insert(event.value("content").toArray().first().toObject().value("text").toString());
        }
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingOnA() == 0; }, 180000)) << waitingOnA() << " still wait";
    for (int i = 0; i < chats; ++i) {
        const QSet<QString> texts = arrived(i);
        EXPECT_EQ(texts.size(), each) << "chat " << i;
        EXPECT_TRUE(texts.contains(textOf(i, 0)) && texts.contains(textOf(i, each - 1))) << "chat " << i;
    }
    EXPECT_TRUE(app->connection(alpha).state().is(ServerConnection::State::Kind::connected));
}

TEST_F(RelayLive, AnAgentAsksToBeConnected)
{
    ASSERT_TRUE(connect(alpha));
    const QString requestID = lineA
                                  .call(QStringLiteral("test.link_request"),
                                        {{"session_id", chatA}, {"reason", "Needs the API docs"}})
                                  .value("request_id")
                                  .toString();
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
    const QJsonObject link =
        lineA.call(QStringLiteral("links.get"), {{"session_id", chatA}}).value("links").toArray().first().toObject();
    EXPECT_EQ(link.value("relay").toString(), ConnectionRelay::relayBaseAddress());
    EXPECT_FALSE(link.value("peer").toObject().value("keys").toObject().value("seal").toString().isEmpty());

    // The app goes away: no device carries anything now.
    app->relayServices.relay = nullptr;
    relay->setHost(nullptr);
    app.reset();
    const QString id = send(c, QStringLiteral("While you were out")).value("message").toObject().value("message_id").toString();
    for (QDeadlineTimer relayed(testing_support::guardMs);
         !relayed.hasExpired() && arrivals(lineB, chatB, "While you were out") == 0;) {
        lineB.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(lineB, chatB, "While you were out"), 1);
    // Its receipt comes back the same way: the sender's daemon no longer waits for a device.
    for (QDeadlineTimer receipted(testing_support::guardMs); !receipted.hasExpired() && pendingOnA() > 0;) {
        lineA.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(pendingOnA(), 0);

    // The app opens again, carrying nothing itself: the sender's card shows it delivered.
    app = std::make_unique<RelayApp>();
    sshdA.authorize(app->key().publicLine);
    alpha = app->addServer(QStringLiteral("alpha"), sshdA).id;
    ASSERT_TRUE(connect(alpha));
    EXPECT_TRUE(eventually([&] { return cardOf(id) == "Delivered"; })) << cardOf(id).toStdString();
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
