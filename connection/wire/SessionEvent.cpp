/*
 * Decodes the daemon's chat events from JSON into the alternatives of SessionEvent and hashes
 * them. SessionEvent::fromJson reads "type", looks up a reader in a table built once and lets it
 * build the payload; a type without a reader becomes Unknown. EventEnvelope and StoredEvent wrap
 * such an event with its sequence number and time, and HistoryReply reads a page of stored events
 * while tolerating bad ones. For hashing, fieldsOf exposes each payload's fields as a tuple. A new
 * event therefore needs an alternative, a table entry and a fieldsOf overload.
 */
#include "connection/wire/SessionEvent.h"

#include <QHash>

#include <functional>

namespace {

using E = SessionEvent;

// A message counts as a peer's only when the source says "peer" and a sender is present. Without
// the sender it stays a UserMessage that still carries "peer" as its source, so the content is not
// lost.
SessionEvent readUserMessage(const DaemonObject &o)
{
    const auto source = o.optional<QString>("source");
    if (source && *source == QLatin1String("peer")) {
        if (auto from = o.optional<PeerFrom>("from"))
            return E::PeerMessage{o.required<QList<Content>>("content"), std::move(*from)};
    }
    return E::UserMessage{o.required<QList<Content>>("content"), source, o.optional<QString>("clientId")};
}

// Picks the most specific error the members allow. The message is required up front since every
// outcome but AgentOutdated uses it, and a known kind that lacks its extra members drops to the
// plain Error at the end.
SessionEvent readError(const DaemonObject &o, const QJsonValue &value, const DaemonPath &path)
{
    const QString message = o.required<QString>("message");
    const auto kind = o.optional<QString>("kind");
    if (kind && *kind == QLatin1String("needs_credential")) {
        if (auto agent = o.optional<QString>("agent"))
            return E::NeedsCredential{*agent, message};
    } else if (kind && *kind == QLatin1String("root_refused")) {
        const auto agent = o.optional<QString>("agent");
        const auto fix = o.optional<QString>("fix");
        // Both are needed: with the agent but no fix, the event is a plain Error.
        if (agent && fix)
            return E::RootRefused{*agent, *fix, message};
    } else if (kind && *kind == QLatin1String("agent_outdated")) {
        // An outdated-agent notice that cannot be read is still the error it reports.
        try {
            // Takes the raw value and path, as AgentOutdated does its own reading from the whole
            // event object.
            return E::AgentOutdated{AgentOutdated::fromJson(value, path)};
        } catch (const DecodeError &) {
        }
    }
    // Reached for no kind, an unlisted kind or an incomplete one. The kind itself is not carried
    // over.
    return E::Error{message};
}

using Reader = SessionEvent (*)(const DaemonObject &, const QJsonValue &, const DaemonPath &);

// One signature serves all the readers: simple ones use the opened object, while those that hand
// over to another type's fromJson need the raw value and its path. The lambdas capture nothing,
// which is what lets them convert to the plain function pointer.
const QHash<QString, Reader> &readers()
{
    // Built on the first call and shared afterwards; the language makes that first build happen
    // once even with several threads.
    static const QHash<QString, Reader> table = {
        {QStringLiteral("user_message"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) { return readUserMessage(o); }},
        {QStringLiteral("agent_message"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::AgentMessage{o.required<QString>("text")};
         }},
        {QStringLiteral("agent_thought"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::AgentThought{o.required<QString>("text")};
         }},
        {QStringLiteral("tool_call"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             // The call's fields lie beside "type" in the event itself, so the whole value is
             // passed on and not a member of it.
             return E::ToolCall{ToolCallFields::fromJson(v, p)};
         }},
        {QStringLiteral("tool_call_update"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             // Read exactly like "tool_call". The alternative is what tells a first report from an
             // update.
             return E::ToolCallUpdate{ToolCallFields::fromJson(v, p)};
         }},
        {QStringLiteral("plan"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Plan{o.required<QList<PlanEntry>>("entries")};
         }},
        {QStringLiteral("approval_request"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             return E::ApprovalRequest{ApprovalRequest::fromJson(v, p)};
         }},
        {QStringLiteral("approval_resolved"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // Only the approval's id is required, so a resolution without a chosen option, device
             // or reason is still readable.
             return E::ApprovalResolved{o.required<QString>("approvalId"), o.optional<QString>("optionId"),
                                        o.optional<QString>("deviceId"), o.optional<QString>("reason")};
         }},
        {QStringLiteral("question"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             return E::Question{QuestionRequest::fromJson(v, p)};
         }},
        {QStringLiteral("question_closed"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             return E::QuestionClosed{QuestionClosed::fromJson(v, p)};
         }},
        {QStringLiteral("turn_end"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::TurnEnd{o.required<QString>("stopReason")};
         }},
        {QStringLiteral("usage"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // A reading needs both numbers, while the cost may be absent without losing them.
             return E::Usage{ContextUsage{o.required<qint64>("used"), o.required<qint64>("size")}, o.optional<Cost>("cost")};
         }},
        {QStringLiteral("title"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Title{o.required<QString>("title")};
         }},
        {QStringLiteral("config"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Config{o.required<QList<ConfigOption>>("options")};
         }},
        {QStringLiteral("status"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Status{o.required<SessionStatus>("status")};
         }},
        {QStringLiteral("permissions"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // The outer name is the event alternative, the one in angle brackets the wire type it
             // wraps.
             return E::Permissions{o.required<Permissions>("permissions")};
         }},
        {QStringLiteral("goal"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             return E::Goal{GoalState::fromJson(v, p)};
         }},
        {QStringLiteral("keys"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Keys{o.required<StringMap>("keys")};
         }},
        {QStringLiteral("cwd"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Cwd{o.required<QString>("cwd")};
         }},
        {QStringLiteral("agent"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // The values go in by position, so their order matters: three of them are texts and a
             // swap could still compile. The "agent" member ends up in the payload's id.
             return E::Agent{o.required<QString>("agent"), o.optional<QString>("name"), o.optional<QString>("fromName"),
                             o.optional<QList<ConfigOption>>("config"), o.optional<StringMap>("keys")};
         }},
        {QStringLiteral("commands"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::Commands{o.required<QList<SlashCommand>>("commands")};
         }},
        {QStringLiteral("error"), readError},
        {QStringLiteral("notice"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // A notice without a level counts as a warning. The text has no such default and must
             // be present.
             return E::Notice{o.optional<QString>("level", QStringLiteral("warning")), o.required<QString>("text"),
                              o.optional<QString>("kind")};
         }},
        {QStringLiteral("compact_at"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // A missing number gives an event with an empty compactAt instead of a failed read.
             return E::CompactAt{o.optional<qint64>("compactAt")};
         }},
        {QStringLiteral("forked"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // The title defaults to an empty text, so a missing title and an empty one look the
             // same afterwards.
             return E::Forked{o.required<QString>("from"), o.optional<QString>("title", QString())};
         }},
        {QStringLiteral("peer_message_out"),
         [](const DaemonObject &, const QJsonValue &v, const DaemonPath &p) -> SessionEvent {
             return E::PeerMessageOut{PeerMessageOut::fromJson(v, p)};
         }},
        {QStringLiteral("peer_message_status"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::PeerMessageStatus{o.required<QString>("messageId"), o.required<QString>("status"),
                                         o.optional<QString>("reason")};
         }},
        {QStringLiteral("connection_request"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             return E::ConnectionRequest{o.required<QString>("requestId"), o.optional<QString>("reason", QString())};
         }},
        {QStringLiteral("connections"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // Without "links" the event carries an empty list, the same as when the daemon sends
             // one with no entries.
             return E::Connections{o.optional<QList<ChatLink>>("links", {})};
         }},
        {QStringLiteral("unqueued"),
         [](const DaemonObject &o, const QJsonValue &, const DaemonPath &) -> SessionEvent {
             // A missing reason reads as "stopped"; the messages themselves are required.
             return E::Unqueued{o.required<QList<UnqueuedMessage>>("messages"),
                                o.optional<QString>("reason", QStringLiteral("stopped"))};
         }},
    };
    // Returned by reference, so the iterators that fromJson compares belong to one and the same
    // table.
    return table;
}

} // namespace

