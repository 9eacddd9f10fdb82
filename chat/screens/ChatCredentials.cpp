/*
 * Turns a chat's key map, its agent's variables, this device's key library and the server's key
 * list into picker rows and labels, and carries one choice back to the chat. A stored value is
 * either a key's fingerprint or "plan:" followed by a plan id, and much of the code branches on
 * that prefix. The candidate variables are narrowed to row names first, then pickers builds one
 * picker per name. The functions that produce rows and text only read their arguments;
 * applyCredentialChoice alone changes anything, on the server and then on the chat.
 */
#include "chat/screens/ChatCredentials.h"

#include "agents/ApiKeyLibrary.h"
#include "agents/KeyProviders.h"
#include "chat/screens/ServerCredentials.h"
#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

#include <algorithm>

namespace ChatCredentials {
namespace {

const QString planPrefix = QStringLiteral("plan:");

// The agent's own list wins, in its order and even when empty. The chat's map is the fallback for
// an agent that is unknown or lists no variables.
QStringList candidates(const SessionInfo &info, const std::optional<AgentInfo> &agent)
{
    if (agent && agent->keys)
        return *agent->keys;
    return info.keys ? info.keys->keys() : QStringList{};
}

} // namespace

QStringList credentialRowNames(const SessionInfo &info, const std::optional<AgentInfo> &agent, const ApiKeyLibrary &library)
{
    const QStringList all = candidates(info, agent);
    QStringList names;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &name = all.at(i);
        if (names.contains(name))
            continue;
        // Only the first variable a plan replaces counts, because pickers puts the plan's entry on
        // that row alone.
        const bool planFirst = agent && agent->plan && !agent->plan->replaces.isEmpty() && agent->plan->replaces.first() == name;
        // With candidates A, B and C, a device key for C only, no plan and no keys on the chat,
        // the rows are A and C.
        if (i == 0 || !keysForEnv(library, name).isEmpty() || (info.keys && info.keys->contains(name)) || planFirst)
            names << name;
    }
    return names;
}

QString defaultKeyLabel(const QStringList &names, const QList<CredentialList::ServerKey> &serverKeys,
                        const ApiKeyLibrary &library)
{
    for (const auto &key : serverKeys) {
        if (!key.isDefault || !names.contains(key.name))
            continue;
        if (const auto mine = library.key(key.fingerprint))
            return QStringLiteral("Default (%1)").arg(mine->label);
        // The first matching default decides. When this device lacks that key, later defaults
        // aren't tried, so the text stays general instead of naming some other key.
        break;
    }
    return QStringLiteral("The server's default");
}

QString offDeviceKeyLabel(const QString &fingerprint, const QList<CredentialList::ServerKey> &serverKeys)
{
    for (const auto &key : serverKeys)
        if (key.fingerprint == fingerprint)
            return QStringLiteral("A key on the server, not on this device");
    return QStringLiteral("A key not on this device");
}

std::optional<QString> planShareHint(const QList<AgentInfo> &agents, const std::optional<AgentInfo> &agent)
{
    // An agent with a plan of its own gets no hint, signed in or not.
    if (agent && agent->plan)
        return std::nullopt;
    std::optional<AgentPlan> plan;
    for (const AgentInfo &listed : agents)
        if (listed.plan && listed.plan->signedIn) {
            // The first signed-in plan in list order is the one described.
            plan = listed.plan;
            break;
        }
    if (!plan)
        return std::nullopt;
    QStringList names;
    // Matches on the plan's id alone, so agents whose own entry isn't signed in are named too. The
    // agent the plan was taken from matches itself, which is why names.last() below has an element
    // to return.
    for (const AgentInfo &listed : agents)
        if (listed.plan && listed.plan->id == plan->id)
            names << listed.name;
    QString joined = names.last();
    // Names A, B and C become "A, B and C"; a single name stays as it is.
    if (names.size() > 1)
        joined = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return QStringLiteral("Your %1 works with %2 chats").arg(plan->name, joined);
}

QString credentialFooter(const SessionInfo &info)
{
    // One plan value among the chat's variables is enough for the longer sentence.
    if (info.keys)
        for (const QString &value : *info.keys)
            if (value.startsWith(planPrefix))
                return QStringLiteral("Signed in on this server. Changing a key restarts the agent between turns; the "
                                      "conversation carries on.");
    return QStringLiteral("Changing it restarts the agent between turns; the conversation carries on.");
}

QString planValueLabel(const QString &value)
{
    if (value == QLatin1String("plan:chatgpt"))
        return QStringLiteral("ChatGPT plan");
    if (value == QLatin1String("plan:claude"))
        return QStringLiteral("Claude plan");
    return QStringLiteral("Your plan");
}

