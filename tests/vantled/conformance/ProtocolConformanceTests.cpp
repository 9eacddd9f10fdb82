// The daemon protocol as both daemons speak it: vantled and the test daemon answer these the same
// way, and every reply and notification decodes as the app's own records. Where the two differ on
// purpose (the test daemon sends every chat event to every client; vantled only to the clients
// that attached to the chat), the cases attach first.

#include "GuardedTask.h"
#include "RecordingListener.h"
#include "TestDaemonProcess.h"
#include "VantledProcess.h"

#include "core/daemon/DaemonSession.h"
#include "core/daemon/LocalDaemonChannel.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/Replies.h"
#include "connection/wire/SessionEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testing_support::awaitGuarded;
using testing_support::eventually;

// Picks the daemon a case runs against. The value travels from the suite's instantiation through
// GetParam() into Daemon, which starts the matching process; after that the cases see only a
// socket path, so the same calls and expectations hold for both kinds.
enum class Kind { vantled, testDaemon };

// One daemon of either kind, on a socket of its own.
struct Daemon {
    // Exactly one of the two pointers is set, by the constructor, and socket() relies on it: when
    // `real` is null it uses `fake` unchecked. A third kind would need a branch in both places.
    std::unique_ptr<testing_support::VantledProcess> real;
    std::unique_ptr<testing_support::TestDaemonProcess> fake;
    explicit Daemon(Kind kind)
    {
        if (kind == Kind::vantled)
            real = std::make_unique<testing_support::VantledProcess>();
        else
            fake = std::make_unique<testing_support::TestDaemonProcess>();
    }
    QString socket() const { return real ? real->socketPath() : fake->socketPath(); }
};

// A client session and what it heard.
struct Line {
    // Made before the session opens, since the session is handed the listener at that point; what
    // arrives from then on is recorded here and read by notifications() and events().
    std::shared_ptr<testing_support::RecordingListener> heard = std::make_shared<testing_support::RecordingListener>();
    std::shared_ptr<DaemonSession> session;

    explicit Line(const QString &socket)
    {
        auto channel = awaitGuarded(LocalDaemonChannel::connect(socket));
        session = awaitGuarded(DaemonSession::open(channel, QStringLiteral("Vantle conformance"), {}, heard));
    }
    // Runs only for a Line whose constructor finished. If connecting or opening throws, the
    // destructor is not called, so a session that was never opened is not closed.
    ~Line() { session->close(); }
    // Blocks until the reply is in and returns its result as JSON bytes. An error reply comes out
    // as a CoreError, which ends the test unless the call goes through errorOf(). With no params
    // given, an empty object is sent.
    QByteArray call(const QString &method, const QJsonObject &params = {})
    {
        return awaitGuarded(session->call(method, QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))))
            .toUtf8();
    }
    // The daemon's error code for the call; 0 when it succeeded.
    int errorOf(const QString &method, const QJsonObject &params = {})
    {
        // Only CoreError is turned into a code; any other exception passes through and fails the
        // test instead of being taken for a daemon's answer.
        try {
            call(method, params);
        } catch (const CoreError &error) {
            return int(error.code());
        }
        return 0;
    }
    // The notifications of `method` heard so far.
    QList<QJsonObject> notifications(const QString &method) const
    {
        QList<QJsonObject> out;
        // A notification entry keeps the method in `a` and the params in `b`, while an event entry
        // has its whole envelope in `a`, which is why events() parses another field.
        for (const auto &entry : heard->entries())
            if (entry.kind == "notification" && entry.a == method)
                out.append(QJsonDocument::fromJson(entry.b.toUtf8()).object());
        return out;
    }
    QList<EventEnvelope> events(const QString &chat) const
    {
        QList<EventEnvelope> out;
        for (const auto &entry : heard->entries()) {
            if (entry.kind != "event")
                continue;
            const auto envelope = EventEnvelope::fromJson(QJsonDocument::fromJson(entry.a.toUtf8()).object());
            // Events of other chats have to be dropped here, because one of the daemons sends them
            // to every client. The order heard is kept, and the cases that check sequence numbers
            // depend on it.
            if (envelope.sessionId == chat)
                out.append(envelope);
        }
        return out;
    }
};

