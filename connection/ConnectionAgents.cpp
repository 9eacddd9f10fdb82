/*
 * Keeps what one connection knows of its daemon's agents and custom provider, and runs the
 * requests that read or change it. The setters drop an equal value; otherwise they store first and
 * signal afterwards, so listeners read the new state. A request can outlast the connection, which
 * owns this object: coroutines that touch members after a wait hold a QPointer to the connection
 * and check it first, because once it is null this object is gone too. Setting or clearing the
 * provider also reads the agents again, and a changed list is passed on to the open chats.
 */
#include "connection/ConnectionAgents.h"

#include "agents/AgentConnectState.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionChats.h"
#include "connection/ServerConnection.h"
#include "core/Deadline.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>

namespace {
// The daemon's error for an agent that is not ready: judged again from the agent's listing.
constexpr int agentNotReady = -32004;

Date now()
{
    return Clock::current().now();
}
} // namespace

ConnectionAgents::ConnectionAgents(ServerConnection &connection) : m_connection(connection) {}

void ConnectionAgents::setAgents(QList<AgentInfo> value)
{
    if (m_agents == value)
        return;
    m_agents = std::move(value);
    Q_EMIT m_connection.agentsChanged();

    // Taken first: a model may change the open models while it is told.
    const auto open = m_connection.connectionChats().models.values();
    for (const auto &model : open)
        if (model)
            model->agentsChanged();
    ConnectionApp *app = m_connection.app;
    if (!app)
        return;
    SessionModel *draft = app->draftChat();
    // The draft is told only if it belongs to this connection, and not a second time if it is
    // already among the open models.
    if (draft && draft->connection == m_connection.sessionConnection() && !open.contains(draft))
        draft->agentsChanged();
}

void ConnectionAgents::setAgentUpdates(QHash<QString, AgentUpdate> value)
{
    if (m_agentUpdates == value)
        return;
    m_agentUpdates = std::move(value);
    Q_EMIT m_connection.agentUpdatesChanged();
}

void ConnectionAgents::setKeysOnServer(std::optional<QSet<QString>> value)
{
    if (m_keysOnServer == value)
        return;
    m_keysOnServer = std::move(value);
    Q_EMIT m_connection.keysOnServerChanged();
}

void ConnectionAgents::setCustomProvider(CustomProviderState value)
{
    if (m_customProvider == value)
        return;
    m_customProvider = std::move(value);
    Q_EMIT m_connection.customProviderChanged();
}

QCoro::Task<QList<ConfigOption>> ConnectionAgents::agentOptions(QString agent)
{
    const auto cached = optionsCache.constFind(agent);
    // Entries younger than 3600 seconds are served without a request; at exactly 3600 they are
    // read again. A failed request throws to the caller and leaves the old entry in place.
    if (cached != optionsCache.constEnd() && now().secondsSince(cached->at) < optionsLifetime)
        co_return QList<ConfigOption>(cached->options);

    QPointer<ServerConnection> self(&m_connection);
    const DaemonMethods::AgentParams params{agent};
    const auto reply = co_await m_connection.request<DaemonMethods::AgentsOptions::Reply>(
        QString::fromLatin1(DaemonMethods::AgentsOptions::name), params);
    if (self)
        optionsCache.insert(agent, CachedOptions{reply.config, now()});
    co_return reply.config;
}

