/*
 * Keeps the built-in list of agent programs and works out where each is installed, how to start it
 * and which version it is. Lookups by id and the JSON list both go through kinds(), so once a test
 * adds an agent the built-in ones vanish from both. An agent counts as installed when command()
 * can build a start line, which for a built-in one means that findProgram() met an executable in
 * the prefix or on the search path. Nothing found is remembered: each call asks the file system
 * again, so a program installed later shows up without a restart.
 */
#include "vantled/agents/AgentTable.h"

#include "common/Files.h"

#include <unistd.h>

namespace {

// Only an absolute path passes, so the answer never depends on the working directory. access()
// judges by the real user and group ids, not the effective ones.
bool agentTableRunnable(const std::string &path)
{
    return !path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

AgentTable::AgentTable(std::string prefix, std::string path) : m_prefix(std::move(prefix)), m_path(std::move(path)) {}

const std::vector<AgentKind> &AgentTable::known()
{
    // Built on the first call and unchanged until the process ends, so pointers that find()
    // returns into it stay valid.
    static const std::vector<AgentKind> agents = {
        // Claude Code signs in with the program it names over ACP, in a terminal: it prints a link
        // and takes the code the page shows. As root it opens no session ("--dangerously-skip-
        // permissions cannot be used with root/sudo privileges") unless IS_SANDBOX says it is
        // confined.
        {"claude",
         "Claude",
         "@zed-industries/claude-code-acp",
         "claude-code-acp",
         {},
         {"ANTHROPIC_API_KEY"},
         {},
         AgentPlanKind{"claude", "Claude plan", {"ANTHROPIC_API_KEY"}, true},
         true,
         {},
         {},
         {},
         {},
         "IS_SANDBOX",
         "cannot be used with root/sudo privileges"},
        // Codex signs in to ChatGPT with a device code that its sign-in prints.
        {"codex",
         "Codex",
         "@zed-industries/codex-acp",
         "codex-acp",
         {},
         {"OPENAI_API_KEY", "CODEX_API_KEY"},
         {},
         AgentPlanKind{"chatgpt", "ChatGPT plan", {"OPENAI_API_KEY", "CODEX_API_KEY"}, false},
         true,
         {"codex", "login", "--device-auth"},
         {}},
        // opencode's own sign-in asks which provider in its terminal.
        {"opencode",
         "OpenCode",
         "opencode-ai",
         "opencode",
         {"acp"},
         {"ANTHROPIC_API_KEY", "OPENAI_API_KEY"},
         {},
         AgentPlanKind{"chatgpt", "ChatGPT plan", {"OPENAI_API_KEY"}, true},
         false,
         {"opencode", "auth", "login"},
         {}},
    };
    return agents;
}

void AgentTable::addTestAgent(AgentKind kind)
{
    // An agent with the same id is dropped and the new one goes to the end of the list. Both steps
    // can move elements, so a pointer that find() gave to a test agent must not be kept across
    // this call.
    std::erase_if(m_testAgents, [&](const AgentKind &a) { return a.id == kind.id; });
    m_testAgents.push_back(std::move(kind));
}

const AgentKind *AgentTable::find(const std::string &id) const
{
    for (const AgentKind &a : kinds())
        if (a.id == id)
            return &a;
    return nullptr;
}

std::optional<std::vector<std::string>> AgentTable::command(const AgentKind &kind) const
{
    // Such a command is used whole: `arguments` are not added, and its first word is not looked up
    // on the search path.
    if (!kind.command.empty())
        return agentTableRunnable(kind.command[0]) ? std::optional(kind.command) : std::nullopt;
    // The shared prefix, where Set Up installs the agent and the daemon's own updates go, comes
    // before PATH.
    const auto program = findProgram(kind.program);
    if (!program)
        return std::nullopt;
    std::vector<std::string> line{*program};
    line.insert(line.end(), kind.arguments.begin(), kind.arguments.end());
    return line;
}

std::optional<std::string> AgentTable::findProgram(const std::string &program) const
{
    // A slash in the name could lead out of the folders searched below.
    if (program.empty() || program.find('/') != std::string::npos)
        return std::nullopt;
    const std::string own = m_prefix + "/node_modules/.bin/" + program;
    if (agentTableRunnable(own))
        return own;
    size_t start = 0;
    while (start <= m_path.size()) {
        // The last folder has no colon after it, so min() turns npos into the size. With "/a:/b"
        // (size 5) the folders are cut at 0 to 2 and 3 to 5, and start goes 0, 3, 6, which ends
        // the loop.
        const size_t end = std::min(m_path.find(':', start), m_path.size());
        const std::string folder = m_path.substr(start, end - start);
        // Empty and relative entries, which a shell would take from the current folder, are passed
        // over.
        if (!folder.empty() && folder[0] == '/' && agentTableRunnable(folder + "/" + program))
            return folder + "/" + program;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> AgentTable::version(const AgentKind &kind) const
{
    if (kind.package.empty())
        return std::nullopt;
    // Read from the prefix alone, so a program found only on the search path is listed without a
    // version.
    const auto text = readFile(m_prefix + "/node_modules/" + kind.package + "/package.json");
    const auto manifest = text ? json::parse(*text) : std::nullopt;
    if (!manifest || !(*manifest)["version"].isString())
        return std::nullopt;
    return (*manifest)["version"].asString();
}

std::string AgentTable::agentPath() const
{
    // An empty search path adds no colon, because an empty entry would stand for the current
    // folder.
    return m_prefix + "/node_modules/.bin" + (m_path.empty() ? "" : ":" + m_path);
}

json::Value AgentTable::list() const
{
    json::Value agents = json::Value::array();
    for (const AgentKind &kind : kinds()) {
        json::Value a = json::Value::object();
        a.set("id", kind.id);
        a.set("name", kind.name);
        const bool installed = command(kind).has_value();
        if (const auto v = version(kind))
            a.set("version", *v);
        a.set("installed", installed);
        // Sign-in and API keys are not weighed here: `ready` repeats `installed`.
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
