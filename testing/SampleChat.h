#pragma once

// A chat that holds every kind of transcript item, for view tests and screenshots: a connection
// double that answers every request with an empty reply and records it, and the daemon events of
// a representative chat (a message with a picture, files and pasted text, thoughts, tool calls
// with output and diffs folded into work stretches, a reply, a plan, a goal, a question, approvals
// open and answered, every notice, messages between connected chats, and a live turn).

#include "chat/session/SessionConnection.h"
#include "connection/wire/SessionEvent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class SessionModel;

class SampleConnection : public SessionConnection {
public:
    QUuid id = QUuid::fromString(QStringLiteral("{4a1c2b7e-0d3f-4e55-9a51-7b0c9e3d2f10}"));
    std::optional<QString> deviceID = QStringLiteral("DEVICE-1");
    QList<SessionInfo> sessionList;
    struct Sent {
        QString method;
        QJsonObject params;
    };
    QList<Sent> sent;
    QList<AgentInfo> agentList;
    QHash<QString, AgentUpdate> updates;
    QStringList updateCalls; // "<agent> <to>"

    QUuid serverID() const override { return id; }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.9.0"); }
    std::optional<QString> approvalDeviceID() const override { return deviceID; }
    std::optional<QString> home() const override { return QStringLiteral("/home/me"); }
    QList<AgentInfo> agents() const override { return agentList; }
    QList<SessionInfo> sessions() const override { return sessionList; }
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        sent.append({method, params});
        co_return QByteArray("{}");
    }
    std::optional<AgentUpdate> agentUpdate(const QString &agent) const override
    {
        const auto found = updates.constFind(agent);
        return found != updates.cend() ? std::optional<AgentUpdate>(*found) : std::nullopt;
    }
    QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to) override
    {
        updateCalls << agent + QLatin1Char(' ') + to.value_or(QString());
        co_return;
    }
    // Sets an agent's update state and tells the chat views.
    void setUpdate(const QString &agent, const AgentUpdate &update)
    {
        updates.insert(agent, update);
        Q_EMIT agentsUpdated();
    }
};

namespace SampleChat {
inline const QString chatID = QStringLiteral("chat-sample");
// A small picture as Base64 PNG data.
extern const QString picture;

SessionInfo info();
// The events of the sample chat in order, from seq 1.
QList<EventEnvelope> events();
// An event from its JSON (the daemon's "event" object) at a seq.
EventEnvelope event(qint64 seq, const QByteArray &json);
// A chat model on the connection that has applied every sample event.
std::unique_ptr<SessionModel> model(SampleConnection &connection);
} // namespace SampleChat
