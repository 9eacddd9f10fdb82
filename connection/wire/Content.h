#pragma once

// Message parts, tool call payloads and the other records that session events carry.

#include "connection/wire/DaemonCoders.h"
#include "connection/wire/JSONValue.h"

#include <QString>

#include <optional>
#include <variant>

// Base64 texts of attachments (images, files) longer than this fail the record that holds them.
inline constexpr qsizetype maxAttachmentDataLength = 48 * 1024 * 1024;

// A file of a message. As a whole object of its own both name and mimeType are required.
struct MessageFile {
    QString name;
    QString mimeType;
    std::optional<QString> data; // the bytes as Base64
    std::optional<qint64> size;
    std::optional<QString> path;

    static MessageFile fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    QJsonObject toJson() const;
    bool operator==(const MessageFile &) const = default;
};

// One part of a message, kept by its "type".
struct Content {
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Image {
        QString mimeType;
        QString data; // Base64
        bool operator==(const Image &) const = default;
    };
    // Any part kind the app does not know.
    struct Other {
        bool operator==(const Other &) const = default;
    };
    enum class Kind { text, image, file, other };

    using Value = std::variant<Text, Image, MessageFile, Other>;
    Value value;

    Content();
    template <typename Part>
    requires std::is_constructible_v<Value, Part> Content(Part part) : value(std::move(part)) {}
    // Copying, moving and comparing the variant is compiled once, in Content.cpp.
    Content(const Content &);
    Content(Content &&) noexcept;
    Content &operator=(const Content &);
    Content &operator=(Content &&) noexcept;
    ~Content();

    static Content text(QString text) { return Content{Text{std::move(text)}}; }
    static Content image(QString mimeType, QString data) { return Content{Image{std::move(mimeType), std::move(data)}}; }
    static Content file(MessageFile file) { return Content{std::move(file)}; }
    static Content other() { return Content{Other{}}; }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }

    static Content fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    // The exact object sent in prompts: "type" and the part's members; `other` is {}.
    QJsonObject toJson() const;
    bool operator==(const Content &) const;
};

// One item of a tool call's content.
struct ToolContent {
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Image {
        QString mimeType;
        QString data;
        bool operator==(const Image &) const = default;
    };
    struct Diff {
        QString path;
        std::optional<QString> oldText;
        QString newText;
        bool operator==(const Diff &) const = default;
    };
    struct Other {
        bool operator==(const Other &) const = default;
    };
    enum class Kind { text, image, diff, other };

    using Value = std::variant<Text, Image, Diff, Other>;
    Value value;

    ToolContent();
    template <typename Part>
    requires std::is_constructible_v<Value, Part> ToolContent(Part part) : value(std::move(part)) {}
    ToolContent(const ToolContent &);
    ToolContent(ToolContent &&) noexcept;
    ToolContent &operator=(const ToolContent &);
    ToolContent &operator=(ToolContent &&) noexcept;
    ~ToolContent();

    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }

    static ToolContent fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ToolContent &) const;
};

// The payload of a tool call and of its updates.
struct ToolCallFields {
    struct Location {
        QString path;
        std::optional<qint64> line;
        static Location fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Location &) const = default;
    };

    QString toolCallId;
    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QString> status;
    std::optional<JSONValue> rawInput;
    std::optional<JSONValue> rawOutput;
    std::optional<QList<ToolContent>> content;
    std::optional<QList<Location>> locations;
    // The daemon shortened this call's content in the event.
    std::optional<bool> trimmed;

    static ToolCallFields fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ToolCallFields &) const = default;
};

struct PlanEntry {
    QString content;
    QString status;
    std::optional<QString> priority;

    static PlanEntry fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const PlanEntry &) const = default;
};

struct ApprovalOption {
    QString id;
    QString name;
    QString kind;

    static ApprovalOption fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ApprovalOption &) const = default;
};

struct ApprovalRequest {
    QString approvalId;
    std::optional<QString> toolCallId;
    QString title;
    std::optional<QString> kind;
    std::optional<JSONValue> rawInput;
    QList<ApprovalOption> options;
    // The digest of the action, which a signed answer covers.
    std::optional<QString> actionHash;
    std::optional<bool> signatureRequired;

    static ApprovalRequest fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ApprovalRequest &) const = default;
};

struct QuestionRequest {
    QString questionId;
    QString message;
    // The JSON Schema of the expected answer; a JSON null reads as the null value.
    JSONValue schema;
    std::optional<QString> toolCallId;

    static QuestionRequest fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const QuestionRequest &) const = default;
};

struct QuestionClosed {
    QString questionId;
    QString action;
    std::optional<QMap<QString, JSONValue>> content;
    std::optional<QString> reason;

    static QuestionClosed fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const QuestionClosed &) const = default;
};

// A queued message the daemon hands back.
struct UnqueuedMessage {
    std::optional<QString> clientId;
    QList<Content> content;
    std::optional<QString> source;

    static UnqueuedMessage fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const UnqueuedMessage &) const = default;
};

// An agent program older than the daemon supports.
struct AgentOutdated {
    QString agent;
    std::optional<QString> installed;
    std::optional<QString> tested;
    QString message;
    std::optional<QString> updateTo;

    static AgentOutdated fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentOutdated &) const = default;
    // The version word asked for when the user updates from this notice.
    QString updateTarget() const;
};

size_t qHash(const MessageFile &value, size_t seed = 0) noexcept;
size_t qHash(const Content &value, size_t seed = 0) noexcept;
size_t qHash(const ToolContent &value, size_t seed = 0) noexcept;
size_t qHash(const ToolCallFields::Location &value, size_t seed = 0) noexcept;
size_t qHash(const ToolCallFields &value, size_t seed = 0) noexcept;
size_t qHash(const PlanEntry &value, size_t seed = 0) noexcept;
size_t qHash(const ApprovalOption &value, size_t seed = 0) noexcept;
size_t qHash(const ApprovalRequest &value, size_t seed = 0) noexcept;
size_t qHash(const QuestionRequest &value, size_t seed = 0) noexcept;
size_t qHash(const QuestionClosed &value, size_t seed = 0) noexcept;
size_t qHash(const UnqueuedMessage &value, size_t seed = 0) noexcept;
size_t qHash(const AgentOutdated &value, size_t seed = 0) noexcept;
