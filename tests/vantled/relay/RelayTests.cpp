// Two daemons with homes of their own exchange a linked chat's message through the relay of a
// vantle-service on loopback while no device carries it: the message is sealed and signed by the
// sending daemon, taken once by the receiving one (also when collected again), and a link that
// names other keys takes nothing; the sender hears back through the relay that it was delivered,
// or refused by the receiving side's link and why.
// Files of up to 8 MB travel with their message and arrive
// intact; a message with a larger one, or with files its link keeps out, waits for a device. Over TLS the relay's address carries its certificate's pin, as
// the app hands it on: a message goes with the right pin, never with another. A message a chat's
// agent sends with its link tool travels the same way, and the agent of the other chat answers it
// with its own.

#include "DaemonControlLine.h"
#include "PeerArrivals.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "VantledProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::ControlLine;
using testing_support::VantledProcess;

namespace {

QJsonObject link(const QString &id, const QJsonObject &peerKeys, const QString &relay, bool files = false,
                 const QString &peerName = QStringLiteral("Other chat"))
{
    return {{"link_id", id},   {"peer", QJsonObject{{"name", peerName}, {"server", "other"}, {"keys", peerKeys}}},
            {"send", true},    {"receive", true},
            {"images", false}, {"files", files},
            {"ask", false},    {"relay", relay}};
}

QString chatOn(ControlLine &line)
{
    return line.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "~"}})
        .value("session")
        .toObject()
        .value("id")
        .toString();
}

int arrivals(ControlLine &line, const QString &chat, const QString &text)
{
    return testing_support::peerArrivals(line, chat, text);
}

