#pragma once

// A server connection's agents: their list, their options (cached for an hour), updating an agent
// program, the provider keys of a signed-in plan, judging a chat's agent errors, and what the
// daemon holds of API keys and of a custom model provider.

#include "agents/AgentUpdate.h"
#include "core/Clock.h"
#include "core/Date.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/CustomProvider.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/ProviderUsage.h"
#include "connection/wire/SessionInfo.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class ServerConnection;

// Holds the agent list and the update states, which views observe through the connection (agents,
// agentsChanged; agentUpdates, agentUpdatesChanged), and sends the agent requests. Owned by its
// connection; main thread only.
class ConnectionAgents {
public:
    explicit ConnectionAgents(ServerConnection &connection);
    ConnectionAgents(const ConnectionAgents &) = delete;
    ConnectionAgents &operator=(const ConnectionAgents &) = delete;

    const QList<AgentInfo> &agents() const { return m_agents; }
    // On a change, notifies and tells the open chats (and the draft of this server), so that a
    // chat waiting for an agent's sign-in goes on once the list shows it signed in.
    void setAgents(QList<AgentInfo> value);
    // Per agent id, the state of an update started from here.
    const QHash<QString, AgentUpdate> &agentUpdates() const { return m_agentUpdates; }
    void setAgentUpdates(QHash<QString, AgentUpdate> value);
    // The fingerprints of the API keys the daemon holds, as last read; none until read
    // (keysOnServer, keysOnServerChanged).
    const std::optional<QSet<QString>> &keysOnServer() const { return m_keysOnServer; }
    void setKeysOnServer(std::optional<QSet<QString>> value);
    // The daemon's custom model provider, as last read or set; unknown on a new connection and
    // kept across links (customProvider, customProviderChanged).
    const CustomProviderState &customProvider() const { return m_customProvider; }
    void setCustomProvider(CustomProviderState value);

    struct CachedOptions {
        QList<ConfigOption> options;
        Date at;
    };
    // An agent's options are read again once they are this old.
    static constexpr double optionsLifetime = 3600.0;
    // Per agent id, the options last read and when.
    QHash<QString, CachedOptions> optionsCache;
    // The agent's configurable options, from the cache while it is fresh.
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent);

    // Updates the agent program (to `to` when given); never throws, the outcome goes into
    // agentUpdates. A call while one from here runs for the agent does nothing.
    QCoro::Task<void> updateAgent(QString agent, std::optional<QString> to);
    // Reads the agent list again while connected; a failure or a null reply changes nothing.
    QCoro::Task<void> refreshAgents();
    // The provider keys a chat sends for an agent signed in with a plan: the provider its plan
    // stands in for, mapped to "plan:" + plan id, when the server's choices pick the plan (the
    // "claude" plan also when nothing was chosen for its providers); else empty.
    StringMap keys(const AgentInfo &agent) const;
    // How long "provider.set" and "provider.usage" may take.
    Duration setProviderDeadline = seconds(60);
    Duration providerUsageDeadline = seconds(20);
    // Reads the custom provider into customProvider; a daemon without the provider methods makes
    // it unsupported, every other failure leaves it as it was. Never throws.
    QCoro::Task<void> getProvider();
    // Sets the endpoint (a key of none keeps the daemon's), then reads the agents again so each
    // shows the provider it now goes through. Throws the failure; the state then stays.
    QCoro::Task<void> setProvider(QString baseUrl, std::optional<QString> key, QString name);
    // Clears the endpoint, the same way.
    QCoro::Task<void> clearProvider();
    // The endpoint's usage report; none when the daemon has none. Changes nothing here.
    QCoro::Task<std::optional<ProviderUsage>> providerUsage();

    // Whether a failed request for `agent` failed for the agent's missing sign-in or key. Never throws.
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent);

private:
    void applyProvider(const ProviderAnswer &answer);

    ServerConnection &m_connection;
    QList<AgentInfo> m_agents;
    QHash<QString, AgentUpdate> m_agentUpdates;
    std::optional<QSet<QString>> m_keysOnServer;
    CustomProviderState m_customProvider;
};
