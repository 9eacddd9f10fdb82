// The chat model's making, observed setters, read-outs, and the operations it hands to its
// collaborators.

#include "chat/session/SessionModel.h"

#include "chat/session/ChatApprovals.h"
#include "chat/session/ChatAttacher.h"
#include "chat/session/ChatSettings.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/DraftSetup.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/MessageSender.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/ReadMarks.h"
#include "connection/wire/Versions.h"
#include "servers/ConnectionErrors.h"

// ---- Making and releasing ------------------------------------------------------------------

SessionModel::SessionModel(SessionInfo info, SessionConnection *connection, bool awaitingHistory, QObject *parent)
    : QObject(parent), state(info), connection(connection), m_info(std::move(info)), m_awaitingHistory(awaitingHistory)
{
    // The collaborators must exist before anything uses the operations forwarded to them, so they
    // are made first and the state is published last.
    makeCollaborators();
    publish();
}

// Makes a draft. The draft's info comes from DraftSetup::draftInfo, called without an instance
// because m_draftSetup does not exist until the body runs.
SessionModel::SessionModel(SessionConnection *connection, const std::optional<ChatDefaults> &defaults, QObject *parent)
    : QObject(parent), state(DraftSetup::draftInfo(connection, defaults)), connection(connection)
{
    makeCollaborators();
    // Assigned directly, without setInfo, so this step emits no infoChanged.
    m_info = state.info;
    setAwaitingHistory(false);
    setIsDraft(true);
    setIsAttached(true);
    // Must follow makeCollaborators(), as m_draftSetup is null before it. Without defaults the
    // draft starts with an empty config.
    m_draftSetup->draftConfig = defaults ? defaults->config : QMap<QString, QString>();
    publish();
}

SessionModel::~SessionModel()
{
    // The flush holds the model weakly; cancelling it only ends its wait early. The collaborators
    // cancel their own tasks.
    if (streamFlush)
        streamFlush->cancel();
}

// Each collaborator gets a reference to a model that is still being constructed. While one is
// made, those further down are still null, so a collaborator's constructor must not call model
// operations that forward to a later one.
void SessionModel::makeCollaborators()
{
    m_pendingQueue = std::make_unique<PendingQueue>(*this);
    m_sender = std::make_unique<MessageSender>(*this);
    m_credentialWait = std::make_unique<CredentialWait>(*this);
    m_attacher = std::make_unique<ChatAttacher>(*this);
    m_history = std::make_unique<HistoryPager>(*this);
    m_settings = std::make_unique<ChatSettings>(*this);
    m_draftSetup = std::make_unique<DraftSetup>(*this);
    m_approvals = std::make_unique<ChatApprovals>(*this);
    m_readMarks = std::make_unique<ReadMarks>(*this);
}

// ---- Observed setters ----------------------------------------------------------------------

#define OBSERVED_SETTER(Name, field, Type, signal) \
    void SessionModel::set##Name(Type value)       \
    {                                              \
        if (field == value)                        \
            return;                                \
        field = value;                             \
        Q_EMIT signal();                           \
    }

// Each setter made by the macro ignores an equal value, so setting the same value twice emits
// once. The field is stored before the signal goes out, so a slot that reads the model sees the
// new value.
OBSERVED_SETTER(Info, m_info, const SessionInfo &, infoChanged)
// Rows and turns set from outside the publication are a change followers take whole.
void SessionModel::setSettledRows(const TranscriptRows &value)
{
    if (m_settledRows == value)
        return;
    m_settledRows = value;
    // The change is noted after the rows are stored and before the signal, so slots run with both
    // in place.
    nextSettledChange(true);
    Q_EMIT settledRowsChanged();
}

// Works like setSettledRows but on its own: setting new rows and new turns notes two changes and
// emits two different signals. A slot on the first signal can therefore see new rows beside old
// turns.
void SessionModel::setSettledTurns(const TurnTexts &value)
{
    if (m_settledTurns == value)
        return;
    m_settledTurns = value;
    nextSettledChange(true);
    Q_EMIT settledTurnsChanged();
}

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

