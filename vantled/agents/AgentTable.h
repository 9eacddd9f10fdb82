#pragma once

// The agent programs this daemon knows: Claude (the claude-code-acp adapter), Codex (the
// codex-acp adapter) and opencode ("opencode acp"), each with the npm package that provides it,
// the program it runs and the API key variables it reads. Found in the daemon's shared npm
// prefix (<data>/agents, where Set Up installs them and its own updates go), or else on PATH.
// Tests add agents of their own (a scripted agent), which are then the only ones listed.

#include "base/Json.h"

#include <optional>
#include <string>
#include <vector>

struct AgentKind {
    std::string id;
    std::string name;
    std::string package;                // npm package; empty for an agent added by a test
    std::string program;                // the program's name in node_modules/.bin or on PATH
    std::vector<std::string> arguments; // after the program
    std::vector<std::string> keys;      // API key variables it reads
    std::vector<std::string> command;   // a test agent's whole command line
};

class AgentTable {
public:
    // `prefix`: the private npm prefix; `path`: the search path ($PATH).
    AgentTable(std::string prefix, std::string path);

    static const std::vector<AgentKind> &known();
    // Adds (or replaces) an agent of a test; from then on only such agents are offered.
    void addTestAgent(AgentKind kind);
    bool testing() const { return !m_testAgents.empty(); }

    const AgentKind *find(const std::string &id) const;
    // The command line that starts the agent; none when it is not installed.
    std::optional<std::vector<std::string>> command(const AgentKind &kind) const;
    // The installed package's version, read from its package.json in the prefix.
    std::optional<std::string> version(const AgentKind &kind) const;
    // The AgentInfo records "agents.available" lists.
    json::Value list() const;
    const std::string &prefix() const { return m_prefix; }
    // The search path agents get: the prefix's programs first.
    std::string agentPath() const;

private:
    std::string m_prefix;
    std::string m_path;
    std::vector<AgentKind> m_testAgents;
};
