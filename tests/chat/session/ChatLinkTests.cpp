// The chat model's requests against a scripted connection, on the manual clock: attach and
// replay, history pages, sending and its failures, queued messages, approvals, Stop and New Chat
// with a Summary.

#include "ChatTestSupport.h"

#include "chat/session/DraftSetup.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/keys/ApprovalSigning.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <deque>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// A connection whose replies a test scripts per method: a JSON object, an error, or a reply the
// test releases later.
class ScriptedConnection : public SessionConnection {
public:
    // Tests set these fields directly, before or between calls; the overrides further down read
    // them on each call, so a change takes effect from the model's next question.
    QUuid id = QUuid::createUuid();
    bool connected = true;
    std::optional<QString> version = QStringLiteral("0.6.23");
    // Left empty, both the device ID and the signing key are reported as missing, since the device
    // ID is taken from this same value.
    std::optional<ApprovalKey> key;
    std::optional<QString> homeFolder = QStringLiteral("/home/me");
    QList<AgentInfo> agentList;
    QList<SessionInfo> listed;
    // A replaced session is only recorded here and listed stays as it was, whereas an inserted one
    // really goes to the front of listed.
    QList<SessionInfo> replaced;
    QList<SessionModel *> adopted;
    // The answer checkAgentError gives for whatever error it is handed, so one flag decides
    // whether a failure counts as the agent's own.
    bool agentCause = false;
    struct Sent {
        QString method;
        QJsonObject params;
    };
    // Each request in call order, recorded before its outcome is chosen, so requests that fail or
    // are still being held are counted too.
    QList<Sent> sent;
    using Answer = std::function<QByteArray(const QJsonObject &)>;
    // Because the last answer stays, pushing a new one behind it does not replace it. With A
    // already used and B pushed, the next call still gets A and the one after it B. A test that
    // wants B at once clears the method's queue first.
    QHash<QString, std::deque<Answer>> answers; // used in order; the last one stays
    // One promise for each held request, in call order. A test releases a request by calling
    // fulfil or fail on its entry.
    QHash<QString, std::deque<Promise<QByteArray>>> held;
    // Looked at only when a request comes in. Taking a method out lets later calls through but
    // does not release those already waiting in held.
    QSet<QString> holding;

    void answer(const QString &method, QJsonObject reply)
    {
        answers[method].push_back([reply](const QJsonObject &) { return QJsonDocument(reply).toJson(); });
    }
    void answerWith(const QString &method, Answer fn) { answers[method].push_back(std::move(fn)); }
    template <typename E>
    void fail(const QString &method, E error)
    {
        // The error is thrown inside the send coroutine, so the model meets it where it awaits the
        // reply, as it would a real failure. Being the last answer, a single failure repeats for
        // every later call until something is pushed behind it.
        answers[method].push_back([error](const QJsonObject &) -> QByteArray { throw error; });
    }
    QList<Sent> sentOf(const QString &method) const
    {
        QList<Sent> out;
        for (const auto &s : sent)
            if (s.method == method)
                out.append(s);
        return out;
    }

    QUuid serverID() const override { return id; }
    bool isConnected() const override { return connected; }
    std::optional<QString> daemonVersion() const override { return version; }
    std::optional<QString> approvalDeviceID() const override { return key ? std::optional(key->deviceID) : std::nullopt; }
    std::optional<ApprovalKey> approvalSigningKey() const override { return key; }
    std::optional<QString> home() const override { return homeFolder; }
    QList<AgentInfo> agents() const override { return agentList; }
    QList<SessionInfo> sessions() const override { return listed; }
    void replaceSession(const SessionInfo &info) override { replaced.append(info); }
    bool insertSession(const SessionInfo &info) override
    {
        listed.prepend(info);
        return true;
    }
    void adoptDraft(SessionModel *model) override { adopted.append(model); }
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<bool> checkAgentError(std::exception_ptr, QString) override { co_return agentCause; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // Recording comes before the branches, so a test can inspect the parameters of a request
        // whose reply it has not released yet.
        sent.append({method, params});
        if (holding.contains(method)) {
            // Only the held list keeps the promise: when the link goes, the wait is broken.
            held[method].push_back(Promise<QByteArray>());
            co_return co_await held[method].back();
        }
        // A method nobody scripted gets an empty object as its reply, so tests only script the
        // replies they care about.
        auto &queue = answers[method];
        if (queue.empty())
            co_return QByteArray("{}");
        // Copied rather than referenced, because pop_front may destroy the queue's own entry
        // before the function is called.
        const auto fn = queue.front();
        if (queue.size() > 1)
            queue.pop_front();
        co_return fn(params);
    }
};

// A complete idle session, so that tests only name what differs. The configuration is empty and no
// approvals are pending.
QJsonObject sessionJson(const QString &id = QStringLiteral("chat-1"), qint64 lastSeq = 0, qint64 queued = 0)
{
    return QJsonObject{{"id", id},
                       {"agent", "claude"},
                       {"cwd", "/home/me"},
                       {"status", "idle"},
                       {"created_at", "2026-01-01T00:00:00Z"},
                       {"updated_at", "2026-01-01T00:00:00Z"},
                       {"last_seq", lastSeq},
                       {"pending_approvals", 0},
                       {"queued_prompts", queued},
                       {"config", QJsonArray()}};
}

