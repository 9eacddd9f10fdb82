// The list of a chat's rows for the views: rows keep their place by id across publications.

#include "TranscriptTestSupport.h"

#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/TranscriptRowList.h"
#include "core/Clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Checks a TranscriptRowList in two ways: first with settled and live rows made by hand and passed
// to setRows, then as it follows a SessionModel fed one event at a time. Publications are judged
// by the rows they leave and by the model signals it took to get there, so a needless reset or
// removal shows up even when the final order is right. The builders make items with chosen ids,
// since rows are matched by id. A Signals object is made once the starting state is in place, so
// its counts cover only what follows.
TranscriptItem user(const char *id)
{
    UserMessageItem item;
    item.id = QString::fromLatin1(id);
    return item;
}

// The text is fixed; a test that needs the same reply with other words builds the AgentMessageItem
// itself under the same id.
TranscriptItem reply(const char *id)
{
    return AgentMessageItem{QString::fromLatin1(id), QStringLiteral("text"), Date()};
}

// The text can be chosen so that one id can be published twice with different contents, which must
// come out as a change and not as a new row.
TranscriptItem thought(const char *id, const char *text = "hmm")
{
    return ThoughtItem{QString::fromLatin1(id), QString::fromLatin1(text), std::nullopt, std::nullopt};
}

TranscriptRow row(TranscriptItem item)
{
    return TranscriptRow::item(std::move(item));
}

// Reads through data() and the id role, the way a view does, so the order checked is the one that
// views are given.
QStringList ids(const TranscriptRowList &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.data(list.index(i), TranscriptRowList::RowIdRole).toString();
    return out;
}

// The spies listen from construction on. Made before the first setRows, they would also count the
// rows that only set the scene.
struct Signals {
    explicit Signals(TranscriptRowList &list)
        : inserted(&list, &QAbstractItemModel::rowsInserted),
          removed(&list, &QAbstractItemModel::rowsRemoved),
          changed(&list, &QAbstractItemModel::dataChanged),
          reset(&list, &QAbstractItemModel::modelReset)
    {}
    // Qt fixes the arguments that the tests index: rowsInserted and rowsRemoved carry parent,
    // first and last, so at(1) is the first row and at(2) the last; dataChanged begins with the
    // top left index, so its at(0) gives the row.
    QSignalSpy inserted, removed, changed, reset;
};

} // namespace

