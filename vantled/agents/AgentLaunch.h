#pragma once

// How an agent program is started: its command line from the agent table, in a folder, with the
// daemon's environment (less its own VANTLED_ variables), the search path with the private npm
// prefix first, and the API keys a chat chose.

#include "vantled/agents/AgentProcess.h"
#include "common/Json.h"

#include <optional>
#include <string>

class AgentTable;
class CredentialStore;
struct AgentKind;

// None when the agent is not installed.
std::optional<AgentProcess::Launch> agentLaunch(const AgentTable &table, const CredentialStore &credentials,
                                                const AgentKind &kind, const std::string &folder, const json::Value &keys);
// Who pays for what an agent started with `env` uses, as usage rows name it: the fingerprint of
// the first API key variable of the agent that is set, else "plan:" and the agent's plan, else
// empty (unknown). opencode picks a provider per model, from sign-ins of its own: unknown.
std::string usageBilling(const AgentKind &kind, const std::map<std::string, std::string> &env);
// The daemon's environment for a helper program (npm): the search path with the prefix first.
std::map<std::string, std::string> helperEnvironment(const AgentTable &table);
