// The chat model: intake, batching on the manual clock, publication and the side effects of events.

#include "ChatTestSupport.h"

#include "chat/session/ChatAttacher.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/DraftSetup.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "TestSupport.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <map>
#include <memory>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// Counts every change notification of a model, by signal name.
class Notifications {
public:
    // Starting at methodOffset() skips inherited methods, so signals of QObject such as destroyed
    // are not counted. The spies listen from here on: create the object after the setup, and the
    // counts cover just the steps that follow.
    explicit Notifications(SessionModel *model)
    {
        const auto *meta = model->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const auto method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies[QString::fromLatin1(method.name())] = std::make_unique<QSignalSpy>(model, method);
        }
    }
    // A total of 0 proves that no signal of the model fired at all, including ones the test does
    // not name.
    int total() const
    {
        int sum = 0;
        for (const auto &[name, spy] : m_spies)
            sum += int(spy->count());
        return sum;
    }
    // at() throws for an unknown name, so a misspelled signal breaks the test instead of reading
    // as 0 notifications.
    int operator[](const char *name) const { return int(m_spies.at(QString::fromLatin1(name))->count()); }

private:
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

// The clock and the connection are declared before the model, so they exist when it is built and
// are still there when it is destroyed.
struct ModelFixture : ::testing::Test {
    ScopedManualClock time;
    FakeConnection connection;
    std::unique_ptr<SessionModel> model = std::make_unique<SessionModel>(chatInfo(), &connection, false);
    // The seq of the last event sent through settle() or by the test. Tests raise it before use,
    // as in ++seq, so numbers go up without gaps.
    qint64 seq = 0;

    // Moving the clock alone is not enough: work that became due may still wait in the event loop.
    // Draining it makes the result visible to the next check.
    void advance(double s)
    {
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
    // Gives the model `count` settled rows: count + 1 user messages.
    void settle(int count)
    {
        // The bound is inclusive because the last message opens a turn that stays live. settle(3)
        // sends four messages, of which three become settled rows.
        for (int i = 0; i <= count; ++i) {
            ++seq;
            model->receive(userMessage(seq, QStringLiteral("m%1").arg(seq)));
        }
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(model->settledRows().size(), count);
    }
    // The defaults give a message that is not queued and was written before any event; afterSeq
    // matters when a recorded message is matched by its content.
    PendingMessage pendingMessage(const QString &clientID, const QString &body, qint64 afterSeq = 0, bool queued = false)
    {
        PendingMessage message;
        message.clientID = clientID;
        message.content = {text(body)};
        message.afterSeq = afterSeq;
        message.queued = queued;
        return message;
    }
};

} // namespace

TEST_F(ModelFixture, FlushDelayGrowsWithTheSettledRows)
{
    // The rows sit on both sides of each step: 0.1 s up to 39 settled rows, 0.15 s from 40 to 199
    // and 0.2 s from 200.
    const struct {
        int settled;
        double delay;
    } cases[] = {{0, 0.1}, {39, 0.1}, {40, 0.15}, {199, 0.15}, {200, 0.2}};
    for (const auto &c : cases) {
        model = std::make_unique<SessionModel>(chatInfo(), &connection, false);
        seq = 0;
        settle(c.settled);
        model->receive(agentText(++seq, QStringLiteral("piece")));
        // One millisecond short of the delay. With 40 settled rows the clock stands at 0.149 s and
        // the piece still waits; the next millisecond brings 0.15 s and the flush.
        advance(c.delay - 0.001);
        // Still the seq of the last user message, because a buffered piece does not count as
        // applied.
        EXPECT_EQ(model->lastSeq(), seq - 1) << c.settled;
        advance(0.001);
        EXPECT_EQ(model->lastSeq(), seq) << c.settled;
    }
}

