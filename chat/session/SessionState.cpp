/*
 * Folds a session's ordered events into two results: a short summary (SessionInfo) and a full
 * transcript. The free apply updates the summary alone; SessionState::apply runs it first and then
 * turns the same event into transcript items. append and replace keep three structures in step:
 * the flat items list, the rows that group work items into stretches, and m_places, which maps an
 * item's id to its position in both. Rows before liveStart are settled: their texts are packed,
 * and a change there raises settledRevision. Events given to apply must come in rising seq, as one
 * at or below lastSeq is dropped.
 */
#include "chat/session/SessionState.h"

#include "agents/AgentDisplayName.h"
#include "chat/session/NoticeTexts.h"
#include "core/Overloaded.h"

namespace {

const QString &endTurn()
{
    static const QString text = QStringLiteral("end_turn");
    return text;
}

// Text parts are joined with nothing between them and other kinds are skipped, so content without
// text gives an empty string.
QString joinedTexts(const QList<Content> &content)
{
    QString out;
    for (const auto &part : content) {
        if (const auto *text = std::get_if<Content::Text>(&part.value))
            out += text->text;
    }
    return out;
}

} // namespace

// Works on the summary without needing a transcript. Events with no handler here still move
// lastSeq and updatedAt.
void apply(SessionInfo &info, const EventEnvelope &envelope)
{
    // The counters below are not idempotent: an approval request applied twice would count as two.
    // This check makes a replayed event harmless.
    if (envelope.seq <= info.lastSeq)
        return;
    std::visit(Overloaded{
                   [&](const SessionEvent::ApprovalRequest &) { ++info.pendingApprovals; },
                   [&](const SessionEvent::ApprovalResolved &) {
                       // Stops at zero, so a resolution whose request was never counted cannot
                       // push the count to -1.
                       info.pendingApprovals = std::max<qint64>(0, info.pendingApprovals - 1);
                   },
                   [&](const SessionEvent::Question &) { info.pendingQuestions = info.pendingQuestions.value_or(0) + 1; },
                   [&](const SessionEvent::QuestionClosed &) {
                       // An unset count is read as 0, and closing a question then leaves 0 rather
                       // than unset.
                       info.pendingQuestions = std::max<qint64>(0, info.pendingQuestions.value_or(0) - 1);
                   },
                   [&](const SessionEvent::Usage &usage) {
                       info.context = usage.usage;
                       // The cost is optional in a usage event. One without it keeps the last
                       // known cost, while the context is overwritten each time.
                       if (usage.cost)
                           info.cost = usage.cost;
                   },
                   [&](const SessionEvent::Title &title) { info.title = title.title; },
                   [&](const SessionEvent::Config &config) { info.config = config.options; },
                   [&](const SessionEvent::Status &status) { info.status = status.status; },
                   [&](const SessionEvent::Permissions &permissions) { info.permissions = permissions.permissions; },
                   [&](const SessionEvent::Goal &goal) { info.goal = goal.goal; },
                   [&](const SessionEvent::Keys &keys) { info.keys = keys.keys; },
                   [&](const SessionEvent::Cwd &cwd) { info.cwd = cwd.cwd; },
                   [&](const SessionEvent::Agent &agent) {
                       info.agent = agent.id;
                       // The options belong to the agent, so a switch that brings none clears the
                       // old list instead of keeping it.
                       info.config = agent.config.value_or(QList<ConfigOption>());
                       // Three cases: no keys in the event leaves the summary's keys alone, an
                       // empty list unsets them, and a filled list replaces them.
                       if (agent.keys) {
                           if (agent.keys->isEmpty())
                               info.keys.reset();
                           else
                               info.keys = agent.keys;
                       }
                   },
                   [](const auto &) {},
               },
               envelope.event.value);
    info.lastSeq = envelope.seq;
    // The time never runs backwards: an event stamped earlier than the current updatedAt still
    // raises lastSeq but leaves the later time in place.
    info.updatedAt = std::max(info.updatedAt, envelope.at);
}

