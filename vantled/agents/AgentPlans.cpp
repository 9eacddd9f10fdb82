/*
 * Works out how each installed agent is signed in and adds that to the agents' list. Two sources
 * are combined: sign-in files on disk, judged by their content, and notes of whether the agent
 * really opened a session or refused a prompt. The newer source wins, so signing in again
 * overrides an old refusal. API keys, held in the credential store or set in the environment,
 * count when no working plan is found.
 */
#include "vantled/agents/AgentPlans.h"

#include "vantled/agents/PlanRecords.h"

#include "vantled/store/CredentialStore.h"

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t signInFileLimit = 1024 * 1024;

bool planFileHas(const json::Value &object, const char *member)
{
    const json::Value &value = object[member];
    return value.isObject() && value.size() > 0;
}

bool planFileText(const json::Value &object, const char *member)
{
    const json::Value &value = object[member];
    return value.isString() && !value.asString().empty();
}

// An oauth entry outranks an API key, and openai outranks anthropic whatever their order in the
// file. With openai as "api" and anthropic as "oauth" the result is the "claude" plan. An oauth
// entry of another provider counts for nothing here.
SignInState judgeOpencode(const json::Value &providers)
{
    bool openai = false, anthropic = false, apiKey = false;
    for (const auto &[provider, entry] : providers.asObject()) {
        if (!entry.isObject() || !entry["type"].isString())
            continue;
        const std::string &type = entry["type"].asString();
        if (type == "oauth") {
            openai = openai || provider == "openai";
            anthropic = anthropic || provider == "anthropic";
        } else if (type == "api") {
            apiKey = true;
        }
    }
    if (openai)
        return {SignInState::Kind::plan, "chatgpt"};
    if (anthropic)
        return {SignInState::Kind::plan, "claude"};
    return {apiKey ? SignInState::Kind::apiKey : SignInState::Kind::none, {}};
}

// The file's text when it is a regular file (through a link) of at most the limit, and when it
// was last written.
std::optional<std::string> readSignInFile(const std::string &path, int64_t *modified)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would wait; the regular file check
    // comes only after the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= signInFileLimit) {
        std::string bytes(size_t(info.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // A file cut short while it is read gives just the bytes that arrived, without the zeros
        // the string was filled with.
        bytes.resize(got);
        text = std::move(bytes);
        *modified = int64_t(info.st_mtim.tv_sec);
    }
    ::close(fd);
    return text;
}

} // namespace

SignInState judgeSignInFile(const std::string &agentId, const std::string &text)
{
    // The format of other agents' files is unknown here, so the file being readable is taken as a
    // sign-in, whatever it holds.
    if (agentId != "claude" && agentId != "codex" && agentId != "opencode")
        return {SignInState::Kind::plan, {}};
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->isObject())
        return {};
    const json::Value &file = *parsed;
    if (agentId == "claude")
        return {file.size() > 0 ? SignInState::Kind::plan : SignInState::Kind::none, {}};
    if (agentId == "codex") {
        // Tokens are looked at first: a file with both tokens and an API key counts as a plan.
        if (planFileHas(file, "tokens"))
            return {SignInState::Kind::plan, {}};
        return {planFileText(file, "OPENAI_API_KEY") ? SignInState::Kind::apiKey : SignInState::Kind::none, {}};
    }
    return judgeOpencode(file);
}

std::vector<std::string> signInFilesOf(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment)
{
    // A configured file replaces the usual places. A relative one gives no files at all, as it
    // would otherwise depend on the daemon's working folder.
    if (!kind.signInFile.empty())
        return kind.signInFile[0] == '/' ? std::vector<std::string>{kind.signInFile} : std::vector<std::string>{};
    return agentCredentialFiles(kind.id, home, environment);
}

SignInState readSignIn(const AgentKind &kind, const std::string &home, const EnvironmentLookup &environment)
{
    for (const std::string &file : signInFilesOf(kind, home, environment)) {
        int64_t modified = 0;
        if (const auto text = readSignInFile(file, &modified)) {
            // The empty id makes a configured file count by being readable, even for an agent
            // whose own format is known.
            SignInState state = judgeSignInFile(kind.signInFile.empty() ? kind.id : std::string(), *text);
            state.modified = modified;
            // A file that shows no sign-in is passed over together with its time, and the next one
            // is tried.
            if (state.kind != SignInState::Kind::none)
                return state;
        }
    }
    return {};
}

