// The server's agents: their options (cached for an hour), updating an agent program, reading
// the list again, the provider keys of a signed-in plan, and telling the chats when the list
// changed.

#include "daemon/ServerConnection.h"

#include "chat/session/SessionModel.h"
#include "daemon/wire/DaemonMethods.h"

// Replaces the whole list. An equal list returns early, so neither the signal nor the chat models
// are triggered by a refresh that brought nothing new.
void ServerConnection::setAgents(QList<AgentInfo> value)
{
    if (m_agents == value)
        return;
    m_agents = std::move(value);
    Q_EMIT agentsChanged();

    // A chat waiting for an agent's sign-in goes on once the list shows it signed in. Taken
    // first: a model may change `models` while it is told.
    const auto open = models.values();
    for (const auto &model : open)
        if (model)
            model->agentsChanged();
    if (!app)
        return;
    SessionModel *draft = app->draftChat();
    // The draft is kept by the app, so it needs its own call. It is told only if it talks through
    // this connection, and not a second time if it is already among the models.
    if (draft && draft->connection == sessionConnection() && !open.contains(draft))
        draft->agentsChanged();
}

void ServerConnection::setAgentUpdates(QHash<QString, AgentUpdate> value)
{
    if (m_agentUpdates == value)
        return;
    m_agentUpdates = std::move(value);
    Q_EMIT agentUpdatesChanged();
}

QCoro::Task<QList<ConfigOption>> ServerConnection::agentOptions(QString agent)
{
    // An entry older than optionsLifetime is not removed here; it stays until a successful request
    // overwrites it.
    const auto cached = optionsCache.constFind(agent);
    if (cached != optionsCache.constEnd() && now().secondsSince(cached->at) < optionsLifetime)
        co_return QList<ConfigOption>(cached->options);

    QPointer<ServerConnection> self(this);
    const DaemonMethods::AgentParams params{agent};
    const auto reply = co_await request<DaemonMethods::AgentsOptions::Reply>(
        QString::fromLatin1(DaemonMethods::AgentsOptions::name), params);
    // Reached only when the request did not throw, so a failure is never cached. The age counts
    // from the reply, and the caller gets the options even if the connection is gone by now.
    if (self)
        optionsCache.insert(agent, CachedOptions{reply.config, now()});
    co_return reply.config;
}

QCoro::Task<void> ServerConnection::updateAgent(QString agent, std::optional<QString> to)
{
    // A second call while the update runs returns without a request and without waiting for the
    // first one.
    if (const auto it = m_agentUpdates.constFind(agent);
        it != m_agentUpdates.constEnd() && it->is(AgentUpdate::Kind::updating))
        co_return;
    auto started = m_agentUpdates;
    started.insert(agent, AgentUpdate::updating());
    setAgentUpdates(started);

    QPointer<ServerConnection> self(this);
    std::optional<DaemonMethods::AgentsUpdate::Reply> reply;
    std::exception_ptr failure;
    try {
        const DaemonMethods::AgentsUpdate::Params params{agent, to};
        reply = co_await request<DaemonMethods::AgentsUpdate::Reply>(
            QString::fromLatin1(DaemonMethods::AgentsUpdate::name), params);
    } catch (...) {
        // Kept rather than rethrown: the caller sees no exception, and the failure ends up in the
        // agent's update entry.
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    // Read afresh after the wait. Writing back `started` would undo what other agents' updates
    // stored in the meantime.
    auto ended = m_agentUpdates;
    if (failure) {
        ended.insert(agent, AgentUpdate::fromError(failure));
        setAgentUpdates(ended);
        co_return;
    }
    auto list = m_agents;
    for (auto &entry : list) {
        if (entry.id == agent) {
            entry = reply->agent;
            break;
        }
    }
    // The list goes first, so whoever reacts to the "updated" entry already finds the agent's new
    // record.
    setAgents(list);
    ended.insert(agent, AgentUpdate::updated(reply->version ? reply->version : reply->agent.version));
    setAgentUpdates(ended);
}

QCoro::Task<void> ServerConnection::refreshAgents()
{
    if (!m_state.is(State::Kind::connected) || isPreview)
        co_return;
    QPointer<ServerConnection> self(this);
    std::optional<AgentList> list;
    try {
        const EmptyParams none;
        list = co_await request<std::optional<AgentList>>(
            QString::fromLatin1(DaemonMethods::AgentsAvailableUnwatched::name), none);
    } catch (...) {
        co_return;
    }
    // No value leaves the present list alone, while an empty list in the reply does replace it.
    if (self && list)
        setAgents(list->agents);
}

// Gives at most one pair: a provider name and the plan's marker. With plan id "claude", replaces
// [A, B] and B chosen as "plan:claude", the result is {B: "plan:claude"}.
StringMap ServerConnection::keys(const AgentInfo &agent) const
{
    if (!agent.plan || !agent.plan->signedIn)
        return {};
    const auto record = server();
    if (!record)
        return {};
    const StringMap choices = record->keyChoices();
    const QString marker = QStringLiteral("plan:") + agent.plan->id;
    const QStringList &replaces = agent.plan->replaces;
    if (replaces.isEmpty())
        return {};
    for (const QString &name : replaces)
        if (choices.value(name) == marker)
            return StringMap{{name, marker}};
    // The "claude" plan stands in by default while nothing was chosen for its providers.
    if (agent.plan->id != QLatin1String("claude"))
        return {};
    // Any choice for one of these providers, even another plan's marker, switches the default off.
    for (const QString &name : replaces)
        if (choices.contains(name))
            return {};
    return StringMap{{replaces.first(), marker}};
}
