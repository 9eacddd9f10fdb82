/*
 * Implements what the transcript's item records share: ids, equality, hashing, deletion, packing
 * of long texts and conversion to and from the wire structs. A TranscriptItem points to a box
 * whose header carries a kind, and equality, deletion and hashing pick the concrete record by it,
 * with work stretches handled apart from the variant's kinds in the first two. Packed fields are
 * unpacked on each call of the methods that read them, into a temporary value. The hash functions
 * chain one seed through the fields, so the order of the calls is part of the result. Whatever ==
 * treats as equal must hash alike, so a field may be hashed only if == compares it.
 */
#include "chat/session/TranscriptItem.h"

#include "chat/session/TranscriptRow.h"

#include <QLocale>

#include <cmath>

namespace {

// Presence is mixed in before the value, so an empty optional and one that holds 0 go through
// different steps.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

// Lets the record hashes below call hashOptional for either kind of optional; this kind brings its
// own qHash.
template <typename T>
size_t hashOptional(const CompactOptional<T> &value, size_t seed)
{
    return qHash(value, seed);
}

// The size goes in first so that neighbouring lists stay apart: [a, b] then [] feeds other input
// than [a] then [b].
template <typename T>
size_t hashList(const QList<T> &values, size_t seed)
{
    seed = qHash(values.size(), seed);
    for (const auto &value : values)
        seed = qHash(value, seed);
    return seed;
}

// 3 gives "3.0", 0.5 gives "0.5" and negative zero gives "-0.0".
QString numberText(double number)
{
    // Not-a-number and the infinities leave early because their text has neither a point nor an
    // "e" and would get the ".0" added at the end, as in "inf.0".
    if (std::isnan(number))
        return QStringLiteral("nan");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Whole numbers below 2^53 are written out with ".0"; everything else in the shortest form
    // that reads back to the same value.
    if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
        // The bound just checked keeps this cast in range. The integer loses the sign of negative
        // zero, hence the signbit test on the original number.
        const auto whole = static_cast<qint64>(number);
        return (whole == 0 && std::signbit(number) ? QStringLiteral("-0") : QString::number(whole)) + QStringLiteral(".0");
    }
    QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Null, lists and objects give nullopt, which the tool call merging takes as "leave the field as
// it is". An empty string is still a value here, so a caller that does not want one has to test
// for it.
std::optional<QString> scalarText(const JSONValue &value)
{
    if (const auto *text = value.string())
        return *text;
    if (const auto number = value.number())
        return numberText(*number);
    if (const auto flag = value.boolean())
        return *flag ? QStringLiteral("on") : QStringLiteral("off");
    return std::nullopt;
}

QString prefixedID(QStringView prefix, QStringView id)
{
    // QString's + leaves room to grow; an id never grows.
    QString out(prefix.size() + id.size(), Qt::Uninitialized);
    // The inner copy returns the position just after the prefix, where the outer one goes on. The
    // buffer starts uninitialized, so the two together must fill it exactly: "tool:" and "42" fill
    // 7 characters.
    std::copy(id.begin(), id.end(), std::copy(prefix.begin(), prefix.end(), out.data()));
    return out;
}

// Returns a view into `id`, so it must not outlive the item or a change of its id. "tool:42" gives
// "42"; an id without the prefix comes back whole.
QStringView ToolCallItem::toolCallID() const
{
    static constexpr QStringView prefix = u"tool:";
    const QStringView whole(id);
    return whole.startsWith(prefix) ? whole.sliced(prefix.size()) : whole;
}

QList<ChatPicture> UserMessageItem::pictures() const
{
    QList<ChatPicture> out;
    for (const auto &part : content.toList()) {
        const auto *image = std::get_if<Content::Image>(&part.value);
        if (!image)
            continue;
        // An image without data counts as omitted only if the message knows its seq, since that
        // number is what the omitted form refers to. Without a seq it stays a Base64 picture with
        // empty data.
        if (!image->data.isEmpty() || !seq)
            out.append(ChatPicture{image->mimeType, ChatPicture::Base64{image->data}});
        else
            out.append(ChatPicture{image->mimeType, ChatPicture::Omitted{*seq}});
    }
    return out;
}

// Each branch looks through the read-only as() first and calls edit() only when something is still
// unpacked. A repeated call therefore leaves the box alone, and copies that share it still compare
// equal by pointer. Kinds without a branch here are left unchanged.
void TranscriptItem::packTexts()
{
    if (const auto *agent = as<AgentMessageItem>()) {
        if (!agent->text.isPacked())
            edit<AgentMessageItem>().text.pack();
    } else if (const auto *thought = as<ThoughtItem>()) {
        if (!thought->text.isPacked())
            edit<ThoughtItem>().text.pack();
    } else if (const auto *message = as<UserMessageItem>()) {
        if (!message->content.isPacked())
            edit<UserMessageItem>().content.pack();
    } else if (const auto *question = as<QuestionItem>()) {
        // The answers arrive after the request, so a question packed while it was open can need a
        // second pass once it is closed. In that case the schema is already packed when pack() is
        // called on it below.
        const bool answersOpen = question->closed && question->closed->content && !question->closed->content->isPacked();
        if (question->request.schema.isPacked() && !answersOpen)
            return;
        auto &record = edit<QuestionItem>();
        record.request.schema.pack();
        if (record.closed && record.closed->content)
            record.closed->content->pack();
    } else if (const auto *approval = as<ApprovalItem>()) {
        if (approval->request.rawInput && !approval->request.rawInput->isPacked())
            edit<ApprovalItem>().request.rawInput->pack();
    } else if (const auto *call = as<ToolCallItem>()) {
        // One unpacked part is enough to go on; the output and both sides of every diff are then
        // packed together.
        bool open = call->output && !call->output->isPacked();
        for (const auto &diff : call->diffs)
            open = open || !diff.newText.isPacked() || (diff.oldText && !diff.oldText->isPacked());
        if (!open)
            return;
        auto &record = edit<ToolCallItem>();
        if (record.output)
            record.output->pack();
        for (auto &diff : record.diffs) {
            diff.newText.pack();
            if (diff.oldText)
                diff.oldText->pack();
        }
    }
}

QList<MessageFile> UserMessageItem::files() const
{
    QList<MessageFile> out;
    for (const auto &part : content.toList()) {
        if (const auto *file = std::get_if<MessageFile>(&part.value))
            out.append(*file);
    }
    return out;
}

ApprovalItem::Request::Request(const ApprovalRequest &request)
    : approvalId(request.approvalId),
      toolCallId(request.toolCallId),
      title(request.title),
      kind(request.kind),
      rawInput(request.rawInput ? std::optional<PackedJSON>(*request.rawInput) : std::nullopt),
      options(request.options),
      actionHash(request.actionHash),
      signatureRequired(request.signatureRequired)
{}

ApprovalRequest ApprovalItem::Request::whole() const
{
    // The values are given by position, so their order has to follow the fields of
    // ApprovalRequest.
    return ApprovalRequest{
        approvalId, toolCallId,       title, kind, rawInput ? std::optional<JSONValue>(rawInput->value()) : std::nullopt, options,
        actionHash, signatureRequired};
}

QuestionItem::Closed::Closed(const QuestionClosed &closed)
    : questionId(closed.questionId),
      action(closed.action),
      content(closed.content ? std::optional<PackedJSON>(JSONValue(*closed.content)) : std::nullopt),
      reason(closed.reason)
{}

QuestionClosed QuestionItem::Closed::whole() const
{
    std::optional<QMap<QString, JSONValue>> answers;
    if (content) {
        // Held in a local because object() points into it; the map is copied out before the local
        // goes. Content that is not an object becomes an empty map, so the answers still count as
        // present.
        const JSONValue value = content->value();
        answers = value.object() ? *value.object() : JSONValue::Object();
    }
    return QuestionClosed{questionId, action, std::move(answers), reason};
}

std::optional<QString> ApprovalItem::inputDescription() const
{
    if (!request.rawInput)
        return std::nullopt;
    // The unpacked input must stay alive until the end of the method, since `description` points
    // into it.
    const JSONValue input = request.rawInput->value();
    const auto *description = input.value(QStringLiteral("description"));
    if (!description)
        return std::nullopt;
    return scalarText(*description);
}

// Returns nullopt both when nothing was chosen and when the chosen id is not among the options;
// chosenOptionID tells the two apart.
std::optional<ApprovalOption> ApprovalItem::chosenOption() const
{
    if (!chosenOptionID)
        return std::nullopt;
    for (const auto &option : request.options) {
        if (option.id == *chosenOptionID)
            return option;
    }
    return std::nullopt;
}

const QString &TranscriptItem::id() const
{
    // The return type is spelled out because a plain lambda would return a copy, and the method
    // would then hand out a reference to a dead temporary.
    return visit([](const auto &item) -> const QString & { return item.id; });
}

bool TranscriptItem::operator==(const TranscriptItem &other) const
{
    // Copies that share a box are equal without a look at the record, which also covers two items
    // without a box.
    if (m_box == other.m_box)
        return true;
    // After this line both boxes exist and have the same kind, which the casts and the
    // as<Record>() dereference below depend on.
    if (!m_box || !other.m_box || m_box->kind != other.m_box->kind)
        return false;
    if (m_box->kind == stretchKind)
        return static_cast<const Box<WorkStretch> *>(m_box)->value == static_cast<const Box<WorkStretch> *>(other.m_box)->value;
    return visit([&other](const auto &record) {
        using Record = std::decay_t<decltype(record)>;
        return record == *other.as<Record>();
    });
}

void TranscriptItem::destroy(Header *box)
{
    if (box->kind == stretchKind) {
        delete static_cast<Box<WorkStretch> *>(box);
        return;
    }
    // Copied out because the fold below goes on comparing after the matching delete, when `box` no
    // longer exists.
    const int kind = box->kind;
    // Compares the kind with each index of Kinds and deletes through the matching box type, so
    // that the right destructor runs. With kind 2 only the third alternative's branch deletes; the
    // others yield 0.
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((kind == int(I) ? (delete static_cast<Box<std::variant_alternative_t<I, Kinds>> *>(box), 0) : 0), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Kinds>>());
}

// Thoughts, tool calls and agent warnings are work. SessionState::prepend relies on this: it takes
// the two states it compares as in step only after an item that is not work.
bool TranscriptItem::isWork() const
{
    if (is<ThoughtItem>() || is<ToolCallItem>())
        return true;
    const auto *notice = as<NoticeItem>();
    return notice && std::holds_alternative<NoticeItem::AgentWarning>(notice->kind);
}

size_t qHash(const ToolCallItem::Diff &diff, size_t seed) noexcept
{
    seed = qHash(diff.path, seed);
    seed = hashOptional(diff.oldText, seed);
    seed = qHash(diff.newText, seed);
    return hashOptional(diff.firstLine, seed);
}

size_t qHash(const UserMessageItem &item, size_t seed) noexcept
{
    seed = qHash(item.id, seed);
    seed = qHash(item.content, seed);
    seed = qHash(item.at, seed);
    seed = qHash(item.from, seed);
    seed = qHashMulti(seed, item.fromSchedule, item.startsGoal);
    seed = hashOptional(item.goalMinutes, seed);
    return hashOptional(item.seq, seed);
}

size_t qHash(const AgentMessageItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.text, item.at);
}

