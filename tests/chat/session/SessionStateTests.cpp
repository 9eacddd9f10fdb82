// Session state: event application, rows and their folding, the settled/live split, the summary.

#include "ChatTestSupport.h"

#include "chat/session/ItemPlaces.h"
#include "chat/session/SessionState.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace chat_test;

namespace {

// One letter per event kind: u user message, a agent text, t thought, c tool call, w agent
// warning, e error notice, s status line.
EventEnvelope eventFor(QChar kind, qint64 seq)
{
    switch (kind.unicode()) {
    case 'u':
        return userMessage(seq, QStringLiteral("hi"));
    case 'a':
        return agentText(seq, QStringLiteral("text"));
    case 't':
        return thought(seq, QStringLiteral("hmm"));
    case 'c':
        return toolCall(seq, QStringLiteral("call") + QString::number(seq));
    case 'w':
        return notice(seq, QStringLiteral("warning"), QStringLiteral("careful"));
    case 'e':
        return envelope(seq, SessionEvent::Error{QStringLiteral("broke")});
    default:
        return notice(seq, QStringLiteral("info"), QStringLiteral("fyi"));
    }
}

// The rows as text: one letter per item row (u, a, t, c, w, n) and "W<n>" for a work row.
QString shape(const SessionState &state)
{
    QStringList out;
    for (const auto &row : state.rows) {
        if (const auto *stretch = row.stretch()) {
            out.append(QStringLiteral("W%1").arg(stretch->items.size()));
            continue;
        }
        const auto &item = *row.itemValue();
        if (item.is<UserMessageItem>())
            out.append(QStringLiteral("u"));
        else if (item.is<AgentMessageItem>())
            out.append(QStringLiteral("a"));
        else if (item.is<ThoughtItem>())
            out.append(QStringLiteral("t"));
        else if (item.is<ToolCallItem>())
            out.append(QStringLiteral("c"));
        else if (item.isWork())
            out.append(QStringLiteral("w"));
        else
            out.append(QStringLiteral("n"));
    }
    return out.join(u' ');
}

SessionState applied(const QString &kinds)
{
    SessionState state(chatInfo());
    qint64 seq = 0;
    for (const auto kind : kinds)
        state.apply(eventFor(kind, ++seq));
    return state;
}

} // namespace

TEST(SessionState, RowsFoldWorkIntoStretches)
{
    const struct {
        const char *events;
        const char *rows;
    } cases[] = {
        {"u", "u"},
        {"ut", "u t"},
        {"utc", "u W2"},
        {"utct", "u W3"},
        {"utaa", "u t a"},   // two agent pieces in a row make one item
        {"uaca", "u a c a"}, // a lone tool call stays an item row
        {"utcau", "u W2 a u"},
        {"utwc", "u W3"},    // an agent warning folds with the work
        {"utec", "u t n c"}, // an error notice starts a row of its own
        {"tt", "t"},         // thought pieces merge into one item
        {"tc", "W2"},
        {"cc", "W2"},
        {"cuc", "c u c"},
    };
    for (const auto &c : cases) {
        const auto state = applied(QString::fromLatin1(c.events));
        EXPECT_EQ(shape(state), QString::fromLatin1(c.rows)) << c.events;
        // Every item is shown by exactly one row, and the maps agree with the rows.
        int shown = 0;
        for (const auto &row : state.rows)
            shown += row.stretch() ? int(row.stretch()->items.size()) : 1;
        EXPECT_EQ(shown, state.items.size()) << c.events;
        for (const auto &item : state.items) {
            const auto at = state.rowOfItem().value(item.id());
            const auto &row = state.rows.at(at.row);
            const auto &shownItem = at.slot ? row.stretch()->items.at(*at.slot) : *row.itemValue();
            EXPECT_EQ(shownItem, item) << c.events;
        }
    }
}

