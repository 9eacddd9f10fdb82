#include "chat/session/SessionModel.h"

#include "chat/session/ChatApprovals.h"
#include "chat/session/ChatAttacher.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/MessageSender.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/ReadMarks.h"
#include "core/Overloaded.h"
#include "core/Json.h"
#include "core/Log.h"
#include "daemon/wire/Versions.h"
#include "servers/ConnectionErrors.h"

#include <QScopeGuard>

namespace {

Permissions draftPermissions(const std::optional<ChatDefaults> &defaults)
{
    if (defaults && defaults->permissions == QLatin1String("auto"))
        return Permissions::autoMode;
    if (defaults && defaults->permissions == QLatin1String("full"))
        return Permissions::full;
    return Permissions::ask;
}

SessionInfo draftInfo(SessionConnection *connection, const std::optional<ChatDefaults> &defaults)
{
    SessionInfo info;
    info.id = QStringLiteral("draft-") + uuidText(QUuid::createUuid());
    info.agent = defaults ? defaults->agent : QStringLiteral("claude");

    std::optional<AgentInfo> record;
    if (connection) {
        for (const auto &agent : connection->agents()) {
            if (agent.id == info.agent) {
                record = agent;
                break;
            }
        }
    }
    if (defaults && !defaults->keys.isEmpty()) {
        if (record && record->keys && !record->keys->isEmpty()) {
            const auto filtered = keysForAgent(defaults->keys, *record);
            if (!filtered.isEmpty())
                info.keys = filtered;
        } else {
            info.keys = defaults->keys;
        }
    }
    if (defaults && defaults->folder)
        info.cwd = *defaults->folder;
    else if (const auto home = connection ? connection->home() : std::nullopt)
        info.cwd = *home;
    info.permissions = draftPermissions(defaults);
    info.status = SessionStatus::idle;
    info.createdAt = Clock::current().now();
    info.updatedAt = info.createdAt;
    return info;
}

} // namespace

// ---- Making and releasing ------------------------------------------------------------------

SessionModel::SessionModel(SessionInfo info, SessionConnection *connection, bool awaitingHistory, QObject *parent)
    : QObject(parent), state(info), connection(connection), m_info(std::move(info)), m_awaitingHistory(awaitingHistory)
{
    makeCollaborators();
    publish();
}

SessionModel::SessionModel(SessionConnection *connection, const std::optional<ChatDefaults> &defaults, QObject *parent)
    : QObject(parent), state(draftInfo(connection, defaults)), connection(connection)
{
    makeCollaborators();
    m_info = state.info;
    setAwaitingHistory(false);
    setIsDraft(true);
    setIsAttached(true);
    draftConfig = defaults ? defaults->config : QMap<QString, QString>();
    publish();
}

SessionModel::~SessionModel()
{
    // The flush holds the model weakly; cancelling it only ends its wait early. The collaborators
    // cancel their own tasks.
    if (streamFlush)
        streamFlush->cancel();
}

void SessionModel::makeCollaborators()
{
    m_pendingQueue = std::make_unique<PendingQueue>(*this);
    m_sender = std::make_unique<MessageSender>(*this);
    m_credentialWait = std::make_unique<CredentialWait>(*this);
    m_approvals = std::make_unique<ChatApprovals>(*this);
    m_attacher = std::make_unique<ChatAttacher>(*this);
    m_history = std::make_unique<HistoryPager>(*this);
    m_readMarks = std::make_unique<ReadMarks>(*this);
}

// ---- Observed setters ----------------------------------------------------------------------

#define OBSERVED_SETTER(Name, field, Type, signal)                                                         \
    void SessionModel::set##Name(Type value)                                                              \
    {                                                                                                     \
        if (field == value)                                                                               \
            return;                                                                                       \
        field = value;                                                                                    \
        Q_EMIT signal();                                                                                  \
    }