// The fields earlier and first_seq are left out altogether unless given, which lets a test tell a
// daemon that says nothing from one that says false. The value replayed_to is the sequence number
// at which the replay is complete.
QJsonObject attachReply(qint64 replayedTo, std::optional<bool> earlier = std::nullopt,
                        std::optional<qint64> firstSeq = std::nullopt)
{
    QJsonObject out{{"session", sessionJson()}, {"replayed_to", replayedTo}};
    if (earlier)
        out.insert("earlier", *earlier);
    if (firstSeq)
        out.insert("first_seq", *firstSeq);
    return out;
}

QJsonObject userEventJson(qint64 seq, const QString &body)
{
    return QJsonObject{
        {"seq", seq},
        {"at", "2026-01-01T00:00:00Z"},
        {"event", QJsonObject{{"type", "user_message"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", body}}}}}}};
}

// Both ends are included, so from 50 to 60 makes eleven events. The reply's first_seq is the
// page's own oldest event.
QJsonObject historyReply(qint64 from, qint64 to, bool earlier)
{
    QJsonArray list;
    for (qint64 seq = from; seq <= to; ++seq)
        list.append(userEventJson(seq, QStringLiteral("m%1").arg(seq)));
    QJsonObject out{{"events", list}, {"earlier", earlier}};
    out.insert("first_seq", from);
    return out;
}

class ChatLink : public ::testing::Test {
protected:
    // Declared before the connection so that the manual clock is in place when the connection is
    // built and is still there when it is destroyed.
    ScopedManualClock time;
    ScriptedConnection link;

    // Moves the manual clock by s seconds and runs the event loop after each step. The 1e-9 margin
    // keeps the rounding error of repeated additions of 0.01 from causing one more tiny step.
    void advance(double s)
    {
        // Small steps, so that tasks woken by one step schedule their next wait in time.
        for (double done = 0; done < s - 1e-9; done += 0.01) {
            // The last step is cut to what remains, so the total is s even when s is not a
            // multiple of 0.01.
            time.clock.advanceSeconds(std::min(0.01, s - done));
            testing_support::drainEvents();
        }
        testing_support::drainEvents();
    }
    // Gives a model that counts as attached without a session.attach request, so the connection's
    // list of sent requests starts empty. The model keeps a pointer to the connection and must be
    // destroyed before it, which holds for a local in a test body.
    std::unique_ptr<SessionModel> liveModel(bool awaiting = false)
    {
        auto model = std::make_unique<SessionModel>(chatInfo(), &link, awaiting);
        model->setIsAttached(true);
        return model;
    }
};

// ---- Attach and replay --------------------------------------------------------------------

TEST_F(ChatLink, FirstAttachAsksForTheTailInLightFormAndAReattachOnlyForWhatItMissed)
{
    auto model = std::make_unique<SessionModel>(chatInfo(), &link, false);
    // With replayed_to at 0 there is no event to wait for and the attach is complete on its reply.
    // The reply places the oldest event of the tail at 701.
    link.answer("session.attach", attachReply(0, true, 701));
    testing_support::wait(model->attach());
    ASSERT_EQ(link.sentOf("session.attach").size(), 1);
    const auto first = link.sentOf("session.attach").at(0).params;
    EXPECT_EQ(first.value("tail").toInt(), 300);
    EXPECT_TRUE(first.value("light").toBool());
    // Nothing has been applied yet, so the model asks from 0 and lets the tail limit of 300 keep
    // the reply short.
    EXPECT_EQ(first.value("after_seq").toInt(), 0);
    EXPECT_TRUE(model->hasEarlier());
    EXPECT_EQ(model->history().firstSeq, 701);
    EXPECT_TRUE(model->isAttached());

    model->receive(userMessage(701, QStringLiteral("hi")));
    // Without this the first reply would be used once more and the re-attach would never see the
    // new one.
    link.answers["session.attach"].clear();
    // The reply contradicts what the model knows, with no earlier events and a first sequence
    // number of 5. A re-attach carries only what was missed, so neither value may overwrite the
    // true and 701 learned at first.
    link.answer("session.attach", attachReply(701, false, 5));
    testing_support::wait(model->attach());
    ASSERT_EQ(link.sentOf("session.attach").size(), 2);
    const auto again = link.sentOf("session.attach").at(1).params;
    EXPECT_FALSE(again.contains("tail"));
    // The event received in between moved the last applied number to 701, and the request
    // continues from there.
    EXPECT_EQ(again.value("after_seq").toInt(), 701);
    EXPECT_TRUE(model->hasEarlier()) << "a re-attach keeps what the first one learned";
    EXPECT_EQ(model->history().firstSeq, 701);
}

TEST_F(ChatLink, OlderDaemonsGetNeitherTailNorLightAndNoHistoryPaging)
{
    // The second case has no version at all, which must be treated like an old daemon rather than
    // a new one.
    for (const auto &version : {std::optional<QString>(QStringLiteral("0.6.0")), std::optional<QString>()}) {
        link.version = version;
        link.sent.clear();
        auto model = std::make_unique<SessionModel>(chatInfo(), &link, false);
        // The reply still claims earlier events, so the false expected from hasEarlier can only
        // come from the version check.
        link.answer("session.attach", attachReply(0, true, 10));
        testing_support::wait(model->attach());
        ASSERT_EQ(link.sentOf("session.attach").size(), 1);
        const auto params = link.sentOf("session.attach").at(0).params;
        EXPECT_FALSE(params.contains("tail"));
        EXPECT_FALSE(params.contains("light"));
        EXPECT_FALSE(model->hasEarlier());
        // Paging must decline before it sends anything, which is why the list of history requests
        // is checked as well as the result.
        EXPECT_FALSE(testing_support::wait(model->loadEarlier()));
        EXPECT_TRUE(link.sentOf("session.history").isEmpty());
    }
}

TEST_F(ChatLink, AReplayClosesOnItsLastEventOrAfterTheGraceAndAppliesEachEventOnce)
{
    auto model = std::make_unique<SessionModel>(chatInfo(), &link, false);
    link.answer("session.attach", attachReply(3));
    // Holding the reply lets events arrive while the attach is still open, the order in which the
    // model must buffer them without knowing where the replay ends.
    link.holding.insert("session.attach");
    // A QCoro task starts running when it is called, so the request is already out and held when
    // the next line delivers an event.
    auto task = model->attach();
    model->receive(userMessage(1, QStringLiteral("a")));
    // The same event a second time, as an overlap of replay and live events would bring it. It
    // must not add a row.
    model->receive(userMessage(1, QStringLiteral("a")));
    link.holding.clear();
    ASSERT_EQ(link.held["session.attach"].size(), 1u);
    // Now the model learns that the replay runs to 3, while it holds only event 1.
    link.held["session.attach"].front().fulfil(QJsonDocument(attachReply(3)).toJson());
    testing_support::wait(std::move(task));
    EXPECT_EQ(model->lastSeq(), 0) << "the replay stays open until seq 3 came";
    model->receive(userMessage(2, QStringLiteral("b")));
    EXPECT_EQ(model->lastSeq(), 0);
    model->receive(userMessage(3, QStringLiteral("c")));
    EXPECT_EQ(model->lastSeq(), 3);
    // Four events were delivered, one of them twice, so three rows show that the repeat was
    // dropped. Rows are counted over both lists because the test doesn't care which of them a row
    // is in.
    EXPECT_EQ(model->settledRows().size() + model->liveRows().size(), 3);

    // Reply first, closing events never come: the grace applies what arrived.
    link.held.clear();
    link.holding.insert("session.attach");
    // The held list was emptied first, so its front entry is the promise of this second attach and
    // not the one already fulfilled.
    auto second = model->attach();
    model->receive(userMessage(4, QStringLiteral("d")));
    link.holding.clear();
    ASSERT_EQ(link.held["session.attach"].size(), 1u);
    // The reply promises events up to 9 but only 4 has come, so the replay cannot close by itself
    // and only the grace period can end it.
    link.held["session.attach"].front().fulfil(QJsonDocument(attachReply(9)).toJson());
    testing_support::wait(std::move(second));
    // The grace period is one second from the reply. At 0.99 seconds event 4 is still buffered,
    // and at 1.01 seconds it is applied.
    advance(0.99);
    EXPECT_EQ(model->lastSeq(), 3);
    advance(0.02);
    EXPECT_EQ(model->lastSeq(), 4);
}

TEST_F(ChatLink, AFailedAttachAppliesWhatCameAndShowsTheError)
{
    auto model = std::make_unique<SessionModel>(chatInfo(), &link, false);
    link.holding.insert("session.attach");
    auto task = model->attach();
    model->receive(userMessage(1, QStringLiteral("a")));
    ASSERT_EQ(link.held["session.attach"].size(), 1u);
    // The request fails without ever naming the end of the replay, so the model must apply the
    // buffered event 1 now. Otherwise it would stay hidden until some later attach.
    link.held["session.attach"].front().fail(std::make_exception_ptr(CoreError::notConnected()));
    testing_support::wait(std::move(task));
    EXPECT_EQ(model->lastSeq(), 1);
    EXPECT_FALSE(model->isAttached());
    EXPECT_EQ(model->problem(), QStringLiteral("The connection to the server closed."));
}

// ---- History ------------------------------------------------------------------------------

TEST_F(ChatLink, CatchUpLoadsPagesUntilTheSavedPlaceAndCountsTheRowsPutAbove)
{
    // Events 1..1000, newest 300 attached; the reader's place is at seq 400.
    auto model = std::make_unique<SessionModel>(chatInfo(), &link, true);
    // The reader's place names seq 400, which lies below the attached tail starting at 701, so the
    // model has to page back before it can show it.
    model->place = ChatPlace{QStringLiteral("user:400"), 0, 400, 1000};
    link.answerWith("session.attach", [](const QJsonObject &) { return QJsonDocument(attachReply(1000, true, 701)).toJson(); });
    // Serves up to 200 older events plus the boundary event. For before_seq 701 that is 501 to
    // 701, and for 501 it is 301 to 501. The repeated 701 and 501 must be dropped.
    link.answerWith("session.history", [](const QJsonObject &params) {
        const qint64 before = params.value("before_seq").toInteger();
        const qint64 from = std::max<qint64>(1, before - 200);
        // One event at the boundary overlaps what is loaded and is dropped.
        auto reply = historyReply(from, before, from > 1);
        return QJsonDocument(reply).toJson();
    });
    auto task = model->attach();
    // The attach reply was given at once, so the 300 events of the tail come after it and the
    // replay closes when seq 1000 arrives.
    for (qint64 seq = 701; seq <= 1000; ++seq)
        model->receive(userMessage(seq, QStringLiteral("m%1").arg(seq)));
    testing_support::wait(std::move(task));
    // The catch-up may go on after attach has finished, so the event loop is run until it ends.
    // The limit of 50 rounds turns a catch-up that never ends into a failed check instead of a
    // hanging test.
    for (int i = 0; i < 50 && model->awaitingHistory(); ++i)
        testing_support::drainEvents();
    EXPECT_FALSE(model->awaitingHistory());
    const auto pages = link.sentOf("session.history");
    // The first page reaches down to 501, still above 400, and the second to 301, which covers it.
    // A third request would mean the model went on past the saved place.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).params.value("before_seq").toInt(), 701);
    EXPECT_EQ(pages.at(0).params.value("limit").toInt(), 200);
    EXPECT_EQ(pages.at(1).params.value("before_seq").toInt(), 501);
    EXPECT_EQ(model->history().firstSeq, 301);
    // Two pages of 200 new events each give 400 rows above the tail, and with the 300 attached
    // events that makes 700. Had the boundary events been kept, the counts would be 402 and 702.
    EXPECT_EQ(model->earlierRows(), 400);
    EXPECT_EQ(model->history().events.size(), 700);
    EXPECT_EQ(model->history().events.constFirst().seq, 301);
}

TEST_F(ChatLink, AHistoryPageOfOnlyLoadedEventsAddsNothing)
{
    auto model = std::make_unique<SessionModel>(chatInfo(), &link, false);
    link.answer("session.attach", attachReply(0, true, 50));
    testing_support::wait(model->attach());
    // Every event from 50 to 60 is at or after the first known number 50, so nothing is left to
    // put above it and the load reports false.
    link.answer("session.history", historyReply(50, 60, true));
    EXPECT_FALSE(testing_support::wait(model->loadEarlier()));
    EXPECT_EQ(model->earlierRows(), 0);
    link.answers["session.history"].clear();
    link.fail("session.history", CoreError::notConnected());
    EXPECT_FALSE(testing_support::wait(model->loadEarlier()));
    EXPECT_TRUE(model->hasEarlier()) << "a failed page may be asked for again";
    // The loading flag has to drop on the failure path too, or the chat would go on showing a load
    // that has ended.
    EXPECT_FALSE(model->loadingEarlier());
}

TEST_F(ChatLink, AWholeEventIsAskedForOnceUntilAFetchFails)
{
    auto model = liveModel();
    // Held so that the second call comes while the first fetch is still open, which is the case
    // where a second request would be wasted.
    link.holding.insert("session.event");
    model->askWhole(7);
    model->askWhole(7);
    testing_support::drainEvents();
    EXPECT_EQ(link.sentOf("session.event").size(), 1);
    EXPECT_EQ(model->loadingWhole(), SeqSet{7});
    ASSERT_EQ(link.held["session.event"].size(), 1u);
    // The failure takes 7 out of the set of fetches under way, which is what lets the next
    // askWhole send a request again.
    link.held["session.event"].front().fail(std::make_exception_ptr(CoreError::notConnected()));
    testing_support::drainEvents();
    EXPECT_TRUE(model->loadingWhole().isEmpty());
    model->askWhole(7);
    testing_support::drainEvents();
    EXPECT_EQ(link.sentOf("session.event").size(), 2);
}

// ---- Sending ------------------------------------------------------------------------------

TEST_F(ChatLink, APromptTakesTheRoadItsOutcomeDecides)
{
    // What the connection does, what send returns, and the state the message is left in. The three
    // flags after pending are only checked when the message is still listed.
    struct Case {
        const char *name;
        std::function<void(ScriptedConnection &)> script;
        bool result;
        bool pending;
        bool held;
        // Set when the link broke after the prompt went out and nobody knows whether it arrived.
        // With no connection at all the message is held too, but it surely did not go.
        bool mayHaveGone;
        bool queued;
        std::optional<QString> problem;
    };
    const QString closed = QStringLiteral("The connection to the server closed.");
    // A reply that can't be read counts as sent, because the daemon did answer: the message stays
    // pending and is not held. Only the plain refusal makes send return false and leaves nothing
    // in the list.
    const std::vector<Case> cases{
        {"sent", [](auto &) {}, true, true, false, false, false, std::nullopt},
        {"queued",
         [](auto &l) {
             l.answer("session.prompt", QJsonObject{{"queued", true}});
         },
         true, true, false, false, true, std::nullopt},
        {"not connected", [](auto &l) { l.connected = false; }, true, true, true, false, false, std::nullopt},
        {"link lost", [](auto &l) { l.fail("session.prompt", CoreError::ssh(QStringLiteral("Socket error: broken pipe"))); },
         true, true, true, true, false, std::nullopt},
        {"unreadable reply", [](auto &l) { l.answerWith("session.prompt", [](auto &) { return QByteArray("[1,"); }); }, true,
         true, false, false, false, std::nullopt},
        {"agent lacks key",
         [](auto &l) {
             // The same kind of daemon error as the refusal below, but laid to the agent, so the
             // message stays listed and waits for a credential instead of being given back.
             l.agentCause = true;
             l.fail("session.prompt", CoreError::daemonError(-32011, QStringLiteral("no key")));
         },
         true, true, false, false, false, std::nullopt},
        {"refused", [](auto &l) { l.fail("session.prompt", CoreError::daemonError(-32004, QStringLiteral("Gone."))); }, false,
         false, false, false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A connection of its own for each case, so that no answer or recorded request carries
        // over to the next.
        ScriptedConnection fresh;
        auto model = std::make_unique<SessionModel>(chatInfo(), &fresh, false);
        c.script(fresh);
        // An old problem is put in place first. Outcomes that keep the message must clear it, and
        // the refusal must put its own text there.
        model->setProblem(QStringLiteral("old"));
        const bool result = testing_support::wait(model->send({text(QStringLiteral("hello"))}, false));
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(model->pending().size(), c.pending ? 1 : 0);
        if (c.pending) {
            const auto &m = model->pending().constFirst();
            EXPECT_EQ(m.held, c.held);
            EXPECT_EQ(m.mayHaveGone, c.mayHaveGone);
            EXPECT_EQ(m.queued, c.queued);
            EXPECT_EQ(m.clientID, m.clientID.toLower());
            EXPECT_EQ(m.waitsForCredential, fresh.agentCause);
            EXPECT_FALSE(model->problem());
        } else {
            EXPECT_TRUE(model->problem() && *model->problem() != QStringLiteral("old"));
        }
        // Only the case without a connection may leave no prompt behind. In the others the request
        // went out, however it ended.
        EXPECT_EQ(fresh.sentOf("session.prompt").isEmpty(), !fresh.connected);
    }
}

TEST_F(ChatLink, AMessageThatDidNotGoStaysListedWhenTheComposerHoldsSomethingNew)
{
    auto model = liveModel();
    link.fail("session.prompt", CoreError::daemonError(-32004, QStringLiteral("Gone.")));
    // The composer is no longer empty, so the refused message can't be put back there without
    // disturbing the new text.
    model->setComposerText(QStringLiteral("next thought"));
    EXPECT_FALSE(testing_support::wait(model->send({text(QStringLiteral("hello"))}, false)));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().notSent);
    EXPECT_EQ(model->composerText(), QStringLiteral("next thought"));
}

TEST_F(ChatLink, AResentMessageThatDoesNotGoIsNeverLost)
{
    auto model = liveModel();
    // This one failure answers all four prompts of the test, the two sends and the two resends.
    link.fail("session.prompt", CoreError::daemonError(-32004, QStringLiteral("Gone.")));
    model->setComposerText(QStringLiteral("next thought"));
    EXPECT_FALSE(testing_support::wait(model->send({text(QStringLiteral("hello"))}, false)));
    ASSERT_EQ(model->pending().size(), 1);

    // Sent again from its row while the composer is empty: it comes back into the composer.
    model->setComposerText(QString());
    // The row must leave the list once its text is back in the composer, or the same message would
    // exist twice.
    testing_support::wait(model->resend(model->pending().constFirst()));
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("hello"));
    EXPECT_EQ(model->composerNote(), QStringLiteral("Your message didn't go, so it's back in the box."));

    // With something new in the composer it stays listed, marked not sent.
    model->setComposerNote(std::nullopt);
    model->setComposerText(QStringLiteral("other"));
    EXPECT_FALSE(testing_support::wait(model->send({text(QStringLiteral("again"))}, false)));
    ASSERT_EQ(model->pending().size(), 1);
    // Now the composer is taken, so the message has to remain a row. Exactly one is expected,
    // neither lost nor doubled by the second try.
    testing_support::wait(model->resend(model->pending().constFirst()));
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->pending().constFirst().notSent);
    EXPECT_EQ(model->composerText(), QStringLiteral("other"));
}

TEST_F(ChatLink, SendNowGoesOnlyToDaemonsThatKnowIt)
{
    // The two versions are neighbours around the limit: 0.5.1 must not be sent the parameter and
    // 0.5.2 must.
    for (const auto &[version, expected] : std::vector<std::pair<QString, bool>>{{"0.5.1", false}, {"0.5.2", true}}) {
        ScriptedConnection fresh;
        fresh.version = version;
        SessionModel model(chatInfo(), &fresh, false);
        testing_support::wait(model.send({text(QStringLiteral("x"))}, true));
        testing_support::wait(model.send({text(QStringLiteral("y"))}, false));
        ASSERT_EQ(fresh.sent.size(), 2);
        EXPECT_EQ(fresh.sent.at(0).params.contains("now"), expected) << version.toStdString();
        // For an ordinary send the parameter is left out rather than sent as false, even to a
        // daemon that knows it.
        EXPECT_FALSE(fresh.sent.at(1).params.contains("now"));
    }
    auto model = liveModel();
    // A message without content is turned down at once and leaves no row.
    EXPECT_FALSE(testing_support::wait(model->send({}, false)));
    EXPECT_TRUE(model->pending().isEmpty());
}

TEST_F(ChatLink, ADraftIsCreatedAttachedAndRenamedBeforeItsFirstPrompt)
{
    SessionModel draft(&link, std::nullopt);
    draft.state.info.title = QStringLiteral("Plan");
    // Without a folder of its own the draft has to fall back on the connection's home folder,
    // which is the cwd checked below.
    draft.state.info.cwd.clear();
    // Three choices are set but only the model may reach session.create. The session has no option
    // called unknown, and the mode is left out although it has one.
    draft.draftSetup().draftConfig = {{"model", "opus"}, {"mode", "plan"}, {"unknown", "x"}};
    ConfigOption model;
    model.id = QStringLiteral("model");
    model.category = QStringLiteral("model");
    ConfigOption mode;
    mode.id = QStringLiteral("mode");
    mode.category = QStringLiteral("mode");
    draft.state.info.config = {model, mode};
    link.answer("session.create", QJsonObject{{"session", sessionJson(QStringLiteral("new-1"))}});
    // The attach answers with the ID given by the create reply, as both must describe the same
    // session.
    link.answer("session.attach", QJsonObject{{"session", sessionJson(QStringLiteral("new-1"))}, {"replayed_to", 0}});
    EXPECT_TRUE(testing_support::wait(draft.send({text(QStringLiteral("first"))}, false)));
    QStringList order;
    for (const auto &s : link.sent)
        order.append(s.method);
    // The order matters: only the create reply supplies the ID the other three requests need, and
    // the title must be set before the first prompt goes.
    ASSERT_EQ(order, (QStringList{"session.create", "session.attach", "session.rename", "session.prompt"}));
    const auto create = link.sent.at(0).params;
    EXPECT_EQ(create.value("config").toObject(), (QJsonObject{{"model", "opus"}}));
    EXPECT_EQ(create.value("cwd").toString(), QStringLiteral("/home/me"));
    EXPECT_FALSE(create.contains("keys"));
    EXPECT_EQ(link.sent.at(3).params.value("session_id").toString(), QStringLiteral("new-1"));
    EXPECT_FALSE(draft.isDraft());
    EXPECT_FALSE(draft.isCreating());
    // The model itself is handed over, once, and the new session is put into the list once.
    EXPECT_EQ(link.adopted, QList<SessionModel *>{&draft});
    EXPECT_EQ(link.listed.size(), 1);
}

TEST_F(ChatLink, ASecondSendIntoADraftBeingCreatedDoesNotGo)
{
    SessionModel draft(&link, std::nullopt);
    // Keeps the draft in the middle of its creation, so the second send meets a draft that has no
    // session ID yet.
    link.holding.insert("session.create");
    auto first = draft.send({text(QStringLiteral("one"))}, false);
    EXPECT_FALSE(testing_support::wait(draft.send({text(QStringLiteral("two"))}, false)));
    // Only the first message is listed. The second left no row behind when it was turned down.
    EXPECT_EQ(draft.pending().size(), 1);
    link.holding.clear();
    ASSERT_EQ(link.held["session.create"].size(), 1u);
    // When the creation fails the model must become an ordinary draft again, so that a later send
    // can start over.
    link.held["session.create"].front().fail(std::make_exception_ptr(CoreError::daemonError(-32000, "No.")));
    EXPECT_FALSE(testing_support::wait(std::move(first)));
    EXPECT_TRUE(draft.isDraft());
    EXPECT_FALSE(draft.isCreating());
}

// ---- Queued and held messages -------------------------------------------------------------

TEST_F(ChatLink, HeldMessagesGoAgainUnderTheirOwnClientIDUnlessTheDaemonHoldsThemAlready)
{
    // With 0 queued prompts the daemon does not have the message and it must be sent again. With 1
    // it already holds it, so the message is only marked as queued and no second prompt goes out.
    for (const qint64 queuedPrompts : {0, 1}) {
        SCOPED_TRACE(queuedPrompts);
        ScriptedConnection fresh;
        auto info = chatInfo();
        info.queuedPrompts = queuedPrompts;
        SessionModel model(info, &fresh, false);
        model.setIsAttached(true);
        // The first try loses the link and the next is accepted. When the daemon holds the message
        // already, the second answer is never used.
        fresh.fail("session.prompt", CoreError::ssh(QStringLiteral("connection reset")));
        fresh.answer("session.prompt", QJsonObject{});
        EXPECT_TRUE(testing_support::wait(model.send({text(QStringLiteral("hello"))}, false)));
        ASSERT_EQ(model.pending().size(), 1);
        const auto id = model.pending().constFirst().clientID;
        // The held message is looked at again about a second after the failure, and 1.01 seconds
        // is just past that.
        advance(1.01);
        const auto prompts = fresh.sentOf("session.prompt");
        ASSERT_EQ(prompts.size(), queuedPrompts ? 1 : 2);
        ASSERT_EQ(model.pending().size(), 1);
        EXPECT_EQ(model.pending().constFirst().queued, queuedPrompts == 1);
        EXPECT_FALSE(model.pending().constFirst().held);
        if (!queuedPrompts) {
            // The second try carries the ID of the first, so both name the same message instead of
            // making two.
            EXPECT_EQ(prompts.at(1).params.value("client_id").toString(), id);
        }
    }
}

TEST_F(ChatLink, HeldMessagesWaitWhileTheConnectionIsDown)
{
    auto model = liveModel();
    link.connected = false;
    testing_support::wait(model->send({text(QStringLiteral("a"))}, false));
    testing_support::wait(model->send({text(QStringLiteral("b"))}, false));
    // Several retry intervals pass, and none of them may produce a request while the connection is
    // down.
    advance(3);
    EXPECT_TRUE(link.sentOf("session.prompt").isEmpty());
    ASSERT_EQ(model->pending().size(), 2);
    EXPECT_TRUE(model->pending().at(0).held && model->pending().at(1).held);
    link.connected = true;
    // Sent by a direct call rather than by waiting for the timer. Both messages must go in the one
    // pass.
    testing_support::wait(model->sendHeld());
    EXPECT_EQ(link.sentOf("session.prompt").size(), 2);
}

TEST_F(ChatLink, EditAndSendNowOfQueuedMessages)
{
    auto working = chatInfo();
    working.status = SessionStatus::working;
    SessionModel model(working, &link, false);
    testing_support::wait(model.send({text(QStringLiteral("later"))}, false));
    ASSERT_EQ(model.pending().size(), 1);
    // The reply did not say queued. The mark comes from the chat being at work when the message
    // was sent.
    ASSERT_TRUE(model.pending().constFirst().queued);
    model.setComposerText(QStringLiteral("draft"));

    // The daemon could not take the message back, so it must stay listed. Putting its text into
    // the composer as well would invite sending it twice.
    link.answer("session.unqueue", QJsonObject{{"removed", false}});
    testing_support::wait(model.unqueue(model.pending().constFirst()));
    ASSERT_EQ(model.pending().size(), 1) << "the daemon is already delivering it";
    EXPECT_EQ(model.composerText(), QStringLiteral("draft"));

    link.answers["session.unqueue"].clear();
    link.answer("session.unqueue", QJsonObject{{"removed", true}});
    testing_support::wait(model.unqueue(model.pending().constFirst()));
    EXPECT_TRUE(model.pending().isEmpty());
    // The returned message goes before the text already there, with a blank line between, so
    // neither is lost.
    EXPECT_EQ(model.composerText(), QStringLiteral("later\n\ndraft"));
    EXPECT_FALSE(model.composerNote());

    // Send Now answered "sent": false on an idle chat gives the message back.
    SessionModel idle(chatInfo(), &link, false);
    testing_support::wait(idle.send({text(QStringLiteral("q"))}, false));
    auto list = idle.pending();
    ASSERT_EQ(list.size(), 1);
    // An idle chat doesn't mark its message as queued, so the test sets the mark on a copy of the
    // list and puts the copy back.
    list[0].queued = true;
    idle.setPending(list);
    link.answer("session.send_now", QJsonObject{{"sent", false}});
    idle.setProblem(QStringLiteral("old"));
    testing_support::wait(idle.sendNow(idle.pending().constFirst()));
    EXPECT_TRUE(idle.pending().isEmpty());
    EXPECT_EQ(idle.composerNote(), QStringLiteral("Your queued message is back in the box."));
    EXPECT_FALSE(idle.problem());
}

TEST_F(ChatLink, StopReturnsUndeliveredQueuedMessagesTwoSecondsLaterEvenWhenCancelFailed)
{
    auto model = liveModel();
    testing_support::wait(model->send({text(QStringLiteral("queued one"))}, false));
    auto list = model->pending();
    ASSERT_EQ(list.size(), 1);
    list[0].queued = true;
    model->setPending(list);
    // Stop must give queued messages back whatever becomes of the cancel request. The failure is
    // still shown as a problem.
    link.fail("session.cancel", CoreError::daemonError(-32000, QStringLiteral("Busy.")));
    testing_support::wait(model->stop());
    EXPECT_TRUE(model->problem());
    // The two checks stand on either side of the two seconds: at 1.9 the message is still listed,
    // and at 2.1 it is back in the composer.
    advance(1.9);
    EXPECT_EQ(model->pending().size(), 1);
    advance(0.2);
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("queued one"));
}

// ---- Approvals and questions --------------------------------------------------------------

ApprovalItem approval(std::optional<QString> hash, std::optional<bool> required)
{
    ApprovalItem item;
    item.id = QStringLiteral("approval:a1");
    item.request.approvalId = QStringLiteral("a1");
    item.request.title = QStringLiteral("Run ls");
    // Both values are passed on as optionals because a missing one means something other than an
    // empty hash or a false flag.
    item.request.actionHash = hash;
    item.request.signatureRequired = required;
    return item;
}

TEST_F(ChatLink, ApprovalsAreSignedExactlyWhenTheDaemonAsks)
{
    const ApprovalOption allow{QStringLiteral("o1"), QStringLiteral("Allow"), QStringLiteral("allow_once")};
    struct Case {
        std::optional<QString> hash;
        std::optional<bool> required;
        bool signs;
    };
    link.key = ApprovalKey{QStringLiteral("DEVICE-1"), QString(), SecureEnclaveSigner::generate()};
    time.clock.advanceSeconds(0.9); // a fraction past a whole second
    // Without a hash there is nothing to sign, even if a signature is called for. With a hash, a
    // missing flag means sign and only an explicit false means don't.
    for (const auto &c : {Case{std::nullopt, true, false}, Case{QStringLiteral("h"), std::nullopt, true},
                          Case{QStringLiteral("h"), false, false}}) {
        link.sent.clear();
        auto model = liveModel();
        testing_support::wait(model->respondToApproval(approval(c.hash, c.required), allow));
        ASSERT_EQ(link.sentOf("approval.respond").size(), 1);
        const auto params = link.sentOf("approval.respond").at(0).params;
        if (!c.signs) {
            // QJsonObject returns its keys sorted, so the list is in alphabetical order. The exact
            // comparison also shows that no signing field slipped in.
            EXPECT_EQ(params.keys(), (QStringList{"approval_id", "option_id", "session_id"}));
            continue;
        }
        // The expiry is cut to whole seconds before the 120 are added. At 1000.9 that gives 1120,
        // where rounding would give 1121.
        const auto expected = qint64(std::trunc(Clock::current().now().unixSeconds())) + 120;
        EXPECT_EQ(params.value("expires_at").toInteger(), expected);
        EXPECT_EQ(params.value("device_id").toString(), QStringLiteral("DEVICE-1"));
        EXPECT_EQ(params.value("nonce").toString().size(), 32);
        EXPECT_FALSE(QByteArray::fromBase64(params.value("signature").toString().toLatin1()).isEmpty());
    }
    // No key: nothing is sent and the chat says why.
    link.key.reset();
    link.sent.clear();
    auto model = liveModel();
    testing_support::wait(model->respondToApproval(approval(QStringLiteral("h"), true), allow));
    EXPECT_TRUE(link.sent.isEmpty());
    EXPECT_EQ(model->problem(),
              QStringLiteral("This device isn't registered with the server's Vantle Daemon, so it "
                             "can't sign approvals."));
}

TEST_F(ChatLink, TheSigningMessageLengthPrefixesEachInput)
{
    // Each byte of the number is different, so a wrong byte order would show in the result.
    const auto message = approvalSigningMessage("s", "a", "o", "h", "n", 0x0102030405060708);
    // Each text is preceded by its length in four bytes, highest first: 0x12 is 18, the length of
    // the leading label, and 00000001 73 is the single letter s. The number at the end has a fixed
    // eight bytes and no length.
    const auto expected = QByteArray::fromHex("00000012") + QByteArray("vantle-approval-v1")
        + QByteArray::fromHex("0000000173"
                              "0000000161"
                              "000000016f"
                              "0000000168"
                              "000000016e")
        + QByteArray::fromHex("0102030405060708");
    EXPECT_EQ(message, expected);
    // Moving a character between fields changes the bytes.
    EXPECT_NE(approvalSigningMessage("sa", "", "o", "h", "n", 1), approvalSigningMessage("s", "a", "o", "h", "n", 1));
}

TEST_F(ChatLink, AQuestionRefusedWithCodeMinus32002KeepsTheEarlierProblem)
{
    QuestionItem item;
    item.request.questionId = QStringLiteral("q1");
    auto model = liveModel();
    model->setProblem(QStringLiteral("earlier"));
    // Three answers for the three calls below, used in order: the special code, an ordinary error
    // and a success.
    link.fail("question.answer", CoreError::daemonError(-32002, QStringLiteral("closed")));
    link.fail("question.answer", CoreError::daemonError(-32000, QStringLiteral("Nope.")));
    link.answer("question.answer", QJsonObject{});
    testing_support::wait(model->answerQuestion(item, QStringLiteral("decline"), std::nullopt));
    EXPECT_EQ(model->problem(), QStringLiteral("earlier"));
    ASSERT_FALSE(link.sent.isEmpty());
    // An answer without content leaves the field out of the request instead of sending an empty
    // one.
    EXPECT_FALSE(link.sent.at(0).params.contains("content"));
    testing_support::wait(model->answerQuestion(item, QStringLiteral("decline"), std::nullopt));
    // Any code but the special one is shown and takes the place of the earlier problem. The
    // success after it clears the problem.
    EXPECT_NE(model->problem(), QStringLiteral("earlier"));
    testing_support::wait(model->answerQuestion(item, QStringLiteral("accept"), QMap<QString, JSONValue>{{"x", 1}}));
    EXPECT_FALSE(model->problem());
}

// ---- New chat with a summary --------------------------------------------------------------

TEST_F(ChatLink, AQuickCompactionBesideAHeldMessageStillForks)
{
    auto model = liveModel();
    // A message held from before stays pending all along.
    link.connected = false;
    testing_support::wait(model->send({text(QStringLiteral("held"))}, false));
    link.connected = true;
    model->setIsAttached(false);
    link.answer("session.fork", QJsonObject{{"session", sessionJson(QStringLiteral("fork-1"))}});
    std::optional<SessionInfo> forked;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that lives as long as the task.
    auto run = [&]() -> QCoro::Task<void> {
        forked = co_await model->compact();
        done = true;
    };
    auto task = run();
    testing_support::drainEvents();
    // Taking the first prompt relies on the held message never having been sent. The ID is needed
    // so that the event below is matched with the compaction's own message.
    const auto id = link.sentOf("session.prompt").value(0).params.value("client_id").toString();
    // The whole turn happens between two checks: status never seen as working.
    model->receive(userMessage(1, QStringLiteral("/compact"), id));
    // The events are delivered without running the event loop between them, so a check that polls
    // the status finds the chat idle before and after and must recognise the turn by other means.
    model->receive(status(2, SessionStatus::working));
    model->receive(envelope(3, SessionEvent::TurnEnd{}));
    model->receive(status(4, SessionStatus::idle));
    advance(0.5);
    ASSERT_TRUE(done);
    ASSERT_TRUE(forked);
    EXPECT_EQ(forked->id, QStringLiteral("fork-1"));
    // The one left is the held message. The compaction must not wait for the pending list to
    // become empty, or it would never finish here.
    EXPECT_EQ(model->pending().size(), 1);
}

TEST_F(ChatLink, ACompactionThatNeverBeginsFailsAfterItsCountedWait)
{
    auto model = liveModel();
    bool failed = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            // No event is ever delivered, so the compaction prompt is accepted but its turn never
            // starts.
            co_await model->compact();
        } catch (const CompactUnfinished &) {
            failed = true;
        }
    };
    auto task = run();
    // The limit lies at about 30 seconds: no failure yet at 29.9, and the exception by 30.3. The
    // margin leaves room for the separate waits to add up.
    advance(29.9);
    EXPECT_FALSE(failed);
    advance(0.4);
    EXPECT_TRUE(failed);
    // Without a finished summary there must be no new chat, so the fork request must not have been
    // sent.
    EXPECT_TRUE(link.sentOf("session.fork").isEmpty());
}

} // namespace