// The files that came with a text from the linked chat: (name, bytes read at the path given).
QList<QPair<QString, QByteArray>> arrivedFiles(ControlLine &line, const QString &chat, const QString &text)
{
    QList<QPair<QString, QByteArray>> files;
    const QJsonObject history = line.call(QStringLiteral("session.history"), {{"session_id", chat}, {"limit", 500}});
    for (const QJsonValue &stored : history.value("events").toArray()) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("source") != QLatin1String("peer")
            || event.value("content").toArray().first().toObject().value("text").toString() != text)
            continue;
        for (const QJsonValue &a : event.value("from").toObject().value("attachments").toArray()) {
            QFile file(a.toObject().value("path").toString());
            files.append({a.toObject().value("name").toString(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        }
    }
    return files;
}

// The status the sending chat last heard for one of its messages ("" for none), with its reason.
QString peerStatus(ControlLine &line, const QString &chat, const QString &messageID, bool withReason = false)
{
    QString status;
    const QJsonObject history = line.call(QStringLiteral("session.history"), {{"session_id", chat}, {"limit", 500}});
    for (const QJsonValue &stored : history.value("events").toArray()) {
        const QJsonObject event = stored.toObject().value("event").toObject();
        if (event.value("type") == QLatin1String("peer_message_status") && event.value("message_id") == messageID)
            status = event.value("status").toString() + (withReason ? ": " + event.value("reason").toString() : QString());
    }
    return status;
}

// `size` bytes that differ all along, so a part swapped, cut or shifted shows.
QByteArray patterned(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

QJsonObject fileRecord(const QString &name, const QByteArray &bytes)
{
    return {{"name", name}, {"mime", "application/octet-stream"}, {"data", QString::fromLatin1(bytes.toBase64())}};
}

} // namespace

TEST(Relay, TwoDaemonsExchangeALinkedMessageThroughTheRelayWithNoDeviceOpen)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    const QString relay = service.address();
    VantledProcess alpha, beta;
    ControlLine a, b;
    a.open(alpha.socketPath());
    b.open(beta.socketPath());
    const QJsonObject keysA = a.hello().value("relay").toObject(), keysB = b.hello().value("relay").toObject();
    ASSERT_FALSE(keysA.value("seal").toString().isEmpty());
    ASSERT_FALSE(keysB.value("sign").toString().isEmpty());
    ASSERT_NE(keysA, keysB);

    const QString chatA = chatOn(a), chatB = chatOn(b);
    a.call(QStringLiteral("links.set"), {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay)}}});
    b.call(QStringLiteral("links.set"), {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, relay)}}});

    const QJsonObject sent = a.call(QStringLiteral("test.link_send"),
                                    {{"session_id", chatA}, {"link_id", "L1"}, {"text", "Hello from alpha"}});
    ASSERT_TRUE(sent.contains("message")) << QJsonDocument(sent).toJson().toStdString();
    for (QDeadlineTimer relayed(testing_support::guardMs);
         !relayed.hasExpired() && arrivals(b, chatB, "Hello from alpha") == 0;) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(b, chatB, "Hello from alpha"), 1);

    // The sender hears back through the relay that it was delivered: it waits for no device.
    const QString sentID = sent.value("message").toObject().value("message_id").toString();
    QString status;
    for (QDeadlineTimer waited(testing_support::guardMs); !waited.hasExpired() && status.isEmpty();) {
        a.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
        status = peerStatus(a, chatA, sentID);
    }
    EXPECT_EQ(status, "delivered");
    EXPECT_TRUE(a.call(QStringLiteral("links.pending"), {{"watch", false}}).value("messages").toArray().isEmpty());

    // Collected again (and again), it is not taken twice.
    for (int i = 0; i < 3; ++i) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(100);
    }
    EXPECT_EQ(arrivals(b, chatB, "Hello from alpha"), 1);

    // A link that names another daemon's keys for the peer takes nothing from this one.
    const QString chatC = chatOn(b);
    QJsonObject stranger = keysA;
    stranger.insert("sign", keysB.value("sign"));
    b.call(QStringLiteral("links.set"), {{"session_id", chatC}, {"links", QJsonArray{link("L2", stranger, relay)}}});
    a.call(QStringLiteral("links.set"),
           {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay), link("L2", keysB, relay)}}});
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L2"}, {"text", "Not for you"}});
    for (int i = 0; i < 5; ++i) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(100);
    }
    EXPECT_EQ(arrivals(b, chatC, "Not for you"), 0);

    // A file the receiving side's link keeps out (the two ends disagree): refused there, and the
    // sender hears why.
    const QString chatD = chatOn(b);
    b.call(QStringLiteral("links.set"), {{"session_id", chatD}, {"links", QJsonArray{link("L3", keysA, relay, false)}}});
    a.call(QStringLiteral("links.set"),
           {{"session_id", chatA},
            {"links", QJsonArray{link("L1", keysB, relay), link("L2", keysB, relay), link("L3", keysB, relay, true)}}});
    const QString refusedID = a.call(QStringLiteral("test.link_send"),
                                     {{"session_id", chatA},
                                      {"link_id", "L3"},
                                      {"text", "A file"},
                                      {"files", QJsonArray{fileRecord("notes.bin", "notes")}}})
                                  .value("message")
                                  .toObject()
                                  .value("message_id")
                                  .toString();
    QString refusal;
    for (QDeadlineTimer waited(testing_support::guardMs); !waited.hasExpired() && refusal.isEmpty();) {
        b.call(QStringLiteral("test.relay_collect"));
        a.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
        refusal = peerStatus(a, chatA, refusedID, true);
    }
    EXPECT_EQ(refusal, "refused: Files aren't allowed on this connection.");
    EXPECT_EQ(arrivals(b, chatD, "A file"), 0);
}

// What waits on a link for a device is bounded, and a message the relay took counts no more: two
// agents talking through the relay with no device open go on past the bound.
TEST(Relay, MessagesTheRelayTookCountNoMoreTowardWhatALinkHoldsWaiting)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    VantledProcess alpha, beta;
    ControlLine a, b;
    a.open(alpha.socketPath());
    b.open(beta.socketPath());
    const QJsonObject keysA = a.hello().value("relay").toObject(), keysB = b.hello().value("relay").toObject();
    const QString chatA = chatOn(a), chatB = chatOn(b);
    a.call(QStringLiteral("links.set"), {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, service.address())}}});
    b.call(QStringLiteral("links.set"), {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, service.address())}}});
    const auto send = [&](const QString &text) {
        return a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L1"}, {"text", text}});
    };
    // Ten at a time, each batch through the relay before the next.
    for (int batch = 0; batch < 6; ++batch) {
        for (int n = 0; n < 10; ++n)
            ASSERT_TRUE(send(QStringLiteral("m%1").arg(batch * 10 + n)).contains("message")) << batch << " " << n;
        const QString last = QStringLiteral("m%1").arg(batch * 10 + 9);
        for (QDeadlineTimer waited(testing_support::guardMs); !waited.hasExpired() && arrivals(b, chatB, last) == 0;) {
            b.call(QStringLiteral("test.relay_collect"));
            QTest::qWait(50);
        }
        ASSERT_EQ(arrivals(b, chatB, last), 1) << batch;
    }
    // Sixty went, more than the fifty a link holds waiting for a device; all still wait for one.
    EXPECT_GE(a.call(QStringLiteral("links.pending")).value("messages").toArray().size(), 50);
}

