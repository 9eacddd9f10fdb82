// SessionModel: the observable model of one chat, a facade over the collaborators that do its work.
#pragma once

#include "chat/session/ChatDefaults.h"
#include "chat/session/ChatPlaces.h"
#include "chat/session/ChatRecords.h"
#include "chat/session/ComposerAttachments.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionState.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "connection/wire/RequestParams.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ChatApprovals;
class ChatAttacher;
class ChatSettings;
class CredentialWait;
class DraftSetup;
class HistoryPager;
class JSONValue;
class MessageSender;
class PendingQueue;
class ReadMarks;

using TranscriptRows = QList<TranscriptRow>;
using OptionalText = std::optional<QString>;
using OptionalInt = std::optional<qint64>;
using OptionalKeyNote = std::optional<KeyNote>;
using PendingMessages = QList<PendingMessage>;
using SlashCommands = QList<SlashCommand>;
using SeqSet = QSet<qint64>;
using ImageAttachments = QList<ImageAttachment>;
using FileAttachments = QList<FileAttachment>;
using PastedTexts = QList<PastedText>;

// The observable model of one chat on one server: its transcript state, the rows and figures it
// publishes for the chat views, the composer draft, the messages sent but not yet recorded, and
// the bookkeeping of the work done on it. Main thread only. Every observed property's setter
// compares first and notifies only on a real change.
//
// The model takes the chat's events in and publishes them itself; each other cluster of state
// and steps sits in a collaborator it owns (the pending queue, sending, credential waits,
// attaching, history paging, settings and keys, draft set-up, approvals and compaction, and read
// marks).
// Its operations hand over to them.
class SessionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(SessionInfo info READ info NOTIFY infoChanged)
    Q_PROPERTY(TranscriptRows settledRows READ settledRows NOTIFY settledRowsChanged)
    Q_PROPERTY(TurnTexts settledTurns READ settledTurns NOTIFY settledTurnsChanged)
    Q_PROPERTY(TranscriptRows liveRows READ liveRows NOTIFY liveRowsChanged)
    Q_PROPERTY(qint64 lastSeq READ lastSeq NOTIFY lastSeqChanged)
    Q_PROPERTY(SlashCommands commands READ commands NOTIFY commandsChanged)
    Q_PROPERTY(OptionalText lastAgentSwitchID READ lastAgentSwitchID NOTIFY lastAgentSwitchIDChanged)
    Q_PROPERTY(OptionalText problem READ problem WRITE setProblem NOTIFY problemChanged)
    Q_PROPERTY(OptionalText choiceProblem READ choiceProblem WRITE setChoiceProblem NOTIFY choiceProblemChanged)
    Q_PROPERTY(OptionalKeyNote keyNote READ keyNote WRITE setKeyNote NOTIFY keyNoteChanged)
    Q_PROPERTY(OptionalText pendingModelName READ pendingModelName WRITE setPendingModelName NOTIFY pendingModelNameChanged)
    Q_PROPERTY(bool isAttached READ isAttached WRITE setIsAttached NOTIFY isAttachedChanged)
    Q_PROPERTY(bool awaitingHistory READ awaitingHistory WRITE setAwaitingHistory NOTIFY awaitingHistoryChanged)
    Q_PROPERTY(bool isDraft READ isDraft WRITE setIsDraft NOTIFY isDraftChanged)
    Q_PROPERTY(bool isCreating READ isCreating WRITE setIsCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(ImageAttachments composerImages READ composerImages WRITE setComposerImages NOTIFY composerImagesChanged)
    Q_PROPERTY(FileAttachments composerFiles READ composerFiles WRITE setComposerFiles NOTIFY composerFilesChanged)
    Q_PROPERTY(PastedTexts composerPastes READ composerPastes WRITE setComposerPastes NOTIFY composerPastesChanged)
    Q_PROPERTY(OptionalText composerNote READ composerNote WRITE setComposerNote NOTIFY composerNoteChanged)
    Q_PROPERTY(PendingMessages pending READ pending WRITE setPending NOTIFY pendingChanged)
    Q_PROPERTY(
        OptionalText awaitingCredential READ awaitingCredential WRITE setAwaitingCredential NOTIFY awaitingCredentialChanged)
    Q_PROPERTY(bool hasEarlier READ hasEarlier WRITE setHasEarlier NOTIFY hasEarlierChanged)
    Q_PROPERTY(bool loadingEarlier READ loadingEarlier WRITE setLoadingEarlier NOTIFY loadingEarlierChanged)
    Q_PROPERTY(int earlierRows READ earlierRows WRITE setEarlierRows NOTIFY earlierRowsChanged)
    Q_PROPERTY(SeqSet loadingWhole READ loadingWhole WRITE setLoadingWhole NOTIFY loadingWholeChanged)
    Q_PROPERTY(bool findingPending READ findingPending WRITE setFindingPending NOTIFY findingPendingChanged)
    Q_PROPERTY(CompactChoice draftCompact READ draftCompact WRITE setDraftCompact NOTIFY draftCompactChanged)
    Q_PROPERTY(OptionalInt heldUnreadAt READ heldUnreadAt WRITE setHeldUnreadAt NOTIFY heldUnreadAtChanged)

public:
    // Flush delays of streamed events by the number of settled rows, and the reader's hold-back.
    static constexpr double flushDelayShort = 0.1;   // under 40 settled rows
    static constexpr double flushDelayMiddle = 0.15; // under 200
    static constexpr double flushDelayLong = 0.2;    // from 200 on
    static constexpr double readerStep = 0.05;
    static constexpr double readerSettle = 0.3;
    static constexpr double readerHoldLimit = 0.4;
    // A published summary is not rewritten for lastSeq and updatedAt alone until updatedAt moved
    // this far.
    static constexpr double infoRefreshAfter = 60.0;
    // Events asked for by the first attach, by one page of history, and the passes of paging
    // towards the reader's place and towards open approvals and questions.
    static constexpr qint64 tailEvents = 300;
    static constexpr qint64 historyPage = 200;
    static constexpr int catchUpPages = 20;
    static constexpr int findPasses = 20;
    // Seconds a signed approval answer stays valid.
    static constexpr int approvalLifetime = 120;

    // A chat the daemon lists. Sends nothing; attaching is the connection's first call.
    SessionModel(SessionInfo info, SessionConnection *connection, bool awaitingHistory, QObject *parent = nullptr);
    // A new chat that exists only on this device, preset with the server's saved choices.
    SessionModel(SessionConnection *connection, const std::optional<ChatDefaults> &defaults, QObject *parent = nullptr);
    ~SessionModel() override;

    // ---- Plain state ----
    SessionState state;
    // Above zero while a batch of events is applied: publication waits for its end.
    int batchDepth = 0;
    // Where the reader left the chat, as saved on this device; the history catches up to it.
    std::optional<ChatPlace> place;
    // The server connection that owns the chat, held weakly; its users compare and call it, so
    // its interface comes with this header.
    QPointer<SessionConnection> connection;
    // Streamed events waiting for the flush, and the task that flushes them.
    QList<EventEnvelope> streamed;
    std::optional<TaskHandle> streamFlush;
    // Monotonic times (Clock::uptime) of the last flush and of the reader's last move.
    Duration lastFlush = Duration::min() / 2;
    bool readerScrolling = false;
    Duration lastReaderMove = Duration::min() / 2;

    // ---- Collaborators ----
    PendingQueue &pendingQueue() const { return *m_pendingQueue; }
    MessageSender &sender() const { return *m_sender; }
    CredentialWait &credentialWait() const { return *m_credentialWait; }
    ChatAttacher &attacher() const { return *m_attacher; }
    HistoryPager &history() const { return *m_history; }
    ChatSettings &settings() const { return *m_settings; }
    DraftSetup &draftSetup() const { return *m_draftSetup; }
    ChatApprovals &approvals() const { return *m_approvals; }
    ReadMarks &readMarks() const { return *m_readMarks; }

    // ---- Observed properties ----
    const SessionInfo &info() const { return m_info; }
    const TranscriptRows &settledRows() const { return m_settledRows; }
    const TurnTexts &settledTurns() const { return m_settledTurns; }
    const TranscriptRows &liveRows() const { return m_liveRows; }
    qint64 lastSeq() const { return m_lastSeq; }
    const SlashCommands &commands() const { return m_commands; }
    const OptionalText &lastAgentSwitchID() const { return m_lastAgentSwitchID; }
    const OptionalText &problem() const { return m_problem; }
    const OptionalText &choiceProblem() const { return m_choiceProblem; }
    const OptionalKeyNote &keyNote() const { return m_keyNote; }
    const OptionalText &pendingModelName() const { return m_pendingModelName; }
    bool isAttached() const { return m_isAttached; }
    bool awaitingHistory() const { return m_awaitingHistory; }
    bool isDraft() const { return m_isDraft; }
    bool isCreating() const { return m_isCreating; }
    const QString &composerText() const { return m_composerText; }
    const ImageAttachments &composerImages() const { return m_composerImages; }
    const FileAttachments &composerFiles() const { return m_composerFiles; }
    const PastedTexts &composerPastes() const { return m_composerPastes; }
    const OptionalText &composerNote() const { return m_composerNote; }
    const PendingMessages &pending() const { return m_pending; }
    const OptionalText &awaitingCredential() const { return m_awaitingCredential; }
    bool hasEarlier() const { return m_hasEarlier; }
    bool loadingEarlier() const { return m_loadingEarlier; }
    int earlierRows() const { return m_earlierRows; }
    const SeqSet &loadingWhole() const { return m_loadingWhole; }
    bool findingPending() const { return m_findingPending; }
    const CompactChoice &draftCompact() const { return m_draftCompact; }
    const OptionalInt &heldUnreadAt() const { return m_heldUnreadAt; }

    void setInfo(const SessionInfo &value);
    void setSettledRows(const TranscriptRows &value);
    void setSettledTurns(const TurnTexts &value);
    void setLiveRows(const TranscriptRows &value);
    void setLastSeq(qint64 value);
    void setCommands(const SlashCommands &value);
    void setLastAgentSwitchID(const OptionalText &value);
    void setProblem(const OptionalText &value);
    void setChoiceProblem(const OptionalText &value);
    void setKeyNote(const OptionalKeyNote &value);
    void setPendingModelName(const OptionalText &value);
    void setIsAttached(bool value);
    void setAwaitingHistory(bool value);
    void setIsDraft(bool value);
    void setIsCreating(bool value);
    void setComposerText(const QString &value);
    void setComposerImages(const ImageAttachments &value);
    void setComposerFiles(const FileAttachments &value);
    void setComposerPastes(const PastedTexts &value);
    void setComposerNote(const OptionalText &value);
    void setPending(const PendingMessages &value);
    void setAwaitingCredential(const OptionalText &value);
    void setHasEarlier(bool value);
    void setLoadingEarlier(bool value);
    void setEarlierRows(int value);
    void setLoadingWhole(const SeqSet &value);
    void setFindingPending(bool value);
    void setDraftCompact(const CompactChoice &value);
    void setHeldUnreadAt(const OptionalInt &value);

    // ---- Event intake and publication ----
    // The only entry for live events of this chat.
    void receive(const EventEnvelope &envelope);
    // Applies the waiting streamed events now.
    void flushStreamed();
    // The per-event side effects, then the event's application.
    void handle(const EventEnvelope &envelope);
    void applyEvents(const EventEnvelope &envelope);
    void applyEvents(const QList<EventEnvelope> &envelopes);
    // Copies the state into the observed properties, writing only what changed.
    void publish();
    // Publishes the state again, unless a batch of events is being applied (it publishes at its end).
    void republish();
    // Whether the published rows show the state as it is, so that rows put in front of it may be
    // published by changing only the front.
    bool publishesCurrentRows() const;
    // Publishes the rows after a history page was put in front, changing only the rows at the
    // front; `formerLiveStart` is the state's live start before the page.
    void publishPrepended(const SessionState::Prepended &done, int formerLiveStart);
    // The daemon's new record of the chat from a list: taken in, keeping the events applied since
    // (its last seq never goes back), and published.
    void takeListedInfo(const SessionInfo &listed);
    // A new daemon session opened: until the next attach starts, live events are left to its
    // replay.
    void expectReattach();

    // How the settled rows and turns last changed, for followers that keep rows of their own
    // (the transcript list, find): every change raises `serial`. A follower that took the change
    // before this one takes this one as told; one that missed a change takes the rows whole.
    struct SettledChange {
        quint64 serial = 0;
        // Anything may have changed: followers take the settled rows and turns whole.
        bool whole = true;
        // The first `frontGone` rows gave way to `frontAdded` rows (a page of history in front).
        int frontGone = 0;
        int frontAdded = 0;
        // Rows replaced in place, after the front change (each keeps its id and kind).
        QList<int> edited;
        // The rows from here on are new at the end (after the front change); the row count when
        // none were added.
        qsizetype grewFrom = 0;
        // The keys of the turns stored, changed or dropped.
        QStringList turns;
    };
    const SettledChange &settledChange() const { return m_settledChange; }

    // For each turn in the rows: the id of its last agent message and the texts of all of them.
    static TurnTexts turns(const TranscriptRows &rows);
    // Whether the published live rows equal the state's rows from `start` on.
    static bool sameRows(const TranscriptRows &published, const TranscriptRows &rows, qsizetype start);
    static bool isStreamedKind(const SessionEvent &event);

    // ---- Read-outs ----
    // The chat's id as the state holds it (a draft's until the daemon made the chat).
    const QString &chatID() const { return state.info.id; }
    bool isWorking() const;
    bool isArchived() const;
    bool daemonAtLeast(const QString &minimum) const;
    bool supportsQueueEditing() const;
    std::optional<QString> approvalKey() const;
    // The connection's record of an agent; none without a connection or when it is not listed.
    std::optional<AgentInfo> listedAgent(const QString &id) const;
    void setInfoKeys(const QMap<QString, QString> &keys);
    // The chat view's report of the reader: scrolling or not, and a move of the transcript.
    void setReaderScrolling(bool scrolling);
    void noteReaderMove();
    // Sends one request; clears `problem` on success, words the error into it on failure.
    QCoro::Task<bool> runRequest(QString method, QJsonObject params);

    // ---- Read marks ----
    // Tells the daemon that the chat has been read up to its last event, unless the user marked
    // it unread since. Never throws.
    QCoro::Task<void> markRead();
    // Keeps the chat unread up to its last event: markRead sends nothing until newer events came.
    void holdUnread();

    // ---- Attach, replay and history ----
    // Attaches the chat from the state's last seq on; never throws.
    QCoro::Task<void> attach();
    void finishReplay(qint64 replayedTo);
    // Loads one page of older events; true when it added any.
    QCoro::Task<bool> loadEarlier();
    void applyHistory(const QList<EventEnvelope> &page);
    void askWhole(qint64 seq);
    QCoro::Task<void> fetchEvent(qint64 seq);

    // ---- Sending ----
    // True while the message is on its way (sent, queued, held, waiting for a credential).
    QCoro::Task<bool> send(QList<Content> content, bool now);
    QCoro::Task<bool> sendWithGoal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions);
    QCoro::Task<void> sendText(QString text);
    QCoro::Task<void> sendAgain();
    bool canSendAgain() const;

    // ---- Queued and failed messages ----
    QCoro::Task<void> sendHeld();
    QCoro::Task<void> unqueue(PendingMessage message);
    QCoro::Task<void> sendNow(PendingMessage message);
    QCoro::Task<void> resend(PendingMessage message);

    // ---- Settings ----
    QString folder() const;
    QCoro::Task<void> setCwd(QString path);
    QCoro::Task<void> rename(QString title);
    QCoro::Task<void> setPermissions(Permissions mode);
    QCoro::Task<void> setConfig(ConfigOption option, QString value);
    QCoro::Task<void> configure(std::optional<QString> agent, std::optional<QMap<QString, QString>> keys,
                                QMap<QString, QString> config, std::optional<QString> note);
    std::optional<qint64> compactAt() const;
    QCoro::Task<void> setCompactAt(std::optional<qint64> percent);
    QCoro::Task<void> setKeys(QMap<QString, QString> keys);
    QCoro::Task<void> undoKeyChange();

    // ---- Draft chats ----
    // Makes a new draft ready from its server: an installed agent, keys that agent reads, the
    // server's home folder, only keys the server holds (or the server's own choice) and the
    // agent's options. Nothing for a live chat or without a connection.
    QCoro::Task<void> prepareDraft();
    // A draft's new agent with the options chosen for it; nothing for a live chat.
    QCoro::Task<void> chooseDraftAgent(AgentInfo agent, QMap<QString, QString> config);
    // Reads the draft agent's options again, keeping each remembered value that is one of the
    // option's choices. A failed read only logs.
    QCoro::Task<void> loadDraftOptions();

    // ---- API keys and credentials ----
    // Uses one API key in this chat: puts it on the server when the daemon lacks it, then sets
    // the chat's keys (and, for an agent of many providers, a model of the key's provider).
    QCoro::Task<void> useApiKey(ApiKey key, QMap<QString, QString> config);
    // The model change that goes with a key of another provider: empty or one entry.
    QMap<QString, QString> modelForKey(const ApiKey &key) const;
    // The note shown after a key was put to use in this chat.
    QString keyNoteText(const ApiKey &key, const QMap<QString, QString> &config) const;
    // Connects the chat's agent with an API key on the server: the value from this device's vault
    // becomes the server's default for its variable. Throws the vault's error, ApiKeyMissing, or
    // the request or refresh error; resumes a chat that waited for the credential.
    QCoro::Task<void> setCredential(ApiKey key);
    // The connection's agent list changed: a chat waiting for its agent's credential may go on.
    void agentsChanged();

    // ---- Approvals, questions, stop and compaction ----
    QCoro::Task<void> respondToApproval(ApprovalItem item, ApprovalOption option);
    QCoro::Task<void> answerQuestion(QuestionItem item, QString action, std::optional<QMap<QString, JSONValue>> content);
    QCoro::Task<void> stop();
    bool canCompact() const;
    // New chat with a summary: the new chat, or none without a connection. Throws
    // CompactUnfinished when the compaction did not run to its end.
    QCoro::Task<std::optional<SessionInfo>> compact();