QCoro::Task<void> ConnectionAgents::updateAgent(QString agent, std::optional<QString> to)
{
    if (const auto it = m_agentUpdates.constFind(agent); it != m_agentUpdates.constEnd() && it->is(AgentUpdate::Kind::updating))
        co_return;
    // Changed in a copy, because the setter compares with the stored value: an edit in place would
    // look equal and send no signal. Set before the wait, it also makes a second call for this
    // agent return at once.
    auto started = m_agentUpdates;
    started.insert(agent, AgentUpdate::updating());
    setAgentUpdates(started);

    QPointer<ServerConnection> self(&m_connection);
    std::optional<DaemonMethods::AgentsUpdate::Reply> reply;
    std::exception_ptr failure;
    try {
        const DaemonMethods::AgentsUpdate::Params params{agent, to};
        reply = co_await m_connection.request<DaemonMethods::AgentsUpdate::Reply>(
            QString::fromLatin1(DaemonMethods::AgentsUpdate::name), params);
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check below
        // before any member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    // Copied afresh after the wait: updates of other agents may have started or ended meanwhile,
    // and storing the earlier copy would undo their states.
    auto ended = m_agentUpdates;
    if (failure) {
        ended.insert(agent, AgentUpdate::fromError(failure));
        setAgentUpdates(ended);
        co_return;
    }
    // Only an entry still listed is replaced; an agent that left the list during the update is not
    // added back.
    auto list = m_agents;
    for (auto &entry : list) {
        if (entry.id == agent) {
            entry = reply->agent;
            break;
        }
    }
    // The list goes first, so whoever is told that the update ended already finds the new entry.
    setAgents(list);
    // When the reply names no version of its own, the one in the agent's entry is shown.
    ended.insert(agent, AgentUpdate::updated(reply->version ? reply->version : reply->agent.version));
    setAgentUpdates(ended);
}

QCoro::Task<void> ConnectionAgents::refreshAgents()
{
    if (!m_connection.state().is(ServerConnection::State::Kind::connected) || m_connection.isPreview)
        co_return;
    QPointer<ServerConnection> self(&m_connection);
    std::optional<AgentList> list;
    try {
        const EmptyParams none;
        list = co_await m_connection.request<std::optional<AgentList>>(
            QString::fromLatin1(DaemonMethods::AgentsAvailableUnwatched::name), none);
    } catch (...) {
        // The list stays as it was; the next refresh or "agents.changed" brings it up to date.
        qCInfo(lcConnections, "reading the agents again failed: %s", qUtf8Printable(errorText(std::current_exception())));
        co_return;
    }
    if (self && list)
        setAgents(list->agents);
}

// At most one provider is returned. For a plan "claude" that replaces A and B: with no choice for
// either, the result is A mapped to "plan:claude"; with "plan:claude" chosen for B, it is B; with
// some other choice for B alone, it is empty.
StringMap ConnectionAgents::keys(const AgentInfo &agent) const
{
    if (!agent.plan || !agent.plan->signedIn)
        return {};
    const auto record = m_connection.server();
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
    // One choice for any of the plan's providers is enough to turn the default off, even if the
    // first provider has none.
    for (const QString &name : replaces)
        if (choices.contains(name))
            return {};
    return StringMap{{replaces.first(), marker}};
}

void ConnectionAgents::applyProvider(const ProviderAnswer &answer)
{
    setCustomProvider(answer.provider ? CustomProviderState::on(*answer.provider) : CustomProviderState::off());
}

QCoro::Task<void> ConnectionAgents::getProvider()
{
    QPointer<ServerConnection> self(&m_connection);
    std::exception_ptr failure;
    try {
        const auto answer = co_await m_connection.request<ProviderAnswer>(QString::fromLatin1(DaemonMethods::ProviderGet::name),
                                                                          EmptyParams{});
        // Without the connection there is nowhere to store the answer, so it is dropped.
        if (self)
            applyProvider(answer);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // This code means the daemon lacks the method, which is a lasting answer; other failures say
    // nothing about the provider and must not replace the known state.
    if (daemonErrorCode(failure) == ServerConnection::methodNotFoundCode) {
        setCustomProvider(CustomProviderState::unsupported());
        co_return;
    }
    // The last known state stays until the daemon answers; the page asks again when the link changes.
    qCInfo(lcConnections, "reading the custom provider failed: %s", qUtf8Printable(errorText(failure)));
}

QCoro::Task<void> ConnectionAgents::setProvider(QString baseUrl, std::optional<QString> key, QString name)
{
    QPointer<ServerConnection> self(&m_connection);
    const DaemonMethods::ProviderSet::Params params{std::move(baseUrl), std::move(key), std::move(name)};
    auto call = m_connection.request<ProviderAnswer>(QString::fromLatin1(DaemonMethods::ProviderSet::name), params);
    // A failure here leaves the coroutine before applyProvider, which is why the old state stays.
    const auto answer = co_await withDeadline(setProviderDeadline, std::move(call));
    if (!self)
        co_return;
    applyProvider(answer);
    // refreshAgents keeps its own failures inside, so a provider that was set is not reported as
    // failed because the list could not be read.
    co_await refreshAgents();
}

QCoro::Task<void> ConnectionAgents::clearProvider()
{
    QPointer<ServerConnection> self(&m_connection);
    const auto answer = co_await m_connection.request<ProviderAnswer>(QString::fromLatin1(DaemonMethods::ProviderClear::name),
                                                                      EmptyParams{});
    if (!self)
        co_return;
    applyProvider(answer);
    co_await refreshAgents();
}

QCoro::Task<std::optional<ProviderUsage>> ConnectionAgents::providerUsage()
{
    auto call = m_connection.request<UsageAnswer>(QString::fromLatin1(DaemonMethods::ProviderUsage::name), NoParams{});
    // No member is used after this wait, so no check of the connection is needed.
    const auto answer = co_await withDeadline(providerUsageDeadline, std::move(call));
    co_return answer.usage;
}

QCoro::Task<bool> ConnectionAgents::checkAgentError(std::exception_ptr error, QString agent)
{
    // Every other error is judged by itself, without asking the daemon for its lists.
    if (daemonErrorCode(error) != agentNotReady)
        co_return isMissingCredential(error, std::nullopt);
    // The daemon judged the agent not ready: look at its entry as the daemon lists it now.
    QPointer<ServerConnection> self(&m_connection);
    try {
        co_await m_connection.refresh();
    } catch (...) {
        // Judged from the entry as last listed.
        qCInfo(lcConnections, "reading the lists to judge an agent's error failed: %s",
               qUtf8Printable(errorText(std::current_exception())));
    }
    if (!self)
        co_return false;
    // Looked up after the refresh, which may have replaced the list. It stays empty when the agent
    // is not listed, and the error is then judged without an entry.
    std::optional<AgentInfo> listed;
    for (const auto &entry : m_agents) {
        if (entry.id == agent) {
            listed = entry;
            break;
        }
    }
    co_return isMissingCredential(error, listed);
}
