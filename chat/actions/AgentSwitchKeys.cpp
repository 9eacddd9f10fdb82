/*
 * Works out which keys or plan a chat would run on after it switches to another agent, and the
 * words that offer them. choice() tries its sources in a fixed order: the agent's own provider,
 * the chat's current keys, no key at all, then a signed-in plan and a key of the server side by
 * side. Its result holds one way, both or neither, and a way carries the key map to apply, a
 * phrase and a button title. The functions keep no state, so the result depends only on the
 * arguments.
 */
#include "chat/actions/AgentSwitchKeys.h"

#include "agents/AgentConnectState.h"
#include "agents/ApiKey.h"
#include "agents/KeyProviders.h"

namespace AgentSwitchKeys {
namespace {

// A key value takes one of three forms: this prefix followed by a plan id, the word "server", or
// another string that userKey is asked to look up.
const QString planPrefix = QStringLiteral("plan:");
const QString serverValue = QStringLiteral("server");

bool usableOnServer(const QString &value, const std::optional<QSet<QString>> &keysOnServer)
{
    if (value.startsWith(planPrefix) || value == serverValue)
        return true;
    // With no set at all the value passes, so not knowing the server's keys rules nothing out. An
    // empty set does the opposite and rejects the value.
    return !keysOnServer || keysOnServer->contains(value);
}

// What a key way says it will use.
QString keyPhrase(const QString &value, const QString &provider,
                  const std::function<std::optional<ApiKey>(const QString &)> &userKey)
{
    if (value == serverValue)
        return QStringLiteral("this server's %1 key").arg(provider);
    // userKey may be an empty function, and calling that would throw, so it is tested first. An
    // unknown key falls through to the neutral "its" phrase.
    if (const auto key = userKey ? userKey(value) : std::nullopt)
        return QStringLiteral("your %1 key \u201C%2\u201D").arg(provider, key->label);
    return QStringLiteral("its %1 key").arg(provider);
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
    // Only a capital vowel counts: "API" gives "an". The empty check has to come first because
    // at(0) needs a character.
    return !provider.isEmpty() && QStringLiteral("AEIOU").contains(provider.at(0)) ? QStringLiteral("an")
                                                                                  : QStringLiteral("a");
}

QString needsPlanOrKeyText(const AgentInfo &agent)
{
    const QString provider = agentProvider(agent, QStringLiteral("API"));
    if (agent.plan)
        return QStringLiteral("%1 needs a %2 plan or %3 %4 key").arg(agent.name, planLabel(*agent.plan), article(provider), provider);
    return QStringLiteral("%1 needs %2 %3 key").arg(agent.name, article(provider), provider);
}

Choice choice(const AgentInfo &agent, const std::optional<StringMap> &chatKeys, const StringMap &serverChoices,
              const std::optional<QSet<QString>> &keysOnServer,
              const std::function<std::optional<ApiKey>(const QString &)> &userKey)
{
    const QString switchTitle = QStringLiteral("Switch");
    if (agent.provider)
        return Choice::one(Way{{}, agent.provider->name.value_or(agent.provider->host), switchTitle, false});

    const QStringList variables = agent.keys.value_or(QStringList{});
    const QString provider = agentProvider(agent, agent.name);

    // The chat's own keys, when they suit the new agent and the server can still use them.
    if (chatKeys && !chatKeys->isEmpty()) {
        const StringMap applying = keysForAgent(*chatKeys, agent);
        // The loop alone would pass an empty map, so emptiness is ruled out here. After that a
        // single unusable value rejects the whole set.
        bool usable = !applying.isEmpty() && agent.keys.has_value();
        for (const QString &value : applying)
            usable = usable && usableOnServer(value, keysOnServer);
        if (usable) {
            // The whole map is applied, but its first entry alone decides the phrase and whether
            // the way counts as a plan.
            const QString first = applying.first();
            const QString phrase = first.startsWith(planPrefix) && agent.plan
                ? QStringLiteral("your %1 plan").arg(planLabel(*agent.plan))
                : keyPhrase(first, providerName(applying.firstKey()), userKey);
            return Choice::one(Way{applying, phrase, switchTitle, first.startsWith(planPrefix)});
        }
    }

    // Tested after the chat's keys, so keys that still fit are kept even for an agent that needs
    // none. Below this point variables has at least one entry.
    if (agent.credential == QLatin1String("not_needed") || variables.isEmpty())
        return Choice::one(Way{{}, {}, switchTitle, false});

    std::optional<Way> planWay;
    if (agent.plan && agent.plan->signedIn) {
        // The plan takes the first replaced variable that the agent also reads: with replaces A, B
        // and variables B, C, A is skipped and B gets "plan:" plus the plan's id.
        for (const QString &replaced : agent.plan->replaces) {
            if (!variables.contains(replaced))
                continue;
            const QString label = planLabel(*agent.plan);
            planWay = Way{{{replaced, planPrefix + agent.plan->id}},
                          QStringLiteral("your %1 plan").arg(label),
                          QStringLiteral("Use %1 Plan").arg(label),
                          true};
            break;
        }
    }

    std::optional<Way> keyWay;
    for (const QString &variable : variables) {
        const auto found = serverChoices.constFind(variable);
        // A saved plan choice is skipped because planWay already covers plans, and so is a key the
        // server is known not to hold. The search then goes on with the next variable.
        if (found == serverChoices.constEnd() || found->startsWith(planPrefix) || !usableOnServer(*found, keysOnServer))
            continue;
        keyWay = Way{{{variable, *found}}, keyPhrase(*found, provider, userKey), QStringLiteral("Use %1 Key").arg(provider), false};
        break;
    }
    // Without a usable saved choice the server's key is still offered, with an empty map, if the
    // agent runs on an API key, or if its credential is unset, it is ready and no plan was found.
    // planWay must therefore be settled before this test.
    if (!keyWay
        && (agent.credential == QLatin1String("api_key") || (!agent.credential && agent.ready && !planWay)))
        keyWay = Way{{}, QStringLiteral("this server's %1 key").arg(provider), QStringLiteral("Use %1 Key").arg(provider), false};

    if (planWay && keyWay)
        return Choice::both(*planWay, *keyWay);
    if (planWay)
        return Choice::one(*planWay);
    if (keyWay)
        return Choice::one(*keyWay);
    return Choice::neither();
}

} // namespace AgentSwitchKeys