TEST_F(ModelFixture, StreamedEventsJoinOneBatch)
{
    Notifications seen(model.get());
    model->receive(agentText(1, QStringLiteral("a")));
    model->receive(thought(2, QStringLiteral("b")));
    model->receive(toolCall(3, QStringLiteral("t")));
    // Text, thought and tool call share the timer that the first of them started; later pieces
    // neither add a timer nor show up early.
    EXPECT_EQ(time.clock.pendingTimers(), 1);
    EXPECT_TRUE(model->liveRows().isEmpty());
    advance(0.1);
    // Three events give two rows: the text is one, and the thought and the tool call share a
    // stretch of work.
    EXPECT_EQ(model->liveRows().size(), 2);
    // However many events a batch holds, it is published once.
    EXPECT_EQ(seen["liveRowsChanged"], 1);
    EXPECT_EQ(seen["lastSeqChanged"], 1);
    EXPECT_FALSE(model->streamFlush.has_value());
}

TEST_F(ModelFixture, OtherEventsApplyTheWaitingBatchFirst)
{
    model->receive(agentText(1, QStringLiteral("Hel")));
    model->receive(agentText(2, QStringLiteral("lo")));
    // An error is not a streamed event and applies at once. The waiting text has to go in before
    // it, or the notice would stand above words that were sent earlier.
    model->receive(envelope(3, SessionEvent::Error{QStringLiteral("broke")}));
    ASSERT_EQ(model->liveRows().size(), 2);
    EXPECT_EQ(model->liveRows()[0].itemValue()->as<AgentMessageItem>()->text, QStringLiteral("Hello"));
    EXPECT_TRUE(model->liveRows()[1].itemValue()->is<NoticeItem>());
    EXPECT_FALSE(model->streamFlush.has_value());
    EXPECT_TRUE(model->streamed.isEmpty());
    // The cancelled flush task ends without applying anything more.
    advance(1);
    // The second that passed is well beyond the 0.1 s of the cancelled flush.
    EXPECT_EQ(model->lastSeq(), 3);
}

TEST_F(ModelFixture, AScrollingReaderHoldsTheBatchBackUpToTheLimit)
{
    // Nothing is waiting, but the call still records the time of a flush, and the limit of 0.4 s
    // is counted from that.
    model->flushStreamed(); // the previous flush: now
    model->setReaderScrolling(true);
    model->receive(agentText(1, QStringLiteral("a")));
    // Far beyond the usual 0.1 s, so it is the scrolling that holds the batch.
    advance(0.35);
    EXPECT_EQ(model->lastSeq(), 0);
    advance(0.05); // 0.4 s after the previous flush
    EXPECT_EQ(model->lastSeq(), 1);
}

TEST_F(ModelFixture, ARecentMoveHoldsTheBatchUntilItSettles)
{
    model->flushStreamed();
    // A single move rather than ongoing scrolling. It holds the batch until 0.3 s have passed
    // since the move, which here falls before the limit of 0.4 s after the flush.
    model->noteReaderMove();
    model->receive(agentText(1, QStringLiteral("a")));
    advance(0.25);
    EXPECT_EQ(model->lastSeq(), 0);
    advance(0.05); // 0.3 s after the move, before 0.4 s after the flush
    EXPECT_EQ(model->lastSeq(), 1);
}

TEST_F(ModelFixture, TheFirstBatchOfANewModelIsNeverHeldBack)
{
    // No flush came before, so there is no time to count the limit from. The batch goes out after
    // its normal 0.1 s even though the reader is scrolling.
    model->setReaderScrolling(true);
    model->receive(agentText(1, QStringLiteral("a")));
    advance(0.1);
    EXPECT_EQ(model->lastSeq(), 1);
}

TEST_F(ModelFixture, TheReaderStoppingFlushesAtOnce)
{
    model->setReaderScrolling(true);
    model->receive(agentText(1, QStringLiteral("a")));
    // The clock does not move in this test: the change to not scrolling applies the waiting piece
    // within the call.
    model->setReaderScrolling(false);
    EXPECT_EQ(model->lastSeq(), 1);
}

