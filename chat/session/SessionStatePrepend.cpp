// Putting a page of older events in front of a chat's state.
//
// The result must be the state that applying the page and then the held events to a new state
// gives. Rebuilding it that way costs the whole history on every page, so instead the page is
// applied to a new state (`front`) and the held events are applied again after it only as far as
// the join needs: until the state they build after the page has come back in step with the state
// they build alone (`alone`, which the former state began as). From there on every held event
// does the same in both, so the former state's items and rows are kept and the front's put
// before them. What reaches further than that (a later event that names an item of the page, a
// goal run that goes on) is looked up in the index of the held events and applied to the front's
// items directly.

#include "chat/session/EventLog.h"
#include "core/Overloaded.h"
#include "chat/session/SessionState.h"

#include <algorithm>

namespace {

// Ids of items that events merge into when they exist and make when they do not.
bool isMergedID(const QString &id)
{
    return id.startsWith(QLatin1String("tool:")) || id == QLatin1String("plan") || id.startsWith(QLatin1String("goal:"));
}

// Ids of items whose every later event replaces them whole: the last one decides.
bool isReplacedWholeID(const QString &id)
{
    return id == QLatin1String("plan") || id.startsWith(QLatin1String("goal:"));
}

} // namespace

std::optional<int> SessionState::runningGoalIndex() const
{
    if (!currentGoalIndex || *currentGoalIndex >= items.size())
        return std::nullopt;
    const auto *goal = items.at(*currentGoalIndex).as<GoalItem>();
    if (!goal || goal->goal.state != GoalPhase::running)
        return std::nullopt;
    return currentGoalIndex;
}

TranscriptItem SessionState::touched(TranscriptItem item, std::span<const qint64> seqs, const EventLog &held)
{
    for (const auto seq : seqs) {
        const auto *envelope = held.find(seq);
        if (!envelope)
            continue;
        bool made = false;
        std::visit(Overloaded{
                       [&](const SessionEvent::ToolCall &e) {
                           if (item.is<ToolCallItem>())
                               mergeToolEvent(item.edit<ToolCallItem>(), e.fields, envelope->at, seq);
                       },
                       [&](const SessionEvent::ToolCallUpdate &e) {
                           if (item.is<ToolCallItem>())
                               mergeToolEvent(item.edit<ToolCallItem>(), e.fields, envelope->at, seq);
                       },
                       [&](const SessionEvent::ApprovalResolved &e) {
                           if (item.is<ApprovalItem>())
                               resolveApproval(item.edit<ApprovalItem>(), e);
                       },
                       [&](const SessionEvent::QuestionClosed &e) {
                           if (item.is<QuestionItem>())
                               item.edit<QuestionItem>().closed = e.closed;
                       },
                       [&](const SessionEvent::PeerMessageStatus &e) {
                           if (item.is<PeerOutItem>())
                               updatePeerStatus(item.edit<PeerOutItem>(), e);
                       },
                       // Events that make an item: later events name the new one.
                       [&](const SessionEvent::ApprovalRequest &) { made = true; },
                       [&](const SessionEvent::Question &) { made = true; },
                       [&](const SessionEvent::PeerMessageOut &) { made = true; },
                       [](const auto &) {},
                   },
                   envelope->event.value);
        if (made)
            break;
    }
    return item;
}

