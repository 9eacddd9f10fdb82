// The connections list: which connections a chat's list holds, the summary caption with its
// lifetime, the direction, the relay line, the traffic rows (five at most, the sender found or
// not, the status words), Pause and Remove, and the notices of unknown links.

#include "ActionsFixture.h"

#include "chat/screens/ConnectionsList.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/AppEnvironment.h"

namespace {

using namespace actions_test;

TEST(ConnectionsListRules, TheSummaryNamesWhatPassesAndHowLongItLasts)
{
    // The times are built in local time and converted to UTC, because the summary prints local
    // times. An expiry on the same local day as now (16:30) shows the time alone; one on the next
    // day (09:15) shows the date as well.
    const Date now = Date::fromQDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toUTC());
    const QLocale locale;
    const QDateTime later = QDateTime(QDate(2026, 3, 2), QTime(16, 30));
    const QDateTime tomorrow = QDateTime(QDate(2026, 3, 3), QTime(9, 15));
    ChatConnection c;
    // The last two cases fix the order of precedence. An expiry that has passed replaces "Until …"
    // with "Expired", and a pause replaces the lifetime altogether: the paused case expired 60
    // seconds ago and still reads "Paused".
    const struct {
        bool images, files, ask, paused;
        std::optional<Date> expires;
        QString expected;
    } cases[] = {
        {false, false, false, false, std::nullopt, "Messages · Until removed"},
        {true, true, true, false, std::nullopt, "Messages, images, files · Asks first · Until removed"},
        {true, false, true, false, Date::fromQDateTime(later.toUTC()),
         "Messages, images · Asks first · Until " + locale.toString(later.time(), QLocale::ShortFormat)},
        {false, false, false, false, Date::fromQDateTime(tomorrow.toUTC()),
         "Messages · Until " + locale.toString(tomorrow, QLocale::ShortFormat)},
        {false, false, false, false, now, "Messages · Expired"}, // an expiry equal to now has passed
        {false, true, false, true, now.addingSeconds(-60), "Messages, files · Paused"},
    };
    // One connection is reused for all cases, so every field the summary depends on has to be set
    // again in each round or it would carry over from the case before.
    for (const auto &t : cases) {
        c.images = t.images;
        c.files = t.files;
        c.ask = t.ask;
        c.paused = t.paused;
        c.expiresAt = t.expires;
        EXPECT_EQ(ConnectionsList::summary(c, now), t.expected);
    }
    // The result is a pair: the word shown first, then the name of its colour.
    EXPECT_EQ(ConnectionsList::status(QStringLiteral("delivered")).first, QStringLiteral("Delivered"));
    EXPECT_EQ(ConnectionsList::status(QStringLiteral("denied")).second, QStringLiteral("orange"));
    EXPECT_EQ(ConnectionsList::status(QStringLiteral("refused")).first, QStringLiteral("Refused"));
    // "held" is shown with the same word as "waiting", so the person sees one state for both.
    EXPECT_EQ(ConnectionsList::status(QStringLiteral("held")),
              std::make_pair(QStringLiteral("Waiting"), QStringLiteral("secondary")));
    // Commas separate the names except before the last, which gets "and" with no comma in front of
    // it. A single name is returned as it is.
    EXPECT_EQ(ConnectionsList::andList({"Box"}), QStringLiteral("Box"));
    EXPECT_EQ(ConnectionsList::andList({"Box", "Lab"}), QStringLiteral("Box and Lab"));
    EXPECT_EQ(ConnectionsList::andList({"Box", "Lab", "Pi"}), QStringLiteral("Box, Lab and Pi"));
}