TEST_F(ModelFixture, PublicationWritesOnlyWhatChanged)
{
    settle(3);
    model->receive(agentText(++seq, QStringLiteral("first")));
    advance(0.1);
    Notifications seen(model.get());
    // The address of the list's data. If it is the same later, the settled rows were neither
    // rebuilt nor copied, which comparing their values could not show.
    const auto settledData = model->settledRows().constData();

    // Nothing has changed since the last publication, so publishing again must be silent.
    model->publish();
    EXPECT_EQ(seen.total(), 0);

    // A streamed piece rewrites the live rows and lastSeq; the settled rows stay as they were.
    model->receive(agentText(++seq, QStringLiteral(" more")));
    advance(0.1);
    EXPECT_EQ(seen["liveRowsChanged"], 1);
    EXPECT_EQ(seen["lastSeqChanged"], 1);
    EXPECT_EQ(seen["settledRowsChanged"], 0);
    EXPECT_EQ(seen["settledTurnsChanged"], 0);
    EXPECT_EQ(seen["infoChanged"], 0); // only lastSeq and updatedAt moved
    EXPECT_EQ(model->settledRows().constData(), settledData);

    // A new user message settles the turn.
    model->receive(userMessage(++seq, QStringLiteral("next")));
    // Unlike streamed text, a user message is applied and published at once, so no time needs to
    // pass here.
    EXPECT_EQ(seen["settledRowsChanged"], 1);
    // settle(3) left four user messages, three settled and one live. That one and the agent's
    // answer now join them, which makes five, and the new message is the single live row.
    EXPECT_EQ(model->settledRows().size(), 5);
    EXPECT_EQ(model->liveRows().size(), 1);
    // The seq is 7 here, so the key is 5: the agent message keeps the seq of its first piece as
    // its id, although the piece of seq 6 was added to it.
    EXPECT_EQ(model->settledTurns().value(QString::number(seq - 2)), TurnReplies{QStringLiteral("first more")});

    // A title changes the summary at once.
    model->receive(envelope(++seq, SessionEvent::Title{QStringLiteral("Plans")}));
    EXPECT_EQ(seen["infoChanged"], 1);
    EXPECT_EQ(model->info().title, QStringLiteral("Plans"));
}

TEST_F(ModelFixture, TheSummaryIsRewrittenAfterAMinuteOfEvents)
{
    Notifications seen(model.get());
    auto e = agentText(1, QStringLiteral("a"));
    e.at = eventTime(0).addingSeconds(59);
    model->receive(envelope(2, SessionEvent::TurnEnd{QStringLiteral("end_turn")}));
    EXPECT_EQ(seen["infoChanged"], 0);
    auto late = envelope(3, SessionEvent::TurnEnd{QStringLiteral("end_turn")});
    // A full minute after eventTime(0). Moves of lastSeq and updatedAt alone are not worth a
    // notification until then, so the turn end before this one left the summary as it was.
    late.at = eventTime(0).addingSeconds(60);
    model->receive(late);
    EXPECT_EQ(seen["infoChanged"], 1);
    // The summary's own lastSeq has caught up with the events.
    EXPECT_EQ(model->info().lastSeq, 3);
}

