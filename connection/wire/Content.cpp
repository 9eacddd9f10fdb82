/*
 * Reads message contents, tool calls, plans, approvals and questions from the daemon's JSON, and
 * writes message contents and files back. Content and ToolContent choose their variant by the
 * "type" field and turn a type they don't know into a neutral "other" value, so one unknown item
 * doesn't spoil the list around it. Attachment data passes through one size check, whether it
 * comes in a MessageFile or a Content. Fields that may be missing stay unset rather than getting a
 * default, except for an image's or file's MIME type and an image's data.
 */
#include "connection/wire/Content.h"

namespace {

// Base64 data of an attachment, within the size cap.
std::optional<QString> attachmentData(const DaemonObject &o, const char *field)
{
    auto data = o.optional<QString>(field);
    // The limit counts characters of the encoded text, not decoded bytes, and data of exactly
    // maxAttachmentDataLength characters is accepted. The failure is reported on the field's own
    // path, so the error names the attachment that was too large.
    if (data && data->size() > maxAttachmentDataLength)
        o.path().member(field).fail(QStringLiteral("attachment data larger than %1 characters").arg(maxAttachmentDataLength));
    return data;
}

} // namespace

MessageFile MessageFile::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    MessageFile file;
    file.name = o.required<QString>("name");
    file.mimeType = o.required<QString>("mimeType");
    file.data = attachmentData(o, "data");
    file.size = o.optional<qint64>("size");
    file.path = o.optional<QString>("path");
    return file;
}

// Writes size and path as well, unlike the file branch of Content::toJson(); choose between the
// two by whether the receiver should get them.
QJsonObject MessageFile::toJson() const
{
    return DaemonObjectWriter()
        .put("name", name)
        .put("mimeType", mimeType)
        .put("data", data)
        .put("size", size)
        .put("path", this->path)
        .object();
}

// Defaulted outside the class, so these members are generated here and code that includes the
// header only calls them.
Content::Content() = default;
Content::Content(const Content &) = default;
Content::Content(Content &&) noexcept = default;
Content &Content::operator=(const Content &) = default;
Content &Content::operator=(Content &&) noexcept = default;
Content::~Content() = default;
bool Content::operator==(const Content &) const = default;

// Only "type" is needed for every content; what else is required depends on it. A known type with
// a missing required field is a failure, while an unknown type is not.
Content Content::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    const QString type = o.required<QString>("type");
    if (type == QLatin1String("text"))
        return Content::text(o.required<QString>("text"));
    // An image without a MIME type is taken as PNG, and one without data gets an empty string, so
    // code that shows images has to expect empty data.
    if (type == QLatin1String("image"))
        return Content::image(o.optional<QString>("mimeType", QStringLiteral("image/png")),
                              attachmentData(o, "data").value_or(QString()));
    // Read field by field rather than through MessageFile::fromJson(), which requires the MIME
    // type; here a missing one becomes application/octet-stream. Data stays unset when absent,
    // unlike an image's.
    if (type == QLatin1String("file")) {
        MessageFile file;
        file.name = o.required<QString>("name");
        file.mimeType = o.optional<QString>("mimeType", QStringLiteral("application/octet-stream"));
        file.data = attachmentData(o, "data");
        file.size = o.optional<qint64>("size");
        file.path = o.optional<QString>("path");
        return Content::file(std::move(file));
    }
    // The original type name and fields are not kept, so toJson() can't reproduce such a content.
    return Content::other();
}

QJsonObject Content::toJson() const
{
    DaemonObjectWriter w;
    // The variants are tried in turn and at most one matches. Content of the "other" kind matches
    // none and gives an object without any field, not even "type", which fromJson() would refuse.
    if (const auto *t = as<Text>()) {
        w.put("type", QStringLiteral("text")).put("text", t->text);
    } else if (const auto *i = as<Image>()) {
        w.put("type", QStringLiteral("image")).put("mimeType", i->mimeType).put("data", i->data);
    } else if (const auto *f = as<MessageFile>()) {
        // Size and path stay on this side.
        w.put("type", QStringLiteral("file")).put("name", f->name).put("mimeType", f->mimeType).put("data", f->data);
    }
    return w.object();
}