// Names the starting alternative outright, so it does not depend on which one the variant lists
// first. The type text is empty until an event is read.
SessionEvent::SessionEvent() : value(Unknown{}) {}
SessionEvent::SessionEvent(const SessionEvent &) = default;
// Being noexcept lets containers that check for it move events instead of copying their payloads.
SessionEvent::SessionEvent(SessionEvent &&) noexcept = default;
SessionEvent &SessionEvent::operator=(const SessionEvent &) = default;
SessionEvent &SessionEvent::operator=(SessionEvent &&) noexcept = default;
SessionEvent::~SessionEvent() = default;
// Compares the alternative first and then its payload, which qHash below has to agree with.
bool SessionEvent::operator==(const SessionEvent &) const = default;

// Throws when "type" is missing or when the chosen reader lacks a required member. An unfamiliar
// type is not a failure.
SessionEvent SessionEvent::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    const QString type = o.required<QString>("type");
    const auto reader = readers().constFind(type);
    // The type text is kept, so two unfamiliar events of different types stay unequal and can be
    // told apart.
    if (reader == readers().constEnd())
        return Unknown{type};
    // Passes the opened object along with the raw value, since a reader may need either form.
    return (*reader)(o, value, path);
}

// An event of an unfamiliar type still gives a complete envelope, but a known type with a bad
// payload fails the envelope as a whole.
EventEnvelope EventEnvelope::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    EventEnvelope envelope;
    envelope.sessionId = o.required<QString>("sessionId");
    envelope.seq = o.required<qint64>("seq");
    envelope.at = o.required<Date>("at");
    envelope.event = o.required<SessionEvent>("event");
    return envelope;
}