// Each construction from a summary draws a new random generation, so two states built from equal
// summaries can be told apart.
SessionState::SessionState(SessionInfo info) : info(std::move(info)), generation(QUuid::createUuid()) {}

// Looks at the envelope alone, not at the state. Event kinds without a case here pass as long as
// their seq is positive.
bool SessionState::isWellFormed(const EventEnvelope &envelope)
{
    if (envelope.seq <= 0)
        return false;
    // Events that name an item by an id are of no use without one.
    return std::visit(Overloaded{
                          [](const SessionEvent::ToolCall &e) { return !e.fields.toolCallId.isEmpty(); },
                          [](const SessionEvent::ToolCallUpdate &e) { return !e.fields.toolCallId.isEmpty(); },
                          [](const SessionEvent::ApprovalRequest &e) { return !e.request.approvalId.isEmpty(); },
                          [](const SessionEvent::ApprovalResolved &e) { return !e.approvalId.isEmpty(); },
                          [](const SessionEvent::Question &e) { return !e.request.questionId.isEmpty(); },
                          [](const SessionEvent::QuestionClosed &e) { return !e.closed.questionId.isEmpty(); },
                          [](const SessionEvent::PeerMessageOut &e) { return !e.message.messageId.isEmpty(); },
                          [](const SessionEvent::PeerMessageStatus &e) { return !e.messageID.isEmpty(); },
                          [](const auto &) { return true; },
                      },
                      envelope.event.value);
}

// A malformed event is turned away before lastSeq moves, so a well-formed one with the same seq
// can still be applied.
bool SessionState::accepts(const EventEnvelope &envelope) const
{
    return envelope.seq > lastSeq && isWellFormed(envelope);
}