QList<Picker> pickers(const SessionInfo &info, const std::optional<AgentInfo> &agent, const ApiKeyLibrary &library,
                      const QList<CredentialList::ServerKey> &serverKeys)
{
    if (agent && agent->provider)
        return {};
    const QStringList names = credentialRowNames(info, agent, library);
    const QStringList all = candidates(info, agent);
    QList<Picker> list;
    for (const QString &name : names) {
        Picker picker;
        picker.name = name;
        picker.label = names.size() == 1 ? QStringLiteral("API key") : providerName(name) + QStringLiteral(" key");
        // No value here means the chat leaves this variable to the server, which matches the
        // default entry added next.
        picker.selected = info.keys && info.keys->contains(name) ? std::optional<QString>(info.keys->value(name)) : std::nullopt;
        // A single row speaks for all candidates: with A and B as candidates and only A shown, a
        // server default for B still gives its label here. With several rows each looks up its own
        // name only.
        picker.entries << Entry{std::nullopt, defaultKeyLabel(names.size() == 1 ? all : QStringList{name}, serverKeys, library)};
        const bool planSignedIn = agent && agent->plan && agent->plan->signedIn;
        if (planSignedIn && !agent->plan->replaces.isEmpty() && agent->plan->replaces.first() == name)
            picker.entries << Entry{planPrefix + agent->plan->id, agent->plan->name};
        for (const ApiKey &key : keysForEnv(library, name))
            picker.entries << Entry{key.fingerprint,
                                    QStringLiteral("%1 (\u2022\u2022\u2022\u2022 %2)").arg(key.label, key.last4)};
        // A selected key this device doesn't hold matches none of the entries so far, so it gets
        // its own; otherwise the picker would have no text for the current value.
        if (picker.selected && !picker.selected->startsWith(planPrefix) && !library.key(*picker.selected))
            picker.entries << Entry{picker.selected, offDeviceKeyLabel(*picker.selected, serverKeys)};
        // The same holds for a plan that is no longer signed in, since its normal entry is added
        // only while it is.
        if (picker.selected && picker.selected->startsWith(planPrefix) && !planSignedIn)
            picker.entries << Entry{picker.selected, planValueLabel(*picker.selected) + QStringLiteral(" (signed out)")};
        list << picker;
    }
    return list;
}

std::optional<QString> chatCredentialLabel(const SessionInfo &info, const ApiKeyLibrary &library)
{
    if (!info.keys || info.keys->isEmpty())
        return std::nullopt;
    // The entry of the smallest variable name: the same label however the map was built.
    const QStringList names = info.keys->keys();
    // The early return above guarantees at least one name, so there is a smallest one to
    // dereference.
    const QString smallest = *std::min_element(names.cbegin(), names.cend());
    const QString value = info.keys->value(smallest);
    if (value.startsWith(planPrefix))
        return planValueLabel(value);
    if (const auto key = library.key(value))
        return key->label;
    return QStringLiteral("Other key");
}

// The value and name are taken by copy because they are used after the coroutine has suspended.
// The chat and connection come as references, so the pointers made first tell whether they still
// exist.
QCoro::Task<void> applyCredentialChoice(SessionModel &model, ServerConnection &connection, const ApiKeyLibrary &library,
                                        std::optional<QString> value, QString name)
{
    QPointer<SessionModel> chat(&model);
    QPointer<ServerConnection> link(&connection);
    const SessionInfo info = model.info();
    std::optional<AgentInfo> agent;
    for (const AgentInfo &listed : connection.agents())
        if (listed.id == info.agent) {
            agent = listed;
            break;
        }
    StringMap keys;
    // An agent the server doesn't list gives nothing to filter by, so the chat's map is kept
    // whole.
    if (!agent)
        keys = info.keys.value_or(StringMap{});
    else if (info.keys && !info.keys->isEmpty())
        keys = agent->keys ? keysForAgent(*info.keys, *agent) : *info.keys;

    // The key has to be on the server before the chat refers to its fingerprint. A plan value or
    // the server's default needs no such step.
    if (value && !value->startsWith(planPrefix)) {
        const std::optional<ApiKey> key = library.key(*value);
        if (!key)
            co_return;
        std::exception_ptr failure;
        try {
            co_await connection.sessionConnection()->ensureApiKeys(*key);
        } catch (...) {
            // Held until the chat is known to exist, since the problem is reported on it.
            failure = std::current_exception();
        }
        if (!chat)
            co_return;
        if (failure) {
            chat->setProblem(describeConnectionError(failure));
            co_return;
        }
    }
    // The default is expressed by absence: the variable is taken out of the map.
    if (value)
        keys.insert(name, *value);
    else
        keys.remove(name);

    // A draft takes the new map and nothing more; the model adjustment and note below are for
    // chats already under way.
    if (chat->isDraft()) {
        co_await chat->setKeys(keys);
        co_return;
    }

    StringMap config;
    std::optional<QString> note;
    const std::optional<ConfigOption> modelOption = [&]() -> std::optional<ConfigOption> {
        for (const ConfigOption &option : info.config)
            if (option.id == QLatin1String("model"))
                return option;
        return std::nullopt;
    }();
    // Going back to the server's default leaves the model alone, as there is no chosen key to
    // match it to.
    if (value && modelOption) {
        if (const auto current = modelOption->currentChoice()) {
            const auto match = modelForKey(*current, info.agent, name,
                                           modelOption->options.value_or(QList<ConfigOption::Choice>{}));
            if (match) {
                config.insert(QStringLiteral("model"), match->choice.value);
                // The matched choice is set in either case, but the note appears only when the
                // chat had to move to a different model.
                if (!match->matched)
                    note = QStringLiteral("%1 doesn't offer %2, so this chat is on %3 now.")
                               .arg(providerName(name), current->name, match->choice.name);
            }
        }
    }
    if (!link)
        co_return;
    const std::optional<QString> sameAgent;
    co_await chat->configure(sameAgent, keys, config, note);
}

} // namespace ChatCredentials