OBSERVED_SETTER(Info, m_info, const SessionInfo &, infoChanged)
OBSERVED_SETTER(SettledRows, m_settledRows, const TranscriptRows &, settledRowsChanged)
OBSERVED_SETTER(SettledTurns, m_settledTurns, const TurnTexts &, settledTurnsChanged)
OBSERVED_SETTER(LiveRows, m_liveRows, const TranscriptRows &, liveRowsChanged)
OBSERVED_SETTER(LastSeq, m_lastSeq, qint64, lastSeqChanged)
OBSERVED_SETTER(Commands, m_commands, const SlashCommands &, commandsChanged)
OBSERVED_SETTER(LastAgentSwitchID, m_lastAgentSwitchID, const OptionalText &, lastAgentSwitchIDChanged)
OBSERVED_SETTER(Problem, m_problem, const OptionalText &, problemChanged)
OBSERVED_SETTER(ChoiceProblem, m_choiceProblem, const OptionalText &, choiceProblemChanged)
OBSERVED_SETTER(KeyNote, m_keyNote, const OptionalKeyNote &, keyNoteChanged)
OBSERVED_SETTER(PendingModelName, m_pendingModelName, const OptionalText &, pendingModelNameChanged)
OBSERVED_SETTER(IsAttached, m_isAttached, bool, isAttachedChanged)
OBSERVED_SETTER(AwaitingHistory, m_awaitingHistory, bool, awaitingHistoryChanged)
OBSERVED_SETTER(IsDraft, m_isDraft, bool, isDraftChanged)
OBSERVED_SETTER(IsCreating, m_isCreating, bool, isCreatingChanged)
OBSERVED_SETTER(ComposerText, m_composerText, const QString &, composerTextChanged)
OBSERVED_SETTER(ComposerImages, m_composerImages, const ImageAttachments &, composerImagesChanged)
OBSERVED_SETTER(ComposerFiles, m_composerFiles, const FileAttachments &, composerFilesChanged)
OBSERVED_SETTER(ComposerPastes, m_composerPastes, const PastedTexts &, composerPastesChanged)
OBSERVED_SETTER(ComposerNote, m_composerNote, const OptionalText &, composerNoteChanged)
OBSERVED_SETTER(Pending, m_pending, const PendingMessages &, pendingChanged)
OBSERVED_SETTER(AwaitingCredential, m_awaitingCredential, const OptionalText &, awaitingCredentialChanged)
OBSERVED_SETTER(HasEarlier, m_hasEarlier, bool, hasEarlierChanged)
OBSERVED_SETTER(LoadingEarlier, m_loadingEarlier, bool, loadingEarlierChanged)
OBSERVED_SETTER(EarlierRows, m_earlierRows, int, earlierRowsChanged)
OBSERVED_SETTER(LoadingWhole, m_loadingWhole, const SeqSet &, loadingWholeChanged)
OBSERVED_SETTER(FindingPending, m_findingPending, bool, findingPendingChanged)
OBSERVED_SETTER(DraftCompact, m_draftCompact, const CompactChoice &, draftCompactChanged)
OBSERVED_SETTER(HeldUnreadAt, m_heldUnreadAt, const OptionalInt &, heldUnreadAtChanged)

