#include "connection/wire/Replies.h"

SessionReply SessionReply::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return SessionReply{o.required<SessionInfo>("session")};
}

SessionList SessionList::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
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