template <typename Record>
Record decode(const QByteArray &reply)
{
    // Bytes that are not a JSON object become an empty object rather than an error here, so a
    // malformed reply has to show in the expectations on the record's fields.
    return Record::fromJson(QJsonDocument::fromJson(reply).object());
}

class Conformance : public ::testing::TestWithParam<Kind> {
protected:
    // Declared before `line` because the line connects to this daemon's socket. Members are
    // destroyed in reverse order, so the session is also closed while the daemon still exists.
    Daemon daemon{GetParam()};
    Line line{daemon.socket()};

    QString newChat(const QString &title = QStringLiteral("Plan"))
    {
        const auto reply = decode<SessionReply>(line.call(
            QStringLiteral("session.create"), {{"agent", "claude"}, {"cwd", "/tmp"}, {"permissions", "ask"}, {"title", title}}));
        // Without the attach, vantled would send this line no events for the chat. Starting after
        // sequence 0 asks for them from the first one on.
        line.call(QStringLiteral("session.attach"), {{"session_id", reply.session.id}, {"after_seq", 0}});
        return reply.session.id;
    }
};

TEST_P(Conformance, TheGreetingIsTheHelloRecordAndComesBeforeAnythingElse)
{
    const DaemonHello hello = DaemonHello::fromJson(QJsonDocument::fromJson(line.session->hello().toUtf8()).object());
    EXPECT_EQ(hello.protocolVersion, 1);
    EXPECT_EQ(hello.host.os, QStringLiteral("linux"));
    EXPECT_FALSE(hello.host.hostname.isEmpty());
    EXPECT_TRUE(hello.features.has_value());
    EXPECT_TRUE(hello.ai.has_value());

    // Before its hello, a session is refused everything else; its hello is then answered.
    QLocalSocket raw;
    // A plain socket is needed because DaemonSession::open makes its own greeting, which leaves no
    // way to send a request ahead of it.
    raw.connectToServer(daemon.socket());
    ASSERT_TRUE(raw.waitForConnected(10000));
    // Both requests go out in one write, so the list call is certain to reach the daemon before
    // the hello.
    raw.write(R"({"jsonrpc":"2.0","id":1,"method":"sessions.list"})"
              "\n"
              R"({"jsonrpc":"2.0","id":2,"method":"hello","params":{"client":"raw"}})"
              "\n");
    QList<QJsonObject> answers;
    // Each try waits up to 50 ms for data, then takes whole lines only; a partly received answer
    // stays in the socket for the next try.
    ASSERT_TRUE(eventually([&] {
        raw.waitForReadyRead(50);
        while (raw.canReadLine())
            answers.append(QJsonDocument::fromJson(raw.readLine()).object());
        return answers.size() >= 2;
    }));
    // JSON-RPC's code for an invalid request: the method exists, but it is refused at this point
    // of the session.
    EXPECT_EQ(answers[0].value("error").toObject().value("code").toInt(), -32600);
    EXPECT_EQ(answers[1].value("id").toInt(), 2);
    EXPECT_TRUE(answers[1].value("result").toObject().contains("daemon"));
}

