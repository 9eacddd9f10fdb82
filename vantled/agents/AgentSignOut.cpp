/*
 * Maps an agent id to the path of its sign-in file, then unlinks that path; working out the path
 * touches no disk.
 */
#include "vantled/agents/AgentSignOut.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// The folder a variable names, when it names an absolute one; else the fallback.
std::string signOutFolder(const EnvironmentLookup &environment, const char *name, std::string fallback)
{
    // Calling an empty std::function would throw, so no lookup counts as an unset variable.
    const auto value = environment ? environment(name) : std::nullopt;
    // A relative value is ignored: CODEX_HOME=work with home /root still gives
    // /root/.codex/auth.json.
    if (value && !value->empty() && (*value)[0] == '/')
        return *value;
    return fallback;
}

} // namespace

std::vector<std::string> agentCredentialFiles(const std::string &agentId, const std::string &home,
                                              const EnvironmentLookup &environment)
{
    // Checked before the variables, so without an absolute home even an absolute CODEX_HOME yields
    // no file.
    if (home.empty() || home[0] != '/')
        return {};
    if (agentId == "claude")
        return {signOutFolder(environment, "CLAUDE_CONFIG_DIR", home + "/.claude") + "/.credentials.json"};
    if (agentId == "codex")
        return {signOutFolder(environment, "CODEX_HOME", home + "/.codex") + "/auth.json"};
    if (agentId == "opencode")
        return {signOutFolder(environment, "XDG_DATA_HOME", home + "/.local/share") + "/opencode/auth.json"};
    return {};
}

AgentSignOut signOutAgent(const std::string &agentId, const std::string &home, const EnvironmentLookup &environment)
{
    return removeSignInFiles(agentCredentialFiles(agentId, home, environment));
}

AgentSignOut removeSignInFiles(const std::vector<std::string> &files)
{
    AgentSignOut result;
    for (const std::string &file : files) {
        // A file already missing is neither listed nor an error, so signing out twice succeeds.
        // Other failures don't stop the loop, but only the first is reported.
        if (::unlink(file.c_str()) == 0)
            result.removed.push_back(file);
        else if (errno != ENOENT && result.error.empty())
            result.error = "Cannot remove " + file + ": " + std::strerror(errno) + ".";
    }
    return result;
}