TEST(SessionState, WorkStretchSlotsAndIdentity)
{
    auto state = applied(QStringLiteral("utct"));
    const auto &items = state.items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(state.rowOfItem().value(items[1].id()), (SessionState::RowSlot{1, 0}));
    EXPECT_EQ(state.rowOfItem().value(items[2].id()), (SessionState::RowSlot{1, 1}));
    EXPECT_EQ(state.rowOfItem().value(items[3].id()), (SessionState::RowSlot{1, 2}));
    // The stretch keeps the id of the item row it replaced.
    EXPECT_EQ(state.rows[1].id(), items[1].id());

    // An update of a tool call inside the stretch is written where it stands.
    auto fields = toolFields(QStringLiteral("call3"));
    fields.status = QStringLiteral("completed");
    state.apply(toolUpdate(5, fields));
    EXPECT_EQ(state.rows[1].stretch()->items[1].as<ToolCallItem>()->status, QStringLiteral("completed"));
    EXPECT_EQ(state.rows[1].stretch()->items[1].as<ToolCallItem>()->updatedAt, eventTime(5));
    EXPECT_EQ(state.items.size(), 4);
}

TEST(SessionState, StreamedPiecesGrowOneItem)
{
    SessionState state(chatInfo());
    state.apply(agentText(3, QStringLiteral("Hel")));
    state.apply(agentText(4, QStringLiteral("lo")));
    ASSERT_EQ(state.items.size(), 1);
    const auto *message = state.items[0].as<AgentMessageItem>();
    EXPECT_EQ(message->text, QStringLiteral("Hello"));
    EXPECT_EQ(message->id, QStringLiteral("3"));
    EXPECT_EQ(message->at, eventTime(3));
    EXPECT_EQ(*state.rows[0].itemValue(), state.items[0]);
    EXPECT_EQ(state.seqOfItem().value(QStringLiteral("3")), 3);

    state.apply(thought(5, QStringLiteral("a")));
    state.apply(thought(6, QStringLiteral("b")));
    const auto *t = state.items[1].as<ThoughtItem>();
    EXPECT_EQ(t->text, QStringLiteral("ab"));
    EXPECT_EQ(t->at, eventTime(5));
    EXPECT_EQ(t->updatedAt, eventTime(6));
    EXPECT_EQ(*state.rows[1].itemValue(), state.items[1]);
}

TEST(SessionState, SettledRowsKeepTheirTextsPackedAndUnchanged)
{
    SessionState state(chatInfo());
    state.apply(userMessage(1, QStringLiteral("first")));
    // A reply streamed in two pieces that split a character written as two UTF-16 halves.
    const QString smile = QStringLiteral("Done \U0001F600");
    state.apply(agentText(2, smile.left(6)));
    state.apply(agentText(3, smile.mid(6)));
    auto fields = toolFields(QStringLiteral("run"));
    fields.content = QList<ToolContent>{ToolContent{ToolContent::Text{QStringLiteral("ok\n")}}};
    state.apply(toolUpdate(4, fields));
    const auto reply = [&] { return state.items[1].as<AgentMessageItem>(); };
    const auto call = [&] { return state.items[2].as<ToolCallItem>(); };
    EXPECT_FALSE(reply()->text.isPacked()); // live: grows in place

    state.apply(userMessage(5, QStringLiteral("second")));
    EXPECT_TRUE(reply()->text.isPacked());
    EXPECT_EQ(reply()->text.toString(), smile);
    EXPECT_TRUE(call()->output->isPacked());
    EXPECT_EQ(call()->output->toString(), QStringLiteral("ok\n"));
    // The rows show the very records of the items.
    EXPECT_EQ(state.rows[1].itemValue()->as<AgentMessageItem>(), reply());

    // A late update of a settled call is packed again; packed and open forms compare equal.
    fields.content = QList<ToolContent>{ToolContent{ToolContent::Text{QStringLiteral("later")}}};
    state.apply(toolUpdate(6, fields));
    EXPECT_TRUE(call()->output->isPacked());
    EXPECT_EQ(*call()->output, PackedText(QStringLiteral("later")));
    EXPECT_EQ(qHash(*call()->output), qHash(PackedText(QStringLiteral("later"))));
}