void SessionState::apply(const EventEnvelope &envelope)
{
    if (!accepts(envelope))
        return;
    // lastSeq must be set before any item is appended, because append records it as the item's
    // seq. The summary keeps its own mark in info.lastSeq: if that is already at 50, event 7 can
    // still build transcript items while the counts in the summary stay untouched.
    lastSeq = envelope.seq;
    ::apply(info, envelope);
    // The id for items that bring none of their own. One event appends at most one item and
    // accepted seqs only rise, so these ids don't repeat: the notice made by event 12 has the id
    // "12".
    m_defaultID = QString::number(envelope.seq);
    const auto &at = envelope.at;
    const auto seq = envelope.seq;

    std::visit(Overloaded{
                   [&](const SessionEvent::UserMessage &e) { applyUserMessage(e, envelope); },
                   [&](const SessionEvent::AgentMessage &e) { appendStreamedText(e.text, at, false); },
                   [&](const SessionEvent::AgentThought &e) { appendStreamedText(e.text, at, true); },
                   [&](const SessionEvent::ToolCall &e) { applyToolEvent(e.fields, at, seq); },
                   [&](const SessionEvent::ToolCallUpdate &e) { applyToolEvent(e.fields, at, seq); },
                   [&](const SessionEvent::Plan &e) {
                       // The id is fixed, so the transcript holds one plan, which later plan
                       // events overwrite at its first position.
                       PlanItem plan{QStringLiteral("plan"), e.entries};
                       if (const auto index = indexByID().find(plan.id))
                           replace(std::move(plan), *index);
                       else
                           append(std::move(plan));
                   },
                   [&](const SessionEvent::ApprovalRequest &e) {
                       append(ApprovalItem{prefixedID(u"approval:", e.request.approvalId), e.request, {}, {}, {}});
                   },
                   [&](const SessionEvent::ApprovalResolved &e) {
                       // An id with no matching item is ignored here, yet the event still counts
                       // as applied: lastSeq and the summary have already moved. Closed questions
                       // and peer statuses are handled the same way.
                       auto found = find<ApprovalItem>(prefixedID(u"approval:", e.approvalId));
                       if (!found)
                           return;
                       resolveApproval(found->second, e);
                       replace(std::move(found->second), found->first);
                   },
                   [&](const SessionEvent::Question &e) {
                       append(QuestionItem{prefixedID(u"question:", e.request.questionId), e.request, {}});
                   },
                   [&](const SessionEvent::QuestionClosed &e) {
                       auto found = find<QuestionItem>(prefixedID(u"question:", e.closed.questionId));
                       if (!found)
                           return;
                       found->second.closed = e.closed;
                       replace(std::move(found->second), found->first);
                   },
                   [&](const SessionEvent::TurnEnd &e) {
                       // A refusal's card already tells why its turn ended.
                       if (e.stopReason != endTurn() && !(e.stopReason == QLatin1String("error") && endsOnRefusal()))
                           appendNotice(NoticeItem::Stopped{e.stopReason});
                   },
                   [&](const SessionEvent::Goal &e) { applyGoal(e.goal, seq); },
                   [&](const SessionEvent::Keys &) { appendNotice(NoticeItem::KeysChanged{}); },
                   [&](const SessionEvent::Cwd &e) { appendNotice(NoticeItem::Moved{e.cwd}); },
                   [&](const SessionEvent::Agent &e) {
                       // This is also the id of the notice appended below, so the latest switch
                       // can be found in the transcript by it.
                       lastAgentSwitchID = m_defaultID;
                       // The commands came from the previous agent. The list stays empty until a
                       // Commands event fills it.
                       commands.clear();
                       appendNotice(NoticeItem::SwitchedAgent{e.name ? *e.name : agentDisplayName(e.id)});
                   },
                   [&](const SessionEvent::Commands &e) { commands = e.commands; },
                   [&](const SessionEvent::Error &e) { appendNotice(NoticeItem::Error{e.message}); },
                   [&](const SessionEvent::NeedsCredential &e) {
                       appendNotice(NoticeItem::NeedsCredential{e.agent, e.message});
                   },
                   [&](const SessionEvent::AgentOutdated &e) { appendNotice(NoticeItem::AgentOutdatedNotice{e.outdated}); },
                   [&](const SessionEvent::RootRefused &e) {
                       appendNotice(NoticeItem::RootRefused{e.agent, e.fix, e.message});
                   },
                   [&](const SessionEvent::Notice &e) { appendNotice(noticeKind(e.level, e.text, e.kind)); },
                   [&](const SessionEvent::CompactAt &e) { info.compactAt = e.compactAt; },
                   [&](const SessionEvent::Forked &e) {
                       appendNotice(NoticeItem::Forked{e.from, e.title});
                   },
                   [&](const SessionEvent::PeerMessage &e) {
                       append(UserMessageItem{m_defaultID, e.content, at, e.from, false, false, std::nullopt, seq});
                   },
                   [&](const SessionEvent::PeerMessageOut &e) {
                       append(PeerOutItem{prefixedID(u"peer:", e.message.messageId), e.message, at, std::nullopt});
                   },
                   [&](const SessionEvent::PeerMessageStatus &e) {
                       auto found = find<PeerOutItem>(prefixedID(u"peer:", e.messageID));
                       if (!found)
                           return;
                       updatePeerStatus(found->second, e);
                       replace(std::move(found->second), found->first);
                   },
                   [&](const SessionEvent::ConnectionRequest &e) {
                       appendNotice(NoticeItem::ConnectionRequest{e.requestID, e.reason});
                   },
                   [&](const SessionEvent::Connections &e) {
                       // The old links are kept aside because both the summary and the gained
                       // links are worked out by comparing them with the new ones. Without a
                       // summary the links are still stored, but no notice appears.
                       const auto old = std::exchange(links, e.links);
                       if (const auto summary = connectionsSummary(old, links))
                           appendNotice(NoticeItem::ConnectionsChanged{*summary, gainedLinks(old, links)});
                   },
                   // usage, title, config, status, permissions, unqueued, unknown: the summary only.
                   [](const auto &) {},
               },
               envelope.event.value);
}

