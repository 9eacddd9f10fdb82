#pragma once

// The server connection as its chat models see it.

#include "chat/session/SessionConnection.h"

class ServerConnection;

// Both are QObjects, so the connection cannot also be a SessionConnection itself; and its own
// members of the same names (the serverID field, the list getters returning references, the send
// template) would clash. This child of the connection forwards instead; the connection's chats
// delete it before their models, so that the models' weak pointers to it clear.
class ServerSessionConnection final : public SessionConnection {
    Q_OBJECT
public:
    explicit ServerSessionConnection(ServerConnection *owner);

    QUuid serverID() const override;
    bool isConnected() const override;
    std::optional<QString> daemonVersion() const override;
    std::optional<QString> approvalDeviceID() const override;
    std::optional<QString> home() const override;
    QList<AgentInfo> agents() const override;
    QList<SessionInfo> sessions() const override;
    void replaceSession(const SessionInfo &info) override;
    QCoro::Task<void> refreshAgents() override;
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override;
    std::optional<QString> serverName() const override;
    bool isWindows() const override;
    std::optional<ApprovalKey> approvalSigningKey() const override;
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent) override;
    QCoro::Task<void> announceBrowser(QString sessionID) override;
    bool insertSession(const SessionInfo &info) override;
    void adoptDraft(SessionModel *model) override;
    QMap<QString, QString> serverKeysForAgent(const QString &agent) const override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> connect(bool force) override;
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent) override;
    std::optional<AgentUpdate> agentUpdate(const QString &agent) const override;
    QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to) override;

private:
    ServerConnection *m_owner;
};