Q_SIGNALS:
    void infoChanged();
    void settledRowsChanged();
    void settledTurnsChanged();
    void liveRowsChanged();
    void lastSeqChanged();
    void commandsChanged();
    void lastAgentSwitchIDChanged();
    void problemChanged();
    void choiceProblemChanged();
    void keyNoteChanged();
    void pendingModelNameChanged();
    void isAttachedChanged();
    void awaitingHistoryChanged();
    void isDraftChanged();
    void isCreatingChanged();
    void composerTextChanged();
    void composerImagesChanged();
    void composerFilesChanged();
    void composerPastesChanged();
    void composerNoteChanged();
    void pendingChanged();
    void awaitingCredentialChanged();
    void hasEarlierChanged();
    void loadingEarlierChanged();
    void earlierRowsChanged();
    void loadingWholeChanged();
    void findingPendingChanged();
    void draftCompactChanged();
    void heldUnreadAtChanged();

private:
    // The state of SessionModel::turns after the published settled rows, so that rows added at
    // the end are folded in without going through the whole history again.
    struct TurnFold {
        std::optional<QString> key;
        TurnReplies texts;
        using Store = std::function<void(const QString &key, const TurnReplies &texts)>;
        void add(const TranscriptRow &row, const Store &store);
        void finish(const Store &store) const;
    };
    // The settled revision and state generation the published settled rows show.
    struct PublishedRows {
        QUuid generation;
        int revision = 0;
        bool operator==(const PublishedRows &) const = default;
    };
    void makeCollaborators();
    // Brings the settled rows and turns to the state's; says which of the two changed.
    std::pair<bool, bool> publishSettled();
    // The settled rows and turns made again from the state's rows.
    std::pair<bool, bool> publishSettledWhole();
    // A new change of the settled rows, told as a whole one until the caller says more.
    SettledChange &nextSettledChange(bool whole);
    void startFlushTask(Duration delay);

    std::unique_ptr<PendingQueue> m_pendingQueue;
    std::unique_ptr<MessageSender> m_sender;
    std::unique_ptr<CredentialWait> m_credentialWait;
    std::unique_ptr<ChatAttacher> m_attacher;
    std::unique_ptr<HistoryPager> m_history;
    std::unique_ptr<ChatSettings> m_settings;
    std::unique_ptr<DraftSetup> m_draftSetup;
    std::unique_ptr<ChatApprovals> m_approvals;
    std::unique_ptr<ReadMarks> m_readMarks;

    std::optional<PublishedRows> m_publishedRows;
    TurnFold m_fold;
    SettledChange m_settledChange;
    SessionInfo m_info;
    TranscriptRows m_settledRows;
    TurnTexts m_settledTurns;
    TranscriptRows m_liveRows;
    qint64 m_lastSeq = 0;
    SlashCommands m_commands;
    OptionalText m_lastAgentSwitchID;
    OptionalText m_problem;
    OptionalText m_choiceProblem;
    OptionalKeyNote m_keyNote;
    OptionalText m_pendingModelName;
    bool m_isAttached = false;
    bool m_awaitingHistory = false;
    bool m_isDraft = false;
    bool m_isCreating = false;
    QString m_composerText;
    ImageAttachments m_composerImages;
    FileAttachments m_composerFiles;
    PastedTexts m_composerPastes;
    OptionalText m_composerNote;
    PendingMessages m_pending;
    OptionalText m_awaitingCredential;
    bool m_hasEarlier = false;
    bool m_loadingEarlier = false;
    int m_earlierRows = 0;
    SeqSet m_loadingWhole;
    bool m_findingPending = false;
    CompactChoice m_draftCompact;
    OptionalInt m_heldUnreadAt;
};