// Takes both the call and its updates. An update whose call is not in the transcript creates the
// item itself, so the order of the two doesn't matter for its existence. Later events change the
// item where it stands.
void SessionState::applyToolEvent(const ToolCallFields &fields, const Date &at, qint64 seq)
{
    const auto id = prefixedID(u"tool:", fields.toolCallId);
    if (auto found = find<ToolCallItem>(id)) {
        mergeToolEvent(found->second, fields, at, seq);
        replace(std::move(found->second), found->first);
        return;
    }
    ToolCallItem item;
    item.id = id;
    // Set once, from the event that created the item; mergeToolEvent moves only updatedAt
    // afterwards.
    item.at = at;
    mergeToolEvent(item, fields, at, seq);
    append(std::move(item));
}

void SessionState::mergeToolEvent(ToolCallItem &item, const ToolCallFields &fields, const Date &at, qint64 seq)
{
    mergeToolCall(item, fields, seq);
    item.updatedAt = at;
}

void SessionState::resolveApproval(ApprovalItem &item, const SessionEvent::ApprovalResolved &event)
{
    item.chosenOptionID = event.optionId;
    item.answeredByDeviceID = event.deviceId;
    // A chosen option means the approval was answered, so no closing reason is kept. Without an
    // option it was closed unanswered, and the reason falls back to "cancelled" so that it is
    // never left unset.
    if (event.optionId)
        item.closedReason.reset();
    else
        item.closedReason = event.reason.value_or(QStringLiteral("cancelled"));
}

void SessionState::updatePeerStatus(PeerOutItem &item, const SessionEvent::PeerMessageStatus &event)
{
    item.message.status = event.status;
    item.reason = event.reason;
}

// Gives a pointer into rows, to the copy of the item shown there rather than the one in items. It
// is good only until rows or the stretch changes.
TranscriptItem *SessionState::rowCopy(const ItemPlaces::Place &place)
{
    auto &row = rows[place.row];
    // A slot is present only for an item inside a work stretch; an item alone in its row has none.
    if (place.slot)
        return &row.stretch()->items[*place.slot];
    return row.itemValue();
}

std::optional<SessionState::RowSlot> SessionState::RowOfItem::find(const QString &id) const
{
    // items is passed along because the look-up reads ids from the list, so the list must still
    // hold the item when this is called.
    const auto place = m_state.m_places.find(id, m_state.items);
    if (!place)
        return std::nullopt;
    return RowSlot{place->row, place->slot};
}

bool SessionState::RowOfItem::contains(const QString &id) const
{
    return m_state.m_places.contains(id, m_state.items);
}

qsizetype SessionState::RowOfItem::size() const
{
    return m_state.m_places.size();
}

std::optional<int> SessionState::IndexByID::find(const QString &id) const
{
    const auto place = m_state.m_places.find(id, m_state.items);
    return place ? std::optional<int>(place->index) : std::nullopt;
}

bool SessionState::IndexByID::contains(const QString &id) const
{
    return m_state.m_places.contains(id, m_state.items);
}

qsizetype SessionState::IndexByID::size() const
{
    return m_state.m_places.size();
}

std::optional<qint64> SessionState::SeqOfItem::find(const QString &id) const
{
    // The seq is the one append stored, and replace leaves it alone: a tool call created by event
    // 7 and updated by event 9 still gives 7.
    const auto place = m_state.m_places.find(id, m_state.items);
    return place ? std::optional<qint64>(place->seq) : std::nullopt;
}

qsizetype SessionState::SeqOfItem::size() const
{
    return m_state.m_places.size();
}

