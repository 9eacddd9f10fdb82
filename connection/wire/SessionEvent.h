/*
 * Holds one chat event as a tagged union: `value` is a variant with one struct per kind, and the
 * active alternative is the only record of which kind it is. JSON enters through fromJson; readers
 * then branch on kind() or ask as<T>() for the payload. kind() turns the variant's index straight
 * into the enum, so the order of the variant's entries and of the enum's names must match. The
 * envelope types add a sequence number and a time to an event, and a history page gathers the
 * stored form in a list.
 */
#pragma once

// The events of a chat as the daemon streams and stores them. The kind of an event is chosen by
// its "type" member; a type the app does not know becomes `Unknown` rather than a failure.

#include "core/Date.h"
#include "connection/wire/ChatLink.h"
#include "connection/wire/Content.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/SessionInfo.h"

#include <QString>

#include <optional>
#include <variant>

// Adding a kind takes a struct, an enum name and a variant entry, the last two at the same
// position. Kinds of identical shape still need separate structs, since std::get_if accepts a type
// only if it occurs once in the variant.
class SessionEvent {
public:
    // One struct per kind, in declaration order. Kinds whose payload is a whole record hold it
    // as a member (the record types are reached as ::Name inside this class).
    struct UserMessage {
        QList<Content> content;
        std::optional<QString> source;
        std::optional<QString> clientID;
        bool operator==(const UserMessage &) const = default;
    };
    struct AgentMessage {
        QString text;
        bool operator==(const AgentMessage &) const = default;
    };
    struct AgentThought {
        QString text;
        bool operator==(const AgentThought &) const = default;
    };
    struct ToolCall {
        ToolCallFields fields;
        bool operator==(const ToolCall &) const = default;
    };
    struct ToolCallUpdate {
        ToolCallFields fields;
        bool operator==(const ToolCallUpdate &) const = default;
    };
    struct Plan {
        QList<PlanEntry> entries;
        bool operator==(const Plan &) const = default;
    };
    // The leading :: on the member's type is needed: the bare name would mean this struct, which
    // is still incomplete here. The same goes for the other structs that share a name with their
    // record.
    struct ApprovalRequest {
        ::ApprovalRequest request;
        bool operator==(const ApprovalRequest &) const = default;
    };
    struct ApprovalResolved {
        QString approvalId;
        std::optional<QString> optionId;
        std::optional<QString> deviceId;
        std::optional<QString> reason;
        bool operator==(const ApprovalResolved &) const = default;
    };
    struct Question {
        QuestionRequest request;
        bool operator==(const Question &) const = default;
    };
    struct QuestionClosed {
        ::QuestionClosed closed;
        bool operator==(const QuestionClosed &) const = default;
    };
    struct TurnEnd {
        QString stopReason;
        bool operator==(const TurnEnd &) const = default;
    };
    struct Usage {
        ContextUsage usage;
        std::optional<Cost> cost;
        bool operator==(const Usage &) const = default;
    };
    struct Title {
        QString title;
        bool operator==(const Title &) const = default;
    };
    struct Config {
        QList<ConfigOption> options;
        bool operator==(const Config &) const = default;
    };
    struct Status {
        SessionStatus status = SessionStatus::unknown;
        bool operator==(const Status &) const = default;
    };
    // Starts at ask, the value the enum's traits also name as fallback, so a default-made event
    // does not stand for wider access.
    struct Permissions {
        ::Permissions permissions = ::Permissions::ask;
        bool operator==(const Permissions &) const = default;
    };
    struct Goal {
        GoalState goal;
        bool operator==(const Goal &) const = default;
    };
    struct Keys {
        StringMap keys;
        bool operator==(const Keys &) const = default;
    };
    struct Cwd {
        QString cwd;
        bool operator==(const Cwd &) const = default;
    };
    struct Agent {
        QString id;
        std::optional<QString> name;
        std::optional<QString> fromName;
        std::optional<QList<ConfigOption>> config;
        std::optional<StringMap> keys;
        bool operator==(const Agent &) const = default;
    };
    struct Commands {
        QList<SlashCommand> commands;
        bool operator==(const Commands &) const = default;
    };
    struct Error {
        QString message;
        bool operator==(const Error &) const = default;
    };
    struct NeedsCredential {
        QString agent;
        QString message;
        bool operator==(const NeedsCredential &) const = default;
    };
    struct AgentOutdated {
        ::AgentOutdated outdated;
        bool operator==(const AgentOutdated &) const = default;
    };
    // The agent program would not run as root; `fix` names what would let it: "install_sandbox",
    // "turn_on_sandbox" or "ordinary_login".
    struct RootRefused {
        QString agent;
        QString fix;
        QString message;
        bool operator==(const RootRefused &) const = default;
    };
    struct Unqueued {
        QList<UnqueuedMessage> messages;
        QString reason;
        bool operator==(const Unqueued &) const = default;
    };
    struct Notice {
        QString level;
        QString text;
        std::optional<QString> kind;
        bool operator==(const Notice &) const = default;
    };
    // nullopt and 0 are different values here and compare unequal, so test for presence rather
    // than for zero.
    struct CompactAt {
        std::optional<qint64> compactAt;
        bool operator==(const CompactAt &) const = default;
    };
    struct Forked {
        QString from;
        QString title;
        bool operator==(const Forked &) const = default;
    };
    struct PeerMessage {
        QList<Content> content;
        PeerFrom from;
        bool operator==(const PeerMessage &) const = default;
    };
    struct PeerMessageOut {
        ::PeerMessageOut message;
        bool operator==(const PeerMessageOut &) const = default;
    };
    struct PeerMessageStatus {
        QString messageID;
        QString status;
        std::optional<QString> reason;
        bool operator==(const PeerMessageStatus &) const = default;
    };
    struct ConnectionRequest {
        QString requestID;
        QString reason;
        bool operator==(const ConnectionRequest &) const = default;
    };
    struct Connections {
        QList<ChatLink> links;
        bool operator==(const Connections &) const = default;
    };
    // Holds nothing of the event but a type text, so two unknown events of the same type compare
    // equal even if the rest of their JSON differed.
    struct Unknown {
        QString type;
        bool operator==(const Unknown &) const = default;
    };

