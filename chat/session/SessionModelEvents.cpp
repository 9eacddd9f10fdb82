// The chat model's intake of events (streamed ones batched behind a short delay and the reader)
// and the publication of the state they build.

#include "chat/session/SessionModel.h"

#include "chat/session/ChatApprovals.h"
#include "chat/session/ChatAttacher.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/PendingQueue.h"
#include "core/Overloaded.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <tuple>

// ---- Intake --------------------------------------------------------------------------------

bool SessionModel::isStreamedKind(const SessionEvent &event)
{
    return std::visit(Overloaded{
                          [](const SessionEvent::AgentMessage &) { return true; },
                          [](const SessionEvent::AgentThought &) { return true; },
                          [](const SessionEvent::ToolCall &) { return true; },
                          [](const SessionEvent::ToolCallUpdate &) { return true; },
                          [](const SessionEvent::Plan &) { return true; },
                          [](const SessionEvent::Usage &) { return true; },
                          [](const auto &) { return false; },
                      },
                      event.value);
}

void SessionModel::receive(const EventEnvelope &envelope)
{
    if (m_attacher->takesLive(envelope))
        return;
    if (isStreamedKind(envelope.event)) {
        streamed.append(envelope);
        if (streamFlush)
            return;
        const auto settled = m_settledRows.size();
        const double delay = settled < 40 ? flushDelayShort : settled < 200 ? flushDelayMiddle : flushDelayLong;
        startFlushTask(seconds(delay));
        return;
    }
    flushStreamed();
    handle(envelope);
}

void SessionModel::startFlushTask(Duration delay)
{
    QPointer<SessionModel> self(this);
    streamFlush = startTask("chat flush", [self, delay](TaskHandle handle) -> QCoro::Task<void> {
        try {
            co_await sleep(delay, handle);
        } catch (const TaskCancelled &) {
            // A cancelled first wait goes on to the reader check all the same.
        }
        const auto readerBusy = [&self]() {
            const auto now = Clock::current().uptime();
            return (self->readerScrolling || now - self->lastReaderMove < seconds(readerSettle))
                && now - self->lastFlush < seconds(readerHoldLimit);
        };
        while (self && readerBusy())
            co_await sleep(seconds(readerStep), handle); // a cancelled wait ends the task here
        if (self)
            self->flushStreamed();
    });
}

void SessionModel::flushStreamed()
{
    if (streamFlush) {
        streamFlush->cancel();
        streamFlush.reset();
    }
    lastFlush = Clock::current().uptime();
    if (streamed.isEmpty())
        return;
    const auto batch = std::exchange(streamed, {});
    ++batchDepth;
    applyEvents(batch);
    if (--batchDepth == 0)
        publish();
}

void SessionModel::handle(const EventEnvelope &envelope)
{
    m_approvals->watchCompaction(envelope);
    std::visit(
        Overloaded{
            [&](const SessionEvent::UserMessage &e) { m_pendingQueue->settlePending(e.content, e.clientID, envelope.seq); },
            [&](const SessionEvent::Unqueued &e) { m_pendingQueue->takeBackUnqueued(e.messages, e.reason); },
            [&](const SessionEvent::Status &e) { m_pendingQueue->noteStatus(e.status); },
            [&](const SessionEvent::Config &) { setPendingModelName(std::nullopt); },
            [&](const SessionEvent::Agent &e) {
                if (e.config && !e.config->isEmpty())
                    setPendingModelName(std::nullopt);
            },
            [](const auto &) {},
        },
        envelope.event.value);
    applyEvents(envelope);
}

void SessionModel::applyEvents(const EventEnvelope &envelope)
{
    if (state.accepts(envelope)) {
        m_history->keep(envelope);
        m_credentialWait->checkCredentialWait(envelope.event);
    }
    state.apply(envelope);
    if (batchDepth == 0)
        publish();
}

void SessionModel::applyEvents(const QList<EventEnvelope> &envelopes)
{
    for (const auto &envelope : envelopes)
        applyEvents(envelope);
}

// ---- Publication ---------------------------------------------------------------------------

