// The stream from a daemon session's listener to the main thread, and the chat event steps.

#include "testing/RecordingServices.h"

#include "TestSupport.h"
#include "core/Clock.h"
#include "connection/ConnectionChats.h"
#include "connection/EventStream.h"
#include "connection/ServerConnection.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>


#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// Feeds JSON events and notifications through an EventSink into an EventStream and compares what a
// main-thread reader gets back; the later tests drive a ServerConnection directly with envelopes
// and chat lists. Sink and reader share one stream, and readAll turns each message into a short
// string, so a loss or a wrong order shows in a single list comparison. The chat tests seed the
// lists first, apply one step, then check lists, change signals and recorder calls. Where recorder
// calls are compared, they are cleared after seeding, so only the step's own calls count.
QString eventJson(const QString &session, qint64 seq, double at = 800000000.0)
{
    // Adding 978307200 turns seconds counted from 2001-01-01 UTC into Unix seconds, so the default
    // 800000000 is written as the ISO date of 1778307200.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{
                          {"session_id", session},
                          {"seq", seq},
                          {"at", QDateTime::fromSecsSinceEpoch(qint64(978307200 + at), Qt::UTC).toString(Qt::ISODate)},
                          {"event", QJsonObject{{"type", "agent_message"}, {"text", "hi"}}},
                      })
            .toJson(QJsonDocument::Compact));
}

// Reads the whole stream on the main thread; each entry is "e<seq>", "n<method>", "s<count>" or "d<reason>".
QCoro::Task<QStringList> readAll(std::shared_ptr<EventStream> stream)
{
    QStringList seen;
    // Only an empty message leaves this loop, so a stream that never ends would keep the waiting
    // test here.
    for (;;) {
        auto message = co_await stream->next();
        if (!message)
            co_return seen;
        // Output gives "o<terminal id>". The alternatives have different members, so the choice
        // must be made at compile time; the last branch takes whatever is left and needs a
        // `reason` there.
        std::visit(
            [&](const auto &m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, DaemonMessage::Event>)
                    seen << QStringLiteral("e%1").arg(m.envelope.seq);
                else if constexpr (std::is_same_v<M, DaemonMessage::Notification>)
                    seen << QStringLiteral("n") + m.method;
                else if constexpr (std::is_same_v<M, DaemonMessage::Output>)
                    seen << QStringLiteral("o") + m.output.terminalId;
                else if constexpr (std::is_same_v<M, DaemonMessage::SessionsChanged>)
                    seen << QStringLiteral("s%1").arg(m.sessions.size());
                else
                    seen << QStringLiteral("d") + m.reason;
            },
            message->value);
    }
}
} // namespace

// The reader starts only after the producer has finished, so the stream must hold the whole
// backlog: 5000 events, 5 notifications and the disconnect. A notification after each 1000th event
// checks the order across message kinds, as in e1000, nterminals.changed, e1001.
TEST(EventStream, CrossesToTheMainThreadInOrderWhileItIsBusy)
{
    auto stream = std::make_shared<EventStream>();
    auto sink = std::make_shared<EventSink>(stream);
    constexpr int count = 5000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= count; ++i) {
            sink->event(eventJson(QStringLiteral("s-1"), i));
            if (i % 1000 == 0)
                sink->notification(QStringLiteral("terminals.changed"), QStringLiteral("{}"));
        }
        sink->disconnected(QStringLiteral("bye"));
        sink->event(eventJson(QStringLiteral("s-1"), count + 1)); // after the end: never delivered
        done = true;
    });
    // The main thread is busy while the producer runs; nothing may be lost meanwhile.
    while (!done)
        QThread::msleep(5);
    // A std::thread must be joined before it is destroyed, and the lambda uses this function's
    // locals by reference.
    producer.join();

    const QStringList seen = testing_support::wait(readAll(stream));
    QStringList expected;
    for (int i = 1; i <= count; ++i) {
        expected << QStringLiteral("e%1").arg(i);
        if (i % 1000 == 0)
            expected << QStringLiteral("nterminals.changed");
    }
    expected << QStringLiteral("dbye");
    EXPECT_EQ(seen, expected);
}

