// Two daemons with homes of their own exchange a linked chat's message through the relay of a
// vantle-service on loopback while no device carries it: the message is sealed and signed by the
// sending daemon, taken once by the receiving one (also when collected again), and a link that
// names other keys takes nothing. Over TLS the relay's address carries its certificate's pin, as
// the app hands it on: a message goes with the right pin, never with another.

#include "DaemonControlLine.h"
#include "PeerArrivals.h"
#include "ServiceProcess.h"
#include "TestSupport.h"
#include "VantledProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::ControlLine;
using testing_support::VantledProcess;

namespace {

QJsonObject link(const QString &id, const QJsonObject &peerKeys, const QString &relay)
{
    return {{"link_id", id},
            {"peer", QJsonObject{{"name", "Other chat"}, {"server", "other"}, {"keys", peerKeys}}},
            {"send", true},
            {"receive", true},
            {"images", false},
            {"files", false},
            {"ask", false},
            {"relay", relay}};
}

QString chatOn(ControlLine &line)
{
    return line.call(QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "~"}}).value("session").toObject().value("id").toString();
}

int arrivals(ControlLine &line, const QString &chat, const QString &text)
{
    return testing_support::peerArrivals(line, chat, text);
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

    const QJsonObject sent = a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L1"}, {"text", "Hello from alpha"}});
    ASSERT_TRUE(sent.contains("message")) << QJsonDocument(sent).toJson().toStdString();
    for (int i = 0; i < 100 && arrivals(b, chatB, "Hello from alpha") == 0; ++i) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(50);
    }
    EXPECT_EQ(arrivals(b, chatB, "Hello from alpha"), 1);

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
    a.call(QStringLiteral("links.set"), {{"session_id", chatA}, {"links", QJsonArray{link("L1", keysB, relay), link("L2", keysB, relay)}}});
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L2"}, {"text", "Not for you"}});
    for (int i = 0; i < 5; ++i) {
        b.call(QStringLiteral("test.relay_collect"));
        QTest::qWait(100);
    }
    EXPECT_EQ(arrivals(b, chatC, "Not for you"), 0);
}

TEST(Relay, OverTlsAMessageTravelsOnlyWithTheRelaysPin)
{
    ServiceProcess service({QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(service.listening());
    const QString relay = service.address(); // "https://127.0.0.1:<port>#sha256:<hex>", as the app names it
    ASSERT_TRUE(relay.startsWith(QStringLiteral("https://")) && relay.contains(QStringLiteral("#sha256:"))) << relay.toStdString();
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
    b.call(QStringLiteral("links.set"), {{"session_id", chatB}, {"links", QJsonArray{link("L1", keysA, relay), link("L2", keysA, relay)}}});

    // Sent first under the wrong pin, then under the right one: only the second is left at the relay.
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L2"}, {"text", "Under another pin"}});
    a.call(QStringLiteral("test.link_send"), {{"session_id", chatA}, {"link_id", "L1"}, {"text", "Under the pin"}});
    for (int i = 0; i < 100 && arrivals(b, chatB, "Under the pin") == 0; ++i) {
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
