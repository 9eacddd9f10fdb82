#pragma once

#include "chat/session/ItemPlaces.h"
#include "chat/session/TranscriptItem.h"
#include "chat/session/TranscriptRow.h"
#include "connection/wire/SessionEvent.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <span>

class EventLog;
class EventRefs;

// Advances a chat's summary by one event: counts, usage, title, settings, lastSeq, updatedAt.
// An event whose seq is not above the summary's lastSeq changes nothing.
void apply(SessionInfo &info, const EventEnvelope &envelope);

// One chat's transcript as the client knows it: the summary, the items and the display rows built
// from them, advanced one daemon event at a time. A plain value; applying never fails.
class SessionState {
public:
    struct RowSlot {
        int row = 0;
        std::optional<int> slot; // position inside a work stretch
        bool operator==(const RowSlot &) const = default;
    };

    // Item id to the row that shows the item, to its index in `items`, and to the seq of the event
    // that appended it; each for the latest item under the id. Views of one table (ItemPlaces).
    class RowOfItem {
    public:
        std::optional<RowSlot> find(const QString &id) const;
        // The row, or a default one when the id is unknown.
        RowSlot value(const QString &id) const { return find(id).value_or(RowSlot{}); }
        bool contains(const QString &id) const;
        qsizetype size() const;

    private:
        friend class SessionState;
        explicit RowOfItem(const SessionState &state) : m_state(state) {}
        const SessionState &m_state;
    };
    class IndexByID {
    public:
        std::optional<int> find(const QString &id) const;
        // The index, or 0 when the id is unknown.
        int value(const QString &id) const { return find(id).value_or(0); }
        bool contains(const QString &id) const;
        qsizetype size() const;

    private:
        friend class SessionState;
        explicit IndexByID(const SessionState &state) : m_state(state) {}
        const SessionState &m_state;
    };
    class SeqOfItem {
    public:
        std::optional<qint64> find(const QString &id) const;
        // The seq, or 0 when the id is unknown.
        qint64 value(const QString &id) const { return find(id).value_or(0); }
        qsizetype size() const;

    private:
        friend class SessionState;
        explicit SeqOfItem(const SessionState &state) : m_state(state) {}
        const SessionState &m_state;
    };

    explicit SessionState(SessionInfo info);

    SessionInfo info;
    QList<TranscriptItem> items;
    QList<TranscriptRow> rows;
    RowOfItem rowOfItem() const { return RowOfItem(*this); }
    SeqOfItem seqOfItem() const { return SeqOfItem(*this); }
    IndexByID indexByID() const { return IndexByID(*this); }
    // Index of the newest row that holds a user message; rows before it are settled.
    int liveStart = 0;
    // Raised on every change to the settled rows: a new live start or a replaced settled row.
    int settledRevision = 0;
    // The settled rows replaced since the publisher last took them, in the order of their first
    // replacement; `editsLost` once more were replaced than are kept here (the publisher then
    // takes the settled rows whole). Settled rows otherwise only grow at the end.
    QList<int> editedRows;
    bool editsLost = false;
    // Identity of this row list; a state built anew gets a new one.
    QUuid generation;
    qint64 lastSeq = 0;
    std::optional<int> currentGoalIndex;
    std::optional<int> goalStartIndex;
    bool goalRunHasPrompt = false;
    std::optional<QString> lastAgentSwitchID;
    QList<SlashCommand> commands;
    QList<ChatLink> links;

    // Whether a user message or an agent reply follows the item of that id; false for an unknown id.
    bool movedOn(const QString &itemID) const;

    // Applies one event. Events come in increasing seq; one whose seq is not above lastSeq, or
    // that is malformed, is dropped whole.
    void apply(const EventEnvelope &envelope);
    // Puts the whole form of an event the daemon had shortened into the items it made. Leaves
    // lastSeq and info alone.
    void applyWhole(const EventEnvelope &envelope);

    // What putting a page in front did to the rows: the first `rowsReplaced` rows of the former
    // list gave way to `rowsAdded` rows; the rows after them are the former ones. `whole` when
    // the state was built again from every event, so that no former row can be assumed kept.
    struct Prepended {
        int rowsReplaced = 0;
        int rowsAdded = 0;
        bool whole = false;
        // How many of the held events were applied again to join the page to them.
        qsizetype reapplied = 0;
    };
    // Puts a page of older events in front of the state: afterwards the state is what applying
    // the page and then `held` to a new state gives, with this state's summary. `held` are the
    // events this state was built from (in increasing seq, with their index); every event of the
    // page is well formed, in increasing seq and below the held ones. Only the rows near the join
    // are built again; the events far from it are not applied again.
    Prepended prepend(const QList<EventEnvelope> &page, const EventLog &held);