// The form an event has inside a history page: there is no session id in it, so the caller must
// know which chat the page belongs to.
StoredEvent StoredEvent::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    StoredEvent stored;
    stored.seq = o.required<qint64>("seq");
    stored.at = o.required<Date>("at");
    stored.event = o.required<SessionEvent>("event");
    return stored;
}

// Reads the events one by one so that a bad one does not cost the whole page. Of five items where
// the third has a bad payload, four are kept in their order; the sequence numbers then show a gap.
HistoryReply HistoryReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    HistoryReply page;
    // Taken raw, because asking for a typed list would leave no chance to catch the failure of a
    // single item.
    const QJsonValue events = o.member(QLatin1StringView("events"));
    const DaemonPath eventsPath = path.member("events");
    // Null is treated like an absent list: both are reported as missing, at the path of "events".
    if (events.isUndefined() || events.isNull())
        eventsPath.fail(QStringLiteral("missing"));
    const QJsonArray items = daemonjson::array(events, eventsPath);
    // An upper bound, as skipped items make the list shorter than this.
    page.events.reserve(items.size());
    // The index also goes into the path, so an error names the item's place in the list as sent
    // and not in the shortened result.
    for (qsizetype i = 0; i < items.size(); ++i) {
        try {
            page.events.append(StoredEvent::fromJson(items.at(i), eventsPath.element(i)));
        } catch (const DecodeError &) {
            // An unreadable event is left out of the page when it is still a JSON value that
            // can be read (within the nesting limit); otherwise the page ends here.
            try {
                // The result is dropped; what counts is whether reading throws. If it does not,
                // the loop goes on with the next item.
                JSONValue::fromJson(items.at(i), eventsPath.element(i));
            } catch (const DecodeError &) {
                // Leaves the loop and not the method, so the events before this one are kept and
                // the paging members below are still read.
                break;
            }
        }
    }
    // A missing flag means there is nothing earlier to ask for.
    page.earlier = o.optional<bool>("earlier", false);
    // Stays empty when not sent, so a caller has to check it before using it as a position.
    page.firstSeq = o.optional<qint64>("firstSeq");
    return page;
}