TEST(Relay, FilesOfUpTo8MBTravelWithTheirMessageAndLargerOnesWaitForADevice)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    const QString relay = service.address();
    VantledProcess alpha, beta;
    ControlLine a, b;
    a.open(alpha.socketPath());
    b.open(beta.socketPath());
    const QJsonObject keysA = a.hello().value("relay").toObject(), keysB = b.hello().value("relay").toObject();
    const QString chatA = chatOn(a), chatB = chatOn(b);
    a.call(QStringLiteral("links.set"), {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay, true)}}});
    b.call(QStringLiteral("links.set"), {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, relay, true)}}});

    const QByteArray small = patterned(1024 * 1024, 1), largest = patterned(8 * 1024 * 1024, 2);
    const QByteArray tooLarge = patterned(8 * 1024 * 1024 + 1, 3);
    // Two files the relay carries; then one a byte over, alone and beside a small one.
    a.call(QStringLiteral("test.link_send"),
           {{"session_id", chatA},
            {"link_id", "L1"},
            {"text", "Two files"},
            {"files", QJsonArray{fileRecord("notes.bin", small), fileRecord("../big.bin", largest)}}});
    a.call(QStringLiteral("test.link_send"),
           {{"session_id", chatA},
            {"link_id", "L1"},
            {"text", "Too large"},
            {"files", QJsonArray{fileRecord("huge.bin", tooLarge)}}});
    a.call(QStringLiteral("test.link_send"),
           {{"session_id", chatA},
            {"link_id", "L1"},
            {"text", "One too large"},
            {"files", QJsonArray{fileRecord("a.bin", small), fileRecord("b.bin", tooLarge)}}});
    // An image where the link lets in files only.
    a.call(
        QStringLiteral("test.link_send"),
        {{"session_id", chatA},
         {"link_id", "L1"},
         {"text", "An image"},
         {"files",
          QJsonArray{QJsonObject{{"name", "p.png"}, {"mime", "image/png"}, {"data", QString::fromLatin1(small.toBase64())}}}}});
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L1"}, {"text", "After them"}});
    for (QDeadlineTimer relayed(testing_support::guardMs);
         !relayed.hasExpired() && (arrivals(b, chatB, "Two files") == 0 || arrivals(b, chatB, "After them") == 0);) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(100);
    }
    ASSERT_EQ(arrivals(b, chatB, "Two files"), 1);
    const auto files = arrivedFiles(b, chatB, "Two files");
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].first, QStringLiteral("notes.bin"));
    EXPECT_EQ(files[1].first, QStringLiteral("../big.bin")) << "the name as sent; the path is the inbox's own";
    EXPECT_TRUE(files[0].second == small) << "the 1 MB file arrives intact";
    EXPECT_TRUE(files[1].second == largest) << "the 8 MB file arrives intact";

    // A message after them came through the relay, and the larger files did not: their messages
    // still wait for a device, whole.
    EXPECT_EQ(arrivals(b, chatB, "After them"), 1);
    EXPECT_EQ(arrivals(b, chatB, "Too large"), 0);
    EXPECT_EQ(arrivals(b, chatB, "One too large"), 0);
    EXPECT_EQ(arrivals(b, chatB, "An image"), 0);
    QStringList pending;
    for (const QJsonValue &m : a.call(QStringLiteral("links.pending")).value("messages").toArray())
        pending << m.toObject().value("text").toString();
    EXPECT_TRUE(pending.contains("Too large") && pending.contains("One too large") && pending.contains("An image"))
        << pending.join(", ").toStdString();
}