TEST(TranscriptRowList, NewRowsAreInsertedAndChangedRowsChangedInPlace)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(reply("a1"))}, {}, {}, false);
    Signals spy(list);
    // A row at the front (a history page), one at the end, and a changed reply.
    list.setRows({row(user("u0")), row(user("u1")), row(AgentMessageItem{QStringLiteral("a1"), QStringLiteral("more"), Date()}),
                  row(user("u2"))},
                 {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u0", "u1", "a1", "u2"}));
    ASSERT_EQ(spy.inserted.size(), 2);
    // Two signals, because the new rows do not touch: u0 goes in at 0, and u2 at 3, behind u0, u1
    // and a1.
    EXPECT_EQ(spy.inserted[0].at(1).toInt(), 0);
    EXPECT_EQ(spy.inserted[1].at(1).toInt(), 3);
    ASSERT_EQ(spy.changed.size(), 1);
    // a1 was row 1 and is row 2 with u0 in front; the change is reported at the new place.
    EXPECT_EQ(spy.changed[0].at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(spy.removed.size(), 0);
    EXPECT_EQ(spy.reset.size(), 0);

    // The same publication again changes nothing.
    const int changes = int(spy.changed.size());
    // The rows are built afresh here, so staying silent depends on comparing them by value, not on
    // being handed the same objects.
    list.setRows({row(user("u0")), row(user("u1")), row(AgentMessageItem{QStringLiteral("a1"), QStringLiteral("more"), Date()}),
                  row(user("u2"))},
                 {}, {}, false);
    EXPECT_EQ(spy.changed.size(), changes);
}

TEST(TranscriptRowList, AnItemRowThatBecomesAStretchKeepsItsPlace)
{
    TranscriptRowList list;
    list.setRows({row(user("u1"))}, {row(thought("t1"))}, {}, true);
    Signals spy(list);
    // The stretch of t1 and t2 goes by t1, the id of its first thought. The row is therefore found
    // again by id, and only its data changes.
    list.setRows({row(user("u1"))}, {TranscriptRow::work(WorkStretch{{thought("t1"), thought("t2")}})}, {}, true);
    EXPECT_EQ(ids(list), (QStringList{"u1", "t1"}));
    EXPECT_EQ(spy.inserted.size(), 0);
    EXPECT_EQ(spy.removed.size(), 0);
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(list.data(list.index(1), TranscriptRowList::KindRole).toString(), QStringLiteral("work"));
    // A row answers for a stretch or for an item, not both. If the item role stayed valid, a view
    // could go on drawing the single thought.
    EXPECT_TRUE(list.data(list.index(1), TranscriptRowList::StretchRole).isValid());
    EXPECT_FALSE(list.data(list.index(1), TranscriptRowList::ItemRole).isValid());
}

TEST(TranscriptRowList, RowsThatGoAreRemoved)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(reply("a1")), row(user("u2")), row(reply("a2"))}, {}, {}, false);
    Signals spy(list);
    list.setRows({row(user("u1")), row(reply("a2"))}, {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a2"}));
    // a1 and u2 were neighbours at rows 1 and 2, so one removal from 1 to 2 takes both.
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(spy.removed[0].at(1).toInt(), 1);
    EXPECT_EQ(spy.removed[0].at(2).toInt(), 2);
}

TEST(TranscriptRowList, LiveRowsAndTurns)
{
    TranscriptRowList list;
    // Keyed by the id of a settled reply. a1 has an entry and gets its two texts; a0 has none, and
    // its turn role must be invalid.
    const TurnTexts turns{{QStringLiteral("a1"), {QStringLiteral("first"), QStringLiteral("second")}}};
    list.setRows({row(user("u1")), row(reply("a0")), row(reply("a1"))}, {row(user("u2")), row(thought("t"))}, turns, true);
    // Captures the list by reference, so the same lambda reads the new state after the second
    // setRows below.
    const auto value = [&](int i, int role) { return list.data(list.index(i), role); };
    EXPECT_FALSE(value(1, TranscriptRowList::TurnRole).isValid());
    EXPECT_EQ(value(2, TranscriptRowList::TurnRole).toStringList(), (QStringList{"first", "second"}));
    EXPECT_FALSE(value(2, TranscriptRowList::InLiveTurnRole).toBool());
    EXPECT_TRUE(value(3, TranscriptRowList::InLiveTurnRole).toBool());
    // Only the last live row of a working chat is live.
    EXPECT_FALSE(value(3, TranscriptRowList::LiveRole).toBool());
    EXPECT_TRUE(value(4, TranscriptRowList::LiveRole).toBool());
    // The rows are the same as before and only the working flag falls; that alone must take the
    // live role from row 4.
    list.setRows({row(user("u1")), row(reply("a0")), row(reply("a1"))}, {row(user("u2")), row(thought("t"))}, turns, false);
    EXPECT_FALSE(value(4, TranscriptRowList::LiveRole).toBool());
    EXPECT_EQ(value(0, TranscriptRowList::KindRole).toString(), QStringLiteral("user"));
    EXPECT_EQ(value(4, TranscriptRowList::KindRole).toString(), QStringLiteral("thought"));
}

TEST(TranscriptRowList, RowsInAnotherOrderAreTakenAsANewList)
{
    TranscriptRowList list;
    list.setRows({row(user("u1")), row(user("u2"))}, {}, {}, false);
    Signals spy(list);
    list.setRows({row(user("u2")), row(user("u1"))}, {}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u2", "u1"}));
    // Both ids are still there but have changed places, which the list answers with one
    // modelReset.
    EXPECT_EQ(spy.reset.size(), 1);
}

// While a reply streams, publications share the settled rows and change only the live ones: those
// are compared after the settled rows, and a live row that takes a settled row's id still gives
// the list the model publishes.
TEST(TranscriptRowList, PublicationsThatChangeOnlyTheLiveRows)
{
    TranscriptRowList list;
    // Built once and passed in each publication, unlike the rows of the tests above, because
    // settled rows shared between publications are the case under test.
    const QList<TranscriptRow> settled{row(user("u1")), row(reply("a1")), row(user("u2"))};
    list.setRows(settled, {row(thought("t1"))}, {}, true);
    Signals spy(list);

    list.setRows(settled, {row(thought("t1", "more")), row(reply("a2"))}, {}, true);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "t1", "a2"}));
    // One dataChanged covers both things that happen to t1 at row 3: its new text, and the loss of
    // the live role to a2 behind it.
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.changed[0].at(0).value<QModelIndex>().row(), 3);
    ASSERT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(spy.inserted[0].at(1).toInt(), 4);
    EXPECT_EQ(list.data(list.index(3), TranscriptRowList::LiveRole).toBool(), false);
    EXPECT_EQ(list.data(list.index(4), TranscriptRowList::LiveRole).toBool(), true);

    list.setRows(settled, {row(reply("a2"))}, {}, false);
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "a2"}));
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(spy.removed[0].at(1).toInt(), 3);
    EXPECT_FALSE(list.data(list.index(3), TranscriptRowList::LiveRole).toBool());

    // A live row under a settled row's id: the list is made anew, as for any other reordering.
    list.setRows(settled, {row(reply("a1"))}, {}, false);
    // The id a1 now stands at rows 1 and 3, so ids no longer tell the rows apart.
    EXPECT_EQ(ids(list), (QStringList{"u1", "a1", "u2", "a1"}));
    // The spy has listened since the first publication, so a count of one also says that the two
    // publications in between needed no reset.
    EXPECT_EQ(spy.reset.size(), 1);
    EXPECT_TRUE(list.data(list.index(3), TranscriptRowList::InLiveTurnRole).toBool());
}