// Grows the last item when it is of the same kind, else starts a new one. A tool call or notice
// between two pieces therefore splits the text into two items, as does a change from thought to
// message.
void SessionState::appendStreamedText(const QString &piece, const Date &at, bool thought)
{
    const int index = int(items.size()) - 1;
    const bool continues = index >= 0 && (thought ? items[index].is<ThoughtItem>() : items[index].is<AgentMessageItem>());
    if (!continues) {
        if (thought)
            append(ThoughtItem{m_defaultID, piece, at, at});
        else
            append(AgentMessageItem{m_defaultID, piece, at});
        return;
    }
    // Take the item out of its row and the list first, so that a record no published row holds
    // grows in place instead of being copied whole for every piece. (Its place is looked up while
    // the item is still in the list: the look-up reads the item's id there.)
    const auto place = m_places.find(items[index].id(), items);
    auto item = std::move(items[index]);
    if (place) {
        if (auto *shown = rowCopy(*place)) [[maybe_unused]]
            const auto dropped = std::move(*shown);
    }
    if (thought) {
        auto &record = item.edit<ThoughtItem>();
        record.text.append(piece);
        record.updatedAt = at;
    } else {
        item.edit<AgentMessageItem>().text.append(piece);
    }
    // Puts the record back into the list and its row. Until then both may hold a moved-from value,
    // so nothing in between may read them.
    replace(std::move(item), index);
}

void SessionState::appendNotice(NoticeItem::Kind kind)
{
    append(NoticeItem{m_defaultID, std::move(kind)});
}

// Recognises a goal prompt that carries no source: the very last item must be a running goal and
// the text must begin like a goal prompt. An item in between makes it an ordinary message.
bool SessionState::isGoalContinuation(const QList<Content> &content) const
{
    if (items.isEmpty())
        return false;
    const auto *goal = items.last().as<GoalItem>();
    return goal && goal->goal.state == GoalPhase::running && readsAsGoalPrompt(content);
}

bool SessionState::readsAsGoalPrompt(const QList<Content> &content)
{
    return joinedTexts(content).startsWith(QLatin1String("Your goal:"));
}

void SessionState::applyUserMessage(const SessionEvent::UserMessage &message, const EventEnvelope &envelope)
{
    const bool goalSource = message.source == QLatin1String("goal");
    if (goalSource || (!message.source && isGoalContinuation(message.content))) {
        // The first prompt of a run adds nothing to the transcript; each later one shows as a
        // short notice instead of the repeated prompt. applyGoal clears the flag once the goal is
        // no longer running.
        if (goalRunHasPrompt)
            appendNotice(NoticeItem::GoalContinues{});
        goalRunHasPrompt = true;
        return;
    }
    const bool startsGoal = message.source == QLatin1String("user_goal");
    if (startsGoal) {
        // The index the message is about to take: append puts it at the end of items, and a
        // message with this source skips the resend check below. applyGoal uses the index to find
        // the message again.
        goalStartIndex = int(items.size());
        goalRunHasPrompt = true;
    }
    if (!message.source || message.source == QLatin1String("user")) {
        // The chat sends a message whose turn never started (the agent wanted a sign-in or a key,
        // or failed at once) once more: after the agent is connected, or with Send Again. The
        // message stands once, where it was first recorded, and now belongs to the turn that did
        // start; the failed try's lines stay above that turn.
        if (const auto first = unstartedTry(message.content)) {
            auto again = *items.at(*first).as<UserMessageItem>();
            // Only the seq changes. The id, time and position stay those of the first try.
            again.seq = envelope.seq;
            replace(std::move(again), *first);
            return;
        }
    }
    UserMessageItem item;
    // applyWhole builds the id by the same rule, so the two must change together or a message's
    // whole content will not find its item.
    item.id = message.clientID ? prefixedID(u"user:", *message.clientID) : m_defaultID;
    item.content = message.content;
    item.at = envelope.at;
    item.fromSchedule = message.source == QLatin1String("schedule");
    item.startsGoal = startsGoal;
    item.seq = envelope.seq;
    append(std::move(item));
}

// Looks at the last item only, so a refusal followed by anything else no longer hides the stop
// notice.
bool SessionState::endsOnRefusal() const
{
    if (items.isEmpty())
        return false;
    const auto *notice = items.constLast().as<NoticeItem>();
    return notice && endsTurn(*notice);
}