TEST(EventStream, ReaderWaitingBeforeTheProducerStarts)
{
    auto stream = std::make_shared<EventStream>();
    // The task runs at once up to its first wait for a message, so here the reader is already
    // suspended when the producer sends.
    auto reading = readAll(stream);
    testing_support::drainEvents();
    std::thread producer([stream] {
        EventSink sink(stream);
        for (int i = 1; i <= 700; ++i)
            sink.event(eventJson(QStringLiteral("s-1"), i));
        // Released without a disconnect: the stream still ends.
    });
    producer.join();
    const QStringList seen = testing_support::wait(std::move(reading));
    // Exactly 700 entries and not 701: an end by releasing the sink adds no "d" entry. The check
    // also guards front() and back() against an empty list.
    ASSERT_EQ(seen.size(), 700);
    EXPECT_EQ(seen.front(), QStringLiteral("e1"));
    EXPECT_EQ(seen.back(), QStringLiteral("e700"));
}

TEST(EventStream, ListenerDecodesAndDropsWhatDoesNotRead)
{
    auto stream = std::make_shared<EventStream>();
    EventSink sink(stream);
    sink.event(QStringLiteral(R"({"session_id":"s-1","at":"2025-01-01T00:00:00Z","event":{"type":"x"}})")); // no seq
    sink.event(QStringLiteral("not json"));
    // An unknown event type is no reason to drop the event: the envelope has what it needs, so it
    // arrives as "e3".
    sink.event(
        QStringLiteral(R"({"session_id":"s-1","seq":3,"at":"2025-01-01T00:00:00Z","event":{"type":"from_the_future","x":1}})"));
    // The numeric id makes this list unreadable and it leaves no entry, while the empty list below
    // is valid and arrives as "s0".
    sink.notification(QStringLiteral("sessions.changed"), QStringLiteral(R"({"sessions":[{"id":1}]})"));
    sink.notification(QStringLiteral("sessions.changed"), QStringLiteral(R"({"sessions":[]})"));
    sink.notification(QStringLiteral("anything.new"), QStringLiteral("not parsed here"));
    sink.disconnected(QStringLiteral("gone"));
    EXPECT_EQ(
        testing_support::wait(readAll(stream)),
        (QStringList{QStringLiteral("e3"), QStringLiteral("s0"), QStringLiteral("nanything.new"), QStringLiteral("dgone")}));
}

// ---- The chat event steps and new chat lists on a connection ----

namespace {
SessionInfo listedChat(const QString &id, double updated, qint64 seq = 1, std::optional<double> archived = std::nullopt)
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.cwd = QStringLiteral("/w");
    info.updatedAt = Date::fromReference(updated);
    info.createdAt = Date::fromReference(0);
    info.lastSeq = seq;
    if (archived)
        info.archivedAt = Date::fromReference(*archived);
    return info;
}

EventEnvelope envelopeOf(const QString &session, qint64 seq, double at, SessionEvent event = {})
{
    EventEnvelope e;
    e.sessionId = session;
    e.seq = seq;
    e.at = Date::fromReference(at);
    e.event = std::move(event);
    return e;
}

QStringList chatIDs(const QList<SessionInfo> &list)
{
    QStringList out;
    for (const auto &i : list)
        out << i.id;
    return out;
}

// Members are built in this order and destroyed in reverse: `record` needs `app`, and `conn` is
// given a pointer to it, so `conn` must stay last.
class ChatListTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
};
} // namespace

