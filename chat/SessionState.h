#pragma once

#include "chat/TranscriptItem.h"
#include "chat/TranscriptRow.h"
#include "daemon/SessionEvent.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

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

    explicit SessionState(SessionInfo info);

    SessionInfo info;
    QList<TranscriptItem> items;
    QList<TranscriptRow> rows;
    QHash<QString, RowSlot> rowOfItem;
    QHash<QString, qint64> seqOfItem;
    // Index of the newest row that holds a user message; rows before it are settled.
    int liveStart = 0;
    // Raised on every change to the settled rows: a new live start or a replaced settled row.
    int settledRevision = 0;
    // Raised only when a settled row is replaced (settled rows otherwise only grow at the end).
    int settledEdits = 0;
    // Identity of this row list; a state built anew gets a new one.
    QUuid generation;
    qint64 lastSeq = 0;
    QHash<QString, int> indexByID;
    std::optional<int> currentGoalIndex;
    std::optional<int> goalStartIndex;
    bool goalRunHasPrompt = false;
    std::optional<QString> lastAgentSwitchID;
    QList<SlashCommand> commands;
    QList<ChatLink> links;

    // Applies one event. Events come in increasing seq; one whose seq is not above lastSeq, or
    // that is malformed, is dropped whole.
    void apply(const EventEnvelope &envelope);
    // Puts the whole form of an event the daemon had shortened into the items it made. Leaves
    // lastSeq and info alone.
    void applyWhole(const EventEnvelope &envelope);

    QList<ApprovalItem> openApprovals() const;
    QList<QuestionItem> openQuestions() const;
    // Whether a user or agent message follows the item with this id.
    bool hasMessage(const QString &afterID) const;
    // The newest message typed in this chat (not one from a connected chat).
    std::optional<UserMessageItem> lastOwnMessage() const;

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
    void replaceContent(const QString &id, const QList<Content> &content);

private:
    void applyUserMessage(const SessionEvent::UserMessage &message, const EventEnvelope &envelope);
    void applyGoal(const GoalState &goal, qint64 seq);
    void applyToolEvent(const ToolCallFields &fields, const Date &at, qint64 seq);
    void applyWholeToolEvent(const ToolCallFields &fields, qint64 seq);
    void appendNotice(NoticeItem::Kind kind);
    void appendStreamedText(const QString &piece, const Date &at, bool thought);
    // The item under this id when it is of type T, with its index.
    template <typename T>
    std::optional<std::pair<int, T>> find(const QString &id) const
    {
        const auto it = indexByID.constFind(id);
        if (it == indexByID.constEnd())
            return std::nullopt;
        if (const auto *item = items.at(*it).as<T>())
            return std::make_pair(*it, *item);
        return std::nullopt;
    }
    TranscriptItem *rowCopy(const QString &id);

    QString m_defaultID;
};
