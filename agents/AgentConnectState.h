#pragma once

// How an agent stands for credentials on its server, and the small judgements built on it.

#include "connection/wire/AgentInfo.h"

#include <QString>

#include <exception>
#include <optional>

enum class AgentConnectState { plan, apiKey, missing, notNeeded, notInstalled };

// The daemon's own word when it gives one of the four known ones; otherwise judged from the
// agent's installation, key variables, plan and readiness.
AgentConnectState connectState(const AgentInfo &agent);

// Whether a failed chat request failed because the agent lacks its sign-in or key: the daemon's
// "no credential" error, or its "not ready" error for an agent (as listed after it) that goes
// through no custom provider and misses a credential.
bool isMissingCredential(const std::exception_ptr &error, const std::optional<AgentInfo> &agent);

// The provider word of a plan in sentences: "ChatGPT", "Claude", else the plan's name.
QString planProviderLabel(const AgentPlan &plan);

// "Custom Provider · <host>" for an agent that goes through the server's custom provider.
std::optional<QString> providerTitle(const AgentInfo &agent);