    QList<ApprovalItem> openApprovals() const;
    QList<QuestionItem> openQuestions() const;
    // Whether a user or agent message follows the item with this id.
    bool hasMessage(const QString &afterID) const;
    // The newest message typed in this chat (not one from a connected chat).
    std::optional<UserMessageItem> lastOwnMessage() const;
    // Whether the turn of the last own message ended in an error before the agent did anything
    // for it (a provider it could not reach, an agent that would not start): only notices follow
    // that message, one of them a stop for an error.
    bool lastOwnMessageFailed() const;

    // Whether the state would take the event at all: its seq is above lastSeq and it is well formed.
    bool accepts(const EventEnvelope &envelope) const;
    static bool isWellFormed(const EventEnvelope &envelope);

    // Tool call merging.
    static void mergeToolCall(ToolCallItem &item, const ToolCallFields &fields, qint64 seq);
    static void mergeToolContent(ToolCallItem &item, const ToolCallFields &fields, qint64 seq);
    static void mergeWholeToolCall(ToolCallItem &item, const ToolCallFields &fields, qint64 seq);

    void append(TranscriptItem item);
    void replace(TranscriptItem item, int index);
    bool isGoalContinuation(const QList<Content> &content) const;
    // The texts of the content, joined, begin with "Your goal:" (how a goal run's prompt reads).
    static bool readsAsGoalPrompt(const QList<Content> &content);
    void replaceContent(const QString &id, const QList<Content> &content);

private:
    void applyUserMessage(const SessionEvent::UserMessage &message, const EventEnvelope &envelope);
    void applyGoal(const GoalState &goal, qint64 seq);
    // The agent's refusal that ended its turn with an error: it wanted a sign-in or a key, is too
    // old, or would not run as root. The card tells why; no "Stopped: error" line follows it.
    static bool endsTurn(const NoticeItem &notice);
    // The last item is such a refusal.
    bool endsOnRefusal() const;
    // The index of the last user message when it has this content and its turn never started:
    // after it stand only the agent's refusal (a sign-in or key it wants, …) or the errors of a
    // turn that failed before the agent said or did anything, and their stop lines.
    std::optional<int> unstartedTry(const QList<Content> &content) const;
    void applyToolEvent(const ToolCallFields &fields, const Date &at, qint64 seq);
    void applyWholeToolEvent(const ToolCallFields &fields, qint64 seq);
    void appendNotice(NoticeItem::Kind kind);
    void appendStreamedText(const QString &piece, const Date &at, bool thought);
    // The item under this id when it is of type T, with its index.
    template <typename T>
    std::optional<std::pair<int, T>> find(const QString &id) const
    {
        const auto place = m_places.find(id, items);
        if (!place)
            return std::nullopt;
        if (const auto *item = items.at(place->index).as<T>())
            return std::make_pair(place->index, *item);
        return std::nullopt;
    }
    // The copy of an item in the row that shows it.
    TranscriptItem *rowCopy(const ItemPlaces::Place &place);
    // The changes of events that only rewrite an existing item, shared with history paging.
    static void resolveApproval(ApprovalItem &item, const SessionEvent::ApprovalResolved &event);
    static void updatePeerStatus(PeerOutItem &item, const SessionEvent::PeerMessageStatus &event);
    static void mergeToolEvent(ToolCallItem &item, const ToolCallFields &fields, const Date &at, qint64 seq);
    // The item as the held events of these seqs (events that name it) leave it: they are applied
    // in order, up to one that makes a new item under its id.
    static TranscriptItem touched(TranscriptItem item, std::span<const qint64> seqs, const EventLog &held);
    // Splices the state after the page and `k` held events applied again (`front`) and those
    // events applied alone (`alone`); false, changing nothing, when it finds them not joinable.
    bool splice(SessionState &front, const SessionState &alone, const EventLog &held, qsizetype k, Prepended &out);
    // Whether the held events from seq `next` on act on `front` as they act on `alone` in what
    // they read beyond the last item: the goal run, its starting message and the links.
    static bool joinable(const SessionState &front, const SessionState &alone, const EventRefs &refs, qint64 next);
    std::optional<int> runningGoalIndex() const;
    void noteSettledEdit(int row);
    // Packs the texts of the items in rows [from, to), which have just settled.
    void packRows(int from, int to);

    QString m_defaultID;
    ItemPlaces m_places;
};
