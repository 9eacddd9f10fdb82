// Using one of the user's API keys in a chat, the note shown after it, and connecting the chat's
// agent with a key on the server. A key's value is read from this device's vault only to be sent
// in "credentials.set"; it is never kept, shown or logged.

#include "chat/session/SessionModel.h"

#include "agents/KeyProviders.h"
#include "agents/AgentDisplayName.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"


namespace {
const QString modelOptionID = QStringLiteral("model");

std::optional<ConfigOption> optionWithID(const SessionInfo &info, const QString &id)
{
    for (const auto &option : info.config) {
        if (option.id == id)
            return option;
    }
    return std::nullopt;
}
} // namespace

QCoro::Task<void> SessionModel::useApiKey(ApiKey key, QMap<QString, QString> config)
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!link)
        co_return;
    try {
        co_await link->ensureApiKeys(key);
    } catch (...) {
        if (self)
            setChoiceProblem(describeConnectionError(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Read after the await: a change of agent or keys that arrived meanwhile counts.
    const auto chatKeys = m_info.keys;
    StringMap keys;
    if (const auto agent = listedAgent(m_info.agent)) {
        if (!chatKeys || chatKeys->isEmpty())
            keys = {};
        else if (!agent->keys || agent->keys->isEmpty())
            keys = *chatKeys;
        else
            keys = keysForAgent(*chatKeys, *agent);
    } else {
        keys = chatKeys.value_or(StringMap());
    }
    keys.insert(key.envName, key.fingerprint);
    auto applied = modelForKey(key);
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        applied.insert(it.key(), it.value());
    const QString note = keyNoteText(key, config);
    co_await configure(std::nullopt, keys, applied, note);
}

QMap<QString, QString> SessionModel::modelForKey(const ApiKey &key) const
{
    const auto option = optionWithID(m_info, modelOptionID);
    if (!option)
        return {};
    const auto current = option->currentChoice();
    if (!current)
        return {};
    const auto match =
        ::modelForKey(*current, m_info.agent, key.envName, option->options.value_or(QList<ConfigOption::Choice>()));
    if (!match)
        return {};
    return {{option->id, match->choice.value}};
}

QString SessionModel::keyNoteText(const ApiKey &key, const QMap<QString, QString> &config) const
{
    QString model;
    if (const auto option = optionWithID(m_info, modelOptionID)) {
        if (const auto given = config.constFind(option->id); given != config.cend())
            model = *given;
        else if (const auto switched = modelForKey(key); switched.contains(option->id))
            model = switched.value(option->id);
        else
            model = option->currentText().value_or(QString());
    }
    const QString provider = providerName(key.envName);
    if (apiKeyEnvForAgent(m_info.agent, model) == key.envName)
        return QStringLiteral("Using your %1 key.").arg(provider);
    return QStringLiteral("Added your %1 key to this chat. Its models show here once %2 starts again.")
        .arg(provider, agentDisplayName(m_info.agent));
}