TEST(SessionState, SequenceNumbersAndMalformedEvents)
{
    SessionState state(chatInfo());
    state.apply(agentText(7, QStringLiteral("first")));
    const auto before = state.items;
    const auto info = state.info;
    state.apply(agentText(7, QStringLiteral("again"))); // same seq
    state.apply(agentText(5, QStringLiteral("older"))); // lower seq
    state.apply(toolCall(8, QString()));                // a tool call without id
    state.apply(envelope(9, SessionEvent::ApprovalResolved{QString(), {}, {}, {}}));
    EXPECT_EQ(state.items, before);
    EXPECT_EQ(state.info, info);
    EXPECT_EQ(state.lastSeq, 7);

    // The first event of a new state goes in whatever its seq, as long as it is above 0.
    SessionState fresh(chatInfo());
    fresh.apply(agentText(0, QStringLiteral("zero")));
    fresh.apply(agentText(-3, QStringLiteral("negative")));
    EXPECT_TRUE(fresh.items.isEmpty());
    fresh.apply(agentText(1000, QStringLiteral("late")));
    EXPECT_EQ(fresh.items.size(), 1);
}

TEST(SessionState, LiveStartAndSettledRevision)
{
    SessionState state(chatInfo());
    state.apply(userMessage(1, QStringLiteral("first")));
    EXPECT_EQ(state.liveStart, 0); // the very first row
    EXPECT_EQ(state.settledRevision, 0);

    state.apply(agentText(2, QStringLiteral("reply")));
    state.apply(userMessage(3, QStringLiteral("second")));
    EXPECT_EQ(state.liveStart, 2);
    EXPECT_EQ(state.settledRevision, 1);

    // A streamed piece to the live reply does not touch the settled revision...
    state.apply(agentText(4, QStringLiteral("answer")));
    state.apply(agentText(5, QStringLiteral(" more")));
    EXPECT_EQ(state.settledRevision, 1);
    // ...a change to an item in a settled row does.
    state.apply(envelope(6, SessionEvent::Plan{{PlanEntry{QStringLiteral("step"), QStringLiteral("pending"), {}}}}));
    EXPECT_EQ(state.settledRevision, 1); // appended live
    state.apply(userMessage(7, QStringLiteral("third")));
    EXPECT_EQ(state.settledRevision, 2);
    state.apply(envelope(8, SessionEvent::Plan{{PlanEntry{QStringLiteral("step"), QStringLiteral("done"), {}}}}));
    EXPECT_EQ(state.settledRevision, 3); // the plan row now lies before liveStart
    EXPECT_EQ(state.items.size(), 6);
}

TEST(SessionState, ApprovalsQuestionsAndTurnEnds)
{
    SessionState state(chatInfo());
    ApprovalRequest request;
    request.approvalId = QStringLiteral("p1");
    request.title = QStringLiteral("Run ls");
    state.apply(envelope(1, SessionEvent::ApprovalRequest{request}));
    request.approvalId = QStringLiteral("p2");
    state.apply(envelope(2, SessionEvent::ApprovalRequest{request}));
    EXPECT_EQ(state.openApprovals().size(), 2);
    EXPECT_EQ(state.info.pendingApprovals, 2);

    state.apply(envelope(3, SessionEvent::ApprovalResolved{QStringLiteral("p1"), {}, {}, {}}));
    state.apply(envelope(4,
                         SessionEvent::ApprovalResolved{QStringLiteral("p2"), QStringLiteral("allow"), QStringLiteral("dev"),
                                                        QStringLiteral("ignored")}));
    state.apply(envelope(5, SessionEvent::ApprovalResolved{QStringLiteral("unknown"), {}, {}, {}}));
    EXPECT_EQ(state.items[0].as<ApprovalItem>()->closedReason, QStringLiteral("cancelled"));
    const auto *answered = state.items[1].as<ApprovalItem>();
    EXPECT_EQ(answered->chosenOptionID, QStringLiteral("allow"));
    EXPECT_EQ(answered->answeredByDeviceID, QStringLiteral("dev"));
    EXPECT_EQ(answered->closedReason, std::nullopt);
    EXPECT_TRUE(state.openApprovals().isEmpty());
    EXPECT_EQ(state.info.pendingApprovals, 0); // never below 0
    EXPECT_EQ(state.items.size(), 2);

    state.apply(envelope(6, SessionEvent::QuestionClosed{QuestionClosed{QStringLiteral("q"), QStringLiteral("x"), {}, {}}}));
    EXPECT_EQ(state.info.pendingQuestions, 0);
    state.apply(envelope(7, SessionEvent::Question{QuestionRequest{QStringLiteral("q"), QStringLiteral("?"), {}, {}}}));
    EXPECT_EQ(state.openQuestions().size(), 1);
    state.apply(envelope(8, SessionEvent::QuestionClosed{QuestionClosed{QStringLiteral("q"), QStringLiteral("accept"), {}, {}}}));
    EXPECT_TRUE(state.openQuestions().isEmpty());

    const auto count = state.items.size();
    state.apply(envelope(9, SessionEvent::TurnEnd{QStringLiteral("end_turn")}));
    EXPECT_EQ(state.items.size(), count);
    state.apply(envelope(10, SessionEvent::TurnEnd{QStringLiteral("cancelled")}));
    EXPECT_EQ(state.items.last().as<NoticeItem>()->kind, NoticeItem::Kind(NoticeItem::Stopped{QStringLiteral("cancelled")}));
}

