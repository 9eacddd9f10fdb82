#pragma once

// An agent program that will not run as root: recognised by what it writes on standard error as
// it refuses, and told to the person with what they can do about it. Claude Code refuses to skip
// its permission checks under uid 0 unless it is told it runs in a sandbox; the daemon tells it so
// only when it starts it inside bubblewrap, so it refuses when the sandbox is missing or off.

#include <optional>
#include <string>

struct AgentKind;

struct RootRefusal {
    // What would let it run: "install_sandbox" (bubblewrap is not installed; Set Up installs it),
    // "turn_on_sandbox" (the sandbox is turned off in the server's settings) or "ordinary_login"
    // (it refuses even in the sandbox: the agents need a login of their own that is not root).
    std::string fix;
    std::string message;
};

// The refusal `errorTail` shows of the agent `kind`, none when it shows none. `sandboxInstalled`:
// bubblewrap is there; `sandboxOn`: the sandbox switch is on.
std::optional<RootRefusal> rootRefusal(const AgentKind &kind, const std::string &errorTail, bool sandboxInstalled,
                                       bool sandboxOn);
// Whether the agent, started as root inside the sandbox, is told so: the variable it reads for it
// (set to "1"), empty when it reads none or is not run so.
std::string sandboxedRootVariable(const AgentKind &kind, bool root, bool confined);
