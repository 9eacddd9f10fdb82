#include "agents/AgentConnectState.h"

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
    if (!agent.installed)
        return AgentConnectState::notInstalled;
    if (!agent.keys || agent.keys->isEmpty())
        return AgentConnectState::notNeeded;
    if (agent.plan && agent.plan->signedIn)
        return AgentConnectState::plan;
    if (agent.ready)
        return AgentConnectState::apiKey;
    return AgentConnectState::missing;
}