TEST(SessionState, GoalRuns)
{
    GoalState running;
    running.text = QStringLiteral("ship it");
    running.state = GoalPhase::running;
    running.maxMinutes = 120;

    SessionState state(chatInfo());
    state.apply(userMessage(1, QStringLiteral("ship it"), QStringLiteral("c1"), QStringLiteral("user_goal")));
    EXPECT_TRUE(state.goalRunHasPrompt);
    EXPECT_EQ(state.goalStartIndex, 0);
    state.apply(envelope(2, SessionEvent::Goal{running}));
    EXPECT_EQ(state.items[0].as<UserMessageItem>()->goalMinutes, 120);
    EXPECT_EQ(state.items[1].id(), QStringLiteral("goal:2"));
    EXPECT_EQ(state.currentGoalIndex, 1);

    // The run's automatic prompt: the first continuation notice appears as the flag is already set.
    state.apply(userMessage(3, QStringLiteral("Your goal: ship it"), std::nullopt, QStringLiteral("goal")));
    EXPECT_EQ(state.items.last().as<NoticeItem>()->kind, NoticeItem::Kind(NoticeItem::GoalContinues{}));

    // A later limit does not overwrite the message's; an update without id replaces the running item.
    auto shorter = running;
    shorter.maxMinutes = 60;
    state.apply(envelope(4, SessionEvent::Goal{shorter}));
    EXPECT_EQ(state.items[0].as<UserMessageItem>()->goalMinutes, 120);
    EXPECT_EQ(state.items[1].as<GoalItem>()->goal.maxMinutes, 60);

    auto complete = running;
    complete.state = GoalPhase::complete;
    state.apply(envelope(5, SessionEvent::Goal{complete}));
    EXPECT_FALSE(state.goalRunHasPrompt);
    const auto goals = state.items.size();
    state.apply(envelope(6, SessionEvent::Goal{complete}));
    EXPECT_EQ(state.items.size(), goals + 1);
    EXPECT_EQ(state.items.last().id(), QStringLiteral("goal:6"));
    EXPECT_EQ(state.currentGoalIndex, goals);

    // A "goal" prompt while no run has shown its prompt adds nothing but sets the flag.
    SessionState other(chatInfo());
    other.apply(userMessage(1, QStringLiteral("Your goal: x"), std::nullopt, QStringLiteral("goal")));
    EXPECT_TRUE(other.items.isEmpty());
    EXPECT_TRUE(other.goalRunHasPrompt);
    other.apply(userMessage(2, QStringLiteral("Your goal: x"), std::nullopt, QStringLiteral("goal")));
    EXPECT_EQ(other.items.size(), 1);
}

