// History paging: a page of older events put in front of a chat's state must leave exactly the
// state (and the published rows and turns) that building it from all events gives, whatever lies
// across the join: streamed text, work stretches, tool calls, approvals, plans, goal runs, links.

#include "ChatTestSupport.h"

#include "chat/session/EventLog.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "chat/session/SessionState.h"
#include "core/Clock.h"
#include "TestSupport.h"

#include <QJsonArray>

#include <random>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// The summary of a chat whose daemon count stands above every event of the tests, as the
// summary does in a chat model: applying events again does not move it.
SessionInfo pagedInfo()
{
    auto info = chatInfo();
    // The longest chat in these tests ends at seq 4000, well below this count.
    info.lastSeq = 1000000;
    return info;
}

// Takes a plain list as well as an EventLog, since it only walks the events from oldest to newest.
// Its result is the reference for the paged states, so it goes through apply alone and never
// through prepend.
template <typename Events>
SessionState built(const Events &events)
{
    SessionState state(pagedInfo());
    for (const auto &envelope : events)
        state.apply(envelope);
    return state;
}

// Every field of the state that building decides, compared with a state built from scratch.
void expectSame(const SessionState &actual, const SessionState &expected, const std::string &where)
{
    SCOPED_TRACE(where);
    // The sizes are asserted before the loops index both lists, because a failed ASSERT leaves
    // this function and so keeps at(i) in range. It leaves only this function, though: callers
    // have to look at HasFatalFailure themselves to stop.
    ASSERT_EQ(actual.items.size(), expected.items.size());
    for (qsizetype i = 0; i < expected.items.size(); ++i)
        ASSERT_EQ(actual.items.at(i), expected.items.at(i)) << "item " << expected.items.at(i).id().toStdString();
    ASSERT_EQ(actual.rows.size(), expected.rows.size());
    for (qsizetype i = 0; i < expected.rows.size(); ++i)
        ASSERT_EQ(actual.rows.at(i), expected.rows.at(i)) << "row " << i;
    // The loop below looks up only the ids of the expected items. Comparing the sizes as well
    // shows entries left behind for items that a join has merged away.
    EXPECT_EQ(actual.indexByID().size(), expected.indexByID().size());
    EXPECT_EQ(actual.rowOfItem().size(), expected.rowOfItem().size());
    EXPECT_EQ(actual.seqOfItem().size(), expected.seqOfItem().size());
    for (const auto &item : expected.items) {
        const auto &id = item.id();
        EXPECT_EQ(actual.seqOfItem().find(id), expected.seqOfItem().find(id)) << id.toStdString();
        EXPECT_EQ(actual.indexByID().find(id), expected.indexByID().find(id)) << id.toStdString();
        EXPECT_EQ(actual.rowOfItem().find(id), expected.rowOfItem().find(id)) << id.toStdString();
    }
    // These are EXPECT checks, so one run reports each field that differs. They do not count as
    // fatal failures, and paging goes on after them.
    EXPECT_EQ(actual.liveStart, expected.liveStart);
    EXPECT_EQ(actual.lastSeq, expected.lastSeq);
    EXPECT_EQ(actual.currentGoalIndex, expected.currentGoalIndex);
    EXPECT_EQ(actual.goalStartIndex, expected.goalStartIndex);
    EXPECT_EQ(actual.goalRunHasPrompt, expected.goalRunHasPrompt);
    EXPECT_EQ(actual.lastAgentSwitchID, expected.lastAgentSwitchID);
    EXPECT_EQ(actual.commands, expected.commands);
    EXPECT_EQ(actual.links, expected.links);
    EXPECT_EQ(actual.info, expected.info);
}

