#pragma once

// The agent programs this daemon knows: Claude (the claude-code-acp adapter), Codex (the
// codex-acp adapter) and opencode ("opencode acp"), each with the npm package that provides it,
// the program it runs and the API key variables it reads. Found in the daemon's shared npm
// prefix (<data>/agents, where Set Up installs them and its own updates go), or else on PATH.
// Tests add agents of their own (a scripted agent), which are then the only ones listed.
// Claude Code, run as root, skips its permission checks only when told it runs in a sandbox.

#include "common/Json.h"

#include <optional>
#include <string>
#include <vector>

// The provider plan an agent program can sign in to instead of an API key.
struct AgentPlanKind {
    std::string id;                    // "claude", "chatgpt"
    std::string name;                  // "Claude plan", "ChatGPT plan"
    std::vector<std::string> replaces; // the API key variables the plan stands in for
    bool inTerminal = false;           // signs in in a terminal the person types into; else by a device code
};

struct AgentKind {
    std::string id;
    std::string name;
    std::string package;                // npm package; empty for an agent added by a test
    std::string program;                // the program's name in node_modules/.bin or on PATH
    std::vector<std::string> arguments; // after the program
    std::vector<std::string> keys;      // API key variables it reads
    std::vector<std::string> command;   // a test agent's whole command line
    std::optional<AgentPlanKind> plan;
    // Whether it can do nothing without a sign-in or an API key (opencode has free models).
    bool needsCredential = false;
    // The program's own sign-in (its name, then its arguments), for when the agent names none
    // over ACP.
    std::vector<std::string> signIn;
    std::string signInFile;  // a test agent's sign-in file (absolute); known agents keep theirs in their folders
    std::string planRecord;  // a test agent's plan record folder, laid out as Codex's (absolute)
    std::string usageRecord; // a test agent's usage record folder, laid out as Claude Code's (absolute)
    // Run as root, it refuses to start unless told it runs in a sandbox: the variable that tells it
    // (set to "1"), and a piece of what it writes on standard error as it refuses.
    std::string sandboxVariable;
    std::string rootRefusal;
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
    // The AgentInfo records "agents.available" lists, without their plans (see AgentPlans).
    json::Value list() const;
    // The agents listed, in list order.
    const std::vector<AgentKind> &kinds() const { return testing() ? m_testAgents : known(); }
    // A program found in the prefix's programs or on the search path; none when it is not there.
    std::optional<std::string> findProgram(const std::string &program) const;
    const std::string &prefix() const { return m_prefix; }
    // The search path agents get: the prefix's programs first.
    std::string agentPath() const;

private:
    std::string m_prefix;
    std::string m_path;
    std::vector<AgentKind> m_testAgents;
};