TEST_F(ChatListTest, EventsWriteTheListedEntryOnlyForRealChangesOrOnceAMinute)
{
    conn.setSessions({listedChat("a", 1000, 5), listedChat("b", 900, 1)});
    QSignalSpy writes(&conn, &ServerConnection::sessionsChanged);
    // These events are at 910, 911 and 912, less than 60 s after the listed 900, so the entry
    // keeps its old lastSeq of 1.
    for (int i = 0; i < 3; ++i)
        conn.handle({DaemonMessage::Event{envelopeOf("b", 2 + i, 910 + i)}});
    EXPECT_EQ(writes.count(), 0);
    ASSERT_EQ(conn.sessions().size(), 2);
    EXPECT_EQ(conn.sessions()[1].lastSeq, 1);

    // The minute counts from the listed time, not from the last event: 960 - 900 is 60 and writes,
    // though only 48 s have passed since the event at 912. Exactly 60 is enough.
    conn.handle({DaemonMessage::Event{envelopeOf("b", 9, 960)}}); // 60 s after the listed time
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(conn.sessions()[1].lastSeq, 9);
    EXPECT_EQ(chatIDs(conn.sessions()), (QStringList{"a", "b"})); // not re-sorted

    // An event of a chat that is not listed changes no list.
    conn.handle({DaemonMessage::Event{envelopeOf("z", 1, 5000)}});
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(ChatListTest, NewChatListMergesMovesAndSorts)
{
    conn.setSessions({listedChat("a", 1000, 10), listedChat("b", 900, 3)});
    conn.setArchived({listedChat("c", 800, 2, 850)});
    app.recorder.calls.clear();

    // "a" arrives behind the known entry but archived elsewhere: it keeps its entry, takes the
    // archive date and moves. "c" comes back. "n" is new and named twice: once, last value.
    conn.connectionChats().applySessionsChanged(
        {listedChat("a", 990, 4, 1200), listedChat("c", 1100, 5), listedChat("n", 700, 1), listedChat("n", 950, 2)});
    // Newest first: "c" at 1100, "n" at 950, "b" at 900. "b" was not in the new list and still
    // stays, so a missing chat is not taken as removed.
    ASSERT_EQ(chatIDs(conn.sessions()), (QStringList{"c", "n", "b"}));
    EXPECT_EQ(conn.sessions()[1].lastSeq, 2);
    ASSERT_EQ(chatIDs(conn.archived()), QStringList{"a"});
    // The known entry's 10 wins over the arriving 4; only the archive date is taken from the older
    // copy.
    EXPECT_EQ(conn.archived()[0].lastSeq, 10);
    EXPECT_EQ(conn.archived()[0].archivedAt, Date::fromReference(1200));
    // "titles" matches the three open chats, while "note" matches the four entries passed in, with
    // both copies of "n" counted.
    EXPECT_EQ(app.recorder.calls, (QStringList{"titles 3", "note 4 0"}));

    // Nothing changed: nothing written, nobody told but the browser agent.
    app.recorder.calls.clear();
    QSignalSpy writes(&conn, &ServerConnection::sessionsChanged);
    conn.connectionChats().applySessionsChanged({listedChat("b", 900, 3)});
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(app.recorder.calls, QStringList{"note 1 0"});
}

TEST_F(ChatListTest, RemovedChatsLeaveBothListsAndTheBrowserAgentForgetsThem)
{
    conn.setSessions({listedChat("a", 1000), listedChat("b", 900)});
    conn.setArchived({listedChat("a", 800, 1, 850), listedChat("c", 700, 1, 750)});
    app.recorder.calls.clear();
    // "a" is in both lists and must leave both. "zz" is in neither, yet it is still passed on to
    // be forgotten.
    conn.handleNotification("sessions.removed", R"({"session_ids":["a","zz"]})");
    EXPECT_EQ(chatIDs(conn.sessions()), QStringList{"b"});
    EXPECT_EQ(chatIDs(conn.archived()), QStringList{"c"});
    EXPECT_EQ(app.recorder.calls, (QStringList{"titles 1", "forget a", "forget zz"}));

    app.recorder.calls.clear();
    // The ids are also read under this second key spelling. No list changes, so no "titles" call
    // is recorded.
    conn.handleNotification("sessions.removed", R"({"sessionIds":["unknown"]})");
    EXPECT_EQ(app.recorder.calls, QStringList{"forget unknown"});
}
