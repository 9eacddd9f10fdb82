// The relay's records and stored state: traffic previews, the traffic log kept newest first, at
// most 20 per connection, in a file only its owner reads; the stored relay keys and linked chats;
// the relay address; who sent a logged message; and forgetting, which keeps the chats whose
// links still have to come down.

#include "chat/connections/ConnectionRelay.h"

#include "core/AppEnvironment.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The ids are fixed because tests below spell oneServer out in stored JSON, once as the name of a
// relay key entry and once before the slash of a linked chat. Those literals have to change with
// it.
const QUuid oneServer = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid otherServer = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"));

// The session "c1" set here is what the traffic test later expects as the entry's fromSessionID.
// createdAt is left alone, so a test that cares about the time of an entry sets it itself.
LinkMessage message(const QString &id, const QString &text = QStringLiteral("hi"), int attachments = 0)
{
    LinkMessage m;
    m.messageId = id;
    m.sessionId = QStringLiteral("c1");
    m.linkId = QStringLiteral("L");
    m.text = text;
    for (int i = 0; i < attachments; ++i)
        m.attachments << LinkMessage::Attachment{QStringLiteral("f%1").arg(i), QStringLiteral("text/plain"), 3};
    return m;
}

// Member order matters: the defaults file lies inside the temporary folder, so the folder is built
// before the defaults and removed after them. Each test gets its own fixture, hence an empty
// folder.
class RelayStateTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    QString trafficPath() const { return folder.filePath(QStringLiteral("traffic.json")); }
    // Opening with WriteOnly truncates, so a second call in one test replaces the log. The file
    // object closes on return, which puts the data on disk before the test loads it. A failed
    // ASSERT leaves only this helper, not the calling test.
    void writeTraffic(const QByteArray &data) const
    {
        QFile f(trafficPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

} // namespace

TEST(RelayTraffic, Previews)
{
    // The first line with text wins, so "\n\nHello\nworld" gives "Hello". Files are counted only
    // when no such line exists: "\n\n" with two attachments gives "2 files". Long text is cut to
    // 140 characters.
    const struct {
        QString text;
        int attachments;
        QString preview;
    } cases[] = {
        {"\n\nHello\nworld", 0, "Hello"},
        {"", 1, "1 file"},
        {"", 3, "3 files"},
        {"", 0, ""},
        {"\n\n", 2, "2 files"},
        {QString(300, QLatin1Char('x')), 0, QString(140, QLatin1Char('x'))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RelayTraffic::previewOf(c.text, c.attachments), c.preview) << c.text.toStdString();
}

TEST(RelayTraffic, TheSenderOfAnEntry)
{
    ChatConnection c;
    c.a = {oneServer, QStringLiteral("a"), QStringLiteral("Alpha"), std::nullopt};
    c.b = {otherServer, QStringLiteral("b"), QStringLiteral("Beta"), std::nullopt};
    // Copied once both ends are filled in, then given the same title at both ends, so a title can
    // no longer tell them apart.
    ChatConnection twins = c;
    twins.b.title = QStringLiteral("Alpha");
    const auto entry = [](std::optional<QUuid> server, std::optional<QString> session, QString from, QString to) {
        RelayTraffic t;
        t.fromServerID = server;
        t.fromSessionID = session;
        t.fromTitle = from;
        t.toTitle = to;
        return t;
    };
    // A recorded chat decides alone: the second row names chat "zz", which is neither end, and
    // gets no sender although its title "Beta" would match b. Without a chat the sending title is
    // tried, then the receiving one, which points to the opposite end: a message to "Beta" came
    // from a. A title that both ends share settles nothing.
    const struct {
        const char *what;
        RelayTraffic entry;
        const ChatConnection *connection;
        std::optional<QString> sender;
    } cases[] = {
        {"by chat, end b", entry(otherServer, QStringLiteral("b"), "Alpha", "Alpha"), &c, QStringLiteral("b")},
        {"by chat, neither end", entry(otherServer, QStringLiteral("zz"), "Beta", "Alpha"), &c, std::nullopt},
        {"by sending title", entry({}, {}, "Beta", "?"), &c, QStringLiteral("b")},
        {"by receiving title", entry({}, {}, "Gone", "Beta"), &c, QStringLiteral("a")},
        {"two ends with the title", entry({}, {}, "Alpha", "Beta"), &twins, std::nullopt},
        {"no title matches", entry({}, {}, "Gone", "Lost"), &c, std::nullopt},
    };
    for (const auto &k : cases) {
        const auto end = k.entry.sender(*k.connection);
        EXPECT_EQ(end ? std::optional(end->sessionID) : std::nullopt, k.sender) << k.what;
    }
}

TEST_F(RelayStateTest, TheTrafficLogKeepsTheNewestTwentyInAPrivateFile)
{
    {
        // This relay lives in its own scope, so the file is inspected and loaded again only after
        // it is gone, as after a restart.
        ConnectionRelay relay(defaults, trafficPath());
        EXPECT_TRUE(relay.traffic().isEmpty());
        for (int i = 0; i < 25; ++i) {
            // The manual clock does not move by itself, so each message is recorded a second after
            // the one before.
            time.clock.advanceSeconds(1);
            relay.recordTraffic(message(QStringLiteral("m%1").arg(i)), "L", "A", "B", "delivered", oneServer);
        }
        const auto &log = relay.traffic().value("L");
        // Of m0 to m24 the five oldest, m0 to m4, have dropped out, which leaves m24 first and m5
        // last.
        ASSERT_EQ(log.size(), 20);
        EXPECT_EQ(log.first().messageID, "m24");
        EXPECT_EQ(log.last().messageID, "m5");

        // A new status for a logged message replaces its entry at the front, at the same time.
        LinkMessage asked = message("m-ask");
        asked.createdAt = Date::fromReference(42);
        relay.recordTraffic(asked, "L", "A", "B", "waiting", oneServer);
        // Logging m-ask pushed out m5, so m6 is now the oldest of the twenty. Its new status moves
        // it ahead of m-ask, and only then does the last call have to bring m-ask back to the
        // front. Neither update costs another entry its place.
        relay.recordTraffic(message("m6"), "L", "A", "B", "refused", oneServer);
        relay.recordTraffic(asked, "L", "A", "B", "delivered", oneServer);
        const auto &after = relay.traffic().value("L");
        EXPECT_EQ(after.size(), 20);
        EXPECT_EQ(after.first().messageID, "m-ask");
        EXPECT_EQ(after.first().status, "delivered");
        // The entry carries the message's own createdAt, not the clock's time at recording.
        EXPECT_EQ(after.first().at, Date::fromReference(42));
        // The size check could not reveal a second m-ask, since the limit would trim the log to
        // twenty anyway.
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const RelayTraffic &t) { return t.messageID == "m-ask"; }), 1);
        EXPECT_EQ(after.first().fromServerID, oneServer);
        EXPECT_EQ(after.first().fromSessionID, "c1");
    }
    // The struct keyword is required because the function of the same name hides the type.
    struct stat info {};
    ASSERT_EQ(::stat(trafficPath().toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(defaults.contains("connections.traffic"));

    ConnectionRelay again(defaults, trafficPath());
    EXPECT_EQ(again.traffic().value("L").size(), 20);
    EXPECT_EQ(again.traffic().value("L").first().messageID, "m-ask");
}

TEST_F(RelayStateTest, AStoredTrafficLogLoadsWholeOrEmpty)
{
    // The entry names neither a server nor a session. Both are optional, so it loads with them
    // unset, and sender() then has only the titles to go by.
    writeTraffic(R"({"L":[{"messageID":"m","at":1,"fromTitle":"A","toTitle":"B","preview":"p","status":"delivered"}]})");
    const auto loaded = ConnectionRelay::loadTraffic(trafficPath());
    ASSERT_EQ(loaded.value("L").size(), 1);
    EXPECT_FALSE(loaded.value("L").first().fromServerID);
    EXPECT_FALSE(loaded.value("L").first().fromSessionID);

    // The second entry has no status. That one missing field discards the whole log, the sound
    // first entry included.
    writeTraffic(R"({"L":[{"messageID":"m","at":1,"fromTitle":"A","toTitle":"B","preview":"p","status":"delivered"},
                          {"messageID":"n","at":1,"fromTitle":"A","toTitle":"B","preview":"p"}]})");
    EXPECT_TRUE(ConnectionRelay::loadTraffic(trafficPath()).isEmpty());
}