void SessionModel::publish()
{
    // The summary is not rewritten for lastSeq and updatedAt alone until updatedAt moved 60 s.
    const auto &fresh = state.info;
    auto compared = fresh;
    compared.lastSeq = m_info.lastSeq;
    compared.updatedAt = m_info.updatedAt;
    if (compared != m_info || std::abs(fresh.updatedAt.secondsSince(m_info.updatedAt)) >= infoRefreshAfter)
        setInfo(fresh);

    // Settled rows change only with a new settled revision or a new state: a constant-time test.
    bool settledChanged = false;
    bool turnsChanged = false;
    if (m_publishedRows != PublishedRows{state.generation, state.settledRevision})
        std::tie(settledChanged, turnsChanged) = publishSettled();

    const auto liveCount = state.rows.size() - state.liveStart;
    const bool liveChanged = m_liveRows.size() != liveCount || !sameRows(m_liveRows, state.rows, state.liveStart);
    if (liveChanged)
        m_liveRows = TranscriptRows(state.rows.cbegin() + state.liveStart, state.rows.cend());
    // Told once the rows are all written: whoever hears one of them reads rows that fit together
    // (rows that left the live turn are not also live rows still).
    if (settledChanged)
        Q_EMIT settledRowsChanged();
    if (turnsChanged)
        Q_EMIT settledTurnsChanged();
    if (liveChanged)
        Q_EMIT liveRowsChanged();

    setLastSeq(state.lastSeq);
    setCommands(state.commands);
    setLastAgentSwitchID(state.lastAgentSwitchID);
}

void SessionModel::republish()
{
    if (batchDepth == 0)
        publish();
}

bool SessionModel::publishesCurrentRows() const
{
    return batchDepth == 0 && m_publishedRows == PublishedRows{state.generation, state.settledRevision}
    && m_settledRows.size() == state.liveStart && m_liveRows.size() == state.rows.size() - state.liveStart;
}

void SessionModel::takeListedInfo(const SessionInfo &listed)
{
    SessionInfo taken = listed;
    taken.lastSeq = std::max(listed.lastSeq, state.info.lastSeq);
    state.info = taken;
    republish();
}

bool SessionModel::sameRows(const TranscriptRows &published, const TranscriptRows &rows, qsizetype start)
{
    if (published.size() != rows.size() - start)
        return false;
    for (qsizetype i = 0; i < published.size(); ++i) {
        if (!(published.at(i) == rows.at(start + i)))
            return false;
    }
    return true;
}

void SessionModel::TurnFold::add(const TranscriptRow &row, const Store &store)
{
    const auto *item = row.itemValue();
    if (!item)
        return; // the items of work rows do not count
    if (const auto *agent = item->as<AgentMessageItem>()) {
        texts.append(agent->text);
        key = agent->id;
        return;
    }
    const auto *notice = item->as<NoticeItem>();
    if (item->is<UserMessageItem>() || (notice && std::holds_alternative<NoticeItem::GoalContinues>(notice->kind))) {
        finish(store);
        key.reset();
        texts.clear();
    }
}

void SessionModel::TurnFold::finish(const Store &store) const
{
    if (key && !texts.isEmpty())
        store(*key, texts);
}

TurnTexts SessionModel::turns(const TranscriptRows &rows)
{
    TurnTexts out;
    const TurnFold::Store store = [&out](const QString &key, const TurnReplies &texts) { out.insert(key, texts); };
    TurnFold fold;
    for (const auto &row : rows)
        fold.add(row, store);
    fold.finish(store);
    return out;
}

namespace {

// What a row is to the turns: an agent message (its text counts), a boundary (a user message or
// a goalContinues notice), or nothing.
enum class TurnPart { none, agent, boundary };

TurnPart turnPart(const TranscriptRow &row)
{
    const auto *item = row.itemValue();
    if (!item)
        return TurnPart::none; // the items of work rows do not count
    if (item->is<AgentMessageItem>())
        return TurnPart::agent;
    const auto *notice = item->as<NoticeItem>();
    if (item->is<UserMessageItem>() || (notice && std::holds_alternative<NoticeItem::GoalContinues>(notice->kind)))
        return TurnPart::boundary;
    return TurnPart::none;
}

} // namespace

SessionModel::SettledChange &SessionModel::nextSettledChange(bool whole)
{
    SettledChange next;
    next.serial = m_settledChange.serial + 1;
    next.whole = whole;
    next.grewFrom = m_settledRows.size();
    m_settledChange = std::move(next);
    return m_settledChange;
}