AgentPlans::AgentPlans(const CredentialStore &credentials)
    : m_credentials(credentials), m_environment([](const char *name) -> std::optional<std::string> {
          const char *value = std::getenv(name);
          return value ? std::optional<std::string>(value) : std::nullopt;
      })
{}

// An empty value forgets what was noted. After a refused prompt, an opened session changes
// nothing, because a session can open although prompts fail; noteSignedIn or an empty value lifts
// that.
void AgentPlans::noteAcp(const std::string &agent, std::optional<bool> openedSession)
{
    if (!openedSession)
        m_promptRefused.erase(agent);
    else if (*openedSession && m_promptRefused.count(agent))
        return;
    if (openedSession)
        m_acp[agent] = AcpNote{*openedSession, int64_t(std::time(nullptr))};
    else
        m_acp.erase(agent);
}

void AgentPlans::notePromptRefused(const std::string &agent)
{
    noteAcp(agent, false);
    m_promptRefused.insert(agent);
}

void AgentPlans::noteSignedIn(const std::string &agent)
{
    // Must come before noteAcp, which would otherwise ignore the opened session and leave the
    // refusal in place.
    m_promptRefused.erase(agent);
    noteAcp(agent, true);
}

// One of the agent's key names is enough, from the store or the environment. An environment
// variable set to nothing doesn't count.
bool AgentPlans::holdsKeyFor(const AgentKind &kind) const
{
    const auto held = m_credentials.keys();
    for (const std::string &name : kind.keys) {
        for (const CredentialStore::Key &key : held)
            if (key.name == name)
                return true;
        const auto value = m_environment ? m_environment(name.c_str()) : std::nullopt;
        if (value && !value->empty())
            return true;
    }
    return false;
}

json::Value AgentPlans::addTo(const AgentTable &table, json::Value list, const std::string &home) const
{
    for (json::Value &record : list.elements()) {
        const AgentKind *kind = table.find(record["id"].asString());
        if (!kind || !record["installed"].asBool())
            continue;
        const SignInState state = readSignIn(*kind, home, m_environment);
        const auto acp = m_acp.find(kind->id);
        // Stays empty when no note applies. An empty optional equals neither true nor false, so
        // the file alone then decides.
        std::optional<bool> opened;
        // A sign-in file written after the note makes the note stale. With a refusal noted at
        // 1000, a file from 1005 counts as a new sign-in, while one from 990, or from 1000 itself,
        // leaves the refusal standing.
        if (acp != m_acp.end() && !(state.kind != SignInState::Kind::none && state.modified > acp->second.at))
            opened = acp->second.openedSession;
        // A sign-in the agent itself refused (expired, revoked) is no sign-in.
        const bool planSignedIn = state.kind == SignInState::Kind::plan && opened != false;
        if (kind->plan) {
            // A copy, so that naming another provider's plan below changes this record and not the
            // table.
            AgentPlanKind plan = *kind->plan;
            if (state.kind == SignInState::Kind::plan && !state.planId.empty() && state.planId != plan.id) {
                // opencode signed in to another provider's plan than the one it offers.
                plan.id = state.planId;
                plan.name = state.planId == "claude" ? "Claude plan" : "ChatGPT plan";
                plan.replaces = {state.planId == "claude" ? "ANTHROPIC_API_KEY" : "OPENAI_API_KEY"};
            }
            json::Value p = json::Value::object();
            p.set("id", plan.id);
            p.set("name", plan.name);
            p.set("signed_in", planSignedIn);
            json::Value replaces = json::Value::array();
            for (const std::string &name : plan.replaces)
                replaces.push(name);
            p.set("replaces", std::move(replaces));
            if (plan.inTerminal)
                p.set("sign_in", "terminal");
            if (planRecordFolder(*kind, home, m_environment))
                p.set("limits", true);
            record.set("plan", std::move(p));
        }
        // The order matters: a refused plan falls through to the key check, so an agent with a key
        // still gets "api_key" and isn't marked unready. A session that opened without a plan
        // found also counts as "api_key". An agent that needs no credential and has no note gets
        // no credential field.
        if (planSignedIn && kind->plan)
            record.set("credential", "plan");
        else if (state.kind == SignInState::Kind::apiKey || holdsKeyFor(*kind) || opened == true)
            record.set("credential", "api_key");
        else if (kind->needsCredential || opened == false) {
            // Installed but unable to work: a chat of it waits for its sign-in or a key.
            record.set("credential", "missing");
            record.set("ready", false);
            record.set("reason", kind->name + " needs a sign-in or an API key.");
        }
    }
    return list;
}