// Pages `events` into a state from its tail: the newest `tail` events first, then pages of the
// given sizes (the last one takes what is left), comparing with a full build after each page.
void pageThrough(const QList<EventEnvelope> &events, qsizetype tail, const std::function<qsizetype()> &pageSize,
                 const std::string &name)
{
    // Index of the oldest event held so far; everything before it is still to be paged. With 6
    // events and a tail of 4 it starts at 2, so events 3 to 6 are held and the first page ends
    // with event 2. A tail longer than the chat gives 0 and no paging.
    qsizetype start = std::max<qsizetype>(0, events.size() - tail);
    EventLog held;
    for (const auto &e : events.mid(start))
        held.append(e);
    SessionState state = built(held);
    while (start > 0) {
        // At least 1, so that the loop always moves on, and at most what is left, so that mid
        // never starts before the first event.
        const auto size = std::min(start, std::max<qsizetype>(1, pageSize()));
        const auto page = events.mid(start - size, size);
        // The state is given the log as it was before this page, the same events it was built
        // from. Only then does the page go into the log, which makes the log the full input for
        // the comparison build below. Swapping the two lines would hand prepend the page twice.
        state.prepend(page, held);
        held.prepend(page);
        start -= size;
        expectSame(state, built(held), name + " from " + std::to_string(start));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// ---- Event builders --------------------------------------------------------------------------

EventEnvelope goalEvent(qint64 seq, std::optional<QString> id, GoalPhase phase, std::optional<qint64> minutes = {})
{
    // The turn count takes the sequence number, so two goal events with the same id, phase and
    // minutes still differ from each other. An absent id is passed on as absent, which the scripts
    // use for goal runs that can be told apart only by their place in the chat.
    GoalState goal;
    goal.goalId = std::move(id);
    goal.text = QStringLiteral("ship it");
    goal.state = phase;
    goal.turns = seq;
    goal.maxMinutes = minutes;
    return envelope(seq, SessionEvent::Goal{goal});
}

EventEnvelope approval(qint64 seq, const QString &id)
{
    ApprovalRequest request;
    request.approvalId = id;
    request.title = QStringLiteral("Run it?");
    // The one option has the id "yes", the same id that the tests pass to resolved when an
    // approval is answered with a choice.
    request.options = {ApprovalOption{QStringLiteral("yes"), QStringLiteral("Yes"), QStringLiteral("allow_once")}};
    return envelope(seq, SessionEvent::ApprovalRequest{request});
}

// Without an option the approval is closed with no choice made. The id must be that of an earlier
// approval for the two events to belong together.
EventEnvelope resolved(qint64 seq, const QString &id, std::optional<QString> option)
{
    return envelope(seq, SessionEvent::ApprovalResolved{id, std::move(option), QStringLiteral("dev"), std::nullopt});
}

EventEnvelope question(qint64 seq, const QString &id)
{
    QuestionRequest request;
    request.questionId = id;
    request.message = QStringLiteral("Which?");
    return envelope(seq, SessionEvent::Question{request});
}

EventEnvelope questionClosed(qint64 seq, const QString &id)
{
    QuestionClosed closed;
    closed.questionId = id;
    closed.action = QStringLiteral("accept");
    return envelope(seq, SessionEvent::QuestionClosed{closed});
}

// A plan event carries no id of its own, so plans in one chat differ only by the status of their
// single step and by their place.
EventEnvelope plan(qint64 seq, const QString &status)
{
    return envelope(seq, SessionEvent::Plan{{PlanEntry{QStringLiteral("step"), status, {}}}});
}

// Only the id and the send flag vary. Two lists can therefore hold the same link with a different
// direction, or lack it altogether, which are the changes a later links event can bring.
ChatLink link(const QString &id, bool send)
{
    ChatLink out;
    out.linkId = id;
    out.peer.name = QStringLiteral("peer ") + id;
    out.peer.server = QStringLiteral("box");
    out.send = send;
    out.receive = true;
    return out;
}

EventEnvelope links(qint64 seq, QList<ChatLink> list)
{
    return envelope(seq, SessionEvent::Connections{std::move(list)});
}

EventEnvelope peerOut(qint64 seq, const QString &id)
{
    PeerMessageOut message;
    message.messageId = id;
    message.text = QStringLiteral("hello");
    message.status = QStringLiteral("sent");
    return envelope(seq, SessionEvent::PeerMessageOut{message});
}

EventEnvelope peerStatus(qint64 seq, const QString &id, const QString &status)
{
    return envelope(seq, SessionEvent::PeerMessageStatus{id, status, std::nullopt});
}

EventEnvelope agentSwitch(qint64 seq, const QString &id)
{
    // Names just the agent; the other four values of the event stay unset.
    return envelope(seq, SessionEvent::Agent{id, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
}

EventEnvelope commandList(qint64 seq, const QString &name)
{
    SlashCommand command;
    command.name = name;
    return envelope(seq, SessionEvent::Commands{{command}});
}

// A tool call event with the parts a call's events carry; `light` as the daemon's light form,
// with its output shortened and its picture left out.
EventEnvelope toolEvent(qint64 seq, const QString &id, bool update, std::mt19937 &random, bool light = false)
{
    // The order of the random draws is part of the test data. One more or one fewer draw here
    // changes every later event of a chat made from the same seed, and a light call already uses
    // one draw fewer, as it skips the choice of whether to carry content.
    auto fields = toolFields(id);
    // Gives 0 to n - 1. The modulo means that n must not be 0.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Each part is left out in a good share of the events: half have no status, two thirds no
    // title. An update then changes some parts of its call and has to leave the others as earlier
    // events set them, also when those events arrive in a later page.
    if (pick(2))
        fields.status = pick(2) ? QStringLiteral("completed") : QStringLiteral("in_progress");
    if (pick(3) == 0)
        fields.title = QStringLiteral("Edit %1").arg(seq);
    if (pick(3) == 0)
        fields.kind = QStringLiteral("edit");
    if (pick(3) == 0)
        fields.locations = QList<ToolCallFields::Location>{{QStringLiteral("a.txt"), qint64(seq % 7)}};
    // A light event always has content, and trimmed is set only together with content, so an event
    // without output is never marked as shortened.
    if (light || pick(3) == 0) {
        QList<ToolContent> content{ToolContent{ToolContent::Text{QStringLiteral("out %1").arg(seq)}}};
        if (pick(2))
            content.append(ToolContent{ToolContent::Diff{QStringLiteral("a.txt"), std::nullopt, QStringLiteral("x")}});
        if (light)
            content.append(ToolContent{ToolContent::Image{QStringLiteral("image/png"), QString()}});
        fields.content = content;
        fields.trimmed = light;
    }
    if (update)
        return envelope(seq, SessionEvent::ToolCallUpdate{fields});
    return envelope(seq, SessionEvent::ToolCall{fields});
}

// A random chat: mostly turns of user messages, streamed replies, thoughts and tool calls, with
// everything else that names an item or changes the goal run, links or commands now and then,
// some of it far from where it began. `userShare` is the percentage of user messages.
QList<EventEnvelope> randomChat(std::mt19937 &random, int count, int userShare = 12)
{
    // Each pass of the loop appends exactly one event, whichever branch it takes. The sequence
    // numbers therefore run from 1 to count without gaps, and the event at index i has the number
    // i + 1.
    QList<EventEnvelope> out;
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    QStringList tools, approvals, questions, peers;
    // The list must not be empty, since pick(0) would divide by zero. Each caller checks this
    // first.
    const auto some = [&](const QStringList &list) { return list.at(pick(int(list.size()))); };
    for (qint64 seq = 1; seq <= count; ++seq) {
        // One roll of 0 to 99 picks the kind of event. A branch that needs an earlier id passes
        // its rolls on while its list is empty: a roll of 55 before the first tool call makes a
        // plan, and a roll of 70 before the first approval makes a question.
        const int roll = pick(100);
        // Rolls that userShare shuts out fall through to agent text. With a share of 2, the rolls
        // 2 to 31 all stream text instead of 12 to 31, which gives long stretches without a user
        // message. Shares above 12 act like 12.
        if (roll < 12 && roll < userShare) {
            const int kind = pick(10);
            std::optional<QString> source;
            QString body = QStringLiteral("m%1").arg(seq);
            if (kind == 0)
                source = QStringLiteral("user_goal");
            else if (kind == 1)
                source = QStringLiteral("goal");
            else if (kind == 2)
                source = QStringLiteral("schedule");
            else if (kind == 3)
                body = QStringLiteral("Your goal: ship it");
            std::optional<QString> clientID;
            // Half of the messages have a client id. The reused ones come from c0 to c4, so the
            // messages 7 and 12 can both carry c2.
            if (pick(2))
                clientID = QStringLiteral("c%1").arg(pick(4) == 0 ? seq % 5 : seq); // now and then used twice
            out.append(userMessage(seq, body, clientID, source));
        } else if (roll < 32) {
            out.append(agentText(seq, QStringLiteral("a%1 ").arg(seq)));
        } else if (roll < 42) {
            out.append(thought(seq, QStringLiteral("t%1 ").arg(seq)));
        } else if (roll < 52) {
            const auto id = QStringLiteral("T%1").arg(seq);
            tools.append(id);
            out.append(toolEvent(seq, id, false, random, pick(4) == 0));
        } else if (roll < 62 && !tools.isEmpty()) {
            // Mostly one of the latest calls, sometimes one long past.
            const auto id = pick(4) == 0 ? some(tools) : tools.at(std::max<qsizetype>(0, tools.size() - 1 - pick(3)));
            // One in three is a second full call event under an id already used, rather than an
            // update, so a call's id can begin again far from its first event.
            out.append(toolEvent(seq, id, pick(3) != 0, random, pick(5) == 0));
        } else if (roll < 65) {
            out.append(plan(seq, pick(2) ? QStringLiteral("pending") : QStringLiteral("done")));
        } else if (roll < 68) {
            // Now and then an id asked before is asked again.
            const auto id = pick(5) == 0 && !approvals.isEmpty() ? some(approvals) : QStringLiteral("A%1").arg(seq);
            // A repeated id is added again, so the resolving branch may answer an approval that
            // was already answered or asked anew.
            approvals.append(id);
            out.append(approval(seq, id));
        } else if (roll < 71 && !approvals.isEmpty()) {
            const auto option = pick(2) ? std::optional<QString>(QStringLiteral("yes")) : std::nullopt;
            out.append(resolved(seq, some(approvals), option));
        } else if (roll < 73) {
            questions.append(QStringLiteral("Q%1").arg(seq));
            out.append(question(seq, questions.constLast()));
        } else if (roll < 75 && !questions.isEmpty()) {
            out.append(questionClosed(seq, some(questions)));
        } else if (roll < 80) {
            const auto phase = pick(3) == 0 ? GoalPhase::complete : GoalPhase::running;
            std::optional<QString> id;
            // Half of the goal events have no id and the others share g0 to g2. Goals that
            // continue, replace each other or cannot be matched by id thus follow one another in
            // any order.
            if (pick(2))
                id = QStringLiteral("g%1").arg(pick(3));
            out.append(goalEvent(seq, id, phase, pick(3) == 0 ? std::optional<qint64>(30 + pick(3)) : std::nullopt));
        } else if (roll < 83) {
            const auto reason = pick(3) ? QStringLiteral("end_turn") : QStringLiteral("cancelled");
            out.append(envelope(seq, SessionEvent::TurnEnd{reason}));
        } else if (roll < 86) {
            const auto level = pick(2) ? QStringLiteral("warning") : QStringLiteral("info");
            out.append(notice(seq, level, QStringLiteral("n%1").arg(seq)));
        } else if (roll < 87) {
            out.append(envelope(seq, SessionEvent::Error{QStringLiteral("broke")}));
        } else if (roll < 88) {
            out.append(agentSwitch(seq, pick(2) ? QStringLiteral("codex") : QStringLiteral("claude")));
        } else if (roll < 90) {
            out.append(commandList(seq, QStringLiteral("/c%1").arg(seq)));
        } else if (roll < 92) {
            QList<ChatLink> list;
            // Each of the three links is in the list half of the time. A list may come out empty,
            // which stands for a chat with all its links gone.
            for (int i = 0; i < 3; ++i) {
                if (pick(2))
                    list.append(link(QStringLiteral("L%1").arg(i), pick(2)));
            }
            out.append(links(seq, list));
        } else if (roll < 94) {
            peers.append(QStringLiteral("P%1").arg(seq));
            out.append(peerOut(seq, peers.constLast()));
        } else if (roll < 96 && !peers.isEmpty()) {
            out.append(peerStatus(seq, some(peers), pick(2) ? QStringLiteral("delivered") : QStringLiteral("failed")));
        } else if (roll < 97) {
            out.append(envelope(seq, SessionEvent::PeerMessage{{text(QStringLiteral("from afar"))}, PeerFrom{}}));
        } else {
            out.append(status(seq, pick(2) ? SessionStatus::working : SessionStatus::idle));
        }
    }
    return out;
}

} // namespace

// Chats of 300 to 599 events start from a tail of 1 to 120 events and grow by pages of 1 to 60.
// The numbers of mt19937 for a seed are fixed by the C++ standard and are reduced with a plain
// modulo, so the seed in a failure message is enough to get the same chat and the same pages
// again.
TEST(HistoryPaging, RandomChatsPagedInRandomSizesMatchABuildFromScratch)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const auto events = randomChat(random, 300 + int(random() % 300));
        const auto tail = qsizetype(1 + random() % 120);
        // The page sizes are drawn from the generator that made the chat, one for each page while
        // paging runs. They depend on the draws before them, so changing the tail's draw changes
        // the pages too.
        pageThrough(
            events, tail, [&] { return qsizetype(1 + random() % 60); }, "seed " + std::to_string(seed));
        if (HasFatalFailure())
            return;
    }
}

TEST(HistoryPaging, EveryJoinOfSmallScriptsMatchesABuildFromScratch)
{
    // Each script is paged at every point: one page in front of the rest.
    std::mt19937 random(7);
    // Each script sets something up early and then continues, changes or closes it later by id, by
    // client id or just by following it, so some split always puts the two on different sides of
    // the join. The tool events draw from the generator in the order they are written, because a
    // braced list is evaluated from left to right; moving one changes the parts of those after it.
    const QList<std::pair<const char *, QList<EventEnvelope>>> scripts = {
        {"streamed reply across the join",
         {userMessage(1, "u"), agentText(2, "a"), agentText(3, "b"), agentText(4, "c"), userMessage(5, "v"), agentText(6, "d")}},
        {"work stretch across the join",
         {userMessage(1, "u"), thought(2, "t"), toolCall(3, "x"), thought(4, "s"), toolCall(5, "y"), notice(6, "warning", "w"),
          agentText(7, "a"), toolCall(8, "z"), userMessage(9, "v")}},
        {"tool call updated after the join",
         {userMessage(1, "u"), toolCall(2, "x"), agentText(3, "a"), toolEvent(4, "x", true, random, true),
          toolEvent(5, "x", true, random), userMessage(6, "v"), toolEvent(7, "x", true, random), agentText(8, "b")}},
        {"approval resolved long after",
         {userMessage(1, "u"), approval(2, "A"), agentText(3, "a"), userMessage(4, "v"), agentText(5, "b"),
          resolved(6, "A", QStringLiteral("yes")), approval(7, "A"), resolved(8, "A", std::nullopt), userMessage(9, "w")}},
        {"question, plan and peer status after the join",
         {userMessage(1, "u"), question(2, "Q"), plan(3, "pending"), peerOut(4, "P"), agentText(5, "a"), userMessage(6, "v"),
          plan(7, "done"), questionClosed(8, "Q"), agentText(9, "b"), peerStatus(10, "P", "delivered"), plan(11, "pending"),
          userMessage(12, "w")}},
        {"goal run across the join",
         {userMessage(1, "go", QStringLiteral("c1"), QStringLiteral("user_goal")), goalEvent(2, std::nullopt, GoalPhase::running),
          agentText(3, "a"), userMessage(4, "Your goal: ship it", std::nullopt, QStringLiteral("goal")),
          goalEvent(5, std::nullopt, GoalPhase::running, 60), agentText(6, "b"),
          userMessage(7, "Your goal: ship it", std::nullopt, QStringLiteral("goal")),
          goalEvent(8, std::nullopt, GoalPhase::running, 30), userMessage(9, "Your goal: ship it"),
          goalEvent(10, std::nullopt, GoalPhase::complete), agentText(11, "c"), goalEvent(12, std::nullopt, GoalPhase::running),
          userMessage(13, "v")}},
        {"goal with an id across the join",
         {userMessage(1, "go", std::nullopt, QStringLiteral("user_goal")), goalEvent(2, QStringLiteral("g"), GoalPhase::running),
          agentText(3, "a"), goalEvent(4, QStringLiteral("g"), GoalPhase::running, 45), userMessage(5, "v"),
          goalEvent(6, QStringLiteral("g"), GoalPhase::complete), agentText(7, "b")}},
        {"links, commands and agent switches across the join",
         {userMessage(1, "u"), links(2, {link("L1", true)}), commandList(3, "/a"), agentText(4, "a"), userMessage(5, "v"),
          links(6, {link("L1", true), link("L2", false)}), agentSwitch(7, "codex"), agentText(8, "b"), commandList(9, "/b"),
          userMessage(10, "w")}},
        {"messages sent twice under one client id",
         {userMessage(1, "u", QStringLiteral("c")), agentText(2, "a"), userMessage(3, "u", QStringLiteral("c")),
          agentText(4, "b"), userMessage(5, "v", QStringLiteral("c"))}},
    };
    for (const auto &[name, events] : scripts) {
        // Runs from 1 to size - 1, so there is at least one event on each side of the join.
        for (qsizetype split = 1; split < events.size(); ++split) {
            // The tail is everything after the split and the page everything before it, so the
            // loop in pageThrough runs once. With 6 events and a split at 2, events 3 to 6 are
            // held and events 1 and 2 come as one page.
            pageThrough(
                events, events.size() - split, [&] { return split; }, std::string(name) + " split " + std::to_string(split));
            // The same tail, but the older events come singly. For a split at 2 that is event 2
            // and then event 1, so a state that has been joined before is joined again.
            pageThrough(
                events, events.size() - split, [] { return qsizetype(1); },
                std::string(name) + " one by one from " + std::to_string(split));
            if (HasFatalFailure())
                return;
        }
    }
}

// The other tests compare results only, and a prepend that applied every held event again would
// pass them. Here the result of prepend is checked for how much work the join took.
TEST(HistoryPaging, AChatOfOrdinaryTurnsIsJoinedNearTheSeamOnly)
{
    // Turns of a message, thoughts, tool calls with updates and a reply: every page joins after a
    // few held events instead of applying all of them again.
    QList<EventEnvelope> events;
    std::mt19937 random(3);
    for (qint64 seq = 1; seq <= 4000; ++seq) {
        // Ten events make one turn: the message at 1, a thought at 2, calls at 3 and 5 with their
        // updates at 4 and 6, a plan at 7, text at 8 and 9, and the end of the turn at 0.
        switch (seq % 10) {
        case 1:
            events.append(userMessage(seq, QStringLiteral("step"), QStringLiteral("c%1").arg(seq)));
            break;
        case 2:
            events.append(thought(seq, QStringLiteral("t")));
            break;
        case 3:
        case 5:
            events.append(toolEvent(seq, QStringLiteral("T%1").arg(seq), false, random, true));
            break;
        case 4:
        case 6:
            // The update names the call just before it: event 4 updates T3 and event 6 updates T5.
            events.append(toolEvent(seq, QStringLiteral("T%1").arg(seq - 1), true, random));
            break;
        case 7:
            events.append(plan(seq, QStringLiteral("pending")));
            break;
        case 0:
            events.append(envelope(seq, SessionEvent::TurnEnd{QStringLiteral("end_turn")}));
            break;
        default:
            events.append(agentText(seq, QStringLiteral("a")));
            break;
        }
    }
    // Starts at index 3700, which is event 3701 and so a user message. Pages of 200 keep each join
    // between the end of one turn and the message of the next; the last page has the 100 events
    // left.
    qsizetype start = events.size() - 300;
    EventLog held;
    for (const auto &e : events.mid(start))
        held.append(e);
    SessionState state = built(held);
    while (start > 0) {
        const auto size = std::min<qsizetype>(start, 200);
        const auto page = events.mid(start - size, size);
        const auto done = state.prepend(page, held);
        // At most 20 held events, two turns of this chat, may be applied again, though 300 or more
        // are held. The bound stays the same while the log grows, so a cost that rises with the
        // length of the chat fails here.
        EXPECT_FALSE(done.whole) << start;
        EXPECT_LE(done.reapplied, 20) << start;
        held.prepend(page);
        start -= size;
    }
    // Compared once after the last page: the work saved at the joins must still end in the full
    // state.
    expectSame(state, built(held), "all pages");
}

// The page holds a compaction setting of 50, older than the 80 in the summary. Items and rows come
// from the page, but the summary must be equal as a whole afterwards, not only in this one value.
TEST(HistoryPaging, APageLeavesTheSummaryAsItWas)
{
    // The summary already stands past every event of the page: an older compaction setting in the
    // page does not take the place of the current one.
    auto info = pagedInfo();
    info.compactAt = 80;
    SessionState state(info);
    EventLog held;
    for (const auto &e : {userMessage(3, "u"), agentText(4, "a")}) {
        // The log and the state get the same events, since prepend is given the log as the events
        // behind the state.
        held.append(e);
        state.apply(e);
    }
    state.prepend({userMessage(1, "old"), envelope(2, SessionEvent::CompactAt{50})}, held);
    EXPECT_EQ(state.info.compactAt, 80);
    EXPECT_EQ(state.info, info);
    // The two user messages and the agent's text; the compaction event adds no item.
    EXPECT_EQ(state.items.size(), 3);
}

// ---- The chat model --------------------------------------------------------------------------

namespace {

// Members are destroyed in reverse order, so the model goes before the connection it points to and
// before the clock. A test that replaces the model keeps the same connection.
struct PagingModel : ::testing::Test {
    ScopedManualClock time;
    FakeConnection connection;
    std::unique_ptr<SessionModel> model = std::make_unique<SessionModel>(pagedInfo(), &connection, false);

    // Flushes after each event, so that a check right after a delivery sees streamed text without
    // waiting for a later flush.
    void deliver(const EventEnvelope &e)
    {
        model->receive(e);
        model->flushStreamed();
    }
    // The published rows and turns are those of a state built from all the model's events.
    void expectPublishedAsBuilt(const std::string &where)
    {
        SCOPED_TRACE(where);
        // The reference is built from the model's own kept events, so a test has to turn
        // keepsEvents on before its first delivery.
        const auto expected = built(model->history().events);
        const auto &rows = expected.rows;
        // liveStart divides the rows: with 5 rows and a liveStart of 3, rows 0 to 2 are settled
        // and rows 3 and 4 are live. The model publishes the parts separately, so a row in the
        // wrong part fails even when the rows together are right.
        const TranscriptRows settled(rows.cbegin(), rows.cbegin() + expected.liveStart);
        const TranscriptRows live(rows.cbegin() + expected.liveStart, rows.cend());
        ASSERT_EQ(model->settledRows(), settled);
        ASSERT_EQ(model->liveRows(), live);
        ASSERT_EQ(model->settledTurns(), SessionModel::turns(settled));
    }
};

} // namespace

// Mixes pages and live events, since both change the same state and published rows. A check after
// each step shows which of the two broke them.
TEST_F(PagingModel, PublishedRowsAndTurnsMatchABuildAfterEveryPageAndLiveEvent)
{
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 random(seed);
        model = std::make_unique<SessionModel>(pagedInfo(), &connection, false);
        model->history().keepsEvents = true;
        // Every other chat has few user messages, so that the live rows reach across the join.
        const auto events = randomChat(random, 400, seed % 2 ? 12 : 2);
        // The newest events are held back and arrive live between pages.
        const qsizetype liveFrom = events.size() - 40;
        // Of the 400 events, those from index 360 on are held for live delivery. The model starts
        // with the 1 to 80 events before that point, and those before start come as history.
        qsizetype start = liveFrom - qsizetype(1 + random() % 80);
        for (qsizetype i = start; i < liveFrom; ++i)
            deliver(events.at(i));
        qsizetype next = liveFrom;
        int earlier = 0;
        while (start > 0) {
            const auto size = std::min(start, qsizetype(1 + random() % 50));
            // Both values have to be taken before the page is applied, because they describe the
            // rows as they were above the join.
            const auto formerFirst = model->state.rows.isEmpty() ? QString() : model->state.rows.constFirst().id();
            const auto formerRows = model->state.rows.size();
            model->applyHistory(events.mid(start - size, size));
            start -= size;
            // Rows put above the former first row; when that row's item went into an older
            // one, the growth of the row count.
            if (!formerFirst.isEmpty()) {
                // If the former first row now stands at index 4, four rows came in above it. If
                // its id no longer leads a row and the count went from 5 to 8, the growth of 3 is
                // used, and never less than 0, as a join can also leave fewer rows. A model that
                // had no rows adds nothing.
                const auto found = model->state.rowOfItem().find(formerFirst);
                earlier += found ? found->row : std::max(0, int(model->state.rows.size() - formerRows));
            }
            // The count adds up over all pages, and live events must not move it.
            EXPECT_EQ(model->earlierRows(), earlier);
            expectPublishedAsBuilt("seed " + std::to_string(seed) + " page from " + std::to_string(start));
            if (HasFatalFailure())
                return;
            // Up to three live events after each page, until none are left. Paging may end first,
            // so next need not reach the end of the chat.
            for (int i = 0; i < 3 && next < events.size(); ++i)
                deliver(events.at(next++));
            expectPublishedAsBuilt("seed " + std::to_string(seed) + " live to " + std::to_string(next));
            if (HasFatalFailure())
                return;
        }
        // With all history paged in, the model holds the events at the indexes 0 to next - 1. An
        // event lost or kept twice at a join changes this count.
        EXPECT_EQ(model->history().events.size(), next);
    }
}

