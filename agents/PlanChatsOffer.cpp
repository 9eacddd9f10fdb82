/*
 * Works out which chats can move to a plan and what keys they carry afterwards. Both functions go
 * by the plan's `replaces` list: one passes over a chat that already names a variable from it,
 * whatever the value, the other swaps those variables for a single plan entry.
 */
#include "agents/PlanChatsOffer.h"

#include <algorithm>

std::optional<PlanChatsOffer> PlanChatsOffer::make(const QString &agentID, const AgentPlan &plan,
                                                   const QList<SessionInfo> &sessions)
{
    PlanChatsOffer offer;
    for (const auto &chat : sessions) {
        if (chat.agent != agentID)
            continue;
        // A chat without a key map counts as one that names nothing, so it qualifies.
        const StringMap keys = chat.keys.value_or(StringMap());
        const bool namesPlanVariable = std::any_of(plan.replaces.cbegin(), plan.replaces.cend(),
                                                   [&](const QString &name) { return keys.contains(name); });
        if (namesPlanVariable)
            continue;
        if (isBusy(chat.status))
            ++offer.busy;
        else
            offer.ready.append(chat.id);
    }
    if (offer.ready.isEmpty())
        return std::nullopt;
    return offer;
}

StringMap planChatKeys(const std::optional<StringMap> &keys, const AgentPlan &plan, const AgentInfo &agent)
{
    StringMap out = keysForAgent(keys.value_or(StringMap()), agent);
    // Dropping comes before the insert below: the variable set there can be one of these, and the
    // other order would delete the plan entry.
    for (const QString &name : plan.replaces)
        out.remove(name);
    const QString variable = plan.replaces.isEmpty() ? QStringLiteral("ANTHROPIC_API_KEY") : plan.replaces.first();
    out.insert(variable, QStringLiteral("plan:") + plan.id);
    return out;
}