TEST_F(ActionsTest, TheListShowsEachConnectionWithItsTrafficAndActs)
{
    QJsonObject mine = chatJson(QStringLiteral("mine"));
    mine.insert("title", "Release notes");
    live(QJsonArray{mine});
    const QUuid gone = QUuid::createUuid(); // a server removed since
    // The stored title differs from the listed "Release notes", so the row shows which of the two
    // the list prefers.
    const ChatConnection::End here{server.id, QStringLiteral("mine"), QStringLiteral("Old title"), std::nullopt};
    const ChatConnection::End far{gone, QStringLiteral("far"), QStringLiteral("Far chat"), std::nullopt};
    const ChatConnection::End elsewhere{gone, QStringLiteral("x"), QStringLiteral("X"), std::nullopt};
    // With bSends false only end a may send, which gives the arrow pointing right and the label
    // naming the far chat. The second connection has no end in "mine", so it belongs to the full
    // list but not to that chat's.
    ChatConnection oneWay = joined(QStringLiteral("c1"), here, far);
    oneWay.bSends = false;
    app->chatConnections().setConnections({oneWay, joined(QStringLiteral("c2"), far, elsewhere)});

    LinkMessage message;
    message.text = QStringLiteral("hello");
    message.sessionId = QStringLiteral("mine");
    // Seven messages go in, m0 to m6, and only the last is delivered. The newest comes first, so
    // the row holds m6 "Delivered", then m5 to m2 "Waiting", while m0 and m1 fall off the end.
    for (int i = 0; i < 7; ++i) {
        message.messageId = QStringLiteral("m%1").arg(i);
        // The titles passed here are fallbacks. The sender, "mine" on this server, is an end of
        // c1, so the traffic line takes its names from the connection and neither "Stale" text
        // appears.
        app->relay().recordTraffic(message, QStringLiteral("c1"), QStringLiteral("Stale"), QStringLiteral("Stale too"),
                                   i == 6 ? QStringLiteral("delivered") : QStringLiteral("waiting"), server.id);
    }
    message.messageId = QStringLiteral("lost");
    // Neither this session nor the new server id below matches an end of c2, so the sender can't
    // be found and the titles recorded with the message are shown.
    message.sessionId = QStringLiteral("nobody");
    app->relay().recordTraffic(message, QStringLiteral("c2"), QStringLiteral("Nobody"), QStringLiteral("Nowhere"),
                               QStringLiteral("denied"), QUuid::createUuid());

    // Without a chat the list holds every connection in the library. With one it holds those that
    // have the chat as an end, which may be none.
    ConnectionsList all(*app);
    ConnectionsList ofChat(*app, selection(QStringLiteral("mine")));
    ConnectionsList ofOther(*app, selection(QStringLiteral("nothing")));
    EXPECT_EQ(all.rows().size(), 2);
    EXPECT_TRUE(ofOther.isEmpty());
    ASSERT_EQ(ofChat.rows().size(), 1);
    const QVariantMap row = ofChat.rows().first().toMap();
    EXPECT_EQ(row.value("a").toMap().value("title").toString(), QStringLiteral("Release notes")); // the live title
    EXPECT_EQ(row.value("b").toMap().value("server").toString(), QStringLiteral("A removed server"));
    EXPECT_EQ(row.value("arrow").toString(), QStringLiteral("arrow.right"));
    EXPECT_EQ(row.value("arrowLabel").toString(), QStringLiteral("one way, to Far chat"));
    const QVariantList traffic = row.value("traffic").toList();
    ASSERT_EQ(traffic.size(), 5); // the newest five
    EXPECT_EQ(traffic.first().toMap().value("status").toString(), QStringLiteral("Delivered"));
    EXPECT_EQ(traffic.first().toMap().value("line").toString(), QStringLiteral("Release notes \u2192 Far chat"));
    EXPECT_TRUE(traffic.first().toMap().value("known").toBool());
    EXPECT_EQ(traffic.at(1).toMap().value("status").toString(), QStringLiteral("Waiting"));

    // A sender that is no end of the connection: the stored titles, plainly.
    const QVariantMap lost = all.rows().at(1).toMap().value("traffic").toList().first().toMap();
    EXPECT_FALSE(lost.value("known").toBool());
    EXPECT_EQ(lost.value("line").toString(), QStringLiteral("Nobody \u2192 Nowhere"));
    EXPECT_EQ(lost.value("status").toString(), QStringLiteral("Denied"));

    ofChat.togglePause(QStringLiteral("c1"));
    EXPECT_TRUE(app->chatConnections().connection(QStringLiteral("c1"))->paused);
    EXPECT_TRUE(ofChat.rows().first().toMap().value("warns").toBool());
    // Asked for before remove(), while the library still holds c1 and the titles that the sentence
    // names.
    EXPECT_EQ(ofChat.removeMessage(QStringLiteral("c1")),
              QStringLiteral("Release notes and Far chat can't message each other anymore. What they sent stays in both chats."));
    ofChat.remove(QStringLiteral("c1"));
    // Both lists follow the library without being told to reload: removing through the chat's list
    // also takes the connection from the full one, which goes from two rows to one.
    EXPECT_TRUE(ofChat.isEmpty());
    EXPECT_EQ(all.rows().size(), 1);
    EXPECT_TRUE(ofChat.notices().isEmpty()); // a chat's list never shows the notices
}

TEST_F(ActionsTest, ARelayedConnectionSaysWhereItsMessagesTravelWhileNoDeviceIsOpen)
{
    // Both ends hold keys in c1, so it can be relayed. In c2 the far end loses them, and having
    // keys at one end is not enough.
    const RelayKeys keys{QStringLiteral("sealing"), QStringLiteral("signing")};
    const ChatConnection::End here{server.id, QStringLiteral("mine"), QStringLiteral("Mine"), keys};
    const ChatConnection::End far{QUuid::createUuid(), QStringLiteral("far"), QStringLiteral("Far chat"), keys};
    ChatConnection direct = joined(QStringLiteral("c2"), here, far);
    direct.b.relayKeys.reset(); // one end's daemon cannot take relayed messages
    app->chatConnections().setConnections({joined(QStringLiteral("c1"), here, far), direct});
    // Makes a new list for each lookup, so a row reflects the service address in force at that
    // moment. An id that isn't found gives an empty map.
    const auto rowOf = [&](const QString &id) {
        for (const QVariant &row : ConnectionsList(*app).rows())
            if (row.toMap().value("id").toString() == id)
                return row.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(rowOf(QStringLiteral("c1")).value("relayText").toString(), QStringLiteral("Relayed"));
    EXPECT_EQ(rowOf(QStringLiteral("c1")).value("relayHelp").toString(),
              QStringLiteral("Messages travel through the Vantle service, sealed, while no device is open."));
    // The address carries a scheme, a port and a fingerprint after "#". The sentence shows the
    // host name alone.
    AppEnvironment::setAccountServiceAddress(QStringLiteral("https://sync.example.org:8443#sha256:ab12"));
    EXPECT_EQ(rowOf(QStringLiteral("c1")).value("relayHelp").toString(),
              QStringLiteral("Messages travel through sync.example.org, sealed, while no device is open."));
    // The address is static state shared by the whole process, so it is cleared here to keep it
    // from reaching tests that run later.
    AppEnvironment::setAccountServiceAddress(QString());
    EXPECT_TRUE(rowOf(QStringLiteral("c2")).value("relayHelp").toString().isEmpty());
}

} // namespace