TEST(SessionState, SummaryFollowsTheEvents)
{
    SessionState state(chatInfo());
    state.info.keys = QMap<QString, QString>{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("fp")}};
    state.info.cost = Cost{1.5, QStringLiteral("USD")};
    state.apply(envelope(1, SessionEvent::Commands{{SlashCommand{QStringLiteral("/help"), {}, {}}}}));
    state.apply(envelope(2, SessionEvent::Usage{ContextUsage{10, 100}, std::nullopt}));
    EXPECT_EQ(state.info.cost, (Cost{1.5, QStringLiteral("USD")}));
    EXPECT_EQ(state.info.context, (ContextUsage{10, 100}));

    // An agent switch without keys keeps them; with an empty map makes them absent.
    state.apply(envelope(3, SessionEvent::Agent{QStringLiteral("codex"), {}, {}, {}, {}}));
    EXPECT_TRUE(state.info.keys.has_value());
    EXPECT_TRUE(state.commands.isEmpty());
    EXPECT_EQ(state.lastAgentSwitchID, QStringLiteral("3"));
    EXPECT_EQ(state.items.last().as<NoticeItem>()->kind, NoticeItem::Kind(NoticeItem::SwitchedAgent{QStringLiteral("Codex")}));
    state.apply(envelope(
        4, SessionEvent::Agent{QStringLiteral("claude"), QStringLiteral("Claude Code"), {}, {}, QMap<QString, QString>{}}));
    EXPECT_FALSE(state.info.keys.has_value());
    EXPECT_EQ(state.info.agent, QStringLiteral("claude"));

    state.apply(envelope(5, SessionEvent::CompactAt{80}));
    EXPECT_EQ(state.info.compactAt, 80);
    state.apply(envelope(6, SessionEvent::CompactAt{std::nullopt}));
    EXPECT_EQ(state.info.compactAt, std::nullopt);

    // A connections event that gains and loses nothing replaces the links without a notice.
    const auto count = state.items.size();
    ChatLink link;
    link.linkId = QStringLiteral("l");
    state.links = {link};
    link.send = true;
    state.apply(envelope(7, SessionEvent::Connections{{link}}));
    EXPECT_EQ(state.links, QList<ChatLink>{link});
    EXPECT_EQ(state.items.size(), count);

    // The summary's own rule: a seq not above its lastSeq changes nothing; updatedAt only grows.
    SessionInfo info = chatInfo();
    info.lastSeq = 10;
    apply(info, envelope(10, SessionEvent::Title{QStringLiteral("no")}));
    EXPECT_EQ(info.title, std::nullopt);
    auto late = envelope(11, SessionEvent::Title{QStringLiteral("yes")});
    late.at = eventTime(-5);
    apply(info, late);
    EXPECT_EQ(info.title, QStringLiteral("yes"));
    EXPECT_EQ(info.lastSeq, 11);
    EXPECT_EQ(info.updatedAt, eventTime(0));
}

// A message whose turn ended in an error before the agent did anything for it can go again; one the
// agent worked on, or that was stopped by the person, cannot.
TEST(SessionState, TheLastOwnMessageFailedOnlyWhenItsTurnErredBeforeAnyWork)
{
    const auto error = [](qint64 seq) { return envelope(seq, SessionEvent::Error{QStringLiteral("can't reach it")}); };
    const auto end = [](qint64 seq, const char *reason) {
        return envelope(seq, SessionEvent::TurnEnd{QString::fromLatin1(reason)});
    };
    const struct {
        const char *name;
        std::vector<EventEnvelope> events;
        bool failed;
    } cases[] = {
        {"nothing yet", {}, false},
        {"still waiting", {userMessage(1, QStringLiteral("hi"))}, false},
        {"erred at once", {userMessage(1, QStringLiteral("hi")), error(2), end(3, "error")}, true},
        {"erred after a reply",
         {userMessage(1, QStringLiteral("hi")), agentText(2, QStringLiteral("on it")), end(3, "error")},
         false},
        {"stopped by the person", {userMessage(1, QStringLiteral("hi")), end(2, "cancelled")}, false},
        {"wanted a key",
         {userMessage(1, QStringLiteral("hi")),
          envelope(2, SessionEvent::NeedsCredential{QStringLiteral("claude"), QStringLiteral("sign in")}), end(3, "error")},
         true},
        {"answered", {userMessage(1, QStringLiteral("hi")), agentText(2, QStringLiteral("done"))}, false},
    };
    for (const auto &c : cases) {
        SessionState state(chatInfo());
        for (const auto &e : c.events)
            state.apply(e);
        EXPECT_EQ(state.lastOwnMessageFailed(), c.failed) << c.name;
    }
}

