#pragma once

#include "chat/session/ChatPicture.h"
#include "chat/session/CompactOptional.h"
#include "chat/session/PackedContent.h"
#include "chat/session/PackedJSON.h"
#include "chat/session/PackedText.h"
#include "chat/session/SharedOptional.h"
#include "connection/wire/ChatLink.h"
#include "connection/wire/Content.h"
#include "connection/wire/JSONValue.h"
#include "connection/wire/SessionInfo.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

// The text form of a scalar JSON value: a string unchanged, a number in its shortest decimal
// text with a fractional part ("1.0"), a flag as "on" or "off"; none for arrays, objects and null.
std::optional<QString> scalarText(const JSONValue &value);

// An item's id made of a kind's prefix ("tool:") and the daemon's id, stored in exactly the bytes
// it needs (a long chat holds one per item).
QString prefixedID(QStringView prefix, QStringView id);

// A message the user, a schedule or a connected chat put into the chat.
struct UserMessageItem {
    QString id;
    PackedContent content;
    Date at;
    SharedOptional<PeerFrom> from;
    bool fromSchedule = false;
    bool startsGoal = false;
    CompactOptional<qint64> goalMinutes;
    CompactOptional<qint64> seq;

    // The image parts as pictures; data the daemon left out refers to the event by its seq.
    QList<ChatPicture> pictures() const;
    QList<MessageFile> files() const;

    bool operator==(const UserMessageItem &) const = default;
};

struct AgentMessageItem {
    QString id;
    PackedText text;
    Date at;

    bool operator==(const AgentMessageItem &) const = default;
};

struct ThoughtItem {
    QString id;
    PackedText text;
    CompactOptional<Date> at;
    CompactOptional<Date> updatedAt;

    bool operator==(const ThoughtItem &) const = default;
};

// One tool call of the agent, merged from all its events.
struct ToolCallItem {
    struct Diff {
        QString path;
        std::optional<PackedText> oldText;
        PackedText newText;
        std::optional<qint64> firstLine;

        bool operator==(const Diff &) const = default;
    };

    // "tool:" and the daemon's id of the call.
    QString id;
    CompactOptional<Date> at;
    CompactOptional<Date> updatedAt;
    QString title;
    CompactOptional<QString> kind;
    CompactOptional<QString> status;
    SharedOptional<QString> detail;
    std::optional<PackedText> output;
    QList<ChatPicture> images;
    QList<Diff> diffs;
    QMap<QString, qint64> locations;
    CompactOptional<qint64> trimmedSeq;

    // The daemon's id of the call: the item's id without its prefix.
    QStringView toolCallID() const;

    bool operator==(const ToolCallItem &) const = default;
};

struct PlanItem {
    QString id;
    QList<PlanEntry> entries;

    bool operator==(const PlanItem &) const = default;
};

// A permission request of the agent; open while neither an option nor a closing reason is set.
struct ApprovalItem {
    // The daemon's request as the item keeps it: the tool's input packed once the row settles.
    struct Request {
        QString approvalId;
        CompactOptional<QString> toolCallId;
        QString title;
        CompactOptional<QString> kind;
        std::optional<PackedJSON> rawInput;
        QList<ApprovalOption> options;
        CompactOptional<QString> actionHash;
        std::optional<bool> signatureRequired;

        Request() = default;
        Request(const ApprovalRequest &request);
        ApprovalRequest whole() const;

        bool operator==(const Request &) const = default;
    };

    QString id;
    Request request;
    CompactOptional<QString> chosenOptionID;
    CompactOptional<QString> answeredByDeviceID;
    CompactOptional<QString> closedReason;

    bool isOpen() const { return !chosenOptionID && !closedReason; }
    std::optional<QString> inputDescription() const;
    std::optional<ApprovalOption> chosenOption() const;

    bool operator==(const ApprovalItem &) const = default;
};

struct QuestionItem {
    // The daemon's request as the item keeps it: the schema packed once the row settles.
    struct Request {
        QString questionId;
        QString message;
        PackedJSON schema;
        std::optional<QString> toolCallId;

        Request() = default;
        Request(const QuestionRequest &request)
            : questionId(request.questionId), message(request.message), schema(request.schema), toolCallId(request.toolCallId)
        {}
        QuestionRequest whole() const { return QuestionRequest{questionId, message, schema.value(), toolCallId}; }

        bool operator==(const Request &) const = default;
    };

