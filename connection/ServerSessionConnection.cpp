#include "connection/ServerSessionConnection.h"

#include "core/Errors.h"
#include "connection/DeviceRegistration.h"
#include "connection/ServerConnection.h"
#include "servers/Server.h"

#include <QPointer>

namespace {
// The request path of the connection with params the model wrote as JSON already.
QCoro::Task<QByteArray> sendThrough(QPointer<ServerConnection> owner, QString method, QJsonObject params)
{
    if (!owner || !owner->daemon())
        throw CoreError::notConnected();
    const QString text = QString::fromUtf8(daemonJSONEncoder.encode(QJsonValue(params)));
    const QString reply = co_await owner->sendText(std::move(method), text);
    co_return reply.toUtf8();
}
} // namespace

ServerSessionConnection::ServerSessionConnection(ServerConnection *owner) : SessionConnection(owner), m_owner(owner)
{
    QObject::connect(owner, &ServerConnection::agentsChanged, this, &SessionConnection::agentsUpdated);
    QObject::connect(owner, &ServerConnection::agentUpdatesChanged, this, &SessionConnection::agentsUpdated);
}

std::optional<AgentUpdate> ServerSessionConnection::agentUpdate(const QString &agent) const
{
    const auto found = m_owner->agentUpdates().constFind(agent);
    return found != m_owner->agentUpdates().cend() ? std::optional<AgentUpdate>(*found) : std::nullopt;
}

QCoro::Task<void> ServerSessionConnection::updateAgent(QString agent, std::optional<QString> to)
{
    return m_owner->updateAgent(std::move(agent), std::move(to));
}

QUuid ServerSessionConnection::serverID() const
{
    return m_owner->serverID;
}

bool ServerSessionConnection::isConnected() const
{
    return m_owner->state().is(ServerConnection::State::Kind::connected) && m_owner->daemon();
}

std::optional<QString> ServerSessionConnection::daemonVersion() const
{
    const auto &hello = m_owner->hello();
    return hello ? std::optional(hello->daemon.version) : std::nullopt;
}

std::optional<QString> ServerSessionConnection::approvalDeviceID() const
{
    const auto &key = m_owner->deviceRegistration().approvalKey();
    return key ? std::optional(key->deviceID) : std::nullopt;
}

std::optional<QString> ServerSessionConnection::home() const
{
    return m_owner->home();
}

QList<AgentInfo> ServerSessionConnection::agents() const
{
    return m_owner->agents();
}

QList<SessionInfo> ServerSessionConnection::sessions() const
{
    return m_owner->sessions();
}

void ServerSessionConnection::replaceSession(const SessionInfo &info)
{
    m_owner->replaceSession(info);
}

QCoro::Task<void> ServerSessionConnection::refreshAgents()
{
    return m_owner->refreshAgents();
}

QCoro::Task<QByteArray> ServerSessionConnection::send(QString method, QJsonObject params)
{
    return sendThrough(m_owner, std::move(method), std::move(params));
}

std::optional<QString> ServerSessionConnection::serverName() const
{
    const auto record = m_owner->server();
    return record ? std::optional(record->name) : std::nullopt;
}

bool ServerSessionConnection::isWindows() const
{
    return m_owner->isWindows();
}

std::optional<ApprovalKey> ServerSessionConnection::approvalSigningKey() const
{
    return m_owner->deviceRegistration().approvalKey();
}

QCoro::Task<bool> ServerSessionConnection::checkAgentError(std::exception_ptr error, QString agent)
{
    return m_owner->checkAgentError(std::move(error), std::move(agent));
}

QCoro::Task<void> ServerSessionConnection::announceBrowser(QString sessionID)
{
    return m_owner->reportBrowserActive(std::move(sessionID));
}

bool ServerSessionConnection::insertSession(const SessionInfo &info)
{
    return m_owner->insertSession(info);
}

void ServerSessionConnection::adoptDraft(SessionModel *model)
{
    m_owner->adoptDraft(model);
}

QMap<QString, QString> ServerSessionConnection::serverKeysForAgent(const QString &agent) const
{
    for (const auto &listed : m_owner->agents())
        if (listed.id == agent)
            return m_owner->keys(listed);
    return {};
}

QCoro::Task<void> ServerSessionConnection::refresh()
{
    return m_owner->refresh();
}

QCoro::Task<void> ServerSessionConnection::connect(bool force)
{
    return m_owner->connect(force);
}

QCoro::Task<QList<ConfigOption>> ServerSessionConnection::agentOptions(QString agent)
{
    return m_owner->agentOptions(std::move(agent));
}
