#pragma once

// Signing an agent out of its provider plan: each agent program keeps its own sign-in in a file
// of this account (Claude Code in <config>/.credentials.json, Codex in <codex home>/auth.json,
// opencode in <data>/opencode/auth.json); signing out removes that file, as the program's own
// sign-out does. The Agent Client Protocol has no sign-out of its own. The folders follow the
// variables the programs read (CLAUDE_CONFIG_DIR, CODEX_HOME, XDG_DATA_HOME) when they name an
// absolute folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads a variable of the daemon's environment; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char *name)>;

// The files that hold the agent's sign-in; none for an agent this daemon does not know.
std::vector<std::string> agentCredentialFiles(const std::string &agentId, const std::string &home,
                                              const EnvironmentLookup &environment);

struct AgentSignOut {
    std::vector<std::string> removed;
    std::string error; // empty when every file is gone
};
// Removes the sign-in files (a symbolic link is removed, never what it points to).
AgentSignOut removeSignInFiles(const std::vector<std::string> &files);
// Removes the agent's sign-in files.
AgentSignOut signOutAgent(const std::string &agentId, const std::string &home, const EnvironmentLookup &environment);