    // How the question closed as the item keeps it: the answers packed once the row settles.
    struct Closed {
        QString questionId;
        QString action;
        std::optional<PackedJSON> content; // the answers by field name, an object
        CompactOptional<QString> reason;

        Closed() = default;
        Closed(const QuestionClosed &closed);
        QuestionClosed whole() const;

        bool operator==(const Closed &) const = default;
    };

    QString id;
    Request request;
    std::optional<Closed> closed;

    bool operator==(const QuestionItem &) const = default;
};

struct GoalItem {
    QString id;
    GoalState goal;

    bool operator==(const GoalItem &) const = default;
};

struct NoticeItem {
    struct Stopped {
        QString reason;
        bool operator==(const Stopped &) const = default;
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
    struct AgentOutdatedNotice {
        AgentOutdated outdated;
        bool operator==(const AgentOutdatedNotice &) const = default;
    };
    // The agent would not run as root: the daemon's sentence and what would let it (`fix`).
    struct RootRefused {
        QString agent;
        QString fix;
        QString message;
        bool operator==(const RootRefused &) const = default;
    };
    struct Moved {
        QString path;
        bool operator==(const Moved &) const = default;
    };
    struct KeysChanged {
        bool operator==(const KeysChanged &) const = default;
    };
    struct GoalContinues {
        bool operator==(const GoalContinues &) const = default;
    };
    struct SwitchedAgent {
        QString name;
        bool operator==(const SwitchedAgent &) const = default;
    };
    struct AgentWarning {
        QString text;
        bool operator==(const AgentWarning &) const = default;
    };
    struct Forked {
        QString from;
        QString title;
        bool operator==(const Forked &) const = default;
    };
    struct ConnectionRequest {
        QString requestID;
        QString reason;
        bool operator==(const ConnectionRequest &) const = default;
    };
    struct ConnectionsChanged {
        QString text;
        QStringList gained;
        bool operator==(const ConnectionsChanged &) const = default;
    };
    struct Status {
        QString text;
        QString symbol;
        bool operator==(const Status &) const = default;
    };
    using Kind = std::variant<Stopped, Error, NeedsCredential, AgentOutdatedNotice, RootRefused, Moved, KeysChanged,
                              GoalContinues, SwitchedAgent, AgentWarning, Forked, ConnectionRequest, ConnectionsChanged, Status>;

    QString id;
    Kind kind;

    bool operator==(const NoticeItem &) const = default;
};

// A message this chat's agent sent to a connected chat, with its delivery status kept current.
struct PeerOutItem {
    QString id;
    PeerMessageOut message;
    Date at;
    std::optional<QString> reason;

    bool operator==(const PeerOutItem &) const = default;
};

struct WorkStretch;
class TranscriptRow;

// One thing the reader sees in a chat's transcript. Items are values: the session state replaces
// an item whole when a later event changes it. The record is stored once and shared by every
// copy (the item list, the rows, the published rows), so copying an item is cheap and two copies
// of one unchanged item compare equal at once. An item is one pointer: a long chat holds it in
// several lists (the items, the rows, the published rows, the transcript list).
class TranscriptItem {
public:
    using Kinds = std::variant<UserMessageItem, AgentMessageItem, ThoughtItem, ToolCallItem, PlanItem, ApprovalItem, QuestionItem,
                               GoalItem, NoticeItem, PeerOutItem>;