TEST_F(RelayStateTest, StoredRelayKeysSkipWhatIsNoServer)
{
    // Here a bad entry is dropped by itself: the name that is no UUID is skipped and the other
    // server's keys stay, unlike the traffic log, which loads as a whole or not at all.
    defaults.setData(
        "connections.relayKeys",
        R"({"not-a-uuid":{"seal":"s0","sign":"g0"},"11111111-2222-3333-4444-555555555555":{"seal":"s1","sign":"g1"}})");
    const auto keys = ConnectionRelay::loadRelayKeys(defaults);
    ASSERT_EQ(keys.size(), 1);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(keys.value(oneServer), (RelayKeys{"s1", "g1"}));

    defaults.setData("connections.relayKeys", "not json");
    EXPECT_TRUE(ConnectionRelay::loadRelayKeys(defaults).isEmpty());
}

TEST_F(RelayStateTest, TheRelayAddressLosesItsTrailingSlashesAndKeepsItsPin)
{
    // The slashes to drop stand before the "#", not at the end of the string. In the last row the
    // path's slash goes while the fragment with the pin stays.
    const struct {
        const char *set;
        const char *published;
    } cases[] = {
        {"https://relay.example//", "https://relay.example"},
        {"https://relay.example", "https://relay.example"},
        {"https://relay.example:8443/#sha256:ab12", "https://relay.example:8443#sha256:ab12"},
    };
    for (const auto &c : cases) {
        AppEnvironment::setAccountServiceAddress(QString::fromLatin1(c.set));
        EXPECT_EQ(ConnectionRelay::relayBaseAddress(), c.published) << c.set;
    }
    // The address is static state that outlives this test, so it is cleared here. The environment
    // variable is unset too before an empty address is expected, and it stays unset for the rest
    // of the process.
    AppEnvironment::setAccountServiceAddress({});
    qunsetenv("VANTLE_SERVICE_BASE");
    EXPECT_EQ(ConnectionRelay::relayBaseAddress(), QString());
}