TEST_F(ModelFixture, PublishedSettledRowsAndTurnsFollowTheState)
{
    // Settled rows are published by growing at the end; after every event they, and their turns,
    // must equal what a rebuild from the state's rows gives.
    GoalState goal;
    goal.text = QStringLiteral("g");
    goal.state = GoalPhase::running;
    // The script covers what can go wrong with growing at the end: a plan that first comes at seq
    // 3 and again at 14, when its row is long settled, turns started by a goal, and turns with
    // several answers.
    const QList<EventEnvelope> script = {
        userMessage(1, QStringLiteral("one")),
        agentText(2, QStringLiteral("a")),
        envelope(3, SessionEvent::Plan{{PlanEntry{QStringLiteral("p"), QStringLiteral("pending"), {}}}}),
        agentText(4, QStringLiteral("b")),
        userMessage(5, QStringLiteral("two")),
        thought(6, QStringLiteral("t")),
        agentText(7, QStringLiteral("c")),
        userMessage(8, QStringLiteral("three"), std::nullopt, QStringLiteral("user_goal")),
        envelope(9, SessionEvent::Goal{goal}),
        agentText(10, QStringLiteral("d")),
        userMessage(11, QStringLiteral("Your goal: g"), std::nullopt, QStringLiteral("goal")),
        agentText(12, QStringLiteral("e")),
        userMessage(13, QStringLiteral("four")),
        envelope(14, SessionEvent::Plan{{PlanEntry{QStringLiteral("p"), QStringLiteral("done"), {}}}}),
        agentText(15, QStringLiteral("f")),
        userMessage(16, QStringLiteral("five")),
    };
    for (const auto &e : script) {
        model->receive(e);
        // Applies streamed events without waiting for the clock, so the comparison below can be
        // made after each single event.
        model->flushStreamed();
        // liveStart divides the state's rows: those before it must equal the settled rows and
        // those from it on the live rows, with none missing or shown twice.
        const auto &rows = model->state.rows;
        EXPECT_EQ(model->settledRows(), TranscriptRows(rows.cbegin(), rows.cbegin() + model->state.liveStart)) << e.seq;
        // The turns are kept up to date step by step, so they are compared with a fresh
        // computation over all settled rows.
        EXPECT_EQ(model->settledTurns(), SessionModel::turns(model->settledRows())) << e.seq;
        EXPECT_EQ(model->liveRows(), TranscriptRows(rows.cbegin() + model->state.liveStart, rows.cend())) << e.seq;
    }
    // The plan at seq 3 splits the first answer in two. Both texts belong to one turn, which is
    // filed under the id of its last agent message, 4.
    EXPECT_EQ(model->settledTurns().value(QStringLiteral("4")), (TurnReplies{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(ModelFixture, AReplacedSettledRowIsPublishedInItsPlace)
{
    // A plan in the first turn, settled by later turns, is replaced again and again: each time the
    // published row is changed in its place and every other settled row stays the very same value,
    // in the same order; followers are told the one row.
    const auto plan = [](qint64 at, const char *status) {
        return envelope(at, SessionEvent::Plan{{PlanEntry{QStringLiteral("p"), QString::fromLatin1(status), {}}}});
    };
    const QList<EventEnvelope> script = {
        userMessage(1, QStringLiteral("one")),
        agentText(2, QStringLiteral("a")),
        plan(3, "pending"),
        envelope(
            4, SessionEvent::ApprovalRequest{ApprovalRequest{QStringLiteral("x"), {}, QStringLiteral("rm"), {}, {}, {}, {}, {}}}),
        userMessage(5, QStringLiteral("two")),
        agentText(6, QStringLiteral("b")),
        userMessage(7, QStringLiteral("three"))};
    for (const auto &e : script)
        model->receive(e);
    model->flushStreamed();
    // Looked up by item id instead of written as numbers, so the test does not depend on how the
    // script's rows are laid out.
    const auto planRow = model->state.rowOfItem().find(QStringLiteral("plan"))->row;
    const auto approvalRow = model->state.rowOfItem().find(QStringLiteral("approval:x"))->row;
    // The approval comes after the plan, so if its row is settled, so is the plan's. Without this
    // the test would watch live rows and prove nothing.
    ASSERT_LT(approvalRow, model->settledRows().size());
    // Collects the address of each settled record. Equal addresses mean the same record and not
    // just an equal copy. The script has no thoughts or tool calls, so its rows all hold a single
    // item to visit.
    const auto records = [this] {
        QList<const void *> out;
        for (const auto &row : model->settledRows())
            out << row.itemValue()->visit([](const auto &record) { return static_cast<const void *>(&record); });
        return out;
    };
    const auto before = records();
    const auto turns = model->settledTurns();
    // Created after the setup, so just the three edits below are counted.
    Notifications seen(model.get());

    model->receive(plan(8, "in_progress"));
    model->receive(plan(9, "completed"));
    // The two plans above are streamed and still wait. This event is not, so it first applies and
    // publishes them together and then publishes its own change: two notifications for three
    // events.
    model->receive(envelope(10, SessionEvent::ApprovalResolved{QStringLiteral("x"), QStringLiteral("once"), {}, {}}));
    const auto after = records();
    ASSERT_EQ(after.size(), before.size());
    // The edited rows are skipped because their records are replaced. A changed address in another
    // row would mean more was rebuilt than needed.
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (i != planRow && i != approvalRow) {
            EXPECT_EQ(after[i], before[i]) << "row " << i << " is the same value";
        }
    }
    EXPECT_EQ(model->settledRows().at(planRow).itemValue()->as<PlanItem>()->entries.first().status, QStringLiteral("completed"));
    EXPECT_TRUE(model->settledRows().at(approvalRow).itemValue()->as<ApprovalItem>()->chosenOptionID);
    // A turn consists of the agent's texts, and neither a plan nor an answered approval changes
    // those.
    EXPECT_EQ(model->settledTurns(), turns);
    EXPECT_EQ(seen["settledRowsChanged"], 2) << "the two plans came in one batch";
    EXPECT_EQ(seen["settledTurnsChanged"], 0);
    // Describes the latest publication alone. The plan's row was edited in the one before it, so
    // edited names just the approval's row.
    const auto &change = model->settledChange();
    EXPECT_FALSE(change.whole);
    EXPECT_EQ(change.edited, QList<int>{approvalRow});
    // The rows added start at grewFrom; when it equals the size, there are none.
    EXPECT_EQ(change.grewFrom, model->settledRows().size()) << "nothing added";
    const auto &rows = model->state.rows;
    EXPECT_EQ(model->settledRows(), TranscriptRows(rows.cbegin(), rows.cbegin() + model->state.liveStart));
}

// A turn collects the texts of the agent messages in it and is filed under the id of the last one.
// The work row between a1 and a2 neither ends the turn nor adds its thought to the texts.
TEST(SessionModelTurns, TurnsOfRows)
{
    const auto user = [](const QString &id) {
        return TranscriptRow::item(UserMessageItem{id, {}, {}, {}, false, false, {}, {}});
    };
    const auto agent = [](const QString &id, const QString &body) { return TranscriptRow::item(AgentMessageItem{id, body, {}}); };
    const TranscriptRows rows = {
        user(QStringLiteral("u1")),
        agent(QStringLiteral("a1"), QStringLiteral("x")),
        TranscriptRow::work(
            WorkStretch{{ThoughtItem{QStringLiteral("t"), QStringLiteral("no"), {}, {}}, toolItem(QStringLiteral("tool:1"))}}),
        agent(QStringLiteral("a2"), QStringLiteral("y")),
        user(QStringLiteral("u2")),
        user(QStringLiteral("u3")), // a turn without agent messages adds nothing
        agent(QStringLiteral("a3"), QStringLiteral("z")),
        TranscriptRow::item(NoticeItem{QStringLiteral("n"), NoticeItem::GoalContinues{}}),
        agent(QStringLiteral("a4"), QStringLiteral("w")),
    };
    // u2 is followed directly by u3 and leaves no entry. The notice that the goal continues ends a
    // turn as a user message does, so a3 and a4 stand apart although no user message lies between
    // them.
    const TurnTexts expected = {
        {QStringLiteral("a2"), {QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("a3"), {QStringLiteral("z")}},
        {QStringLiteral("a4"), {QStringLiteral("w")}},
    };
    EXPECT_EQ(SessionModel::turns(rows), expected);
}

TEST_F(ModelFixture, ReplayBuffersEverythingUntilItIsComplete)
{
    // An empty list is not the same as none: its presence is what makes the model collect events
    // instead of applying them.
    model->attacher().replay = QList<EventEnvelope>();
    // The replay is complete when the event with this seq arrives, which then applies everything
    // collected.
    model->attacher().replayedTo = 3;
    model->receive(agentText(1, QStringLiteral("a")));
    model->receive(envelope(2, SessionEvent::Error{QStringLiteral("x")}));
    // An error event would normally apply at once; during a replay it is held back like the text.
    EXPECT_EQ(model->lastSeq(), 0);
    EXPECT_EQ(model->attacher().replay->size(), 2);
    model->receive(agentText(3, QStringLiteral("b")));
    EXPECT_FALSE(model->attacher().replay.has_value());
    EXPECT_EQ(model->lastSeq(), 3);
    // The error lies between the two pieces of text, so they stay two messages and the notice is
    // the third row.
    EXPECT_EQ(model->liveRows().size(), 3);
}

TEST_F(ModelFixture, AReplayIsAppliedInSequenceOrderWhateverOrderItArrivedIn)
{
    // A live event sent while the attach was on its way comes ahead of the older events the
    // attach replays, and again with them.
    model->attacher().replay = QList<EventEnvelope>();
    // The event of seq 3 arrives first and comes again at the end. Applied as they arrive, 1 and 2
    // would come after a higher seq, so the list has to be sorted first.
    for (const qint64 n : {3, 1, 2, 3})
        model->receive(userMessage(n, QStringLiteral("m%1").arg(n), QStringLiteral("m%1").arg(n)));
    // No replayedTo was set in this test, so the arriving events do not end the replay and it is
    // finished by hand.
    model->finishReplay(3);
    EXPECT_FALSE(model->attacher().replay.has_value());
    EXPECT_EQ(model->lastSeq(), 3);
    QStringList shown;
    // Settled rows followed by live rows give the order the reader sees. The doubled event must
    // appear once.
    for (const auto *rows : {&model->settledRows(), &model->liveRows()})
        for (const auto &row : *rows)
            shown << row.id();
    EXPECT_EQ(shown.join(' '), QStringLiteral("user:m1 user:m2 user:m3"));
}

TEST_F(ModelFixture, RecordedMessagesSettlePendingOnes)
{
    // The first message could match any event by content; the second has afterSeq 4, so only an
    // event after seq 4 can settle it.
    model->setPending({pendingMessage(QStringLiteral("c1"), QStringLiteral("one")),
                       pendingMessage(QStringLiteral("c2"), QStringLiteral("hello"), 4)});
    // A client id that matches nothing settles nothing, without falling back to the content.
    model->receive(userMessage(5, QStringLiteral("hello"), QStringLiteral("other")));
    // The body and the seq would fit c2, but the event carries the client id other, and an id is
    // taken at its word.
    EXPECT_EQ(model->pending().size(), 2);
    // Without a client id: content and afterSeq decide.
    model->receive(userMessage(6, QStringLiteral("  hello\n")));
    ASSERT_EQ(model->pending().size(), 1);
    // A settled message leaves the pending list but is remembered here, until the agent shows
    // signs of work.
    EXPECT_EQ(model->credentialWait().lastRecorded->clientID, QStringLiteral("c2"));
    // A repeated seq changes no state but still settles.
    model->receive(userMessage(6, QStringLiteral("one"), QStringLiteral("c1")));
    EXPECT_TRUE(model->pending().isEmpty());
    // The items of seq 5 and 6; the repeated event added none.
    EXPECT_EQ(model->state.items.size(), 2);
    // The agent's work clears the recorded message.
    model->receive(envelope(7, SessionEvent::TurnEnd{QStringLiteral("end_turn")}));
    EXPECT_FALSE(model->credentialWait().lastRecorded.has_value());
}

TEST_F(ModelFixture, UnqueuedMessagesComeBack)
{
    const auto unqueued = [](QList<UnqueuedMessage> messages, const QString &reason) {
        return SessionEvent::Unqueued{std::move(messages), reason};
    };
    // The content is left empty, so the text that returns to the composer must come from the
    // model's own pending message.
    const auto entry = [](std::optional<QString> clientID, std::optional<QString> source) {
        return UnqueuedMessage{std::move(clientID), {}, std::move(source)};
    };
    model->setPending({pendingMessage(QStringLiteral("a"), QStringLiteral("A"), 0, true),
                       pendingMessage(QStringLiteral("b"), QStringLiteral("B"), 0, true),
                       pendingMessage(QStringLiteral("c"), QStringLiteral("C"), 0, true)});
    // A message that was removed on purpose leaves the list and is not offered again.
    model->receive(envelope(1, unqueued({entry(QStringLiteral("a"), {})}, QStringLiteral("removed"))));
    model->receive(envelope(
        2, unqueued({entry(QStringLiteral("b"), QStringLiteral("schedule")), entry({}, {})}, QStringLiteral("stopped"))));
    // Only c is left. The message b came from a schedule and not from the user's typing, so it
    // does not return to the composer, and the entry without a client id matches nothing.
    EXPECT_EQ(model->pending().size(), 1);
    EXPECT_TRUE(model->composerText().isEmpty());

    // Stopped, and with no source named, it counts as the user's own message and goes back into
    // the composer, with a note that says so.
    model->receive(envelope(3, unqueued({entry(QStringLiteral("c"), {})}, QStringLiteral("stopped"))));
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("C"));
    EXPECT_EQ(model->composerNote(), QStringLiteral("Your queued message is back in the box."));

    // With a draft in the composer the message returns to the list as not sent.
    model->setPending({pendingMessage(QStringLiteral("d"), QStringLiteral("D"), 0, true)});
    model->receive(envelope(4, unqueued({entry(QStringLiteral("d"), QStringLiteral("user"))}, QStringLiteral("stopped"))));
    ASSERT_EQ(model->pending().size(), 1);
    // The text already in the composer must not be overwritten, so the message waits in the list,
    // marked as not sent and no longer as queued.
    EXPECT_TRUE(model->pending()[0].notSent);
    EXPECT_FALSE(model->pending()[0].queued);
    EXPECT_EQ(model->composerText(), QStringLiteral("C"));
}

TEST_F(ModelFixture, StrandedQueuedMessagesReturnAfterTheGrace)
{
    model->receive(status(1, SessionStatus::idle)); // no queued message: no check
    EXPECT_FALSE(model->pendingQueue().strandedCheck.has_value());

    // From here on there is a queued message that could be stranded if the chat falls idle without
    // sending it.
    model->setPending({pendingMessage(QStringLiteral("q"), QStringLiteral("queued one"), 0, true)});
    model->receive(status(2, SessionStatus::working));
    // While the agent works the message may still get its turn, so no check is started.
    EXPECT_FALSE(model->pendingQueue().strandedCheck.has_value());
    model->receive(status(3, SessionStatus::idle));
    advance(2);
    model->receive(status(4, SessionStatus::idle)); // restarts the 3 s
    // 4.5 s after the first idle but 2.5 s after the second, which is the one that counts. The
    // last 0.5 s completes the 3 s.
    advance(2.5);
    EXPECT_EQ(model->pending().size(), 1);
    advance(0.5);
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->composerText(), QStringLiteral("queued one"));
}

TEST_F(ModelFixture, ModelChoiceIsConfirmedByConfigEvents)
{
    model->setPendingModelName(QStringLiteral("opus"));
    // This event carries a list of options as well, but it is an empty one from an agent event and
    // does not confirm the choice.
    model->receive(envelope(1, SessionEvent::Agent{QStringLiteral("codex"), {}, {}, QList<ConfigOption>{}, {}}));
    EXPECT_EQ(model->pendingModelName(), QStringLiteral("opus"));
    // A config event ends the waiting whatever it holds; here it is empty.
    model->receive(envelope(2, SessionEvent::Config{{}}));
    EXPECT_EQ(model->pendingModelName(), std::nullopt);
}

TEST_F(ModelFixture, CredentialWaits)
{
    model->receive(envelope(1, SessionEvent::NeedsCredential{QStringLiteral("claude"), QStringLiteral("sign in")}));
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("claude"));
    // The refresh of the agent list is started by the event but runs from the event loop, so it is
    // counted after draining.
    testing_support::drainEvents();
    EXPECT_EQ(connection.agentRefreshes, 1);
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("claude")); // the agent is not listed
    // The daemon ends the refused turn right after: that is no sign of work.
    model->receive(envelope(2, SessionEvent::TurnEnd{QStringLiteral("error")}));
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("claude"));

    // The agent at work ends the wait.
    model->receive(agentText(3, QStringLiteral("working")));
    // Text is buffered, and the wait ends when it is applied, not when it arrives.
    model->flushStreamed();
    EXPECT_EQ(model->awaitingCredential(), std::nullopt);

    // An error while the chat's agent is listed as missing its key starts one.
    AgentInfo agent;
    agent.id = QStringLiteral("claude");
    agent.installed = true;
    agent.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
    // From now on the chat's agent is listed as installed, along with the key it uses. This is
    // what lets a plain error be read as a missing credential.
    connection.agentList = {agent};
    model->receive(envelope(4, SessionEvent::Error{QStringLiteral("no key")}));
    EXPECT_EQ(model->awaitingCredential(), QStringLiteral("claude"));
}