TEST_P(Conformance, BadRequestsGetTheirErrorsAndTheSessionGoesOn)
{
    EXPECT_EQ(line.errorOf(QStringLiteral("no.such_method")), -32601);
    EXPECT_EQ(line.errorOf(QStringLiteral("session.rename"), {{"session_id", "s-missing"}, {"title", "x"}}), -32004);
    // A key of the wrong form gets the same invalid-params code as the call below, where the name
    // and key are left out altogether.
    EXPECT_EQ(
        line.errorOf(QStringLiteral("devices.register"), {{"device_id", "d1"}, {"name", "Mac"}, {"public_key", "bm90IGEga2V5"}}),
        -32602);
    EXPECT_EQ(line.errorOf(QStringLiteral("devices.register"), {{"device_id", "d1"}}), -32602);

    QLocalSocket raw;
    raw.connectToServer(daemon.socket());
    ASSERT_TRUE(raw.waitForConnected(10000));
    // Four lines, four answers in order: the hello, the line that does not parse, the call whose
    // params are an array, and a good call that shows the connection outlived the two bad ones.
    raw.write(R"({"jsonrpc":"2.0","id":1,"method":"hello","params":{"client":"raw"}})"
              "\n"
              "{not json at all\n"
              R"({"jsonrpc":"2.0","id":3,"method":"sessions.list","params":[]})"
              "\n"
              R"({"jsonrpc":"2.0","id":4,"method":"sessions.list"})"
              "\n");
    QList<QJsonObject> answers;
    ASSERT_TRUE(eventually([&] {
        raw.waitForReadyRead(50);
        while (raw.canReadLine())
            answers.append(QJsonDocument::fromJson(raw.readLine()).object());
        return answers.size() >= 4;
    }));
    EXPECT_EQ(answers[1].value("error").toObject().value("code").toInt(), -32700);
    // No id could be read from the broken line, so its error carries a null id, as JSON-RPC asks.
    EXPECT_TRUE(answers[1].value("id").isNull());
    EXPECT_EQ(answers[2].value("error").toObject().value("code").toInt(), -32602);
    EXPECT_EQ(answers[3].value("id").toInt(), 4);
    EXPECT_TRUE(answers[3].value("result").toObject().value("sessions").isArray());
}

TEST_P(Conformance, RepliesFindTheirCallsWhenManyAreOutstanding)
{
    std::vector<QCoro::Task<QString>> calls;
    // A QCoro task starts running when it is created, so all 40 calls are under way before the
    // first is awaited below.
    for (int i = 0; i < 40; ++i)
        calls.push_back(line.session->call(QStringLiteral("test.echo"), QStringLiteral(R"({"n":%1})").arg(i)));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(QJsonDocument::fromJson(awaitGuarded(std::move(calls[i])).toUtf8()).object().value("n").toInt(), i);
}

TEST_P(Conformance, AChatsLifeAnswersWithTheAppsRecordsAndTellsTheWatchers)
{
    // Asking to watch is what makes this line hear sessions.changed and sessions.removed later in
    // the case.
    const auto listed = decode<SessionList>(line.call(QStringLiteral("sessions.list"), {{"watch", true}}));
    EXPECT_EQ(listed.watching, true);
    const QString chat = newChat();
    const auto renamed = decode<SessionReply>(
        line.call(QStringLiteral("session.rename"), {{"session_id", chat}, {"title", "Ship it"}}));
    EXPECT_EQ(renamed.session.title, QStringLiteral("Ship it"));
    ASSERT_TRUE(eventually([&] {
        for (const auto &n : line.notifications(QStringLiteral("sessions.changed")))
            for (const auto &s : DaemonNotifications::SessionsChanged::fromJson(n).sessions)
                if (s.id == chat && s.title == QStringLiteral("Ship it"))
                    return true;
        return false;
    }));
    ASSERT_TRUE(eventually([&] {
        const auto events = line.events(chat);
        // The rename also goes into the chat's own events, so it reaches this line a second way,
        // through the attach made by newChat().
        return !events.isEmpty() && events.last().event.as<SessionEvent::Title>();
    }));

    EXPECT_EQ(decode<SessionReply>(line.call(QStringLiteral("session.mark_read"), {{"session_id", chat}, {"read", false}}))
                  .session.unread,
              true);
    const auto archived = decode<SessionReply>(line.call(QStringLiteral("session.archive"), {{"session_id", chat}}));
    EXPECT_TRUE(archived.session.archivedAt.has_value());
    // The daemon is this case's own, so the chat just archived is the only one the archived list
    // can hold.
    EXPECT_EQ(decode<SessionList>(line.call(QStringLiteral("sessions.list"), {{"archived", true}})).sessions.size(), 1);
    EXPECT_FALSE(decode<SessionReply>(line.call(QStringLiteral("session.unarchive"), {{"session_id", chat}})).session.archivedAt);

    const auto forked = decode<SessionReply>(line.call(QStringLiteral("session.fork"), {{"session_id", chat}}));
    EXPECT_NE(forked.session.id, chat);
    EXPECT_EQ(forked.session.forkedFrom, chat);
    line.call(QStringLiteral("session.delete"), {{"session_id", chat}});
    ASSERT_TRUE(eventually([&] {
        for (const auto &n : line.notifications(QStringLiteral("sessions.removed")))
            if (DaemonNotifications::SessionsRemoved::fromJson(n).sessionIds.contains(chat))
                return true;
        return false;
    }));
    const auto after = decode<SessionList>(line.call(QStringLiteral("sessions.list")));
    // Deleting the original leaves its fork in place, and the fork is all that remains.
    ASSERT_EQ(after.sessions.size(), 1);
    EXPECT_EQ(after.sessions.first().id, forked.session.id);
}