// ---- Read-outs -----------------------------------------------------------------------------

bool SessionModel::isWorking() const
{
    // A draft being created counts as working too, whatever its status says.
    return m_info.status == SessionStatus::working || m_isCreating;
}

bool SessionModel::isArchived() const
{
    return m_info.archivedAt.has_value();
}

// An unknown version counts as too old: without a connection, or before the daemon's hello was
// read, the answer is false, and features that depend on it stay off.
bool SessionModel::daemonAtLeast(const QString &minimum) const
{
    if (!connection)
        return false;
    const auto version = connection->daemonVersion();
    return version && versionAtLeast(*version, minimum);
}

bool SessionModel::supportsQueueEditing() const
{
    // A daemon at 0.5.2 qualifies, one at 0.5.1 does not.
    return daemonAtLeast(QStringLiteral("0.5.2"));
}

std::optional<QString> SessionModel::approvalKey() const
{
    return connection ? connection->approvalDeviceID() : std::nullopt;
}

// Returns a copy of the entry, so it stays valid when the connection's list changes. No connection
// and an unlisted id both give none.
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

void SessionModel::setInfoKeys(const QMap<QString, QString> &keys)
{
    // An empty map is stored as none, so an info changed here never carries an empty set of keys.
    // The change goes into state.info, and republish() follows to carry it on.
    state.info.keys = keys.isEmpty() ? std::nullopt : std::optional(keys);
    republish();
}

void SessionModel::setReaderScrolling(bool scrolling)
{
    // The flag is updated before the flush, so flushStreamed() already sees that scrolling ended.
    // Starting to scroll flushes nothing, and neither does stopping with nothing streamed.
    readerScrolling = scrolling;
    if (!scrolling && !streamed.isEmpty())
        flushStreamed();
}

void SessionModel::noteReaderMove()
{
    lastReaderMove = Clock::current().uptime();
}

// Turns the outcome of a request into a bool and the observed problem. Failures, a missing
// connection among them, are caught here and end as false with a problem text, so callers need no
// handler of their own.
QCoro::Task<bool> SessionModel::runRequest(QString method, QJsonObject params)
{
    // The model may be destroyed while the reply is awaited. The result is still returned then,
    // but setProblem is skipped because it would touch a dead object.
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const QByteArray reply = co_await link->send(method, params); // bound: the reply is not read
        Q_UNUSED(reply);
        // A success also clears the problem an earlier request left behind.
        if (self)
            setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
        co_return false;
    }
}

// ---- Operations handed to the collaborators ------------------------------------------------

void SessionModel::expectReattach()
{
    // Only sets a flag on the attacher; no request starts here.
    m_attacher->reattachPending = true;
}

QCoro::Task<void> SessionModel::markRead()
{
    // The collaborator's task is returned as it is, without a coroutine frame of its own here. The
    // same holds for the other forwarding methods below that return a task.
    return m_readMarks->markRead();
}

void SessionModel::holdUnread()
{
    // Acts on the next markRead(): with the last event at 12, nothing is sent until event 13 or a
    // later one arrives.
    m_readMarks->holdUnread();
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

// Returns no task, so a caller has nothing to await, unlike with fetchEvent().
void SessionModel::askWhole(qint64 seq)
{
    m_history->askWhole(seq);
}

QCoro::Task<void> SessionModel::fetchEvent(qint64 seq)
{
    return m_history->fetchEvent(seq);
}

QCoro::Task<bool> SessionModel::send(QList<Content> content, bool now)
{
    // The list is moved on, not copied. This method's own parameter is gone once it returns, which
    // can be before the send has finished.
    return m_sender->send(std::move(content), now);
}

QCoro::Task<bool> SessionModel::sendWithGoal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions)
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
    // PendingQueue takes the message by value, so its coroutine owns it for as long as it runs. A
    // reference to this parameter would dangle after the first wait. sendNow() and resend() rely
    // on the same.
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