TEST_F(ModelFixture, DaemonVersionGates)
{
    // Queue editing starts with 0.5.2. A later version with a suffix such as -beta counts as
    // supporting it, and an unknown version does not.
    const struct {
        std::optional<QString> version;
        bool supports;
    } cases[] = {{QStringLiteral("0.5.1"), false},
                 {QStringLiteral("0.5.2"), true},
                 {QStringLiteral("0.6.0-beta"), true},
                 {std::nullopt, false}};
    for (const auto &c : cases) {
        // The same model answers all cases, so the version has to be read at each call and not
        // once at the start.
        connection.version = c.version;
        EXPECT_EQ(model->supportsQueueEditing(), c.supports);
    }
    // A model may exist without a connection; its questions then get a plain no or none.
    SessionModel orphan(chatInfo(), nullptr, false);
    EXPECT_FALSE(orphan.supportsQueueEditing());
    EXPECT_EQ(orphan.approvalKey(), std::nullopt);
}

TEST(SessionModelDraft, DraftsStartFromTheSavedChoices)
{
    ScopedManualClock time;
    FakeConnection connection;
    // No saved choices: the draft uses claude, asks for permission and has no keys. Its folder is
    // empty because the connection does not know a home folder yet.
    SessionModel bare(&connection, std::nullopt);
    EXPECT_EQ(bare.info().agent, QStringLiteral("claude"));
    EXPECT_EQ(bare.info().permissions, Permissions::ask);
    EXPECT_EQ(bare.info().keys, std::nullopt);
    EXPECT_EQ(bare.info().cwd, QString());
    EXPECT_TRUE(bare.draftSetup().draftConfig.isEmpty());
    EXPECT_TRUE(bare.isDraft());
    EXPECT_TRUE(bare.isAttached());
    EXPECT_FALSE(bare.awaitingHistory());
    EXPECT_TRUE(bare.info().id.startsWith(QStringLiteral("draft-")));
    // Two drafts made the same way must get different ids, or the state kept for one would be
    // mixed with the other's.
    EXPECT_NE(SessionModel(&connection, std::nullopt).info().id, bare.info().id);

    AgentInfo codex;
    // The agent's list of keys decides which saved keys a draft takes over: codex lists
    // OPENAI_API_KEY and no other.
    codex.id = QStringLiteral("codex");
    codex.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    connection.agentList = {codex};
    connection.homeFolder = QStringLiteral("/home/me");
    ChatDefaults defaults;
    defaults.agent = QStringLiteral("codex");
    // With a capital letter this is not a known value. It must fall back to asking, not to the
    // nearest match, as that would grant more than was saved.
    defaults.permissions = QStringLiteral("Full");
    defaults.keys = {{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("fp")}};
    defaults.config = {{QStringLiteral("model"), QStringLiteral("o3")}};
    SessionModel draft(&connection, defaults);
    EXPECT_EQ(draft.info().permissions, Permissions::ask);
    EXPECT_EQ(draft.info().keys, std::nullopt); // filtered away: none, not an empty map
    // No folder was saved, so the home folder reported by the connection is used.
    EXPECT_EQ(draft.info().cwd, QStringLiteral("/home/me"));
    EXPECT_EQ(draft.draftSetup().draftConfig, defaults.config);

    // The same defaults with a valid spelling, a key the agent lists and a folder: now each of
    // them is kept, and the saved folder goes before the home folder.
    defaults.permissions = QStringLiteral("full");
    defaults.keys = {{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("fp")}};
    defaults.folder = QStringLiteral("/srv");
    SessionModel kept(&connection, defaults);
    EXPECT_EQ(kept.info().permissions, Permissions::full);
    EXPECT_EQ(kept.info().keys, defaults.keys);
    EXPECT_EQ(kept.info().cwd, QStringLiteral("/srv"));
}