std::pair<bool, bool> SessionModel::publishSettledWhole()
{
    const auto &rows = state.rows;
    const auto end = qsizetype(state.liveStart);
    m_fold = TurnFold{};
    TurnTexts fresh;
    const TurnFold::Store store = [&fresh](const QString &key, const TurnReplies &texts) { fresh.insert(key, texts); };
    for (qsizetype i = 0; i < end; ++i)
        m_fold.add(rows.at(i), store);
    // The open turn at the end is stored now and again, under its final key, once closed.
    m_fold.finish(store);
    TranscriptRows settled(rows.cbegin(), rows.cbegin() + end);
    const bool rowsChanged = !(settled == m_settledRows);
    const bool turnsChanged = fresh != m_settledTurns;
    if (rowsChanged)
        m_settledRows = std::move(settled);
    if (turnsChanged)
        m_settledTurns = std::move(fresh);
    if (rowsChanged || turnsChanged)
        nextSettledChange(true);
    return {rowsChanged, turnsChanged};
}

std::pair<bool, bool> SessionModel::publishSettled()
{
    const auto &rows = state.rows;
    const auto end = qsizetype(state.liveStart);
    const auto published = m_settledRows.size();
    // Settled rows change by growing at the end and by rows replaced in place, which the state
    // notes; a state built anew, or one whose replaced rows were too many to note, is taken whole.
    const bool sameList = m_publishedRows && m_publishedRows->generation == state.generation && !state.editsLost
        && end >= published;
    m_publishedRows = PublishedRows{state.generation, state.settledRevision};
    const QList<int> edited = std::exchange(state.editedRows, {});
    state.editsLost = false;
    if (!sameList)
        return publishSettledWhole();

    // A replaced row keeps its id; one that keeps its part in the turns leaves them as they are.
    QList<int> replaced;
    for (const int row : edited) {
        if (row >= published)
            continue; // among the rows added below
        const auto &now = rows.at(row);
        auto &shown = m_settledRows[row];
        if (shown == now)
            continue;
        const auto part = turnPart(now);
        if (part == TurnPart::agent || part != turnPart(shown) || shown.id() != now.id())
            return publishSettledWhole();
        shown = now;
        replaced.append(row);
    }
    if (end == published) {
        if (replaced.isEmpty())
            return {false, false};
        nextSettledChange(false).edited = std::move(replaced);
        return {true, false};
    }

    // The first turn stored now is the one that was open at the end of the published rows; its
    // provisional entry goes when the turn ends under another key.
    std::optional<QString> provisional;
    if (m_fold.key && !m_fold.texts.isEmpty())
        provisional = m_fold.key;
    bool turnsChanged = false;
    bool first = true;
    QStringList keys;
    const TurnFold::Store store = [&](const QString &key, const TurnReplies &texts) {
        if (std::exchange(first, false) && provisional && *provisional != key) {
            m_settledTurns.remove(*provisional);
            keys.append(*provisional);
            turnsChanged = true;
        }
        const auto it = m_settledTurns.constFind(key);
        if (it != m_settledTurns.constEnd() && *it == texts)
            return;
        m_settledTurns.insert(key, texts);
        keys.append(key);
        turnsChanged = true;
    };
    for (auto i = published; i < end; ++i)
        m_fold.add(rows.at(i), store);
    m_fold.finish(store);
    m_settledRows.append(TranscriptRows(rows.cbegin() + published, rows.cbegin() + end));
    auto &change = nextSettledChange(false);
    change.edited = std::move(replaced);
    change.grewFrom = published;
    change.turns = std::move(keys);
    return {true, turnsChanged};
}

