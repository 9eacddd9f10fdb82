#include "chat/screens/AgentSwitchKeys.h"

#include "agents/AgentConnectState.h"
#include "agents/ApiKey.h"
#include "agents/KeyProviders.h"

namespace AgentSwitchKeys {
namespace {

const QString planPrefix = QStringLiteral("plan:");
const QString serverValue = QStringLiteral("server");

// The words of a plan a key reference names: "ChatGPT plan", "Claude plan", else the plan's id
// capitalised.
QString planWords(const QString &planID)
{
    if (planID == QLatin1String("chatgpt"))
        return QStringLiteral("ChatGPT plan");
    if (planID == QLatin1String("claude"))
        return QStringLiteral("Claude plan");
    if (planID.isEmpty())
        return QStringLiteral("plan");
    return planID.left(1).toUpper() + planID.mid(1) + QStringLiteral(" plan");
}

StringMap kept(const StringMap &keys, const std::optional<QSet<QString>> &keysOnServer)
{
    StringMap out;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (keeps(it.value(), keysOnServer))
            out.insert(it.key(), it.value());
    return out;
}

} // namespace

QString planLabel(const AgentPlan &plan)
{
    return planProviderLabel(plan);
}

QString agentProvider(const AgentInfo &agent, const QString &fallback)
{
    if (agent.keys && !agent.keys->isEmpty())
        return providerName(agent.keys->first());
    return fallback;
}

QString article(const QString &provider)
{
    return !provider.isEmpty() && QStringLiteral("AEIOU").contains(provider.at(0)) ? QStringLiteral("an") : QStringLiteral("a");
}

QString needsPlanOrKeyText(const AgentInfo &agent)
{
    const QString provider = agentProvider(agent, QStringLiteral("API"));
    if (agent.plan)
        return QStringLiteral("%1 needs a %2 plan or %3 %4 key")
            .arg(agent.name, planLabel(*agent.plan), article(provider), provider);
    return QStringLiteral("%1 needs %2 %3 key").arg(agent.name, article(provider), provider);
}

bool keeps(const QString &reference, const std::optional<QSet<QString>> &keysOnServer)
{
    if (reference.startsWith(planPrefix) || reference == serverValue)
        return true;
    return !keysOnServer || keysOnServer->contains(reference);
}

Way way(const StringMap &keys, const QString &provider, const std::function<std::optional<ApiKey>(const QString &)> &userKey)
{
    if (keys.isEmpty())
        return Way{keys, QStringLiteral("this server's %1 key").arg(provider), QStringLiteral("Use %1 Key").arg(provider), false};
    const QString reference = keys.first();
    if (reference.startsWith(planPrefix)) {
        const QString words = planWords(reference.mid(planPrefix.size()));
        return Way{keys, QStringLiteral("your ") + words, QStringLiteral("Use ") + words, true};
    }
    if (const auto key = userKey ? userKey(reference) : std::nullopt) {
        const QString named = providerName(key->envName);
        return Way{keys, QStringLiteral("your %1 key \u201C%2\u201D").arg(named, key->label),
                   QStringLiteral("Use %1 Key").arg(named), false};
    }
    return Way{keys, QStringLiteral("its %1 key").arg(provider), QStringLiteral("Use %1 Key").arg(provider), false};
}

Choice choice(const AgentInfo &agent, const std::optional<StringMap> &chatKeys, const StringMap &serverChoices,
              const std::optional<QSet<QString>> &keysOnServer,
              const std::function<std::optional<ApiKey>(const QString &)> &userKey)
{
    const QString switchTitle = QStringLiteral("Switch");
    const std::optional<StringMap> chat = chatKeys ? std::optional(kept(*chatKeys, keysOnServer)) : std::nullopt;
    const StringMap server = kept(serverChoices, keysOnServer);

    if (agent.provider)
        return Choice::one(Way{{}, providerTitle(agent).value_or(QString()), switchTitle, false});

    const QStringList variables = agent.keys.value_or(QStringList{});
    const QString provider = agentProvider(agent, agent.name);

    // The chat's own keys that suit the new agent; all of them for an agent that lists no keys.
    if (chat && !chat->isEmpty()) {
        const StringMap applying = variables.isEmpty() ? *chat : keysForAgent(*chat, agent);
        if (!applying.isEmpty())
            return Choice::one(way(applying, provider, userKey));
    }

    std::optional<Way> planWay;
    if (agent.plan && agent.plan->signedIn && !agent.plan->replaces.isEmpty()) {
        const QString label = planLabel(*agent.plan);
        planWay = Way{{{agent.plan->replaces.first(), planPrefix + agent.plan->id}},
                      QStringLiteral("your %1 plan").arg(label),
                      QStringLiteral("Use %1 Plan").arg(label),
                      true};
    }

    // A key the server's record chose for one of the agent's variables decides, plan or not.
    for (const QString &variable : variables) {
        const auto found = server.constFind(variable);
        if (found == server.constEnd() || found->startsWith(planPrefix))
            continue;
        return Choice::one(way(*found == serverValue ? StringMap{} : StringMap{{variable, *found}}, provider, userKey));
    }

    // A ready agent that lists no key variables needs none: it gets no key way to name.
    std::optional<Way> keyWay;
    if (agent.credential == QLatin1String("api_key") || (!agent.credential && agent.ready && !planWay && !variables.isEmpty()))
        keyWay = way({}, provider, userKey);

    if (planWay && keyWay)
        return Choice::both(*planWay, *keyWay);
    if (planWay)
        return Choice::one(*planWay);
    if (keyWay)
        return Choice::one(*keyWay);
    if (agent.credential == QLatin1String("not_needed") || variables.isEmpty())
        return Choice::one(Way{{}, {}, switchTitle, false});
    return Choice::neither();
}

} // namespace AgentSwitchKeys