// ---- Following a chat model ----------------------------------------------------------------

namespace {

// The time runs on with seq from a fixed base, so order by time and order by seq agree and no
// event depends on the real clock.
EventEnvelope event(qint64 seq, SessionEvent::Value value)
{
    EventEnvelope e;
    e.sessionId = QStringLiteral("chat");
    e.seq = seq;
    e.at = Date::fromReference(800000000.0 + double(seq));
    e.event.value = std::move(value);
    return e;
}

// One turn from `seq` on: a message, work, a reply in pieces, the plan (made or replaced) when
// asked for, and an approval that the next turn resolves. Ids begin with `prefix`.
QList<EventEnvelope> turn(qint64 &seq, int n, const QString &prefix = QStringLiteral("new"), bool plan = true)
{
    const auto text = [](const QString &t) { return Content{Content::Text{t}}; };
    ToolCallFields call;
    call.toolCallId = prefix + QStringLiteral("-t%1").arg(n);
    call.title = QStringLiteral("Run");
    // Copied from the call, so the later update carries the same toolCallId and finishes that call
    // instead of naming another.
    ToolCallFields done = call;
    done.status = QStringLiteral("completed");
    // Braced initialisers are evaluated from left to right, so the numbers rise in the order
    // written. With a plan, turn 1 has nine events and a later turn ten: starting from 100, turn 1
    // takes 101 to 109 and turn 2 takes 110 to 119.
    QList<EventEnvelope> out{
        event(++seq,
              SessionEvent::UserMessage{{text(QStringLiteral("turn %1").arg(n))}, std::nullopt, prefix + QString::number(n)}),
        event(++seq, SessionEvent::AgentThought{QStringLiteral("thinking")}),
        event(++seq, SessionEvent::ToolCall{call}),
        event(++seq, SessionEvent::AgentMessage{QStringLiteral("reply %1").arg(n)}),
        event(++seq, SessionEvent::AgentMessage{QStringLiteral(", more")}),
    };
    if (plan)
        out << event(++seq, SessionEvent::Plan{{PlanEntry{QStringLiteral("step %1").arg(n), QStringLiteral("pending"), {}}}});
    out << event(++seq,
                 SessionEvent::ApprovalRequest{
                     ApprovalRequest{prefix + QString::number(n), {}, QStringLiteral("rm"), {}, {}, {}, {}, {}}});
    out << event(++seq, SessionEvent::AgentMessage{QStringLiteral("reply again")});
    out << event(++seq, SessionEvent::ToolCallUpdate{done});
    // Turn 1 has no earlier approval to resolve, and the approval of the last turn made stays
    // open.
    if (n > 1)
        out << event(++seq, SessionEvent::ApprovalResolved{prefix + QString::number(n - 1), QStringLiteral("once"), {}, {}});
    return out;
}

// The list shows the model's rows as published: settled, then live, with their turns and flags.
void expectShows(const TranscriptRowList &list, const SessionModel &model, const char *where)
{
    // The helper runs after each event, so a failure needs the step's name to be found.
    SCOPED_TRACE(where);
    const auto &settled = model.settledRows();
    const auto rows = settled + model.liveRows();
    // Must hold before the loop, which indexes rows by the list's count. An ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(list.count(), rows.size());
    for (int i = 0; i < list.count(); ++i) {
        ASSERT_EQ(list.row(i), rows[i]) << i;
        const auto at = [&](int role) { return list.data(list.index(i), role); };
        EXPECT_EQ(at(TranscriptRowList::InLiveTurnRole).toBool(), i >= settled.size()) << i;
        const auto turn = model.settledTurns().constFind(rows[i].id());
        // Turn texts belong to settled agent messages alone: a live row, a row without an item or
        // an item of another kind must give an empty list, even if its id is in the map.
        const bool hasTurn = i < settled.size() && turn != model.settledTurns().constEnd() && rows[i].itemValue()
            && rows[i].itemValue()->is<AgentMessageItem>();
        EXPECT_EQ(at(TranscriptRowList::TurnRole).toStringList(),
                  hasTurn ? QStringList(turn->cbegin(), turn->cend()) : QStringList())
            << i;
    }
}

} // namespace