// These three kinds stand for a turn refused before it could run. The resend check, the stop
// notice and lastOwnMessageFailed all rely on this one list.
bool SessionState::endsTurn(const NoticeItem &notice)
{
    return std::holds_alternative<NoticeItem::NeedsCredential>(notice.kind)
        || std::holds_alternative<NoticeItem::AgentOutdatedNotice>(notice.kind)
        || std::holds_alternative<NoticeItem::RootRefused>(notice.kind);
}

// Walks back over the trailing notices to the nearest other item and gives its index if it is the
// same message and its turn was refused or failed. For example, with "hi" at 0, NeedsCredential at
// 1 and KeysChanged at 2, sending "hi" again gives 0. With an agent message after "hi" it gives
// nothing, as that turn did start.
std::optional<int> SessionState::unstartedTry(const QList<Content> &content) const
{
    bool refused = false;
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const auto &item = items.at(i);
        if (const auto *notice = item.as<NoticeItem>()) {
            const auto *stop = std::get_if<NoticeItem::Stopped>(&notice->kind);
            // Its turn wanted a key, or failed before the agent said or did anything.
            if (endsTurn(*notice) || (stop && stop->reason == QLatin1String("error")))
                refused = true;
            else if (!stop && !std::holds_alternative<NoticeItem::Error>(notice->kind)
                     && !std::holds_alternative<NoticeItem::KeysChanged>(notice->kind))
                return std::nullopt;
            continue;
        }
        const auto *user = item.as<UserMessageItem>();
        // Messages from a peer, a schedule or a goal start are never merged, even when their
        // content is equal.
        if (refused && user && !user->from && !user->fromSchedule && !user->startsGoal && user->content == content)
            return i;
        return std::nullopt;
    }
    return std::nullopt;
}

void SessionState::applyGoal(const GoalState &goal, qint64 seq)
{
    Q_UNUSED(seq);
    if (goal.state != GoalPhase::running)
        goalRunHasPrompt = false;
    // Copies the time limit onto the message that started the goal. This happens once, while that
    // message has no limit yet, so later goal events don't rewrite it.
    if (goal.maxMinutes && goalStartIndex && *goalStartIndex < items.size()) {
        if (const auto *message = items.at(*goalStartIndex).as<UserMessageItem>(); message && !message->goalMinutes) {
            auto changed = *message;
            changed.goalMinutes = goal.maxMinutes;
            replace(std::move(changed), *goalStartIndex);
        }
    }
    // A goal with an id is matched by that id, wherever it stands and whatever its state.
    if (goal.goalId) {
        GoalItem item{prefixedID(u"goal:", *goal.goalId), goal};
        if (const auto index = indexByID().find(item.id))
            replace(std::move(item), *index);
        else
            append(std::move(item));
        return;
    }
    // Without an id, an event belongs to the current goal only while that goal is running. The
    // event that ends the run still replaces the item; the next one finds it ended and starts a
    // new item.
    if (currentGoalIndex && *currentGoalIndex < items.size()) {
        const auto *current = items.at(*currentGoalIndex).as<GoalItem>();
        if (current && current->goal.state == GoalPhase::running) {
            replace(GoalItem{current->id, goal}, *currentGoalIndex);
            return;
        }
    }
    // Taken before append, when the size equals the index the new item will get.
    currentGoalIndex = int(items.size());
    append(GoalItem{prefixedID(u"goal:", m_defaultID), goal});
}

