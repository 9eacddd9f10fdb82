#pragma once

// The plan limits an agent program keeps a readable record of. No agent reports its plan's limits
// over the Agent Client Protocol, but Codex writes the rate-limit snapshot of each answer into its
// session files ($CODEX_HOME/sessions/YYYY/MM/DD/rollout-*.jsonl, ~/.codex by default): the latest
// snapshot there becomes the plan's limit reading. Other agents keep no such record.

#include "vantled/agents/AgentSignOut.h"
#include "common/Json.h"

#include <optional>
#include <string>

struct AgentKind;

// The folder whose "sessions" the agent's plan record is read from; none for an agent that keeps
// no readable record.
std::optional<std::string> planRecordFolder(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment);

// The readings of "agents.limits" from the record under `folder`: one limit with the latest
// snapshot's windows ({used_percent, window_minutes, resets_at}), plan type and the time it was
// written (seen_at), or none when no session file holds one. Reads the newest few files' ends only.
json::Value readPlanRecord(const std::string &folder, const std::string &planId, const std::string &planName);
