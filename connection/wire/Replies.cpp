/*
 * Turns the daemon's replies and notification payloads into plain structs. Most readers wrap the
 * value in a DaemonObject and take required and optional members from it, so one bad required
 * member fails the whole record. The browser notifications instead read the raw QJsonObject by
 * exact snake_case names through two small helpers, which keeps a request id as the JSON value it
 * came as. Many results are built with positional braces, so the order of the reads must follow
 * the order of the struct's members.
 */
#include "connection/wire/Replies.h"

SessionReply SessionReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return SessionReply{o.required<SessionInfo>("session")};
}

SessionList SessionList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // `watching` stays optional, so a daemon that does not send it can be told from one that sends
    // false.
    return SessionList{o.required<QList<SessionInfo>>("sessions"), o.optional<bool>("watching")};
}

AgentList AgentList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return AgentList{o.required<QList<AgentInfo>>("agents"), o.optional<bool>("watching")};
}

ScheduleList ScheduleList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ScheduleList{o.required<QList<ScheduleInfo>>("schedules"), o.optional<bool>("watching")};
}

ScheduleReply ScheduleReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return ScheduleReply{o.required<ScheduleInfo>("schedule")};
}

BrowserActiveAnswer BrowserActiveAnswer::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return BrowserActiveAnswer{o.required<bool>("active")};
}

AttachReply AttachReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AttachReply reply;
    reply.session = o.required<SessionInfo>("session");
    reply.replayedTo = o.required<qint64>("replayedTo");
    reply.earlier = o.optional<bool>("earlier");
    // Left empty when absent, so a missing sequence number is not mistaken for 0.
    reply.firstSeq = o.optional<qint64>("firstSeq");
    return reply;
}

using N = DaemonNotifications;

N::SessionsChanged N::SessionsChanged::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return SessionsChanged{o.required<QList<SessionInfo>>("sessions")};
}

N::SessionDetached N::SessionDetached::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    // Only the chat's id is required: a detachment still reads when neither the last sequence
    // number nor a reason is given.
    return SessionDetached{o.required<QString>("sessionId"), o.optional<qint64>("lastSeq"), o.optional<QString>("reason")};
}

N::SessionsRemoved N::SessionsRemoved::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return SessionsRemoved{o.required<QStringList>("sessionIds")};
}

N::OpeningsChanged N::OpeningsChanged::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return OpeningsChanged{o.optional<QString>("sessionId")};
}

N::LinksRequested N::LinksRequested::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return LinksRequested{o.required<QString>("sessionId"), o.required<QString>("requestId"), o.optional<QString>("reason")};
}

N::LinksOutgoing N::LinksOutgoing::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return LinksOutgoing{o.required<LinkMessage>("message")};
}

namespace {
// A browser notification's member by its exact name; a request id may be any JSON value.
QJsonValue browserRequestID(const QJsonObject &o, const DaemonPath &path)
{
    // QJsonObject::value gives Undefined for a missing key and Null for an explicit null. So {}
    // fails here, while {"request_id": null} passes with null as its id.
    const QJsonValue id = o.value(QLatin1String("request_id"));
    if (id.isUndefined())
        path.member("request_id").fail(QStringLiteral("missing"));
    return id;
}

QString browserText(const QJsonObject &o, const char *key, const DaemonPath &path)
{
    // The member's own path goes along, so that an error points at the key and not at the whole
    // object.
    return daemonjson::string(o.value(QLatin1String(key)), path.member(key));
}
} // namespace

N::BrowserRequest N::BrowserRequest::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const QJsonObject o = daemonjson::object(value, path);
    const QJsonValue args = o.value(QLatin1String("args"));
    // Braced initialisers run from left to right, so a missing request id is reported before a bad
    // session id or op. `args` alone is lenient: a text or an array there becomes an empty object
    // and the request still reads.
    return BrowserRequest{browserRequestID(o, path), browserText(o, "session_id", path), browserText(o, "op", path),
                          args.isObject() ? args.toObject() : QJsonObject()};
}

N::BrowserMoved N::BrowserMoved::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const QJsonObject o = daemonjson::object(value, path);
    const QJsonValue id = o.value(QLatin1String("request_id"));
    // Unlike a request or a cancel, a move may come without an id. An explicit null still counts
    // as an id and fills the optional. The cast gives both arms of the conditional a common type.
    return BrowserMoved{browserText(o, "session_id", path), id.isUndefined() ? std::nullopt : std::optional<QJsonValue>(id)};
}

N::BrowserCancel N::BrowserCancel::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    // The id is all a cancel carries, so one without it fails.
    return BrowserCancel{browserRequestID(daemonjson::object(value, path), path)};
}
