/*
 * Builds numbered chat events and plain chat values for tests, and answers a model's server calls
 * from fields that a test sets. The event helpers go through one envelope template, which derives
 * the time from the sequence number, so an event is fixed by its arguments alone. A test gives
 * these events to a state or model in the order of their numbers and reads the fake connection's
 * records afterwards.
 */
#pragma once

#include "chat/session/SessionConnection.h"
#include "chat/session/SessionState.h"

#include <QJsonDocument>

#include <functional>

namespace chat_test {

// Each sequence number moves the time on by 1.0, so seq 3 gives 800000003.0 and the order of times
// follows the order of events without the wall clock.
inline Date eventTime(qint64 seq)
{
    return Date::fromReference(800000000.0 + double(seq));
}

// The default session id is the one chatInfo gives its chat, so events and summary belong together
// unless a test names another id.
template <typename Event>
EventEnvelope envelope(qint64 seq, Event event, const QString &sessionId = QStringLiteral("chat-1"))
{
    EventEnvelope e;
    e.sessionId = sessionId;
    e.seq = seq;
    e.at = eventTime(seq);
    e.event.value = std::move(event);
    return e;
}

inline Content text(const QString &t)
{
    return Content{Content::Text{t}};
}
inline Content image(const QString &data, const QString &mime = QStringLiteral("image/png"))
{
    return Content{Content::Image{mime, data}};
}

// The parameters take the client id before the source, but the event is filled with the source
// first. Both have the same type, so a swap would still compile.
inline EventEnvelope userMessage(qint64 seq, const QString &body, std::optional<QString> clientID = std::nullopt,
                                 std::optional<QString> source = std::nullopt)
{
    return envelope(seq, SessionEvent::UserMessage{{text(body)}, std::move(source), std::move(clientID)});
}
inline EventEnvelope agentText(qint64 seq, const QString &piece)
{
    return envelope(seq, SessionEvent::AgentMessage{piece});
}
inline EventEnvelope thought(qint64 seq, const QString &piece)
{
    return envelope(seq, SessionEvent::AgentThought{piece});
}
inline ToolCallFields toolFields(const QString &id)
{
    ToolCallFields fields;
    fields.toolCallId = id;
    return fields;
}
inline EventEnvelope toolCall(qint64 seq, const QString &id, std::optional<QString> status = std::nullopt)
{
    auto fields = toolFields(id);
    fields.status = std::move(status);
    return envelope(seq, SessionEvent::ToolCall{fields});
}
inline EventEnvelope toolUpdate(qint64 seq, ToolCallFields fields)
{
    return envelope(seq, SessionEvent::ToolCallUpdate{std::move(fields)});
}
inline EventEnvelope notice(qint64 seq, const QString &level, const QString &body, std::optional<QString> kind = std::nullopt)
{
    return envelope(seq, SessionEvent::Notice{level, body, std::move(kind)});
}
inline EventEnvelope status(qint64 seq, SessionStatus value)
{
    return envelope(seq, SessionEvent::Status{value});
}

inline ToolCallItem toolItem(const QString &id)
{
    ToolCallItem item;
    item.id = id;
    return item;
}

inline SessionInfo chatInfo(const QString &id = QStringLiteral("chat-1"))
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.cwd = QStringLiteral("/home/me");
    info.createdAt = eventTime(0);
    info.updatedAt = eventTime(0);
    return info;
}

// A server connection that serves the chat model from plain fields and records what is sent.
class FakeConnection : public SessionConnection {
public:
    QUuid id = QUuid::createUuid();
    bool connected = true;
    std::optional<QString> version;
    std::optional<QString> deviceID;
    std::optional<QString> homeFolder;
    QList<AgentInfo> agentList;
    QList<SessionInfo> sessionList;
    // Only a record: sessions() goes on returning what the test put in sessionList.
    QList<SessionInfo> replaced;
    int agentRefreshes = 0;
    struct Sent {
        QString method;
        QJsonObject params;
    };
    QList<Sent> sent;
    // The reply text for a method; throws to fail the request.
    std::function<QByteArray(const QString &, const QJsonObject &)> reply;

    QUuid serverID() const override { return id; }
    bool isConnected() const override { return connected; }
    std::optional<QString> daemonVersion() const override { return version; }
    std::optional<QString> approvalDeviceID() const override { return deviceID; }
    std::optional<QString> home() const override { return homeFolder; }
    QList<AgentInfo> agents() const override { return agentList; }
    QList<SessionInfo> sessions() const override { return sessionList; }
    void replaceSession(const SessionInfo &info) override { replaced.append(info); }
    QCoro::Task<void> refreshAgents() override
    {
        ++agentRefreshes;
        co_return;
    }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // Recorded before the reply runs, so a request whose reply throws is still in the list.
        sent.append({method, params});
        if (reply)
            co_return reply(method, params);
        // Without a reply function each request succeeds with an empty JSON object.
        co_return QByteArray("{}");
    }
};

} // namespace chat_test