TEST_P(Conformance, AnAttachReplaysItsTailBeforeItsAnswerAndHistoryPagesBack)
{
    const QString chat = newChat();
    line.call(QStringLiteral("test.seed_history"), {{"session_id", chat}, {"count", 10}});
    // A second client, so that its listener holds nothing but what its own attach replays.
    Line reader(daemon.socket());
    const auto attach = decode<AttachReply>(
        reader.call(QStringLiteral("session.attach"), {{"session_id", chat}, {"after_seq", 0}, {"tail", 4}, {"light", true}}));
    EXPECT_EQ(attach.replayedTo, 10);
    EXPECT_EQ(attach.earlier, true);
    // Ten events with a tail of 4 leave 7, 8, 9 and 10 to replay; 1 to 6 remain for history, hence
    // `earlier`.
    EXPECT_EQ(attach.firstSeq, 7);
    QList<qint64> replayed;
    // Read straight after the call with no waiting: an event sent after the answer could be
    // missing here, and that is the order under test.
    for (const auto &e : reader.events(chat))
        replayed.append(e.seq);
    EXPECT_EQ(replayed, (QList<qint64>{7, 8, 9, 10})) << "replayed before the answer";

    const auto page = decode<HistoryReply>(
        reader.call(QStringLiteral("session.history"), {{"session_id", chat}, {"before_seq", 7}, {"limit", 3}, {"light", true}}));
    ASSERT_EQ(page.events.size(), 3);
    // The page ends just before sequence 7 and holds three events, so it runs 4, 5, 6, with 1 to 3
    // still earlier.
    EXPECT_EQ(page.events.first().seq, 4);
    EXPECT_EQ(page.firstSeq, 4);
    EXPECT_TRUE(page.earlier);
    const auto *first = page.events.first().event.as<SessionEvent::AgentMessage>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, QStringLiteral("Working on step 2."));
    const auto start = decode<HistoryReply>(
        reader.call(QStringLiteral("session.history"), {{"session_id", chat}, {"before_seq", 2}, {"limit", 3}}));
    // Only sequence 1 lies before 2, so the page is shorter than its limit of 3 and nothing
    // earlier is left.
    EXPECT_EQ(start.events.size(), 1);
    EXPECT_FALSE(start.earlier);
}