bool SessionState::joinable(const SessionState &front, const SessionState &alone, const EventRefs &refs, qint64 next)
{
    // Whether a goal run's prompt was seen: only matters to an event that reads or writes it.
    if (front.goalRunHasPrompt != alone.goalRunHasPrompt && refs.first(EventRefs::goalPrompt, next))
        return false;

    // The current goal item: goal events without an id update it while it runs, else add one.
    // Both running with the same goal take the same updates.
    const auto frontGoal = front.runningGoalIndex();
    const auto aloneGoal = alone.runningGoalIndex();
    if (frontGoal || aloneGoal) {
        const bool same = frontGoal && aloneGoal
            && front.items.at(*frontGoal).as<GoalItem>()->goal == alone.items.at(*aloneGoal).as<GoalItem>()->goal;
        if (!same && refs.first(EventRefs::goalWithoutID, next))
            return false;
    }

    // The message that started the goal run gets the first time limit that comes.
    const auto startIn = [](const SessionState &state) -> const UserMessageItem * {
        if (!state.goalStartIndex || *state.goalStartIndex >= state.items.size())
            return nullptr;
        return state.items.at(*state.goalStartIndex).as<UserMessageItem>();
    };
    const auto *frontStart = startIn(front);
    const auto *aloneStart = startIn(alone);
    if (aloneStart) {
        if (!frontStart || !(*frontStart == *aloneStart))
            return false;
    } else if (frontStart && !frontStart->goalMinutes) {
        const auto minutes = refs.first(EventRefs::goalMinutes, next);
        const auto restart = refs.first(EventRefs::goalStart, next);
        if (minutes && (!restart || *restart > *minutes))
            return false;
    }

    // The links: the first connections event words its notice from the links before it.
    if (front.links != alone.links && refs.first(EventRefs::links, next))
        return false;
    return true;
}

bool SessionState::splice(SessionState &front, const SessionState &alone, const EventLog &held, qsizetype k, Prepended &out)
{
    const auto &refs = held.refs();
    const qint64 next = held.at(k).seq;
    const int gone = int(alone.items.size());
    const int goneRows = int(alone.rows.size());
    if (gone == 0 || items.size() < gone || rows.size() < goneRows)
        return false;
    // This state must begin with what the first k held events build alone, its last row closed.
    for (int j = 0; j < gone; ++j) {
        if (items.at(j).id() != alone.items.at(j).id())
            return false;
    }
    const auto &joinRow = rows.at(goneRows - 1);
    if (joinRow.isWork() || joinRow.id() != alone.rows.constLast().id())
        return false;

    // The final form of each of the front's items, worked out before anything changes.
    const auto frontGoal = front.runningGoalIndex();
    const auto aloneGoal = alone.runningGoalIndex();
    const bool goalUpdatesLater = refs.first(EventRefs::goalWithoutID, next).has_value();
    QList<std::pair<int, TranscriptItem>> finals;
    for (int i = 0; i < front.items.size(); ++i) {
        const auto &item = front.items.at(i);
        const auto id = item.id();
        const bool newest = front.indexByID().find(id) == i;
        // The item of the same id that the held events built alone, if any (-1 when none).
        const int twin = newest ? alone.indexByID().find(id).value_or(-1) : -1;
        const bool isGoal = frontGoal == i;
        const bool isStart = front.goalStartIndex == i;
        if (twin >= 0 && alone.items.at(twin) == item && isGoal == (aloneGoal == twin)
            && isStart == (alone.goalStartIndex == twin)) {
            // The same item in both: the later events changed it here as they change it there.
            if (!(items.at(twin) == item))
                finals.append({i, items.at(twin)});
            continue;
        }
        std::optional<TranscriptItem> final;
        if (newest) {
            const auto later = refs.from(id, next);
            if (!later.empty()) {
                if (isGoal)
                    return false; // a goal item named both by id and as the current one
                if (twin >= 0 && isReplacedWholeID(id)) {
                    if (items.at(twin).id() != id)
                        return false;
                    final = items.at(twin); // the last of the same replacements decides
                } else if (twin < 0 && isMergedID(id)) {
                    return false; // a later event would make this item alone
                } else {
                    final = touched(item, later, held);
                }
            }
        }
        if (isGoal && aloneGoal && goalUpdatesLater) {
            // Both running the same goal (joinable): they take the same updates.
            const auto *latest = items.at(*aloneGoal).as<GoalItem>();
            if (!latest)
                return false;
            final = GoalItem{id, latest->goal};
        }
        if (isStart && alone.goalStartIndex)
            return false; // the starting message is not the same in both
        if (final && !(*final == item)) {
            if (!newest)
                return false;
            finals.append({i, std::move(*final)});
        }
    }
    for (auto &[index, item] : finals)
        front.replace(std::move(item), index);

    // The entries of the items that give way go, unless a kept item holds the id.
    // (A kept item that holds the id stands in a kept row: the join row closes the rows that go.)
    for (int j = 0; j < gone; ++j) {
        const auto id = items.at(j).id();
        if (const auto place = m_places.find(id, items); place && (place->index == j || place->row < goneRows))
            m_places.remove(id, items);
    }
    const int added = int(front.items.size());
    const int addedRows = int(front.rows.size());
    m_places.shiftItems(added - gone);
    m_places.shiftRows(addedRows - goneRows);
    items.remove(0, gone);
    rows.remove(0, goneRows);
    for (auto i = front.items.size() - 1; i >= 0; --i)
        items.prepend(std::move(front.items[i]));
    for (auto i = front.rows.size() - 1; i >= 0; --i)
        rows.prepend(std::move(front.rows[i]));
    // The front's items stand now where they stood in the front, ahead of the kept ones.
    front.m_places.forEach(items, [&](const QString &id, const ItemPlaces::Place &place) {
        if (m_places.contains(id, items))
            return; // a newer item of the same id
        m_places.insert(id, place, items);
    });

    if (liveStart >= goneRows)
        liveStart += addedRows - goneRows;
    else
        liveStart = front.liveStart;
    if (currentGoalIndex && *currentGoalIndex >= gone)
        *currentGoalIndex += added - gone;
    else
        currentGoalIndex = front.currentGoalIndex;
    if (goalStartIndex && *goalStartIndex >= gone)
        *goalStartIndex += added - gone;
    else
        goalStartIndex = front.goalStartIndex;
    if (front.goalRunHasPrompt != alone.goalRunHasPrompt)
        goalRunHasPrompt = front.goalRunHasPrompt; // nothing later reads or writes it
    if (!refs.first(EventRefs::links, next))
        links = front.links;
    if (!refs.first(EventRefs::commands, next))
        commands = front.commands;
    if (!refs.first(EventRefs::agent, next))
        lastAgentSwitchID = front.lastAgentSwitchID;
    generation = QUuid::createUuid();
    ++settledRevision;
    // Rows noted as replaced stood at other places: a new generation publishes them anew.
    editedRows.clear();
    editsLost = false;

    out.rowsReplaced = goneRows;
    out.rowsAdded = addedRows;
    out.reapplied = k;
    return true;
}