// A message whose turn never started (the agent wanted a key, or the turn failed at once) is sent
// again once the agent is connected or with Send Again: it stands once, and a refusal's card is
// not followed by a "Stopped: error" line.
TEST(SessionState, AMessageSentAgainAfterItsAgentWasConnectedStandsOnce)
{
    const auto refused = [](qint64 seq) {
        return envelope(seq, SessionEvent::NeedsCredential{QStringLiteral("claude"), QStringLiteral("needs a key")});
    };
    const auto end = [](qint64 seq, const char *reason) {
        return envelope(seq, SessionEvent::TurnEnd{QString::fromLatin1(reason)});
    };
    const auto keys = [](qint64 seq) { return envelope(seq, SessionEvent::Keys{}); };
    const QString hi = QStringLiteral("hi");
    const struct {
        const char *name;
        std::vector<EventEnvelope> events;
        QString shape;
        int userMessages;
        int stopLines;
    } cases[] = {
        {"sent again after a key",
         {userMessage(1, hi, QStringLiteral("c1")), refused(2), end(3, "error"), keys(4),
          userMessage(5, hi, QStringLiteral("c2")), agentText(6, QStringLiteral("hello"))},
         QStringLiteral("u n n a"),
         1,
         0},
        {"another message after the refusal",
         {userMessage(1, hi, QStringLiteral("c1")), refused(2), end(3, "error"), userMessage(4, QStringLiteral("other"))},
         QStringLiteral("u n u"),
         2,
         0},
        {"the same words after a reply",
         {userMessage(1, hi), agentText(2, QStringLiteral("x")), end(3, "end_turn"), userMessage(4, hi)},
         QStringLiteral("u a u"),
         2,
         0},
        // Send Again after a turn that failed at once: the failed try's lines stay, the message once.
        {"the same words after a plain error",
         {userMessage(1, hi), envelope(2, SessionEvent::Error{QStringLiteral("broke")}), end(3, "error"), userMessage(4, hi),
          agentText(5, QStringLiteral("hello"))},
         QStringLiteral("u n n a"),
         1,
         1},
        {"other words after a plain error",
         {userMessage(1, hi), envelope(2, SessionEvent::Error{QStringLiteral("broke")}), end(3, "error"),
          userMessage(4, QStringLiteral("other"))},
         QStringLiteral("u n n u"),
         2,
         1},
        {"the same words after an error that followed a reply",
         {userMessage(1, hi), agentText(2, QStringLiteral("x")), envelope(3, SessionEvent::Error{QStringLiteral("broke")}),
          end(4, "error"), userMessage(5, hi)},
         QStringLiteral("u a n n u"),
         2,
         1},
        {"the same words after the person stopped it",
         {userMessage(1, hi), end(2, "cancelled"), userMessage(3, hi)},
         QStringLiteral("u n u"),
         2,
         1},
    };
    for (const auto &c : cases) {
        SessionState state(chatInfo());
        for (const auto &e : c.events)
            state.apply(e);
        EXPECT_EQ(shape(state), c.shape) << c.name;
        int users = 0;
        int stops = 0;
        for (const auto &item : state.items) {
            users += item.is<UserMessageItem>() ? 1 : 0;
            const auto *notice = item.as<NoticeItem>();
            stops += notice && std::holds_alternative<NoticeItem::Stopped>(notice->kind) ? 1 : 0;
        }
        EXPECT_EQ(users, c.userMessages) << c.name;
        EXPECT_EQ(stops, c.stopLines) << c.name;
    }
    // The message that stands once belongs to the turn that started: its seq is the second try's.
    SessionState state(chatInfo());
    for (const auto &e :
         {userMessage(1, hi, QStringLiteral("c1")), refused(2), end(3, "error"), userMessage(4, hi, QStringLiteral("c2"))})
        state.apply(e);
    ASSERT_TRUE(state.items.first().is<UserMessageItem>());
    EXPECT_EQ(qint64(*state.items.first().as<UserMessageItem>()->seq), 4);
}

TEST(SessionState, WholeFormsAndQueries)
{
    SessionState state(chatInfo());
    state.apply(userMessage(1, QStringLiteral("look"), QStringLiteral("c1")));
    auto fields = toolFields(QStringLiteral("t"));
    fields.content = QList<ToolContent>{ToolContent{ToolContent::Text{QStringLiteral("cut")}}};
    fields.trimmed = true;
    state.apply(envelope(2, SessionEvent::ToolCall{fields}));
    state.apply(agentText(3, QStringLiteral("done")));

    auto whole = fields;
    whole.trimmed.reset();
    whole.content = QList<ToolContent>{ToolContent{ToolContent::Text{QStringLiteral("the whole output")}}};
    state.applyWhole(envelope(2, SessionEvent::ToolCall{whole}));
    EXPECT_EQ(state.items[1].as<ToolCallItem>()->output, QStringLiteral("the whole output"));
    EXPECT_EQ(state.lastSeq, 3);

    state.applyWhole(envelope(
        1, SessionEvent::UserMessage{{text(QStringLiteral("look")), image(QStringLiteral("QUJD"))}, {}, QStringLiteral("c1")}));
    EXPECT_EQ(state.items[0].as<UserMessageItem>()->content.toList().size(), 2);
    const auto items = state.items;
    state.applyWhole(envelope(99, SessionEvent::ToolCall{toolFields(QStringLiteral("never"))}));
    EXPECT_EQ(state.items, items);

    EXPECT_TRUE(state.hasMessage(QStringLiteral("user:c1")));
    EXPECT_FALSE(state.hasMessage(QStringLiteral("3")));
    EXPECT_FALSE(state.hasMessage(QStringLiteral("nope")));
    EXPECT_EQ(state.lastOwnMessage()->id, QStringLiteral("user:c1"));
}