ToolContent::ToolContent() = default;
ToolContent::ToolContent(const ToolContent &) = default;
ToolContent::ToolContent(ToolContent &&) noexcept = default;
ToolContent &ToolContent::operator=(const ToolContent &) = default;
ToolContent &ToolContent::operator=(ToolContent &&) noexcept = default;
ToolContent::~ToolContent() = default;
bool ToolContent::operator==(const ToolContent &) const = default;

// Flattens the daemon's nesting: {"type":"content","content":{"type":"text","text":"hi"}} becomes
// a Text holding "hi", with no Content inside.
ToolContent ToolContent::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    const QString type = o.required<QString>("type");
    if (type == QLatin1String("content")) {
        // Read by Content::fromJson(), so the attachment size limit and the PNG default hold for
        // tool images too.
        const Content inner = o.required<Content>("content");
        if (const auto *t = inner.as<Content::Text>())
            return ToolContent{Text{t->text}};
        if (const auto *i = inner.as<Content::Image>())
            return ToolContent{Image{i->mimeType, i->data}};
        // Reached by a file as well as by an unknown inner type: a tool's file content is dropped
        // down to "other" here.
        return ToolContent{Other{}};
    }
    if (type == QLatin1String("diff")) {
        Diff diff;
        diff.path = o.required<QString>("path");
        // Unset when the daemon gives no old text, which remains distinct from an old text that is
        // empty; the new text is required even if empty.
        diff.oldText = o.optional<QString>("oldText");
        diff.newText = o.required<QString>("newText");
        return ToolContent{std::move(diff)};
    }
    return ToolContent{Other{}};
}

ToolCallFields::Location ToolCallFields::Location::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return Location{o.required<QString>("path"), o.optional<qint64>("line")};
}

// Only the call's id is required, so a record with just an id and a status parses. Code that
// applies such a record to an earlier one can tell an absent field from one sent empty, for
// instance no `content` from an empty list.
ToolCallFields ToolCallFields::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ToolCallFields fields;
    fields.toolCallId = o.required<QString>("toolCallId");
    fields.title = o.optional<QString>("title");
    fields.kind = o.optional<QString>("kind");
    fields.status = o.optional<QString>("status");
    fields.rawInput = o.optional<JSONValue>("rawInput");
    fields.rawOutput = o.optional<JSONValue>("rawOutput");
    fields.content = o.optional<QList<ToolContent>>("content");
    fields.locations = o.optional<QList<Location>>("locations");
    fields.trimmed = o.optional<bool>("trimmed");
    return fields;
}

PlanEntry PlanEntry::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return PlanEntry{o.required<QString>("content"), o.required<QString>("status"), o.optional<QString>("priority")};
}

ApprovalOption ApprovalOption::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ApprovalOption{o.required<QString>("id"), o.required<QString>("name"), o.required<QString>("kind")};
}

// The options must be present, though nothing here demands that the list has entries.
// signatureRequired stays unset when the daemon doesn't say, which is not the same as false.
ApprovalRequest ApprovalRequest::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    ApprovalRequest request;
    request.approvalId = o.required<QString>("approvalId");
    request.toolCallId = o.optional<QString>("toolCallId");
    request.title = o.required<QString>("title");
    request.kind = o.optional<QString>("kind");
    request.rawInput = o.optional<JSONValue>("rawInput");
    request.options = o.required<QList<ApprovalOption>>("options");
    request.actionHash = o.optional<QString>("actionHash");
    request.signatureRequired = o.optional<bool>("signatureRequired");
    return request;
}

QuestionRequest QuestionRequest::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    QuestionRequest question;
    question.questionId = o.required<QString>("questionId");
    question.message = o.required<QString>("message");
    // Required, but a JSON null is the null value rather than a failure.
    const QJsonValue schema = o.member(QLatin1StringView("schema"));
    // A key that is absent reads as undefined, a JSON null as null, and only the first is a
    // failure. Reading the field directly from the object keeps the two apart.
    if (schema.isUndefined())
        o.path().member("schema").fail(QStringLiteral("missing"));
    // The field's path goes along so that an error inside the schema is reported at its place in
    // the whole message.
    question.schema = JSONValue::fromJson(schema, o.path().member("schema"));
    question.toolCallId = o.optional<QString>("toolCallId");
    return question;
}

