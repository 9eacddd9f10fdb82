#pragma once

// The agent's program inside bubblewrap, in a process namespace of its own (its /proc shows only
// it and what it started): the system read-only, the home folder and the chat's folder writable
// (agents keep their own state in the home folder), a private /tmp, and the daemon's data hidden
// (its keys, devices and chats) but for the agents' own programs, which it reads (and the few
// files named visible). With SSH hidden, ~/.ssh is an empty folder to it; that alone also runs in
// bubblewrap, in its own process namespace too, when the sandbox is off.

#include <string>
#include <vector>

struct AgentSandboxPlan {
    std::string bubblewrap; // the bwrap program; empty when it is not installed
    bool confine = false;   // the sandbox is on
    bool hideSsh = false;
    std::string home;
    std::string dataFolder;
    std::string agentsFolder; // inside the data folder
    std::string cwd;
    // Files of the data folder the agent's helpers run or reach (the daemon's own program and its
    // browser tool socket, for the MCP server the agent starts): read-only, the rest stays hidden.
    std::vector<std::string> visible;
};

// The command line that runs `argv` as the plan says: `argv` itself when there is nothing to do
// or bubblewrap is missing.
std::vector<std::string> sandboxedCommand(const AgentSandboxPlan &plan, const std::vector<std::string> &argv);