SessionState::Prepended SessionState::prepend(const QList<EventEnvelope> &page, const EventLog &held)
{
    const auto &refs = held.refs();
    Prepended out;
    SessionState front(info);
    for (const auto &envelope : page)
        front.apply(envelope);

    // Joining needs this state to be what the held events built.
    bool joining = !held.isEmpty() && lastSeq == held.constLast().seq;
    // Items of the page that a held event merges into: the join lies past the first such event,
    // where the state built alone made its own item of it.
    qint64 mustPass = 0;
    if (joining) {
        const qint64 firstHeld = held.constFirst().seq;
        for (const auto &item : std::as_const(front.items)) {
            const auto id = item.id();
            if (!isMergedID(id))
                continue;
            if (const auto seq = refs.first(id, firstHeld))
                mustPass = std::max(mustPass, *seq);
        }
    }

    SessionState alone(info);
    bool inStep = false; // the last item each made is the same one, and it closes its row
    for (qsizetype k = 0; k < held.size(); ++k) {
        const auto &envelope = held.at(k);
        if (joining && inStep && envelope.seq > mustPass && joinable(front, alone, refs, envelope.seq)) {
            if (splice(front, alone, held, k, out))
                return out;
            joining = false; // not as expected: apply everything
        }
        const auto frontItems = front.items.size();
        front.apply(envelope);
        if (!joining)
            continue;
        const auto aloneItems = alone.items.size();
        alone.apply(envelope);
        const bool frontGrew = front.items.size() > frontItems;
        const bool aloneGrew = alone.items.size() > aloneItems;
        if (frontGrew && aloneGrew)
            inStep = !front.items.constLast().isWork() && front.items.constLast() == alone.items.constLast();
        else if (frontGrew || aloneGrew)
            inStep = false;
    }

    // Every held event was applied again: the front is the whole state.
    const auto summary = info;
    const auto applied = lastSeq;
    *this = std::move(front);
    info = summary;
    lastSeq = std::max(lastSeq, applied);
    out.whole = true;
    out.rowsReplaced = 0;
    out.rowsAdded = int(rows.size());
    out.reapplied = held.size();
    return out;
}
