// Reading places and read marks.

#include "ChatTestSupport.h"

#include "chat/session/ChatPlaces.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// The order of the members matters: defaults keeps its file in folder, so folder must be built
// first and is destroyed last. The manual clock comes before both, and the time stamps of saved
// places move only when a test advances it.
struct PlacesFixture : ::testing::Test {
    ScopedManualClock time;
    // QTemporaryDir replaces the six X with random characters, so each test starts with an empty
    // folder of its own.
    QTemporaryDir folder{testing_support::home() + QStringLiteral("/places-XXXXXX")};
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    QUuid server = QUuid::createUuid();

    // The last two fields are fixed, with 7 as the seq. Two places made with the same row and
    // offset are therefore equal, which the test of saving the same place twice relies on.
    ChatPlace place(const QString &row, double offset = 0) { return ChatPlace{row, offset, 7, 9}; }
    // Counts changes of the places' own key, so a save that writes nothing can be told from one
    // that writes the same value again.
    int writes = 0;
    void SetUp() override
    {
        // The lambda captures the fixture without a context object. That is sound because defaults
        // is a member: the connection ends when it is destroyed with the fixture.
        QObject::connect(&defaults, &Defaults::changed, [this](const QString &key) {
            if (key == ChatPlaces::defaultsKey)
                ++writes;
        });
    }
};

} // namespace

TEST_F(PlacesFixture, SavingAndRemovingPlaces)
{
    const auto chat = QStringLiteral("chat-1");
    ChatPlaces::save(std::nullopt, server, chat, defaults); // no entry, no place: nothing written
    EXPECT_EQ(writes, 0);

    ChatPlaces::save(place(QStringLiteral("r1"), 12.5), server, chat, defaults);
    const auto savedAt = ChatPlaces::stored(defaults).value(ChatPlaces::key(server, chat)).at;
    // Without this step a rewritten entry would carry the same time stamp, and the check of
    // savedAt below could not notice the write.
    time.clock.advanceSeconds(10);
    ChatPlaces::save(place(QStringLiteral("r1"), 12.5), server, chat, defaults); // the same place
    // One write for two saves: the second found the same place already stored.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(ChatPlaces::stored(defaults).value(ChatPlaces::key(server, chat)).at, savedAt);
    EXPECT_EQ(ChatPlaces::load(server, chat, defaults), place(QStringLiteral("r1"), 12.5));

    // Another server with the same chat id keeps its own entry.
    const auto other = QUuid::createUuid();
    EXPECT_EQ(ChatPlaces::load(other, chat, defaults), std::nullopt);
    ChatPlaces::save(place(QStringLiteral("x")), other, chat, defaults);
    EXPECT_EQ(ChatPlaces::load(server, chat, defaults)->rowID, QStringLiteral("r1"));
    // The server's id opens the key in upper case, without braces and followed by a slash.
    // Changing this form would orphan the places stored under the old keys.
    EXPECT_TRUE(ChatPlaces::key(server, chat).startsWith(server.toString(QUuid::WithoutBraces).toUpper() + u'/'));

    // Passing no place removes an existing entry, while at the top of this test it wrote nothing
    // because there was none to remove.
    ChatPlaces::save(std::nullopt, server, chat, defaults);
    EXPECT_EQ(ChatPlaces::load(server, chat, defaults), std::nullopt);
    // The entry that remains is the other server's.
    EXPECT_EQ(ChatPlaces::stored(defaults).size(), 1);

    // A place without seq is stored without the key and reads back the same.
    ChatPlace noSeq{QStringLiteral("r2"), 0, std::nullopt, 3};
    ChatPlaces::save(noSeq, server, chat, defaults);
    // The comparison includes the seq, so a missing one that came back as 0 would fail.
    EXPECT_EQ(ChatPlaces::load(server, chat, defaults), noSeq);
}