#undef OBSERVED_SETTER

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
    std::visit(Overloaded{
                   [&](const SessionEvent::UserMessage &e) {
                       m_pendingQueue->settlePending(e.content, e.clientID, envelope.seq);
                   },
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
    if (publishedRows != PublishedRows{state.generation, state.settledRevision})
        publishSettled();

    const auto liveCount = state.rows.size() - state.liveStart;
    if (m_liveRows.size() != liveCount || !sameRows(m_liveRows, state.rows, state.liveStart)) {
        m_liveRows = TranscriptRows(state.rows.cbegin() + state.liveStart, state.rows.cend());
        Q_EMIT liveRowsChanged();
    }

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
    return batchDepth == 0 && publishedRows == PublishedRows{state.generation, state.settledRevision}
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
    const TurnFold::Store store = [&out](const QString &key, const QStringList &texts) { out.insert(key, texts); };
    TurnFold fold;
    for (const auto &row : rows)
        fold.add(row, store);
    fold.finish(store);
    return out;
}

void SessionModel::publishSettled()
{
    const auto &rows = state.rows;
    const auto end = qsizetype(state.liveStart);
    const auto published = m_settledRows.size();
    // Settled rows change only by growing at the end, unless a settled row was replaced or the
    // state was built anew: then the rows and their turns are made again from the start.
    const bool grows = publishedRows && publishedRows->generation == state.generation
        && m_fold.edits == state.settledEdits && end >= published;
    publishedRows = PublishedRows{state.generation, state.settledRevision};

    if (!grows) {
        m_fold = TurnFold{};
        m_fold.edits = state.settledEdits;
        TurnTexts fresh;
        const TurnFold::Store store = [&fresh](const QString &key, const QStringList &texts) { fresh.insert(key, texts); };
        for (qsizetype i = 0; i < end; ++i)
            m_fold.add(rows.at(i), store);
        // The open turn at the end is stored now and again, under its final key, once closed.
        m_fold.finish(store);
        setSettledRows(TranscriptRows(rows.cbegin(), rows.cbegin() + end));
        setSettledTurns(fresh);
        return;
    }
    if (end == published)
        return;

    // The first turn stored now is the one that was open at the end of the published rows; its
    // provisional entry goes when the turn ends under another key.
    std::optional<QString> provisional;
    if (m_fold.key && !m_fold.texts.isEmpty())
        provisional = m_fold.key;
    bool changed = false;
    bool first = true;
    const TurnFold::Store store = [&](const QString &key, const QStringList &texts) {
        if (std::exchange(first, false) && provisional && *provisional != key) {
            m_settledTurns.remove(*provisional);
            changed = true;
        }
        const auto it = m_settledTurns.constFind(key);
        if (it != m_settledTurns.constEnd() && *it == texts)
            return;
        m_settledTurns.insert(key, texts);
        changed = true;
    };
    for (auto i = published; i < end; ++i)
        m_fold.add(rows.at(i), store);
    m_fold.finish(store);
    m_settledRows.append(TranscriptRows(rows.cbegin() + published, rows.cbegin() + end));
    Q_EMIT settledRowsChanged();
    if (changed)
        Q_EMIT settledTurnsChanged();
}

void SessionModel::publishPrepended(const SessionState::Prepended &done, int formerLiveStart)
{
    const auto &rows = state.rows;
    const int gone = done.rowsReplaced;
    const int added = done.rowsAdded;
    const auto store = [this](const QString &key, const QStringList &texts) { m_settledTurns.insert(key, texts); };
    publishedRows = PublishedRows{state.generation, state.settledRevision};
    m_fold.edits = state.settledEdits;

    if (formerLiveStart < gone) {
        // The live start now lies among the new front rows: the settled rows are all new ones
        // and the live rows gain the front rows after the live start.
        const int live = state.liveStart;
        m_fold = TurnFold{};
        m_fold.edits = state.settledEdits;
        TurnTexts turns;
        const TurnFold::Store fresh = [&turns](const QString &key, const QStringList &texts) {
            turns.insert(key, texts);
        };
        for (int i = 0; i < live; ++i)
            m_fold.add(rows.at(i), fresh);
        m_fold.finish(fresh);
        setSettledRows(TranscriptRows(rows.cbegin(), rows.cbegin() + live));
        setSettledTurns(turns);
        m_liveRows.remove(0, gone - formerLiveStart);
        for (int i = added - 1; i >= live; --i)
            m_liveRows.prepend(rows.at(i));
        Q_EMIT liveRowsChanged();
        return;
    }

    // The live rows stay; the first `gone` settled rows give way to the `added` new front rows.
    // Turns: those of the rows that went are dropped and those of the new rows stored; the turn
    // that runs across the join (the front's last one, continued by the kept rows up to their
    // first turn boundary) is stored again.
    struct Fold {
        QList<std::pair<QString, QStringList>> closed;
        TurnFold open;
    };
    const auto foldOf = [](auto begin, auto end) {
        Fold out;
        const TurnFold::Store keep = [&out](const QString &key, const QStringList &texts) {
            out.closed.append({key, texts});
        };
        for (auto it = begin; it != end; ++it)
            out.open.add(*it, keep);
        return out;
    };
    const auto before = foldOf(m_settledRows.cbegin(), m_settledRows.cbegin() + gone);
    const auto after = foldOf(rows.cbegin(), rows.cbegin() + added);

    // The kept settled rows up to their first boundary: their agent texts and the last one's id.
    QStringList leading;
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
        bounded = item->is<UserMessageItem>()
            || (notice && std::holds_alternative<NoticeItem::GoalContinues>(notice->kind));
    }
    const auto joined = [&](const TurnFold &open) -> std::optional<std::pair<QString, QStringList>> {
        const auto key = leadingKey ? leadingKey : open.key;
        auto texts = open.texts + leading;
        if (!key || texts.isEmpty())
            return std::nullopt;
        return std::make_pair(*key, std::move(texts));
    };

    bool turnsChanged = false;
    const auto drop = [&](const QString &key) { turnsChanged |= m_settledTurns.remove(key) > 0; };
    for (const auto &[key, texts] : before.closed)
        drop(key);
    const auto formerJoin = joined(before.open);
    if (formerJoin)
        drop(formerJoin->first);
    const auto put = [&](const QString &key, const QStringList &texts) {
        const auto it = m_settledTurns.constFind(key);
        if (it != m_settledTurns.constEnd() && *it == texts)
            return;
        store(key, texts);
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
        m_fold.texts = join ? join->second : QStringList();
    }

    bool rowsChanged = gone != added;
    for (int i = 0; i < gone && !rowsChanged; ++i)
        rowsChanged = !(m_settledRows.at(i) == rows.at(i));
    if (rowsChanged) {
        m_settledRows.remove(0, gone);
        for (int i = added - 1; i >= 0; --i)
            m_settledRows.prepend(rows.at(i));
        Q_EMIT settledRowsChanged();
    }
    if (turnsChanged)
        Q_EMIT settledTurnsChanged();
}

// ---- Read-outs -----------------------------------------------------------------------------

bool SessionModel::isWorking() const
{
    return m_info.status == SessionStatus::working || m_isCreating;
}

bool SessionModel::isArchived() const
{
    return m_info.archivedAt.has_value();
}