TEST(TranscriptRowList, FollowsAChatModelChangeByChangeWithoutStartingOver)
{
    // Declared first, so it is in place before the model is made and goes only after the model and
    // the list.
    ScopedManualClock time;
    SessionInfo info;
    info.id = QStringLiteral("chat");
    SessionModel model(info, nullptr, false);
    model.history().keepsEvents = true;
    TranscriptRowList list;
    // From here on the test makes no setRows call: what the list shows has to come from the
    // model's own changes.
    list.setSession(&model);
    Signals spy(list);

    // The newest turns arrive one event at a time; the plan row, settled after the first turn,
    // is replaced in its place, and so are the approvals resolved a turn later.
    qint64 seq = 100;
    for (int n = 1; n <= 6; ++n) {
        for (const auto &e : turn(seq, n)) {
            const qsizetype removed = spy.removed.size();
            // In turn 1 the plan is new and may add a row. From turn 2 on its id is already in the
            // list, so the event must change that row and insert nothing.
            const bool replacesSettled = std::holds_alternative<SessionEvent::Plan>(e.event.value) && n > 1;
            const qsizetype inserted = spy.inserted.size();
            model.handle(e);
            expectShows(list, model, qPrintable(QStringLiteral("seq %1").arg(e.seq)));
            EXPECT_EQ(spy.removed.size(), removed) << "no row goes while the chat grows";
            if (replacesSettled) {
                EXPECT_EQ(spy.inserted.size(), inserted);
                ASSERT_FALSE(spy.changed.isEmpty());
                EXPECT_EQ(spy.changed.last().at(0).value<QModelIndex>().row(),
                          model.state.rowOfItem().find(QStringLiteral("plan"))->row);
            }
        }
    }
    EXPECT_EQ(
        list.row(model.state.rowOfItem().find(QStringLiteral("plan"))->row).itemValue()->as<PlanItem>()->entries.first().content,
        QStringLiteral("step 6"));

    // A page of older history goes in at the front.
    qint64 older = 0;
    // Four turns without plans make 8 + 3 * 9 = 35 events, seq 1 to 35, all before the newer ones,
    // which start at 101. The prefix keeps their ids apart; a plan would not be kept apart, as it
    // goes by the id "plan" under either prefix.
    QList<EventEnvelope> page;
    for (int n = 1; n <= 4; ++n)
        page += turn(older, n, QStringLiteral("old"), false);
    const qsizetype before = list.count();
    const QString first = list.row(0).id();
    // Only the insertions are cleared, so the page's own can be counted. The reset spy is left
    // alone, and its zero at the end covers the whole test.
    spy.inserted.clear();
    model.applyHistory(page);
    expectShows(list, model, "after the page");
    EXPECT_FALSE(model.settledChange().whole) << "the page was put in front, not the chat built again";
    EXPECT_GT(list.count(), before);
    ASSERT_EQ(spy.inserted.size(), 1);
    EXPECT_EQ(spy.inserted[0].at(1).toInt(), 0) << "the page's rows go in at the front";
    // The row that used to be first now follows the page's rows, so its index equals the number of
    // rows that came in.
    EXPECT_EQ(list.indexOf(first), list.count() - before);
    EXPECT_EQ(spy.reset.size(), 0);
}