void SessionModel::publishPrepended(const SessionState::Prepended &done, int formerLiveStart)
{
    const auto &rows = state.rows;
    const int gone = done.rowsReplaced;
    const int added = done.rowsAdded;
    m_publishedRows = PublishedRows{state.generation, state.settledRevision};
    state.editedRows.clear();
    state.editsLost = false;

    if (formerLiveStart < gone) {
        // The live start now lies among the new front rows: the settled rows are all new ones
        // and the live rows gain the front rows after the live start.
        const int live = state.liveStart;
        m_fold = TurnFold{};
        TurnTexts turns;
        const TurnFold::Store fresh = [&turns](const QString &key, const TurnReplies &texts) { turns.insert(key, texts); };
        for (int i = 0; i < live; ++i)
            m_fold.add(rows.at(i), fresh);
        m_fold.finish(fresh);
        TranscriptRows settled(rows.cbegin(), rows.cbegin() + live);
        const bool rowsChanged = !(settled == m_settledRows);
        const bool turnsChanged = turns != m_settledTurns;
        if (rowsChanged)
            m_settledRows = std::move(settled);
        if (turnsChanged)
            m_settledTurns = std::move(turns);
        if (rowsChanged || turnsChanged)
            nextSettledChange(true);
        m_liveRows.remove(0, gone - formerLiveStart);
        for (int i = added - 1; i >= live; --i)
            m_liveRows.prepend(rows.at(i));
        if (rowsChanged)
            Q_EMIT settledRowsChanged();
        if (turnsChanged)
            Q_EMIT settledTurnsChanged();
        Q_EMIT liveRowsChanged();
        return;
    }

    // The live rows stay; the first `gone` settled rows give way to the `added` new front rows.
    // Turns: those of the rows that went are dropped and those of the new rows stored; the turn
    // that runs across the join (the front's last one, continued by the kept rows up to their
    // first turn boundary) is stored again.
    struct Fold {
        QList<std::pair<QString, TurnReplies>> closed;
        TurnFold open;
    };
    const auto foldOf = [](auto begin, auto end) {
        Fold out;
        const TurnFold::Store keep = [&out](const QString &key, const TurnReplies &texts) { out.closed.append({key, texts}); };
        for (auto it = begin; it != end; ++it)
            out.open.add(*it, keep);
        return out;
    };
    const auto before = foldOf(m_settledRows.cbegin(), m_settledRows.cbegin() + gone);
    const auto after = foldOf(rows.cbegin(), rows.cbegin() + added);

    // The kept settled rows up to their first boundary: their agent texts and the last one's id.
    TurnReplies leading;
    std::optional<QString> leadingKey;
    bool bounded = false;
    for (auto i = qsizetype(gone); i < m_settledRows.size() && !bounded; ++i) {
        const auto *item = m_settledRows.at(i).itemValue();
        if (!item)
            continue;
        if (const auto *agent = item->as<AgentMessageItem>()) {
            leading.append(agent->text);
            leadingKey = agent->id;
            continue;
        }
        const auto *notice = item->as<NoticeItem>();
        bounded = item->is<UserMessageItem>() || (notice && std::holds_alternative<NoticeItem::GoalContinues>(notice->kind));
    }
    const auto joined = [&](const TurnFold &open) -> std::optional<std::pair<QString, TurnReplies>> {
        const auto key = leadingKey ? leadingKey : open.key;
        auto texts = open.texts + leading;
        if (!key || texts.isEmpty())
            return std::nullopt;
        return std::make_pair(*key, std::move(texts));
    };

    bool turnsChanged = false;
    QStringList keys;
    const auto drop = [&](const QString &key) {
        if (m_settledTurns.remove(key) == 0)
            return;
        keys.append(key);
        turnsChanged = true;
    };
    for (const auto &[key, texts] : before.closed)
        drop(key);
    const auto formerJoin = joined(before.open);
    if (formerJoin)
        drop(formerJoin->first);
    const auto put = [&](const QString &key, const TurnReplies &texts) {
        const auto it = m_settledTurns.constFind(key);
        if (it != m_settledTurns.constEnd() && *it == texts)
            return;
        m_settledTurns.insert(key, texts);
        keys.append(key);
        turnsChanged = true;
    };
    for (const auto &[key, texts] : after.closed)
        put(key, texts);
    const auto join = joined(after.open);
    if (join)
        put(join->first, join->second);
    if (!bounded) {
        // The turn across the join is still the open one at the end of the settled rows.
        m_fold.key = join ? std::optional<QString>(join->first) : std::nullopt;
        m_fold.texts = join ? join->second : TurnReplies();
    }

    bool rowsChanged = gone != added;
    for (int i = 0; i < gone && !rowsChanged; ++i)
        rowsChanged = !(m_settledRows.at(i) == rows.at(i));
    if (rowsChanged) {
        m_settledRows.remove(0, gone);
        for (int i = added - 1; i >= 0; --i)
            m_settledRows.prepend(rows.at(i));
    }
    if (rowsChanged || turnsChanged) {
        auto &change = nextSettledChange(false);
        if (rowsChanged) {
            change.frontGone = gone;
            change.frontAdded = added;
        }
        change.turns = std::move(keys);
    }
    if (rowsChanged)
        Q_EMIT settledRowsChanged();
    if (turnsChanged)
        Q_EMIT settledTurnsChanged();
}