bool SessionModel::daemonAtLeast(const QString &minimum) const
{
    if (!connection)
        return false;
    const auto version = connection->daemonVersion();
    return version && versionAtLeast(*version, minimum);
}

bool SessionModel::supportsQueueEditing() const
{
    return daemonAtLeast(QStringLiteral("0.5.2"));
}

std::optional<QString> SessionModel::approvalKey() const
{
    return connection ? connection->approvalDeviceID() : std::nullopt;
}

QCoro::Task<bool> SessionModel::runRequest(QString method, QJsonObject params)
{
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const QByteArray reply = co_await link->send(method, params); // bound: the reply is not read
        Q_UNUSED(reply);
        if (self)
            setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
        co_return false;
    }
}

void SessionModel::setInfoKeys(const QMap<QString, QString> &keys)
{
    state.info.keys = keys.isEmpty() ? std::nullopt : std::optional(keys);
    if (batchDepth == 0)
        publish();
}

void SessionModel::setReaderScrolling(bool scrolling)
{
    readerScrolling = scrolling;
    if (!scrolling && !streamed.isEmpty())
        flushStreamed();
}

void SessionModel::noteReaderMove()
{
    lastReaderMove = Clock::current().uptime();
}

std::optional<AgentInfo> SessionModel::listedAgent(const QString &id) const
{
    if (!connection)
        return std::nullopt;
    for (const auto &agent : connection->agents()) {
        if (agent.id == id)
            return agent;
    }
    return std::nullopt;
}

// ---- Read marks, approvals, questions, stop and compaction ---------------------------------

QCoro::Task<void> SessionModel::markRead()
{
    return m_readMarks->markRead();
}

void SessionModel::holdUnread()
{
    m_readMarks->holdUnread();
}

QCoro::Task<void> SessionModel::respondToApproval(ApprovalItem item, ApprovalOption option)
{
    return m_approvals->respondToApproval(std::move(item), std::move(option));
}

QCoro::Task<void> SessionModel::answerQuestion(QuestionItem item, QString action,
                                               std::optional<QMap<QString, JSONValue>> content)
{
    return m_approvals->answerQuestion(std::move(item), std::move(action), std::move(content));
}

QCoro::Task<void> SessionModel::stop()
{
    return m_approvals->stop();
}

bool SessionModel::canCompact() const
{
    return m_approvals->canCompact();
}

QCoro::Task<std::optional<SessionInfo>> SessionModel::compact()
{
    return m_approvals->compact();
}

// ---- Attach, replay and history ------------------------------------------------------------

void SessionModel::expectReattach()
{
    m_attacher->reattachPending = true;
}

QCoro::Task<void> SessionModel::attach()
{
    return m_attacher->attach();
}

void SessionModel::finishReplay(qint64 replayedTo)
{
    m_attacher->finishReplay(replayedTo);
}

QCoro::Task<bool> SessionModel::loadEarlier()
{
    return m_history->loadEarlier();
}

void SessionModel::applyHistory(const QList<EventEnvelope> &page)
{
    m_history->applyHistory(page);
}

void SessionModel::askWhole(qint64 seq)
{
    m_history->askWhole(seq);
}

QCoro::Task<void> SessionModel::fetchEvent(qint64 seq)
{
    return m_history->fetchEvent(seq);
}

// ---- Sending, queued and failed messages, credentials ----------------------------------------

QCoro::Task<bool> SessionModel::send(QList<Content> content, bool now)
{
    return m_sender->send(std::move(content), now);
}

QCoro::Task<bool> SessionModel::sendWithGoal(QList<Content> content, qint64 minutes,
                                             std::optional<Permissions> permissions)
{
    return m_sender->sendWithGoal(std::move(content), minutes, permissions);
}

QCoro::Task<void> SessionModel::sendText(QString text)
{
    return m_sender->sendText(std::move(text));
}

QCoro::Task<void> SessionModel::sendAgain()
{
    return m_sender->sendAgain();
}

bool SessionModel::canSendAgain() const
{
    return m_sender->canSendAgain();
}

QCoro::Task<void> SessionModel::sendHeld()
{
    return m_pendingQueue->sendHeld();
}

QCoro::Task<void> SessionModel::unqueue(PendingMessage message)
{
    return m_pendingQueue->unqueue(std::move(message));
}

QCoro::Task<void> SessionModel::sendNow(PendingMessage message)
{
    return m_pendingQueue->sendNow(std::move(message));
}

QCoro::Task<void> SessionModel::resend(PendingMessage message)
{
    return m_pendingQueue->resend(std::move(message));
}

QCoro::Task<void> SessionModel::setCredential(ApiKey key)
{
    return m_credentialWait->setCredential(std::move(key));
}

void SessionModel::agentsChanged()
{
    m_credentialWait->agentsChanged();
}
