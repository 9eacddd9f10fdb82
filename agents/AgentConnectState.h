#pragma once

#include "daemon/wire/AgentInfo.h"

// How an agent stands for credentials on its server.
enum class AgentConnectState { plan, apiKey, missing, notNeeded, notInstalled };

// The daemon's own word when it gives one of the four known ones; otherwise judged from the
// agent's installation, key variables, plan and readiness.
AgentConnectState connectState(const AgentInfo &agent);
