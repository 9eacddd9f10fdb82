#pragma once

// Reply records shared by several daemon requests, and the payloads of the notifications the
// connection reads. Required fields missing, null or of the wrong kind fail the whole reply.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/ChatLink.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionInfo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// A reply whose content is not used: any JSON value reads as one.
struct NoResult {
    static NoResult fromJson(const QJsonValue &, const DaemonPath & = DaemonPath()) { return NoResult(); }
};

struct SessionReply {
    SessionInfo session;
    static SessionReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const SessionReply &) const = default;
};

struct SessionList {
    QList<SessionInfo> sessions;
    std::optional<bool> watching;
    static SessionList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const SessionList &) const = default;
};

struct AgentList {
    QList<AgentInfo> agents;
    std::optional<bool> watching;
    static AgentList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AgentList &) const = default;
};

struct ScheduleList {
    QList<ScheduleInfo> schedules;
    std::optional<bool> watching;
    static ScheduleList fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ScheduleList &) const = default;
};

struct ScheduleReply {
    ScheduleInfo schedule;
    static ScheduleReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const ScheduleReply &) const = default;
};

struct BrowserActiveAnswer {
    bool active = false;
    static BrowserActiveAnswer fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const BrowserActiveAnswer &) const = default;
};

// The reply of "session.attach".
struct AttachReply {
    SessionInfo session;
    qint64 replayedTo = 0;
    std::optional<bool> earlier;
    std::optional<qint64> firstSeq;
    static AttachReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const AttachReply &) const = default;
};

// Payloads of the daemon's notifications, by method name.
struct DaemonNotifications {
    // "sessions.changed": read by the connection's listener as soon as it arrives.
    struct SessionsChanged {
        static constexpr const char *name = "sessions.changed";
        QList<SessionInfo> sessions;
        static SessionsChanged fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    // "session.detached": the chat's live events stopped coming to this session, after
    // `lastSeq`; it attaches again to have the rest.
    struct SessionDetached {
        static constexpr const char *name = "session.detached";
        QString sessionId;
        std::optional<qint64> lastSeq;
        std::optional<QString> reason;
        static SessionDetached fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct SessionsRemoved {
        static constexpr const char *name = "sessions.removed";
        QStringList sessionIds;
        static SessionsRemoved fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    // "openings.changed": the chat the openings belong to; the same object is then read again
    // as the opening list.
    struct OpeningsChanged {
        static constexpr const char *name = "openings.changed";
        std::optional<QString> sessionId;
        static OpeningsChanged fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct LinksRequested {
        static constexpr const char *name = "links.requested";
        QString sessionId;
        QString requestId;
        std::optional<QString> reason;
        static LinksRequested fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct LinksOutgoing {
        static constexpr const char *name = "links.outgoing";
        LinkMessage message;
        static LinksOutgoing fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    // The browser broker's notifications: their members are read by their snake_case names only,
    // and a request id is kept as the JSON value it is (a text or a number), so that the answer
    // carries it back unchanged.
    struct BrowserRequest {
        static constexpr const char *name = "browser.request";
        QJsonValue requestId;
        QString sessionId;
        QString op;
        QJsonObject args; // empty when absent or no object
        static BrowserRequest fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    // "browser.moved": the chat's browser work moved on, after the request if one is named.
    struct BrowserMoved {
        static constexpr const char *name = "browser.moved";
        QString sessionId;
        std::optional<QJsonValue> requestId;
        static BrowserMoved fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct BrowserCancel {
        static constexpr const char *name = "browser.cancel";
        QJsonValue requestId;
        static BrowserCancel fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    // "agents.changed" and "schedules.changed" carry an AgentList and a ScheduleList.
    static constexpr const char *agentsChanged = "agents.changed";
    static constexpr const char *schedulesChanged = "schedules.changed";
    // "terminals.changed", "terminal.output" and "terminal.exit" carry a TerminalList, a
    // TerminalOutput and a TerminalExit.
    static constexpr const char *terminalsChanged = "terminals.changed";
    static constexpr const char *terminalOutput = "terminal.output";
    static constexpr const char *terminalExit = "terminal.exit";
};