    // Positions count, not just names: userMessage is 0 and title is 12, the indexes of
    // UserMessage and Title in Value. A name inserted in the middle here but appended there would
    // shift the kinds after it by one without a compile error.
    enum class Kind {
        userMessage,
        agentMessage,
        agentThought,
        toolCall,
        toolCallUpdate,
        plan,
        approvalRequest,
        approvalResolved,
        question,
        questionClosed,
        turnEnd,
        usage,
        title,
        config,
        status,
        permissions,
        goal,
        keys,
        cwd,
        agent,
        commands,
        error,
        needsCredential,
        agentOutdated,
        rootRefused,
        unqueued,
        notice,
        compactAt,
        forked,
        peerMessage,
        peerMessageOut,
        peerMessageStatus,
        connectionRequest,
        connections,
        unknown,
    };

    using Value =
        std::variant<UserMessage, AgentMessage, AgentThought, ToolCall, ToolCallUpdate, Plan, ApprovalRequest, ApprovalResolved,
                     Question, QuestionClosed, TurnEnd, Usage, Title, Config, Status, Permissions, Goal, Keys, Cwd, Agent,
                     Commands, Error, NeedsCredential, AgentOutdated, RootRefused, Unqueued, Notice, CompactAt, Forked,
                     PeerMessage, PeerMessageOut, PeerMessageStatus, ConnectionRequest, Connections, Unknown>;

    Value value;

    SessionEvent();
    // Lets a payload stand where an event is expected, as in returning SessionEvent::Title{text}
    // from a function that gives an event. With the constraint, a type the variant cannot be made
    // from is refused at the call rather than deep inside the variant.
    template <typename Payload>
    requires std::is_constructible_v<Value, Payload> SessionEvent(Payload payload) : value(std::move(payload)) {}
    // Copying, moving and comparing the variant of many kinds is compiled once, in SessionEvent.cpp,
    // rather than in every file that passes events around.
    SessionEvent(const SessionEvent &);
    // A declared copy constructor stops the compiler from adding moves, so they are spelled out.
    // noexcept lets containers such as std::vector move events when they grow; a payload whose
    // move throws would end the program.
    SessionEvent(SessionEvent &&) noexcept;
    SessionEvent &operator=(const SessionEvent &);
    SessionEvent &operator=(SessionEvent &&) noexcept;
    ~SessionEvent();

    Kind kind() const { return static_cast<Kind>(value.index()); }
    // Gives nullptr when another kind is held. The pointer leads into this event and must not be
    // used after the event is assigned to or destroyed. T is the nested struct:
    // as<SessionEvent::Permissions>() compiles, while the enum ::Permissions is no alternative of
    // the variant.
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }

    // Reads an event object; kinds are chosen by its "type".
    static SessionEvent fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const SessionEvent &) const;
};

// One live event of a chat.
struct EventEnvelope {
    QString sessionId;
    qint64 seq = 0;
    Date at;
    SessionEvent event;

    static EventEnvelope fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const EventEnvelope &) const = default;
};

// One event of a chat's history: an envelope without the chat id.
struct StoredEvent {
    qint64 seq = 0;
    Date at;
    SessionEvent event;

    static StoredEvent fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const StoredEvent &) const = default;
};

// A page of a chat's history. Unreadable events are left out of the page, not fatal.
struct HistoryReply {
    // Can hold fewer events than the daemon sent, with gaps in seq where one was left out, so the
    // count does not prove the page complete.
    QList<StoredEvent> events;
    bool earlier = false;
    std::optional<qint64> firstSeq;

    static HistoryReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const HistoryReply &) const = default;
};

// Equal values must give equal hashes or QHash and QSet lose entries, so nothing may go into these
// that operator== ignores.
size_t qHash(const SessionEvent &value, size_t seed = 0) noexcept;
size_t qHash(const EventEnvelope &value, size_t seed = 0) noexcept;
size_t qHash(const StoredEvent &value, size_t seed = 0) noexcept;