    TranscriptItem() = default;
    TranscriptItem(UserMessageItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(AgentMessageItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(ThoughtItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(ToolCallItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(PlanItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(ApprovalItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(QuestionItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(GoalItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(NoticeItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(PeerOutItem item) : m_box(make(std::move(item))) {}
    TranscriptItem(const TranscriptItem &other) noexcept : m_box(other.m_box) { retain(); }
    TranscriptItem(TranscriptItem &&other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
    TranscriptItem &operator=(const TranscriptItem &other) noexcept
    {
        TranscriptItem copy(other);
        std::swap(m_box, copy.m_box);
        return *this;
    }
    TranscriptItem &operator=(TranscriptItem &&other) noexcept
    {
        std::swap(m_box, other.m_box);
        return *this;
    }
    ~TranscriptItem() { release(); }

    // The case's position: 0 for a user message up to 9 for a message to a connected chat.
    size_t index() const { return m_box ? size_t(m_box->kind) : 0; }

    template <typename T>
    const T *as() const
    {
        return m_box && m_box->kind == kindOf<T>() ? &static_cast<const Box<T> *>(m_box)->value : nullptr;
    }
    template <typename T>
    bool is() const
    {
        return m_box ? m_box->kind == kindOf<T>() : kindOf<T>() == 0;
    }
    // The record for changing, copied first when another item shares it.
    template <typename T>
    T &edit()
    {
        Q_ASSERT(m_box && m_box->kind == kindOf<T>());
        if (m_box->refs.load(std::memory_order_acquire) != 1)
            *this = TranscriptItem(T(static_cast<const Box<T> *>(m_box)->value));
        return static_cast<Box<T> *>(m_box)->value;
    }
    // Calls `f` with the record, whatever its case.
    template <typename F>
    decltype(auto) visit(F &&f) const
    {
        return std::visit([&f](const auto *record) -> decltype(auto) { return f(*record); },
                          records(std::make_index_sequence<std::variant_size_v<Kinds>>()));
    }

    const QString &id() const;
    // Keeps the item's long texts (a reply's or a thought's text, a tool call's output and
    // diffs, a message's parts) and its JSON (a question's schema and answers, an approval's
    // input) packed from now on; the item's value stays the same. Copies the record first only
    // when a text is still open.
    void packTexts();
    // Thoughts, tool calls and agent warnings: the items folded into work stretches.
    bool isWork() const;

    bool operator==(const TranscriptItem &other) const;

private:
    friend class TranscriptRow;
    // The case a row uses for a work stretch; never seen outside TranscriptRow.
    static constexpr int stretchKind = int(std::variant_size_v<Kinds>);
    struct Header {
        std::atomic<int> refs{1};
        int kind = 0;
    };
    template <typename T>
    struct Box : Header {
        explicit Box(T &&record) : value(std::move(record)) {}
        T value;
    };
    template <typename T, size_t I = 0>
    static constexpr int kindOf()
    {
        if constexpr (I == std::variant_size_v<Kinds>)
            return stretchKind;
        else if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Kinds>>)
            return int(I);
        else
            return kindOf<T, I + 1>();
    }
    template <typename T>
    static Header *make(T &&record)
    {
        auto *box = new Box<T>(std::move(record));
        box->kind = kindOf<T>();
        return box;
    }
    template <size_t... I>
    auto records(std::index_sequence<I...>) const
    {
        using Pointers = std::variant<const std::variant_alternative_t<I, Kinds> *...>;
        static constexpr Pointers (*const pick[])(const Header *) = {[](const Header *box) {
            return Pointers(std::in_place_index<I>, &static_cast<const Box<std::variant_alternative_t<I, Kinds>> *>(box)->value);
        }...};
        Q_ASSERT(m_box && m_box->kind < stretchKind);
        return pick[m_box->kind](m_box);
    }
    void retain() const
    {
        if (m_box)
            m_box->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        if (m_box && m_box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(m_box);
        m_box = nullptr;
    }
    static void destroy(Header *box);

    Header *m_box = nullptr;
};

// An item owns nothing but its pointer, so lists move it in memory without moving each one.
Q_DECLARE_TYPEINFO(TranscriptItem, Q_RELOCATABLE_TYPE);

size_t qHash(const ToolCallItem::Diff &diff, size_t seed = 0) noexcept;
size_t qHash(const UserMessageItem &item, size_t seed = 0) noexcept;
size_t qHash(const AgentMessageItem &item, size_t seed = 0) noexcept;
size_t qHash(const ThoughtItem &item, size_t seed = 0) noexcept;
size_t qHash(const ToolCallItem &item, size_t seed = 0) noexcept;
size_t qHash(const PlanItem &item, size_t seed = 0) noexcept;
size_t qHash(const ApprovalItem::Request &request, size_t seed = 0) noexcept;
size_t qHash(const ApprovalItem &item, size_t seed = 0) noexcept;
size_t qHash(const QuestionItem::Request &request, size_t seed = 0) noexcept;
size_t qHash(const QuestionItem::Closed &closed, size_t seed = 0) noexcept;
size_t qHash(const QuestionItem &item, size_t seed = 0) noexcept;
size_t qHash(const GoalItem &item, size_t seed = 0) noexcept;
size_t qHash(const NoticeItem::Kind &kind, size_t seed = 0) noexcept;
size_t qHash(const NoticeItem &item, size_t seed = 0) noexcept;
size_t qHash(const PeerOutItem &item, size_t seed = 0) noexcept;
// The case's position first, then every field of the record in order.
size_t qHash(const TranscriptItem &item, size_t seed = 0) noexcept;
