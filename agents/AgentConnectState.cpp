/*
 * Sorts an agent into one credential state and builds on that to explain failed requests and to
 * word plans and custom providers. The daemon's own word is taken first; an unknown or absent one
 * falls through to the agent's other fields.
 */
#include "agents/AgentConnectState.h"

#include "core/Errors.h"

#include <QCoreApplication>

namespace {
// Daemon error codes: the agent has no credential; the agent is not ready (for any reason).
constexpr int credentialMissingCode = -32011;
constexpr int agentNotReadyCode = -32004;
} // namespace

AgentConnectState connectState(const AgentInfo &agent)
{
    if (agent.credential == QLatin1String("plan"))
        return AgentConnectState::plan;
    if (agent.credential == QLatin1String("api_key"))
        return AgentConnectState::apiKey;
    if (agent.credential == QLatin1String("missing"))
        return AgentConnectState::missing;
    if (agent.credential == QLatin1String("not_needed"))
        return AgentConnectState::notNeeded;
    // The order of these checks matters: each one relies on those before it having failed.
    if (!agent.installed)
        return AgentConnectState::notInstalled;
    // An agent without key variables needs no credential, even when it is not ready.
    if (!agent.keys || agent.keys->isEmpty())
        return AgentConnectState::notNeeded;
    if (agent.plan && agent.plan->signedIn)
        return AgentConnectState::plan;
    // Ready with key variables but no signed-in plan is put down to a key.
    if (agent.ready)
        return AgentConnectState::apiKey;
    return AgentConnectState::missing;
}

bool isMissingCredential(const std::exception_ptr &error, const std::optional<AgentInfo> &agent)
{
    const auto code = daemonErrorCode(error);
    if (code == credentialMissingCode)
        return true;
    // "Not ready" can have other causes, so it counts only when the agent's own state confirms a
    // missing credential; without agent details the answer is false.
    return code == agentNotReadyCode && agent && !agent->provider && connectState(*agent) == AgentConnectState::missing;
}

QString planProviderLabel(const AgentPlan &plan)
{
    if (plan.id == QLatin1String("chatgpt"))
        return QStringLiteral("ChatGPT");
    if (plan.id == QLatin1String("claude"))
        return QStringLiteral("Claude");
    return plan.name;
}

std::optional<QString> providerTitle(const AgentInfo &agent)
{
    if (!agent.provider)
        return std::nullopt;
    return QCoreApplication::translate("AgentConnectState", "Custom Provider · ") + agent.provider->host;
}