size_t qHash(const ThoughtItem &item, size_t seed) noexcept
{
    seed = qHashMulti(seed, item.id, item.text);
    seed = hashOptional(item.at, seed);
    return hashOptional(item.updatedAt, seed);
}

size_t qHash(const ToolCallItem &item, size_t seed) noexcept
{
    seed = qHash(item.id, seed);
    seed = hashOptional(item.at, seed);
    seed = hashOptional(item.updatedAt, seed);
    seed = qHash(item.title, seed);
    seed = hashOptional(item.kind, seed);
    seed = hashOptional(item.status, seed);
    seed = qHash(item.detail, seed);
    seed = hashOptional(item.output, seed);
    seed = hashList(item.images, seed);
    seed = hashList(item.diffs, seed);
    // The entries go in one by one in iteration order, so equal tables must iterate alike to hash
    // alike.
    seed = qHash(item.locations.size(), seed);
    for (auto it = item.locations.cbegin(); it != item.locations.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return hashOptional(item.trimmedSeq, seed);
}

size_t qHash(const PlanItem &item, size_t seed) noexcept
{
    return hashList(item.entries, qHash(item.id, seed));
}

size_t qHash(const ApprovalItem::Request &request, size_t seed) noexcept
{
    seed = qHash(request.approvalId, seed);
    seed = hashOptional(request.toolCallId, seed);
    seed = qHash(request.title, seed);
    seed = hashOptional(request.kind, seed);
    seed = hashOptional(request.rawInput, seed);
    seed = hashList(request.options, seed);
    seed = hashOptional(request.actionHash, seed);
    return hashOptional(request.signatureRequired, seed);
}

size_t qHash(const ApprovalItem &item, size_t seed) noexcept
{
    seed = qHashMulti(seed, item.id, item.request);
    seed = hashOptional(item.chosenOptionID, seed);
    seed = hashOptional(item.answeredByDeviceID, seed);
    return hashOptional(item.closedReason, seed);
}

size_t qHash(const QuestionItem::Request &request, size_t seed) noexcept
{
    seed = qHashMulti(seed, request.questionId, request.message, request.schema);
    return hashOptional(request.toolCallId, seed);
}

size_t qHash(const QuestionItem::Closed &closed, size_t seed) noexcept
{
    seed = qHashMulti(seed, closed.questionId, closed.action);
    seed = hashOptional(closed.content, seed);
    return hashOptional(closed.reason, seed);
}

size_t qHash(const QuestionItem &item, size_t seed) noexcept
{
    return hashOptional(item.closed, qHashMulti(seed, item.id, item.request));
}

size_t qHash(const GoalItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.goal);
}