TEST(ItemPlaces, AgreesWithAPlainMapThroughGrowthRemovalsAndShifts)
{
    // Ids taken again and again (the latest item holds the id), entries removed, places moved
    // by items and rows put in front: every look-up agrees with a plain map kept beside it.
    ItemPlaces places;
    QList<TranscriptItem> items;
    QHash<QString, ItemPlaces::Place> expected;
    const auto check = [&](const char *where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(places.size(), expected.size());
        for (int n = 0; n < 700; ++n) {
            const QString id = QStringLiteral("id-%1").arg(n);
            ASSERT_EQ(places.find(id, items), expected.contains(id) ? std::optional(expected.value(id)) : std::nullopt)
                << id.toStdString();
        }
        qsizetype seen = 0;
        places.forEach(items, [&](const QString &id, const ItemPlaces::Place &place) {
            ++seen;
            EXPECT_EQ(expected.value(id), place) << id.toStdString();
        });
        EXPECT_EQ(seen, expected.size());
    };
    quint32 random = 7;
    const auto next = [&random](int bound) {
        random = random * 1103515245u + 12345u;
        return int((random >> 8) % quint32(bound));
    };
    for (int i = 0; i < 3000; ++i) {
        const QString id = QStringLiteral("id-%1").arg(next(600));
        const ItemPlaces::Place place{int(items.size()), i, i % 3 ? std::nullopt : std::optional<int>(i % 5), 1000 + i};
        items.append(AgentMessageItem{id, QString(), {}});
        places.insert(id, place, items);
        expected.insert(id, place);
        if (i % 4 == 0) {
            const QString gone = QStringLiteral("id-%1").arg(next(600));
            places.remove(gone, items);
            expected.remove(gone);
        }
        if (i % 97 == 0) {
            places.setRow(id, -i, 2, items);
            expected[id].row = -i;
            expected[id].slot = 2;
        }
    }
    check("grown");
    // Items and rows in front: every place moves.
    for (int k = 0; k < 5; ++k)
        items.prepend(AgentMessageItem{QStringLiteral("front-%1").arg(k), QString(), {}});
    places.shiftItems(5);
    places.shiftRows(-3);
    for (auto &place : expected) {
        place.index += 5;
        place.row -= 3;
    }
    check("shifted");
    // Seven items give way to two new ones in front (the way a page of history joins): the ids
    // of the items that go are removed first, then the new items take their places.
    for (int j = 0; j < 7; ++j) {
        const QString id = items.at(j).id();
        if (expected.contains(id) && expected.value(id).index == j) {
            places.remove(id, items);
            expected.remove(id);
        }
    }
    items.remove(0, 7);
    for (int k = 0; k < 2; ++k)
        items.prepend(AgentMessageItem{QStringLiteral("page-%1").arg(k), QString(), {}});
    places.shiftItems(2 - 7);
    for (auto &place : expected)
        place.index += 2 - 7;
    for (int k = 0; k < 2; ++k) {
        const QString id = items.at(k).id();
        const ItemPlaces::Place place{k, -10 + k, std::nullopt, 10 + k};
        places.insert(id, place, items);
        expected.insert(id, place);
    }
    check("joined");
    for (int n = 0; n < 700; n += 2) {
        places.remove(QStringLiteral("id-%1").arg(n), items);
        expected.remove(QStringLiteral("id-%1").arg(n));
    }
    check("half removed");
}