TEST_F(PagingModel, AWholeEventFetchedBeforeAPageStaysWhole)
{
    // A tool call of the held events came in light form and was fetched whole; the page put in
    // front keeps the whole output, in the state and in the kept events.
    model->history().keepsEvents = true;
    // The shortened form of the call, with "cut" as its output, is what the held events contain
    // before the fetch.
    auto light = toolFields(QStringLiteral("x"));
    light.content = QList<ToolContent>{ToolContent{ToolContent::Text{QStringLiteral("cut")}}};
    light.trimmed = true;
    deliver(userMessage(10, "u"));
    deliver(envelope(11, SessionEvent::ToolCall{light}));
    deliver(agentText(12, "a"));
    const QJsonObject output{{"type", "content"}, {"content", QJsonObject{{"type", "text"}, {"text", "the whole output"}}}};
    const QJsonObject call{{"type", "tool_call"}, {"tool_call_id", "x"}, {"content", QJsonArray{output}}};
    // The stored event has the number and time of the light one, so that it stands for the same
    // event with only its content in full.
    const QJsonObject stored{{"seq", 11}, {"at", eventTime(11).toQDateTime().toString(Qt::ISODate)}, {"event", call}};
    // Answers any request with the stored event. It is captured by reference, which holds because
    // stored lives until the test ends.
    connection.reply = [&](const QString &, const QJsonObject &) { return QJsonDocument(stored).toJson(); };
    // Waits for the fetch to finish, so the page below meets an event that is already whole.
    testing_support::wait(model->fetchEvent(11));
    // Ends in a thought, which lies right before a held user message. The numbers 4 to 9 are not
    // used; only the order matters here.
    model->applyHistory({userMessage(1, "old"), agentText(2, "b"), thought(3, "t")});
    // The state keeps a call's item under "tool:" and the call's id. The pointer is into the item
    // list, so it is good only while the list is not changed.
    const auto *tool = model->state.items.at(model->state.indexByID().value(QStringLiteral("tool:x"))).as<ToolCallItem>();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->output, QStringLiteral("the whole output"));
    // An item without a trimmed sequence number is no longer marked as having more to fetch.
    EXPECT_FALSE(tool->trimmedSeq.has_value());
    // Builds again from the kept events, so event 11 must be whole there too: a light copy left in
    // the log would give "cut" again and differ from the published rows.
    expectPublishedAsBuilt("after the page");
}