QString SessionModel::folder() const
{
    return m_settings->folder();
}

QCoro::Task<void> SessionModel::setCwd(QString path)
{
    return m_settings->setCwd(std::move(path));
}

QCoro::Task<void> SessionModel::rename(QString title)
{
    return m_settings->rename(std::move(title));
}

QCoro::Task<void> SessionModel::setPermissions(Permissions mode)
{
    return m_settings->setPermissions(mode);
}

QCoro::Task<void> SessionModel::setConfig(ConfigOption option, QString value)
{
    return m_settings->setConfig(std::move(option), std::move(value));
}

// An absent agent, key map or note is handed on as none. An absent key map stays distinct from an
// empty one here, whereas setInfoKeys() folds the two together.
QCoro::Task<void> SessionModel::configure(std::optional<QString> agent, std::optional<QMap<QString, QString>> keys,
                                          QMap<QString, QString> config, std::optional<QString> note)
{
    return m_settings->configure(std::move(agent), std::move(keys), std::move(config), std::move(note));
}

std::optional<qint64> SessionModel::compactAt() const
{
    return m_settings->compactAt();
}

QCoro::Task<void> SessionModel::setCompactAt(std::optional<qint64> percent)
{
    return m_settings->setCompactAt(percent);
}

QCoro::Task<void> SessionModel::setKeys(QMap<QString, QString> keys)
{
    // Goes through ChatSettings as a task, while setInfoKeys() only changes the model's own state.
    return m_settings->setKeys(std::move(keys));
}

QCoro::Task<void> SessionModel::undoKeyChange()
{
    return m_settings->undoKeyChange();
}

QCoro::Task<void> SessionModel::prepareDraft()
{
    return m_draftSetup->prepareDraft();
}

QCoro::Task<void> SessionModel::chooseDraftAgent(AgentInfo agent, QMap<QString, QString> config)
{
    // Handled by DraftSetup, the same object that received the default config when the draft was
    // made.
    return m_draftSetup->chooseDraftAgent(std::move(agent), std::move(config));
}

QCoro::Task<void> SessionModel::loadDraftOptions()
{
    return m_draftSetup->loadDraftOptions();
}

QCoro::Task<void> SessionModel::useApiKey(ApiKey key, QMap<QString, QString> config)
{
    return m_settings->useApiKey(std::move(key), std::move(config));
}

QMap<QString, QString> SessionModel::modelForKey(const ApiKey &key) const
{
    return m_settings->modelForKey(key);
}

QString SessionModel::keyNoteText(const ApiKey &key, const QMap<QString, QString> &config) const
{
    return m_settings->keyNoteText(key, config);
}

QCoro::Task<void> SessionModel::setCredential(ApiKey key)
{
    // Goes to CredentialWait, while useApiKey() goes to ChatSettings, so the two ways to supply a
    // key do not share a path.
    return m_credentialWait->setCredential(std::move(key));
}

void SessionModel::agentsChanged()
{
    // Runs synchronously, and CredentialWait is the only collaborator told from here.
    m_credentialWait->agentsChanged();
}

QCoro::Task<void> SessionModel::respondToApproval(ApprovalItem item, ApprovalOption option)
{
    return m_approvals->respondToApproval(std::move(item), std::move(option));
}

QCoro::Task<void> SessionModel::answerQuestion(QuestionItem item, QString action, std::optional<QMap<QString, JSONValue>> content)
{
    return m_approvals->answerQuestion(std::move(item), std::move(action), std::move(content));
}

QCoro::Task<void> SessionModel::stop()
{
    // Stopping is handled by ChatApprovals, as compacting is, not by the message sender.
    return m_approvals->stop();
}

bool SessionModel::canCompact() const
{
    return m_approvals->canCompact();
}

// The result is optional, so a caller must check that a summary came back before using it.
QCoro::Task<std::optional<SessionInfo>> SessionModel::compact()
{
    return m_approvals->compact();
}