TEST_F(RelayStateTest, ForgettingKeepsThePublishedChatsToClear)
{
    // Each entry is a server id, a slash and a session id. forgetAll() has to hand the same text
    // on to toClear().
    defaults.setValue("connections.linkedChats", QJsonArray{"11111111-2222-3333-4444-555555555555/c1"});
    defaults.setData("connections.relayKeys", R"({"11111111-2222-3333-4444-555555555555":{"seal":"s","sign":"g"}})");
    {
        ConnectionRelay relay(defaults, trafficPath());
        relay.recordTraffic(message("m"), "L", "A", "B", "delivered", oneServer);
        relay.addRequest({oneServer, "c1", "r1", {}});
        // An identical request is not added twice, so a repeated one shows once.
        relay.addRequest({oneServer, "c1", "r1", {}});
        EXPECT_EQ(relay.requests().size(), 1);
        ASSERT_EQ(relay.linkedChats().size(), 1);
        ASSERT_EQ(relay.relayKeys().size(), 1);

        relay.forgetAll();
        EXPECT_TRUE(relay.traffic().isEmpty());
        EXPECT_TRUE(relay.requests().isEmpty());
        EXPECT_TRUE(relay.linkedChats().isEmpty());
        EXPECT_TRUE(relay.relayKeys().isEmpty());
        // The linked chat has moved rather than vanished: its daemon may still hold links, and
        // this set remembers where they have to be removed.
        EXPECT_EQ(relay.toClear(), QSet<QString>{"11111111-2222-3333-4444-555555555555/c1"});
    }
    // The log file is deleted, not left behind empty.
    EXPECT_FALSE(QFile::exists(trafficPath()));
    EXPECT_FALSE(defaults.contains("connections.relayKeys"));
    EXPECT_EQ(defaults.arrayValue("connections.linkedChats"), QJsonArray());
    // Until each daemon confirms, across a restart.
    ConnectionRelay again(defaults, trafficPath());
    // The second relay shares only the defaults and the file path with the first, so the chat to
    // clear must have been stored.
    EXPECT_EQ(again.toClear().size(), 1);
    EXPECT_TRUE(again.linkedChats().isEmpty());
}

TEST_F(RelayStateTest, RequestsDismissByServerAndRequestId)
{
    ConnectionRelay relay(defaults, trafficPath());
    relay.addRequest({oneServer, "c1", "r1", {}});
    // This differs from the first request only in its last field, and that is enough to keep both.
    relay.addRequest({oneServer, "c1", "r1", "another reason"});
    relay.addRequest({otherServer, "c1", "r1", {}});
    ASSERT_EQ(relay.requests().size(), 3);
    // Dismissing compares just the server and the request id. The "zz" and "x" given here match
    // neither stored request, yet both of oneServer's go, while the other server's "r1" stays.
    relay.dismissRequest({oneServer, "zz", "r1", "x"});
    ASSERT_EQ(relay.requests().size(), 1);
    EXPECT_EQ(relay.requests().first().serverID, otherServer);
}
