/*
 * Builds what an agent process is started with and names who pays for its use. The environment is
 * laid in order: the inherited variables, then the search path, then the chat's keys, each
 * replacing earlier values of the same name.
 */
#include "vantled/agents/AgentLaunch.h"

#include "vantled/agents/AgentTable.h"
#include "vantled/store/CredentialStore.h"

extern char **environ;

std::map<std::string, std::string> helperEnvironment(const AgentTable &table)
{
    std::map<std::string, std::string> env;
    for (char **e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        // Drops entries without "=" and names that begin with VANTLED. Only the first "=" splits,
        // so "A=b=c" gives "b=c".
        if (eq != std::string::npos && entry.compare(0, 7, "VANTLED") != 0)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["PATH"] = table.agentPath();
    return env;
}

std::string usageBilling(const AgentKind &kind, const std::map<std::string, std::string> &env)
{
    if (kind.id == "opencode")
        return {};
    // The order of the kind's keys decides when several are set. A value of blanks only counts as
    // unset, so the plan may be named instead.
    for (const std::string &name : kind.keys) {
        const auto found = env.find(name);
        if (found != env.end() && found->second.find_first_not_of(" \t\r\n") != std::string::npos)
            return CredentialStore::fingerprintOf(found->second);
    }
    if (kind.plan)
        return "plan:" + kind.plan->id;
    return {};
}

std::optional<AgentProcess::Launch> agentLaunch(const AgentTable &table, const CredentialStore &credentials,
                                                const AgentKind &kind, const std::string &folder, const json::Value &keys)
{
    const auto command = table.command(kind);
    if (!command)
        return std::nullopt;
    AgentProcess::Launch launch;
    launch.argv = *command;
    launch.cwd = folder;
    launch.env = helperEnvironment(table);
    for (const auto &[name, value] : credentials.environmentFor(keys, kind.keys))
        launch.env[name] = value;
    return launch;
}
