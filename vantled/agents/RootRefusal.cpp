/*
 * Turns an agent's refusal to run as root into a remedy and a message, chosen by whether a sandbox
 * could help and what state it is in, and names the variable that tells the agent it is confined.
 */
#include "vantled/agents/RootRefusal.h"

#include "vantled/agents/AgentTable.h"

std::optional<RootRefusal> rootRefusal(const AgentKind &kind, const std::string &errorTail, bool sandboxInstalled, bool sandboxOn)
{
    // The empty test must come first: find matches an empty phrase in any text, so every error
    // would pass for a refusal.
    if (kind.rootRefusal.empty() || errorTail.find(kind.rootRefusal) == std::string::npos)
        return std::nullopt;
    const std::string who = kind.name;
    // Without a variable to tell it, the sandbox changes nothing: only another login helps.
    if (kind.sandboxVariable.empty() || (sandboxInstalled && sandboxOn))
        return RootRefusal{"ordinary_login",
                           who
                               + " won't run as root on this server. Open Set Up to make an ordinary "
                                 "login of the server for the agents, and run them under it."};
    if (!sandboxInstalled)
        return RootRefusal{"install_sandbox",
                           who
                               + " won't run as root outside the agent sandbox, and this server has none: bubblewrap "
                                 "isn't installed. Open Set Up to install it, or to make an ordinary login for the agents."};
    // What remains is a sandbox that is installed but switched off.
    return RootRefusal{"turn_on_sandbox",
                       who
                           + " won't run as root outside the agent sandbox, and the sandbox is turned off on this server. "
                             "Turn it on in the server's settings, or use an ordinary login for the agents."};
}

std::string sandboxedRootVariable(const AgentKind &kind, bool root, bool confined)
{
    // Both must hold, so a root agent outside the sandbox is never told it is in one.
    return root && confined ? kind.sandboxVariable : std::string();
}
