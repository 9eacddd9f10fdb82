// Making a draft chat ready to be sent: an agent the server has, the keys that agent reads and
// the server holds, the server's home folder and the agent's options. A draft changes only its
// own state; nothing here sends a chat request.

#include "chat/session/SessionModel.h"

#include "core/Log.h"
#include "servers/ConnectionErrors.h"

namespace {
// The draft's keys for a newly chosen agent: none stays none and an empty map becomes none; an
// agent that names the variables it reads keeps only those (none when nothing is left).
std::optional<StringMap> keysForDraftAgent(const std::optional<StringMap> &keys, const AgentInfo &agent)
{
    if (!keys || keys->isEmpty())
        return std::nullopt;
    if (!agent.keys)
        return keys;
    const StringMap kept = keysForAgent(*keys, agent);
    return kept.isEmpty() ? std::nullopt : std::optional(kept);
}
} // namespace

QCoro::Task<void> SessionModel::prepareDraft()
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!m_isDraft || !link)
        co_return;
    co_await link->connect(false);
    // The first message may have made the chat meanwhile: a live chat is not prepared.
    if (!self || !m_isDraft || !link)
        co_return;
    const auto publishLocal = [this]() {
        if (batchDepth == 0)
            publish();
    };

    QList<AgentInfo> installed;
    for (const auto &agent : link->agents()) {
        if (agent.installed)
            installed.append(agent);
    }
    if (!installed.isEmpty()) {
        const auto has = [&](const QString &id) {
            return std::any_of(installed.cbegin(), installed.cend(), [&](const AgentInfo &a) { return a.id == id; });
        };
        if (!has(state.info.agent)) {
            const auto ready = std::find_if(installed.cbegin(), installed.cend(), [](const AgentInfo &a) { return a.ready; });
            state.info.agent = ready != installed.cend() ? ready->id : installed.constFirst().id;
            publishLocal();
            draftConfig.clear();
        }
        for (const auto &agent : std::as_const(installed)) {
            if (agent.id == state.info.agent) {
                state.info.keys = keysForDraftAgent(state.info.keys, agent);
                publishLocal();
                break;
            }
        }
    }
    if (state.info.cwd.isEmpty()) {
        state.info.cwd = link->home().value_or(QString());
        publishLocal();
    }
    co_await pruneDraftKeys();
    if (!self || !m_isDraft)
        co_return;
    adoptServerKeys();
    co_await loadDraftOptions();
}

QCoro::Task<void> SessionModel::chooseDraftAgent(AgentInfo agent, QMap<QString, QString> config)
{
    if (!m_isDraft)
        co_return;
    const auto publishLocal = [this]() {
        if (batchDepth == 0)
            publish();
    };
    state.info.agent = agent.id;
    publishLocal();
    state.info.config.clear();
    publishLocal();
    draftConfig = config;
    state.info.keys = keysForDraftAgent(state.info.keys, agent);
    publishLocal();
    if (connection)
        adoptServerKeys();
    co_await loadDraftOptions();
}

void SessionModel::adoptServerKeys()
{
    if (state.info.keys || !connection)
        return;
    const auto agent = listedAgent(state.info.agent);
    if (!agent)
        return;
    const auto keys = connection->serverKeysForAgent(agent->id);
    if (keys.isEmpty())
        return;
    state.info.keys = keys;
    if (batchDepth == 0)
        publish();
}

QCoro::Task<void> SessionModel::loadDraftOptions()
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!link)
        co_return;
    const QString agent = state.info.agent;
    QList<ConfigOption> options;
    try {
        options = co_await link->agentOptions(agent);
    } catch (...) {
        qCInfo(lcChat).noquote() << QStringLiteral("agents.options failed for %1: %2")
                                        .arg(agent, describeConnectionError(std::current_exception()));
        co_return;
    }
    // The answer may come after the first message made the chat, or after another agent was chosen.
    if (!self || !m_isDraft || state.info.agent != agent)
        co_return;
    for (auto &option : options) {
        const auto chosen = draftConfig.constFind(option.id);
        if (chosen == draftConfig.cend() || !option.options)
            continue;
        const bool listed = std::any_of(option.options->cbegin(), option.options->cend(),
                                        [&](const ConfigOption::Choice &c) { return c.value == *chosen; });
        if (listed)
            option.currentValue = JSONValue(*chosen);
    }
    state.info.config = options;
    if (batchDepth == 0)
        publish();
}