QuestionClosed QuestionClosed::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    QuestionClosed closed;
    closed.questionId = o.required<QString>("questionId");
    closed.action = o.required<QString>("action");
    closed.content = o.optional<QMap<QString, JSONValue>>("content");
    closed.reason = o.optional<QString>("reason");
    return closed;
}

UnqueuedMessage UnqueuedMessage::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    UnqueuedMessage message;
    message.clientId = o.optional<QString>("clientId");
    // Entries of an unknown type stay in the list as "other", so positions and length match what
    // the daemon sent.
    message.content = o.required<QList<Content>>("content");
    message.source = o.optional<QString>("source");
    return message;
}

AgentOutdated AgentOutdated::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AgentOutdated outdated;
    outdated.agent = o.required<QString>("agent");
    outdated.installed = o.optional<QString>("installed");
    outdated.tested = o.optional<QString>("tested");
    outdated.message = o.required<QString>("message");
    outdated.updateTo = o.optional<QString>("updateTo");
    return outdated;
}

// Picks the version to ask for: the daemon's own choice first, else "tested" when the installed
// version differs from the tested one, else "latest". Installed 1.2 with tested 1.3 gives
// "tested"; both 1.3 gives "latest".
QString AgentOutdated::updateTarget() const
{
    if (updateTo)
        return *updateTo;
    // Tests for difference, not for age, so an installed 1.4 with tested 1.3 also gives "tested".
    // An unset version differs from any set one, and two unset ones are equal and lead to
    // "latest".
    if (installed != tested)
        return QStringLiteral("tested");
    return QStringLiteral("latest");
}

size_t qHash(const MessageFile &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.name, value.mimeType, value.data, value.size, value.path);
}
// Mixes in the variant's index before its fields, so that kinds with the same strings start from
// different seeds. An "other" content has no fields and is hashed by its index alone.
size_t qHash(const Content &value, size_t seed) noexcept
{
    seed = daemonHashCombine(seed, value.value.index());
    return std::visit(
        [seed](const auto &part) -> size_t {
            using T = std::decay_t<decltype(part)>;
            // The choice is made at compile time because the lambda is instantiated for each
            // alternative, and `part.text` would not compile for an image. A new alternative falls
            // to the last branch, where its fields are ignored until it gets a branch of its own.
            if constexpr (std::is_same_v<T, Content::Text>)
                return daemonHashMulti(seed, part.text);
            else if constexpr (std::is_same_v<T, Content::Image>)
                return daemonHashMulti(seed, part.mimeType, part.data);
            else if constexpr (std::is_same_v<T, MessageFile>)
                return qHash(part, seed);
            else
                return seed;
        },
        value.value);
}
// Works like the hash of Content, with the index mixed in first; a diff's unset old text is passed
// on as an optional, not as an empty string.
size_t qHash(const ToolContent &value, size_t seed) noexcept
{
    seed = daemonHashCombine(seed, value.value.index());
    return std::visit(
        [seed](const auto &item) -> size_t {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, ToolContent::Text>)
                return daemonHashMulti(seed, item.text);
            else if constexpr (std::is_same_v<T, ToolContent::Image>)
                return daemonHashMulti(seed, item.mimeType, item.data);
            else if constexpr (std::is_same_v<T, ToolContent::Diff>)
                return daemonHashMulti(seed, item.path, item.oldText, item.newText);
            else
                return seed;
        },
        value.value);
}
size_t qHash(const ToolCallFields::Location &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.path, value.line);
}
size_t qHash(const ToolCallFields &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.toolCallId, value.title, value.kind, value.status, value.rawInput, value.rawOutput,
                           value.content, value.locations, value.trimmed);
}
size_t qHash(const PlanEntry &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.content, value.status, value.priority);
}
size_t qHash(const ApprovalOption &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.name, value.kind);
}
size_t qHash(const ApprovalRequest &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.approvalId, value.toolCallId, value.title, value.kind, value.rawInput, value.options,
                           value.actionHash, value.signatureRequired);
}
size_t qHash(const QuestionRequest &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.questionId, value.message, value.schema, value.toolCallId);
}
size_t qHash(const QuestionClosed &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.questionId, value.action, value.content, value.reason);
}
size_t qHash(const UnqueuedMessage &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.clientId, value.content, value.source);
}
size_t qHash(const AgentOutdated &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.agent, value.installed, value.tested, value.message, value.updateTo);
}