namespace {

// The overloads from here on give the hash a uniform view of each payload. std::tie holds
// references, so nothing is copied, and the tuple must not outlive the event. A field added to a
// payload has to be added to its tuple to take part in the hash.
auto fieldsOf(const E::UserMessage &e)
{
    return std::tie(e.content, e.source, e.clientID);
}
auto fieldsOf(const E::AgentMessage &e)
{
    return std::tie(e.text);
}
auto fieldsOf(const E::AgentThought &e)
{
    return std::tie(e.text);
}
auto fieldsOf(const E::ToolCall &e)
{
    return std::tie(e.fields);
}
// The same tuple as for ToolCall; the variant index mixed in by qHash keeps the two apart.
auto fieldsOf(const E::ToolCallUpdate &e)
{
    return std::tie(e.fields);
}
auto fieldsOf(const E::Plan &e)
{
    return std::tie(e.entries);
}
auto fieldsOf(const E::ApprovalRequest &e)
{
    return std::tie(e.request);
}
auto fieldsOf(const E::ApprovalResolved &e)
{
    return std::tie(e.approvalId, e.optionId, e.deviceId, e.reason);
}
auto fieldsOf(const E::Question &e)
{
    return std::tie(e.request);
}
auto fieldsOf(const E::QuestionClosed &e)
{
    return std::tie(e.closed);
}
auto fieldsOf(const E::TurnEnd &e)
{
    return std::tie(e.stopReason);
}
auto fieldsOf(const E::Usage &e)
{
    return std::tie(e.usage, e.cost);
}
auto fieldsOf(const E::Title &e)
{
    return std::tie(e.title);
}
auto fieldsOf(const E::Config &e)
{
    return std::tie(e.options);
}
auto fieldsOf(const E::Status &e)
{
    return std::tie(e.status);
}
auto fieldsOf(const E::Permissions &e)
{
    return std::tie(e.permissions);
}
auto fieldsOf(const E::Goal &e)
{
    return std::tie(e.goal);
}
auto fieldsOf(const E::Keys &e)
{
    return std::tie(e.keys);
}
auto fieldsOf(const E::Cwd &e)
{
    return std::tie(e.cwd);
}
auto fieldsOf(const E::Agent &e)
{
    return std::tie(e.id, e.name, e.fromName, e.config, e.keys);
}
auto fieldsOf(const E::Commands &e)
{
    return std::tie(e.commands);
}
// Holds the message alone. The more specific errors below have their own overloads, which add the
// agent and other details.
auto fieldsOf(const E::Error &e)
{
    return std::tie(e.message);
}
auto fieldsOf(const E::NeedsCredential &e)
{
    return std::tie(e.agent, e.message);
}
auto fieldsOf(const E::RootRefused &e)
{
    return std::tie(e.agent, e.fix, e.message);
}
auto fieldsOf(const E::AgentOutdated &e)
{
    return std::tie(e.outdated);
}
auto fieldsOf(const E::Unqueued &e)
{
    return std::tie(e.messages, e.reason);
}
auto fieldsOf(const E::Notice &e)
{
    return std::tie(e.level, e.text, e.kind);
}
auto fieldsOf(const E::CompactAt &e)
{
    return std::tie(e.compactAt);
}
auto fieldsOf(const E::Forked &e)
{
    return std::tie(e.from, e.title);
}
auto fieldsOf(const E::PeerMessage &e)
{
    return std::tie(e.content, e.from);
}
auto fieldsOf(const E::PeerMessageOut &e)
{
    return std::tie(e.message);
}
auto fieldsOf(const E::PeerMessageStatus &e)
{
    return std::tie(e.messageID, e.status, e.reason);
}
auto fieldsOf(const E::ConnectionRequest &e)
{
    return std::tie(e.requestID, e.reason);
}
auto fieldsOf(const E::Connections &e)
{
    return std::tie(e.links);
}
// The type text is hashed, so unfamiliar events of different types need not share one hash.
auto fieldsOf(const E::Unknown &e)
{
    return std::tie(e.type);
}

} // namespace

size_t qHash(const SessionEvent &value, size_t seed) noexcept
{
    // Agent messages and thoughts with the same text have equal tuples, so the index is mixed in
    // to give them different starting seeds.
    seed = daemonHashCombine(seed, value.value.index());
    return std::visit(
        [seed](const auto &payload) {
            // Overload resolution finds the tuple for the payload held, and std::apply spreads it
            // into separate arguments, so one lambda serves payloads with one field or five.
            return std::apply([seed](const auto &...fields) { return daemonHashMulti(seed, fields...); }, fieldsOf(payload));
        },
        value.value);
}

// The event goes through the overload above, so its alternative counts here too.
size_t qHash(const EventEnvelope &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.sessionId, value.seq, value.at, value.event);
}

// Leaves out nothing that fromJson fills, so the same event at another sequence number or time is
// hashed from different input.
size_t qHash(const StoredEvent &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.seq, value.at, value.event);
}
