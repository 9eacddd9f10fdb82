/*
 * Turns the daemon's JSON about coding agents and sign-ins into value types, and filters a chat's
 * key choices against one of them. The readers wrap the value and its path in a DaemonObject and
 * take required and optional fields from it, with nested types named as the field's type. A parsed
 * AgentInfo can then go to keysForAgent(), whose result depends on its `keys` and `plan`.
 */
#include "connection/wire/AgentInfo.h"

AgentProviderInfo AgentProviderInfo::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return AgentProviderInfo{o.required<QString>("host"), o.optional<QString>("name")};
}

AgentPlan AgentPlan::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AgentPlan plan;
    plan.id = o.required<QString>("id");
    // Read for the "claude" plan too, where it is then replaced, so the name stays a required
    // field whatever the plan.
    const QString daemonName = o.required<QString>("name");
    plan.name = plan.id == QLatin1String("claude") ? QStringLiteral("Claude plan") : daemonName;
    plan.signedIn = o.required<bool>("signedIn");
    plan.replaces = o.required<QStringList>("replaces");
    plan.limits = o.optional<bool>("limits");
    plan.signIn = o.optional<QString>("signIn");
    return plan;
}

AgentInfo AgentInfo::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AgentInfo agent;
    agent.id = o.required<QString>("id");
    agent.name = o.required<QString>("name");
    agent.version = o.optional<QString>("version");
    agent.tested = o.optional<QString>("tested");
    agent.update = o.optional<QString>("update");
    agent.installed = o.required<bool>("installed");
    agent.ready = o.required<bool>("ready");
    agent.reason = o.optional<QString>("reason");
    // Unset when absent, which differs from an empty list: keysForAgent() lets everything through
    // for the first and nothing for the second.
    agent.keys = o.optional<QStringList>("keys");
    agent.canMoveFolder = o.optional<bool>("canMoveFolder");
    agent.plan = o.optional<AgentPlan>("plan");
    agent.credential = o.optional<QString>("credential");
    agent.provider = o.optional<AgentProviderInfo>("provider");
    return agent;
}

AgentLogin AgentLogin::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    AgentLogin login;
    login.url = o.optional<QString>("url");
    login.code = o.optional<QString>("code");
    login.expiresIn = o.optional<qint64>("expiresIn");
    login.terminal = o.optional<TerminalInfo>("terminal");
    login.signedIn = o.optional<bool>("signedIn");
    return login;
}

AgentLoginResult AgentLoginResult::fromJson(const QJsonValue &value, const DaemonPath &path)
{
    const DaemonObject o(value, path);
    return AgentLoginResult{o.required<bool>("signedIn"), o.optional<QString>("message")};
}

StringMap keysForAgent(const StringMap &keys, const AgentInfo &agent)
{
    if (keys.isEmpty())
        return {};
    if (!agent.keys)
        return keys;
    const QString planPrefix = QStringLiteral("plan:");
    StringMap out;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (!agent.keys->contains(it.key()))
            continue;
        const QString &choice = it.value();
        // With the plan id "claude", the choice "plan:claude" passes and "plan:other" is dropped;
        // an agent without a plan loses every "plan:" choice. Values without the prefix are not
        // examined further.
        if (choice.startsWith(planPrefix) && !(agent.plan && choice == planPrefix + agent.plan->id))
            continue;
        out.insert(it.key(), choice);
    }
    return out;
}

size_t qHash(const AgentProviderInfo &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.host, value.name);
}
size_t qHash(const AgentPlan &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.name, value.signedIn, value.replaces, value.limits, value.signIn);
}
// Equality is defaulted and picks up a new field by itself, while this list has to be extended by
// hand; a field left out only makes values that differ in it alone share a hash.
size_t qHash(const AgentInfo &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.id, value.name, value.version, value.tested, value.update, value.installed, value.ready,
                           value.reason, value.keys, value.canMoveFolder, value.plan, value.credential, value.provider);
}
size_t qHash(const AgentLogin &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.url, value.code, value.expiresIn, value.terminal, value.signedIn);
}
size_t qHash(const AgentLoginResult &value, size_t seed) noexcept
{
    return daemonHashMulti(seed, value.signedIn, value.message);
}