TEST_F(PlacesFixture, TheOldestPlacesGoBeyondTheLimit)
{
    // Fills the store exactly to the limit, one second apart. The different stamps make chat-0 the
    // oldest beyond doubt; with equal stamps the entry to drop would be a matter of chance.
    for (int i = 0; i < ChatPlaces::limit; ++i) {
        ChatPlaces::save(place(QStringLiteral("r")), server, QStringLiteral("chat-%1").arg(i), defaults);
        time.clock.advanceSeconds(1);
    }
    // One entry more than the limit, so exactly one has to go: chat-0 leaves, and chat-1 and the
    // new one stay.
    ChatPlaces::save(place(QStringLiteral("r")), server, QStringLiteral("chat-new"), defaults);
    const auto stored = ChatPlaces::stored(defaults);
    EXPECT_EQ(stored.size(), ChatPlaces::limit);
    EXPECT_FALSE(stored.contains(ChatPlaces::key(server, QStringLiteral("chat-0"))));
    EXPECT_TRUE(stored.contains(ChatPlaces::key(server, QStringLiteral("chat-1"))));
    EXPECT_TRUE(stored.contains(ChatPlaces::key(server, QStringLiteral("chat-new"))));
}

TEST_F(PlacesFixture, UnreadableOrUnwritableValuesLoseNothingElse)
{
    // Puts broken text under the places' key. Reading it must give no places instead of failing,
    // and the next save must be able to replace it.
    defaults.setData(ChatPlaces::defaultsKey, QByteArray("{not json"));
    EXPECT_TRUE(ChatPlaces::stored(defaults).isEmpty());
    ChatPlaces::save(place(QStringLiteral("r")), server, QStringLiteral("c"), defaults);
    EXPECT_EQ(ChatPlaces::stored(defaults).size(), 1);

    // A place that JSON cannot hold is not saved, and the stored places stay readable.
    ChatPlaces::save(place(QStringLiteral("r"), std::numeric_limits<double>::infinity()), server, QStringLiteral("d"), defaults);
    // Still one entry, so the place with the infinite offset was refused. JSON has no number for
    // infinity, and the check after this one shows that the earlier place survived the attempt.
    EXPECT_EQ(ChatPlaces::stored(defaults).size(), 1);
    EXPECT_EQ(ChatPlaces::load(server, QStringLiteral("c"), defaults)->rowID, QStringLiteral("r"));
}

namespace {

// The model holds a pointer to connection, so connection is declared first and outlives it. The
// model sits in a unique_ptr so that a test can swap in a fresh one for each case.
struct MarkFixture : ::testing::Test {
    ScopedManualClock time;
    FakeConnection connection;
    std::unique_ptr<SessionModel> model = std::make_unique<SessionModel>(chatInfo(), &connection, false);

    void SetUp() override
    {
        // Answers whichever method is called with a chat that is read, and echoes the session id
        // from the request. The id seen in connection.replaced therefore shows which chat the
        // model asked about.
        connection.reply = [](const QString &, const QJsonObject &params) {
            return QByteArray(R"({"session":{"id":")") + params.value(QStringLiteral("session_id")).toString().toUtf8()
                + QByteArray(R"(","agent":"claude","cwd":"/home/me","status":"idle",)"
                             R"("created_at":"2026-01-02T03:04:05.000Z","updated_at":"2026-01-02T03:04:05.000Z",)"
                             R"("last_seq":51,"pending_approvals":0,"queued_prompts":0,"config":[],"unread":false}})");
        };
    }
    // Replaces the whole list with this one chat. Passing std::nullopt for both values stands for
    // a daemon that reports no read state.
    void listed(std::optional<bool> unread, std::optional<qint64> readSeq)
    {
        auto info = chatInfo();
        info.unread = unread;
        info.readSeq = readSeq;
        connection.sessionList = {info};
    }
    // A single status event is enough to bring the model to a seq: reachSeq(50) works on a new
    // model without the events 1 to 49.
    void reachSeq(qint64 seq, SessionStatus status = SessionStatus::idle)
    {
        model->receive(envelope(seq, SessionEvent::Status{status}));
    }
    // The seq sent with "session.mark_read", or none when nothing was sent.
    std::optional<qint64> markRead()
    {
        // Forgets earlier requests, so the result speaks of this call alone.
        connection.sent.clear();
        testing_support::wait(model->markRead());
        if (connection.sent.isEmpty())
            return std::nullopt;
        EXPECT_EQ(connection.sent.first().method, QStringLiteral("session.mark_read"));
        // toInteger() gives 0 when the seq is missing from the request. No case expects 0, so such
        // a request fails the comparison.
        return connection.sent.first().params.value(QStringLiteral("seq")).toInteger();
    }
};

} // namespace