TEST(Relay, OverTlsAMessageTravelsOnlyWithTheRelaysPin)
{
    ServiceProcess service({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(service.listening());
    const QString relay = service.address(); // "https://127.0.0.1:<port>#sha256:<hex>", as the app names it
    ASSERT_TRUE(relay.startsWith(QStringLiteral("https://")) && relay.contains(QStringLiteral("#sha256:")))
        << relay.toStdString();
    QString wrongPin = relay;
    wrongPin.back() = wrongPin.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    VantledProcess alpha, beta;
    ControlLine a, b;
    a.open(alpha.socketPath());
    b.open(beta.socketPath());
    const QJsonObject keysA = a.hello().value("relay").toObject(), keysB = b.hello().value("relay").toObject();
    const QString chatA = chatOn(a), chatB = chatOn(b);
    a.call(QStringLiteral("links.set"),
           {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay), link("L2", keysB, wrongPin)}}});
    b.call(QStringLiteral("links.set"),
           {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, relay), link("L2", keysA, relay)}}});

    // Sent first under the wrong pin, then under the right one: only the second is left at the relay.
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L2"}, {"text", "Under another pin"}});
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L1"}, {"text", "Under the pin"}});
    for (QDeadlineTimer relayed(testing_support::guardMs); !relayed.hasExpired() && arrivals(b, chatB, "Under the pin") == 0;) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(b, chatB, "Under the pin"), 1);
    for (int i = 0; i < 3; ++i) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(100);
    }
    EXPECT_EQ(arrivals(b, chatB, "Under another pin"), 0);
}

TEST(Relay, AMessageAnAgentSendsWithItsLinkToolTravelsAndTheOtherAgentAnswersWithItsOwn)
{
    ServiceProcess service;
    ASSERT_TRUE(service.listening());
    const QString relay = service.address();
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());
    const auto sendStep = [](const char *text) {
        const QJsonObject call{{"tool", "links_send"}, {"arguments", QJsonObject{{"link_id", "L1"}, {"text", text}}}};
        return QJsonArray{QJsonObject{{"mcp", QJsonObject{{"server", "vantle_links"}, {"calls", QJsonArray{call}}}}}};
    };
    // One script for both agents: the first sends, the second answers what comes from the first
    // (and the first only reads the answer).
    const QJsonObject turns{{"send", sendStep("Hello from alpha's agent")},
                            {"A message from the chat \"Alpha chat\"*", sendStep("Answer from beta's agent")}};
    const QString script = scripts.filePath(QStringLiteral("links.json"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"turns", turns}}).toJson());
    file.close();

    VantledProcess alpha({}, VantledProcess::scriptedAgentArguments(script)),
        beta({}, VantledProcess::scriptedAgentArguments(script));
    ControlLine a, b;
    a.open(alpha.socketPath());
    b.open(beta.socketPath());
    const QJsonObject keysA = a.hello().value("relay").toObject(), keysB = b.hello().value("relay").toObject();
    const auto scriptedChat = [](ControlLine &line) {
        return line.call(QStringLiteral("session.create"), {{"agent", "scripted"}, {"cwd", "~"}})
            .value("session")
            .toObject()
            .value("id")
            .toString();
    };
    const QString chatA = scriptedChat(a), chatB = scriptedChat(b);
    a.call(QStringLiteral("links.set"),
           {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay, false, "Beta chat")}}});
    b.call(QStringLiteral("links.set"),
           {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, relay, false, "Alpha chat")}}});

    // No device is open: the agent's message goes through the relay, and so does the answer.
    a.call(QStringLiteral("session.prompt"),
           {{"session_id", chatA}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "send"}}}}});
    for (QDeadlineTimer relayed(testing_support::guardMs);
         !relayed.hasExpired() && arrivals(b, chatB, "Hello from alpha's agent") == 0;) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(b, chatB, "Hello from alpha's agent"), 1);
    for (QDeadlineTimer relayed(testing_support::guardMs);
         !relayed.hasExpired() && arrivals(a, chatA, "Answer from beta's agent") == 0;) {
        a.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(a, chatA, "Answer from beta's agent"), 1);
}