size_t qHash(const NoticeItem::Kind &kind, size_t seed) noexcept
{
    // Keeps apart cases with the same payload: Moved with path "x" and SwitchedAgent with name "x"
    // continue from different seeds.
    seed = qHash(kind.index(), seed);
    return std::visit(
        [seed](const auto &payload) -> size_t {
            using P = std::decay_t<decltype(payload)>;
            // A case without a branch here falls through to the last one and hashes by its index
            // alone. That stays correct for a new case with a payload, but all its values then
            // collide.
            if constexpr (std::is_same_v<P, NoticeItem::Stopped>)
                return qHash(payload.reason, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::Error>)
                return qHash(payload.message, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::NeedsCredential>)
                return qHashMulti(seed, payload.agent, payload.message);
            else if constexpr (std::is_same_v<P, NoticeItem::RootRefused>)
                return qHashMulti(seed, payload.agent, payload.fix, payload.message);
            else if constexpr (std::is_same_v<P, NoticeItem::AgentOutdatedNotice>)
                return qHash(payload.outdated, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::Moved>)
                return qHash(payload.path, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::SwitchedAgent>)
                return qHash(payload.name, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::AgentWarning>)
                return qHash(payload.text, seed);
            else if constexpr (std::is_same_v<P, NoticeItem::Forked>)
                return qHashMulti(seed, payload.from, payload.title);
            else if constexpr (std::is_same_v<P, NoticeItem::ConnectionRequest>)
                return qHashMulti(seed, payload.requestID, payload.reason);
            else if constexpr (std::is_same_v<P, NoticeItem::ConnectionsChanged>)
                return hashList(payload.gained, qHash(payload.text, seed));
            else if constexpr (std::is_same_v<P, NoticeItem::Status>)
                return qHashMulti(seed, payload.text, payload.symbol);
            else
                return seed; // keysChanged, goalContinues: the case alone
        },
        kind);
}

size_t qHash(const NoticeItem &item, size_t seed) noexcept
{
    return qHash(item.kind, qHash(item.id, seed));
}

size_t qHash(const PeerOutItem &item, size_t seed) noexcept
{
    seed = qHashMulti(seed, item.id, item.message, item.at);
    return hashOptional(item.reason, seed);
}

size_t qHash(const TranscriptItem &item, size_t seed) noexcept
{
    // Hashes the kind and the record, not the box pointer, because == also treats separate boxes
    // with equal records as equal.
    seed = qHash(item.index(), seed);
    return item.visit([seed](const auto &record) { return qHash(record, seed); });
}