// Adds the item to the list and gives it a row. Neighbouring work items share one row: the first
// stands alone, the second turns that row into a stretch, and further ones join it. Any other item
// opens a new row and so ends the stretch.
void SessionState::append(TranscriptItem item)
{
    // These are read first because the item is moved into its row further down.
    const QString id = item.id();
    const bool work = item.isWork();
    const bool user = item.is<UserMessageItem>();
    ItemPlaces::Place place{int(items.size()), 0, std::nullopt, lastSeq};
    items.append(item);

    if (work && !rows.isEmpty()) {
        const int last = int(rows.size()) - 1;
        auto &row = rows[last];
        if (auto *stretch = row.stretch()) {
            place.row = last;
            place.slot = int(stretch->items.size());
            m_places.insert(id, place, items);
            stretch->items.append(std::move(item));
            return;
        }
        if (const auto *single = row.itemValue(); single->isWork()) {
            // The item that stood alone becomes slot 0 of the stretch, so its place must be
            // updated too; otherwise replace would overwrite the whole row with it.
            m_places.setRow(single->id(), last, 0, items);
            place.row = last;
            place.slot = 1;
            m_places.insert(id, place, items);
            // single points into row, so the stretch has to be built from it before row is
            // assigned.
            WorkStretch stretch{{*single, std::move(item)}};
            row = TranscriptRow::work(std::move(stretch));
            return;
        }
    }
    const int index = int(rows.size());
    place.row = index;
    m_places.insert(id, place, items);
    rows.append(TranscriptRow::item(std::move(item)));
    // A user message settles what came before it. With liveStart at 0 and the message landing in
    // row 5, rows 0 to 4 are packed and liveStart becomes 5, leaving the message's own row live.
    // If the two are equal there is nothing to settle.
    if (user && index != liveStart) {
        packRows(liveStart, index);
        liveStart = index;
        ++settledRevision;
    }
}

// Covers rows from up to but not including to, clamped to the rows that exist.
void SessionState::packRows(int from, int to)
{
    for (int row = std::max(from, 0); row < to && row < rows.size(); ++row) {
        const auto pack = [this](TranscriptItem &shown) {
            const auto index = m_places.find(shown.id(), items);
            // When the list and the row disagree, only the row's copy is packed, so that neither
            // overwrites the other.
            if (!index || !(items[index->index] == shown)) {
                shown.packTexts();
                return;
            }
            // The item list and the row hold one record.
            items[index->index].packTexts();
            shown = items[index->index];
        };
        if (auto *stretch = rows[row].stretch()) {
            for (auto &item : stretch->items)
                pack(item);
        } else {
            pack(*rows[row].itemValue());
        }
    }
}

// Swaps an item in the list and in its row. The new item must keep the old one's id, since its
// place is found by id and the places are not rewritten here.
void SessionState::replace(TranscriptItem item, int index)
{
    Q_ASSERT(index >= 0 && index < items.size());
    items[index] = item;
    const auto found = m_places.find(item.id(), items);
    if (!found)
        return;
    const auto at = *found;
    // The list gets the packed version as well, so that list and row go on holding equal items.
    if (at.row < liveStart) {
        // A settled row's texts stay packed.
        item.packTexts();
        items[index] = item;
    }
    auto &row = rows[at.row];
    if (at.slot)
        row.stretch()->items[*at.slot] = std::move(item);
    else
        row = TranscriptRow::item(std::move(item));
    // Live rows need no note. For a settled row, the raised revision tells that something changed
    // and editedRows tells where.
    if (at.row < liveStart) {
        ++settledRevision;
        noteSettledEdit(at.row);
    }
}

void SessionState::noteSettledEdit(int row)
{
    // A row replaced again and again (the plan) is noted once.
    static constexpr qsizetype kept = 256;
    // Once edits are lost, single rows are no longer collected, as the list could not be complete.
    if (editsLost || editedRows.contains(row))
        return;
    // With 256 rows noted, one more distinct row gives up the list altogether: it is emptied and
    // editsLost says that any settled row may have changed.
    if (editedRows.size() == kept) {
        editsLost = true;
        editedRows.clear();
        return;
    }
    editedRows.append(row);
}

void SessionState::replaceContent(const QString &id, const QList<Content> &content)
{
    auto found = find<UserMessageItem>(id);
    if (!found)
        return;
    found->second.content = content;
    replace(std::move(found->second), found->first);
}