TEST_F(MarkFixture, WhenAChatIsMarkedRead)
{
    const struct {
        std::optional<bool> unread;
        std::optional<qint64> readSeq;
        SessionStatus status;
        // What markRead() must send when the model is at seq 50. With readSeq 40 and unread false
        // an idle chat sends 50 and a working one sends nothing; with unread true the working one
        // sends too. With readSeq 50 there is nothing left to mark.
        std::optional<qint64> sent;
    } cases[] = {
        {std::nullopt, std::nullopt, SessionStatus::idle, std::nullopt}, // the daemon keeps no read state
        {false, 40, SessionStatus::idle, 50},
        {false, 40, SessionStatus::working, std::nullopt},
        {true, 40, SessionStatus::working, 50},
        {false, 50, SessionStatus::idle, std::nullopt},
        {false, std::nullopt, SessionStatus::idle, 50},
    };
    for (const auto &c : cases) {
        // A new model for each case, so no seq or status carries over from the case before.
        model = std::make_unique<SessionModel>(chatInfo(), &connection, false);
        reachSeq(50, c.status);
        listed(c.unread, c.readSeq);
        EXPECT_EQ(markRead(), c.sent);
    }
    // Three of the six cases send a request, and each answer replaces the listed chat once. The
    // ASSERT also protects the calls of last() below from an empty list.
    ASSERT_EQ(connection.replaced.size(), 3);
    EXPECT_EQ(connection.replaced.last().id, QStringLiteral("chat-1"));
    EXPECT_EQ(connection.replaced.last().unread, false);
}

TEST_F(MarkFixture, NothingIsSentWithoutAnEventOrAListing)
{
    // The chat is listed as unread, so the missing event is what holds the request back.
    listed(true, std::nullopt);
    EXPECT_EQ(markRead(), std::nullopt); // lastSeq 0
    reachSeq(3);
    // Now the reverse: an event has arrived, but the chat is gone from the list.
    connection.sessionList.clear();
    EXPECT_EQ(markRead(), std::nullopt); // not listed (an archived chat)
    SessionModel draft(&connection, std::nullopt);
    connection.sent.clear();
    // The helper above works on the fixture's model, so the draft is waited for directly.
    testing_support::wait(draft.markRead());
    EXPECT_TRUE(connection.sent.isEmpty());
}

TEST_F(MarkFixture, MarkAsUnreadHoldsUntilTheNextEvent)
{
    reachSeq(50);
    listed(true, std::nullopt);
    // The hold remembers the current seq, 50. While no later event arrives, markRead() sends
    // nothing, although the listing says unread.
    model->holdUnread();
    EXPECT_EQ(model->heldUnreadAt(), 50);
    EXPECT_EQ(markRead(), std::nullopt);
    // Event 51 lies beyond the held 50, so the hold is over and the chat can be marked read up to
    // 51.
    reachSeq(51);
    EXPECT_EQ(markRead(), 51);
    EXPECT_EQ(model->heldUnreadAt(), std::nullopt);

    // A failed request is ignored; the next call sends again.
    connection.reply = [](const QString &, const QJsonObject &) -> QByteArray { throw CoreError::notConnected(); };
    // The reply now throws, but the connection has noted the request before that, so the helper
    // still sees its seq. The failure does not reach the caller either, or the wait in the helper
    // would throw.
    EXPECT_EQ(markRead(), 51);
    EXPECT_EQ(markRead(), 51);
}