TEST_P(Conformance, PromptsWaitBehindARunningTurnAndStopEndsIt)
{
    const QString chat = newChat();
    // Held turns do not finish by themselves, so the first prompt is sure to be still running when
    // the second arrives.
    line.call(QStringLiteral("test.hold_turns"), {{"on", true}});
    const QJsonArray content{QJsonObject{{"type", "text"}, {"text", "one"}}};
    const auto reply = [&](const char *clientId) {
        return QJsonDocument::fromJson(line.call(QStringLiteral("session.prompt"),
                                                 {{"session_id", chat}, {"content", content}, {"client_id", clientId}}))
            .object();
    };
    // The default of true makes a reply without the field fail here; where true is expected, the
    // plain toBool() does the same with its default of false.
    EXPECT_FALSE(reply("c1").value("queued").toBool(true));
    EXPECT_TRUE(reply("c2").value("queued").toBool());
    // Naming a prompt that is not queued is answered with sent = false, not with an error, which
    // would throw out of call().
    EXPECT_FALSE(
        QJsonDocument::fromJson(line.call(QStringLiteral("session.send_now"), {{"session_id", chat}, {"client_id", "none"}}))
            .object()
            .value("sent")
            .toBool(true));
    // Taken out before the cancel, so that "c2" is not there to start a turn of its own once "c1"
    // ends.
    EXPECT_TRUE(QJsonDocument::fromJson(line.call(QStringLiteral("session.unqueue"), {{"session_id", chat}, {"client_id", "c2"}}))
                    .object()
                    .value("removed")
                    .toBool());
    line.call(QStringLiteral("session.cancel"), {{"session_id", chat}});
    // The cancel's reply need not mean the turn is over; the turn_end event does, so the flow is
    // looked at only after it.
    ASSERT_TRUE(eventually([&] {
        const auto events = line.events(chat);
        for (const auto &e : events)
            if (const auto *end = e.event.as<SessionEvent::TurnEnd>(); end && end->stopReason == QStringLiteral("cancelled"))
                return true;
        return false;
    }));
    const auto flow = QJsonDocument::fromJson(line.call(QStringLiteral("test.flow"), {{"session_id", chat}})).object();
    EXPECT_FALSE(flow.value("working").toBool(true));
    EXPECT_TRUE(flow.value("queue").toArray().isEmpty());
    // Every event came once, numbered from 1 without a gap.
    qint64 expected = 1;
    for (const auto &e : line.events(chat))
        EXPECT_EQ(e.seq, expected++);
    line.call(QStringLiteral("test.hold_turns"), {{"on", false}});
}

TEST_P(Conformance, AQuestionIsAnsweredOnceAndAnUnsignedAnswerToASignedApprovalIsRefused)
{
    const QString chat = newChat();
    line.call(QStringLiteral("test.ask_question"), {{"session_id", chat}, {"question_id", "q1"}});
    line.call(QStringLiteral("question.answer"), {{"session_id", chat}, {"question_id", "q1"}, {"action", "accept"}});
    // The first answer settled "q1", so the same answer again is refused as no longer open, not as
    // unknown.
    EXPECT_EQ(
        line.errorOf(QStringLiteral("question.answer"), {{"session_id", chat}, {"question_id", "q1"}, {"action", "accept"}}),
        -32002);

    line.call(QStringLiteral("test.request_approval"),
              {{"session_id", chat}, {"approval_id", "a1"}, {"action_hash", "sha256:abc"}, {"signature_required", true}});
    // The approval was asked for with signature_required and this response carries no signature.
    // It names the right chat and approval, so the missing signature is the only ground for
    // refusal.
    EXPECT_EQ(
        line.errorOf(QStringLiteral("approval.respond"), {{"session_id", chat}, {"approval_id", "a1"}, {"option_id", "allow"}}),
        -32010);
    // An approval id that was never requested gets -32004, the code a missing chat gets in the
    // rename case above.
    EXPECT_EQ(
        line.errorOf(QStringLiteral("approval.respond"), {{"session_id", chat}, {"approval_id", "a9"}, {"option_id", "allow"}}),
        -32004);
}

INSTANTIATE_TEST_SUITE_P(BothDaemons, Conformance, ::testing::Values(Kind::vantled, Kind::testDaemon),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             // These become the last part of each test's name, where GoogleTest
                             // takes only letters, digits and underscores and needs them to
                             // differ.
                             return info.param == Kind::vantled ? "vantled" : "testdaemon";
                         });

} // namespace
