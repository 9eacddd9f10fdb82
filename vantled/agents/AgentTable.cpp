#include "agents/AgentTable.h"

#include "base/Files.h"

#include <unistd.h>

namespace {

bool agentTableRunnable(const std::string &path)
{
    return !path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

AgentTable::AgentTable(std::string prefix, std::string path) : m_prefix(std::move(prefix)), m_path(std::move(path)) {}

const std::vector<AgentKind> &AgentTable::known()
{
    static const std::vector<AgentKind> agents = {
        {"claude", "Claude", "@zed-industries/claude-code-acp", "claude-code-acp", {}, {"ANTHROPIC_API_KEY"}, {}},
        {"codex", "Codex", "@zed-industries/codex-acp", "codex-acp", {}, {"OPENAI_API_KEY", "CODEX_API_KEY"}, {}},
        {"opencode", "OpenCode", "opencode-ai", "opencode", {"acp"}, {"ANTHROPIC_API_KEY", "OPENAI_API_KEY"}, {}},
    };
    return agents;
}

void AgentTable::addTestAgent(AgentKind kind)
{
    std::erase_if(m_testAgents, [&](const AgentKind &a) { return a.id == kind.id; });
    m_testAgents.push_back(std::move(kind));
}

const AgentKind *AgentTable::find(const std::string &id) const
{
    for (const AgentKind &a : testing() ? m_testAgents : known())
        if (a.id == id)
            return &a;
    return nullptr;
}

std::optional<std::vector<std::string>> AgentTable::command(const AgentKind &kind) const
{
    if (!kind.command.empty())
        return agentTableRunnable(kind.command[0]) ? std::optional(kind.command) : std::nullopt;
    // The shared prefix, where Set Up installs the agent and the daemon's own updates go, comes
    // before PATH.
    std::string program = m_prefix + "/node_modules/.bin/" + kind.program;
    if (!agentTableRunnable(program)) {
        program.clear();
        size_t start = 0;
        while (start <= m_path.size()) {
            const size_t end = std::min(m_path.find(':', start), m_path.size());
            const std::string folder = m_path.substr(start, end - start);
            if (!folder.empty() && folder[0] == '/' && agentTableRunnable(folder + "/" + kind.program)) {
                program = folder + "/" + kind.program;
                break;
            }
            start = end + 1;
        }
    }
    if (program.empty())
        return std::nullopt;
    std::vector<std::string> line{program};
    line.insert(line.end(), kind.arguments.begin(), kind.arguments.end());
    return line;
}

std::optional<std::string> AgentTable::version(const AgentKind &kind) const
{
    if (kind.package.empty())
        return std::nullopt;
    const auto text = readFile(m_prefix + "/node_modules/" + kind.package + "/package.json");
    const auto manifest = text ? json::parse(*text) : std::nullopt;
    if (!manifest || !(*manifest)["version"].isString())
        return std::nullopt;
    return (*manifest)["version"].asString();
}

std::string AgentTable::agentPath() const
{
    return m_prefix + "/node_modules/.bin" + (m_path.empty() ? "" : ":" + m_path);
}

json::Value AgentTable::list() const
{
    json::Value agents = json::Value::array();
    for (const AgentKind &kind : testing() ? m_testAgents : known()) {
        json::Value a = json::Value::object();
        a.set("id", kind.id);
        a.set("name", kind.name);
        const bool installed = command(kind).has_value();
        if (const auto v = version(kind))
            a.set("version", *v);
        a.set("installed", installed);
        a.set("ready", installed);
        if (!installed)
            a.set("reason", kind.name + " is not installed on this server.");
        json::Value keys = json::Value::array();
        for (const std::string &k : kind.keys)
            keys.push(k);
        a.set("keys", std::move(keys));
        agents.push(std::move(a));
    }
    return agents;
}