// Fills in the whole content of items that already exist. It neither checks nor moves lastSeq and
// appends nothing, so it may be called for events applied long ago; an unknown id is ignored.
void SessionState::applyWhole(const EventEnvelope &envelope)
{
    std::visit(Overloaded{
                   [&](const SessionEvent::UserMessage &e) {
                       // Uses the envelope's own seq, because m_defaultID belongs to the latest
                       // applied event and not to this one.
                       replaceContent(e.clientID ? prefixedID(u"user:", *e.clientID) : QString::number(envelope.seq), e.content);
                   },
                   [&](const SessionEvent::ToolCall &e) { applyWholeToolEvent(e.fields, envelope.seq); },
                   [&](const SessionEvent::ToolCallUpdate &e) { applyWholeToolEvent(e.fields, envelope.seq); },
                   [&](const SessionEvent::PeerMessage &e) { replaceContent(QString::number(envelope.seq), e.content); },
                   [](const auto &) {},
               },
               envelope.event.value);
}

void SessionState::applyWholeToolEvent(const ToolCallFields &fields, qint64 seq)
{
    auto found = find<ToolCallItem>(prefixedID(u"tool:", fields.toolCallId));
    if (!found)
        return;
    mergeWholeToolCall(found->second, fields, seq);
    // An unchanged item is not put back, since replacing it in a settled row would raise
    // settledRevision and note an edit for nothing.
    if (items.at(found->first) != TranscriptItem(found->second))
        replace(std::move(found->second), found->first);
}

// Gives copies in transcript order, so changing them does not affect the state.
QList<ApprovalItem> SessionState::openApprovals() const
{
    QList<ApprovalItem> out;
    for (const auto &item : items) {
        if (const auto *approval = item.as<ApprovalItem>(); approval && approval->isOpen())
            out.append(*approval);
    }
    return out;
}

QList<QuestionItem> SessionState::openQuestions() const
{
    QList<QuestionItem> out;
    for (const auto &item : items) {
        if (const auto *question = item.as<QuestionItem>(); question && !question->closed)
            out.append(*question);
    }
    return out;
}

// Tells whether a user or agent message stands after the given item. The item itself doesn't
// count, and an unknown id gives false.
bool SessionState::hasMessage(const QString &afterID) const
{
    const auto index = indexByID().find(afterID);
    if (!index)
        return false;
    for (auto i = *index + 1; i < items.size(); ++i) {
        if (items.at(i).is<UserMessageItem>() || items.at(i).is<AgentMessageItem>())
            return true;
    }
    return false;
}

// Messages with a from are skipped. Scheduled ones and goal starts have none and do count.
std::optional<UserMessageItem> SessionState::lastOwnMessage() const
{
    for (auto i = items.size() - 1; i >= 0; --i) {
        if (const auto *message = items.at(i).as<UserMessageItem>(); message && !message->from)
            return *message;
    }
    return std::nullopt;
}

// Passes over all trailing notices and judges the first other item. A user message followed by
// NeedsCredential gives true; if an agent message stands between the user message and an error
// stop, the answer is false, because the agent message is met first.
bool SessionState::lastOwnMessageFailed() const
{
    bool stoppedByError = false;
    for (auto i = items.size() - 1; i >= 0; --i) {
        const TranscriptItem &item = items.at(i);
        if (const auto *notice = item.as<NoticeItem>()) {
            if (const auto *stop = std::get_if<NoticeItem::Stopped>(&notice->kind))
                stoppedByError = stoppedByError || stop->reason == QLatin1String("error");
            stoppedByError = stoppedByError || endsTurn(*notice);
            continue;
        }
        if (const auto *message = item.as<UserMessageItem>())
            return !message->from && stoppedByError;
        return false;
    }
    return false;
}

// Thoughts, tool calls and notices after the item don't count as moving on; an unknown id gives
// false.
bool SessionState::movedOn(const QString &itemID) const
{
    const auto index = indexByID().find(itemID);
    if (!index)
        return false;
    for (qsizetype i = *index + 1; i < items.size(); ++i)
        if (items.at(i).is<UserMessageItem>() || items.at(i).is<AgentMessageItem>())
            return true;
    return false;
}
