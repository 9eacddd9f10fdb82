// The agents of this server: "agents.options" (the models and efforts an agent offers, learnt by
// starting it once), "agents.update" and "agents.uninstall" (npm in the daemon's private prefix,
// never a global install), and "agents.login", "agents.login_wait", "agents.login_cancel" (the
// agent's own ACP sign-in, or its sign-in program in a daemon terminal when the agent offers
// one). Installs and removals tell the watchers of the agent list.

#include "vantled/agents/AcpRuntime.h"
#include "vantled/agents/AgentLaunch.h"
#include "vantled/agents/AgentPlans.h"
#include "vantled/agents/AgentProbe.h"
#include "vantled/agents/DeviceCodeReader.h"
#include "vantled/agents/ProgramRun.h"
#include "common/Files.h"
#include "vantled/base/HostInfo.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/terminals/TerminalBook.h"
#include "vantled/transport/EventLoop.h"
#include "vantled/transport/TimerService.h"

#include <map>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int64_t agentProbeTimeoutMs = 60 * 1000;
constexpr int64_t agentLoginTimeoutMs = 10 * 60 * 1000;
// How long a sign-in program may take to print its address and code.
constexpr int64_t deviceCodeWaitMs = 60 * 1000;

// What the agent methods keep between calls.
struct AgentWork {
    std::map<std::string, json::Value> options; // agent -> its options, once learnt
    std::map<std::string, std::unique_ptr<AgentProbe>> probes;
    std::map<std::string, std::unique_ptr<ProgramRun>> installs;
    struct Login {
        std::unique_ptr<AgentProbe> probe;
        std::vector<Call> waiting;
        std::optional<json::Value> result; // {signed_in, message} once over
        std::string terminal;              // the sign-in terminal's id, for a terminal sign-in
        bool device = false;               // its program prints an address and a code
        DeviceCodeReader reader;
        std::vector<Call> asking;        // "agents.login" calls waiting for the code
        std::unique_ptr<Timer> codeWait; // how long the program may take to print it
    };
    std::map<std::string, Login> logins;
};

const AgentKind &requireAgent(Services &s, const Call &call)
{
    if (!s.agents)
        throw RpcFailure(rpc::methodNotFound, "This daemon runs no agents.");
    const std::string id = call.text("agent");
    const AgentKind *kind = s.agents->table().find(id);
    if (!kind)
        throw RpcFailure(rpc::notFound, "No such agent.", id);
    return *kind;
}

json::Value agentRecord(Services &s, const std::string &id)
{
    const json::Value agents = s.agents->table().list();
    for (const json::Value &a : agents.asArray())
        if (a["id"].asString() == id)
            return a;
    return json::Value::object();
}

void agentsChanged(Services &s)
{
    json::Value params = json::Value::object();
    params.set("agents", s.chats.runtime().agents());
    s.clients.notifyWatchers("agents", "agents.changed", params);
}

// A version or tag npm may take after "@": no paths, URLs or options.
bool plainVersion(const std::string &to)
{
    if (to.empty() || to.size() > 64 || to[0] == '-' || to[0] == '.')
        return false;
    for (char c : to)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+'))
            return false;
    return true;
}

std::optional<std::string> findNpm(const std::string &path)
{
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string candidate = path.substr(start, end - start) + "/npm";
        if (candidate[0] == '/' && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::string lastOutputLine(const std::string &output)
{
    const size_t end = output.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return "no output";
    const size_t lineStart = output.rfind('\n', end);
    const size_t start = output.find_first_not_of(" \t", lineStart == std::string::npos ? 0 : lineStart + 1);
    return output.substr(start, end + 1 - start);
}

// Runs npm with `arguments` in the prefix; answers the call with the agent's record.
void runNpm(Services &s, std::shared_ptr<AgentWork> work, const Call &call, const AgentKind &kind,
            std::vector<std::string> arguments, const char *doing)
{
    if (kind.package.empty())
        throw RpcFailure(rpc::invalidParams, kind.name + " is not installed with npm.");
    if (work->installs.count(kind.id))
        throw RpcFailure(rpc::invalidParams, kind.name + " is being installed or removed already.");
    AgentTable &table = s.agents->table();
    const auto npm = findNpm(table.agentPath().substr(table.agentPath().find(':') + 1));
    if (!npm)
        throw RpcFailure(rpc::internalError, "npm is not installed on this server.");
    if (!makeFolder(table.prefix(), 0700))
        throw RpcFailure(rpc::internalError, "Cannot make the folder " + table.prefix() + ".");
    // npm runs in the folder, which its package.json makes the project: `--prefix` would also make
    // npm read its global settings (the machine's proxy, CA file or mirror) from the folder.
    const std::string manifest = table.prefix() + "/package.json";
    if (::access(manifest.c_str(), F_OK) != 0 && !writeFileAtomically(manifest, "{\"private\":true}\n", 0600, nullptr))
        throw RpcFailure(rpc::internalError, "Cannot write " + manifest + ".");
    std::vector<std::string> argv{*npm};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const std::string &flag : {std::string("--no-fund"), std::string("--no-audit"), std::string("--no-update-notifier")})
        argv.push_back(flag);
    const std::string id = kind.id;
    const std::string name = kind.name;
    const std::string action = doing;
    work->installs[id] = std::make_unique<ProgramRun>(
        s.loop, argv, helperEnvironment(table), table.prefix(),
        [&s, work, call, id, name, action](int status, const std::string &output) {
            const bool ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            work->options.erase(id);
            if (ok) {
                json::Value reply = json::Value::object();
                const json::Value record = agentRecord(s, id);
                reply.set("agent", record);
                if (record["version"].isString())
                    reply.set("version", record["version"]);
                call.reply(reply);
            } else {
                call.fail(rpc::internalError, "npm could not " + action + " " + name + ": " + lastOutputLine(output));
            }
            agentsChanged(s);
            s.loop.post([work, id] { work->installs.erase(id); });
        });
}

// The command of an ACP method that signs in in a terminal (`_meta["terminal-auth"]`): its
// program found on the agents' search path, then its arguments; none for other methods or a
// program not found.
std::optional<std::vector<std::string>> terminalSignIn(const json::Value &method, const std::string &path)
{
    const json::Value &how = method["_meta"]["terminal-auth"];
    if (!how.isObject() || !how["command"].isString() || how["command"].asString().empty())
        return std::nullopt;
    std::string program = how["command"].asString();
    if (program[0] != '/') {
        if (program.find('/') != std::string::npos)
            return std::nullopt;
        std::optional<std::string> found;
        size_t start = 0;
        while (!found && start <= path.size()) {
            const size_t end = std::min(path.find(':', start), path.size());
            const std::string candidate = path.substr(start, end - start) + "/" + program;
            if (candidate[0] == '/' && ::access(candidate.c_str(), X_OK) == 0)
                found = candidate;
            start = end + 1;
        }
        if (!found)
            return std::nullopt;
        program = *found;
    }
    std::vector<std::string> command{program};
    if (how["args"].isArray())
        for (const json::Value &arg : how["args"].asArray())
            if (arg.isString())
                command.push_back(arg.asString());
    return command;
}

// A terminal size asked for: a whole number from 1 to 1000, else `otherwise`.
int loginTerminalSize(const Call &call, const char *key, int otherwise)
{
    const auto value = call.optionalInteger(key);
    return value && *value >= 1 && *value <= 1000 ? int(*value) : otherwise;
}

// Tells the waiting calls how the sign-in ended and keeps the outcome for later ones.
void endLogin(AgentWork::Login &login, json::Value outcome)
{
    login.result = outcome;
    for (const Call &waiting : login.waiting)
        waiting.reply(outcome);
    login.waiting.clear();
}


// The keys an agent signing in to its plan starts with: the plan in place of the API keys it
// replaces, so that a key the daemon holds does not pass for the plan.
json::Value signInKeys(const AgentKind &kind)
{
    json::Value keys = json::Value::object();
    if (kind.plan)
        for (const std::string &name : kind.plan->replaces)
            keys.set(name, "plan:" + kind.plan->id);
    return keys;
}

// Whether the agent is signed in already: to its plan by its own sign-in files, when it has a
// plan; else as the agent says (it opened a session).
bool signedInWithPlan(Services &s, const AgentKind &kind, bool openedSession)
{
    if (!kind.plan)
        return openedSession;
    return openedSession && readSignIn(kind, s.host.home, s.agents->plans().environment()).kind == SignInState::Kind::plan;
}

// Keeps what the agent said of its sign-in when it was started on its own; the list's watchers
// hear when that changes the list.
void noteSignIn(Services &s, const std::string &agent, const AgentProbe::Result &result)
{
    if (!result.signedIn && !result.signInNeeded)
        return;
    const json::Value before = s.chats.runtime().agents();
    s.agents->plans().noteAcp(agent, result.signedIn);
    if (!(s.chats.runtime().agents() == before))
        agentsChanged(s);
}

// The sign-in program this daemon knows for the agent, when it is on the agents' search path.
std::optional<std::vector<std::string>> knownSignIn(Services &s, const AgentKind &kind)
{
    if (kind.signIn.empty())
        return std::nullopt;
    const auto program = s.agents->table().findProgram(kind.signIn[0]);
    if (!program)
        return std::nullopt;
    std::vector<std::string> command{*program};
    command.insert(command.end(), kind.signIn.begin() + 1, kind.signIn.end());
    return command;
}

// The sign-in program: the first of the agent's ACP methods that runs in a terminal, else the
// program this daemon knows for it. For a device-code plan the known program (which prints a
// code) comes first: what the agent offers may sign in through a page on the server itself.
std::optional<std::vector<std::string>> signInProgram(Services &s, const AgentKind &kind, const json::Value &methods)
{
    const bool device = kind.plan && !kind.plan->inTerminal;
    if (device)
        if (auto known = knownSignIn(s, kind))
            return known;
    const std::string path = s.agents->table().agentPath();
    for (const json::Value &method : methods.asArray())
        if (auto command = terminalSignIn(method, path))
            return command;
    return device ? std::nullopt : knownSignIn(s, kind);
}

// The answer to "agents.login" while the sign-in program runs: its terminal and, for a device
// code, the address and code it printed.
json::Value loginReply(const AgentWork::Login &login, const Terminal &terminal)
{
    json::Value reply = json::Value::object();
    reply.set("signed_in", false);
    if (login.device) {
        reply.set("url", *login.reader.url());
        reply.set("code", *login.reader.code());
        if (login.reader.expiresIn())
            reply.set("expires_in", *login.reader.expiresIn());
    }
    reply.set("terminal", terminal.toJson());
    return reply;
}

// Tells the calls waiting for a device code that none came.
void noDeviceCode(AgentWork::Login &login, const std::string &why)
{
    for (const Call &asking : login.asking)
        asking.fail(rpc::internalError, why);
    login.asking.clear();
}

// Runs the agent's sign-in program in a terminal of its own. A terminal sign-in answers with the
// terminal at once; a device-code one once the program has printed its address and code. When
// the program ends, the agent's sign-in is looked at again.
void startSignInProgram(Services &s, std::shared_ptr<AgentWork> work, const Call &call, const AgentKind &kind,
                        const AgentProcess::Launch &how, const std::vector<std::string> &command)
{
    const std::string id = kind.id;
    const bool device = kind.plan && !kind.plan->inTerminal;
    Terminal *terminal = nullptr;
    try {
        terminal = &s.terminals->startSignIn(
            loginTerminalSize(call, "cols", 80), loginTerminalSize(call, "rows", 24), how.cwd, command,
            s.agents->table().agentPath(), id, [&s, work, id, how](Terminal &ended) {
                const int code = ended.info().exitCode.value_or(-1);
                auto &login = work->logins[id];
                // What the program said last names what stopped it (a network it could not reach).
                const std::string said = login.device && !login.reader.text().empty()
                    ? " It said: " + lastOutputLine(login.reader.text())
                    : std::string();
                noDeviceCode(login, "The sign-in ended before it gave an address and a code." + said);
                login.codeWait.reset();
                // Looked at again confined, as at first (one that runs as root only in the sandbox
                // opens no session outside it).
                const AgentKind *agent = s.agents->table().find(id);
                login.probe = std::make_unique<AgentProbe>(
                    s.loop, agent ? confinedLaunch(s.agents->context(), *agent, how) : how, std::string(), agentProbeTimeoutMs,
                    [&s, work, id, code, said](const AgentProbe::Result &after) {
                        noteSignIn(s, id, after);
                        const AgentKind *kind = s.agents->table().find(id);
                        const bool signedIn = kind && signedInWithPlan(s, *kind, after.signedIn);
                        json::Value outcome = json::Value::object();
                        outcome.set("signed_in", signedIn);
                        if (!signedIn)
                            outcome.set("message",
                                        code == 0
                                            ? std::string("The sign-in ended without signing in.")
                                            : "The sign-in program stopped (exit code " + std::to_string(code) + ")." + said);
                        endLogin(work->logins[id], outcome);
                        work->options.erase(id);
                        agentsChanged(s);
                        s.loop.post([work, id] {
                            if (auto found = work->logins.find(id); found != work->logins.end())
                                found->second.probe.reset();
                        });
                    });
            });
    } catch (const RpcFailure &) {
        call.fail(rpc::internalError, "The sign-in could not be started in a terminal.");
        return;
    }
    auto &login = work->logins[id];
    login.terminal = terminal->info().id;
    login.device = device;
    s.terminals->changed();
    if (!device) {
        call.reply(loginReply(login, *terminal));
        return;
    }
    login.asking.push_back(call);
    const std::string terminalId = terminal->info().id;
    s.terminals->watchOutput(terminalId, [&s, work, id, terminalId](std::string_view bytes) {
        auto found = work->logins.find(id);
        if (found == work->logins.end() || found->second.terminal != terminalId || found->second.reader.complete())
            return;
        AgentWork::Login &login = found->second;
        login.reader.feed(bytes);
        if (!login.reader.complete())
            return;
        login.codeWait.reset();
        const json::Value reply = loginReply(login, s.terminals->require(terminalId));
        for (const Call &asking : login.asking)
            asking.reply(reply);
        login.asking.clear();
    });
    login.codeWait = std::make_unique<Timer>(s.loop.timers());
    login.codeWait->start(deviceCodeWaitMs, [&s, work, id, terminalId, name = kind.name] {
        auto found = work->logins.find(id);
        if (found == work->logins.end() || found->second.terminal != terminalId)
            return;
        json::Value outcome = json::Value::object();
        outcome.set("signed_in", false);
        outcome.set("message", name + "'s sign-in gave no address and code.");
        noDeviceCode(found->second, name + "'s sign-in gave no address and code.");
        endLogin(found->second, outcome);
        s.loop.post([&s, terminalId] {
            try {
                s.terminals->close(s.terminals->require(terminalId));
                s.terminals->changed();
            } catch (const RpcFailure &) {
                // Closed by the person already.
            }
        });
    });
}
} // namespace

void registerAgentMethods(MethodTable &table, Services &s)
{
    auto work = std::make_shared<AgentWork>();
    // Options learnt while an agent was signed in are no longer known once it signs out, and a
    // sign-in that ended is no answer to the next one's "agents.login_wait".
    s.forgetAgentSignIn = [work](const std::string &agent) {
        work->options.erase(agent);
        if (const auto login = work->logins.find(agent); login != work->logins.end() && login->second.result)
            work->logins.erase(login);
    };

    table.add("agents.options", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        if (const auto known = work->options.find(kind.id); known != work->options.end()) {
            json::Value reply = json::Value::object();
            reply.set("config", known->second);
            call.reply(reply);
            return;
        }
        const auto launch = agentLaunch(s.agents->table(), s.credentials, kind, s.host.home, json::Value::object());
        if (!launch)
            throw RpcFailure(rpc::invalidParams, kind.name + " is not installed on this server.");
        if (work->probes.count(kind.id))
            throw RpcFailure(rpc::invalidParams, kind.name + " is being looked at already; ask again in a moment.");
        const std::string id = kind.id;
        // Confined as a chat's agent is: one that runs as root only in the sandbox opens its
        // session here only when it is told it runs there.
        work->probes[id] = std::make_unique<AgentProbe>(s.loop, confinedLaunch(s.agents->context(), kind, *launch), std::string(),
                                                        agentProbeTimeoutMs,
                                                        [&s, work, call, id](const AgentProbe::Result &result) {
                                                            noteSignIn(s, id, result);
                                                            json::Value reply = json::Value::object();
                                                            reply.set("config", result.config);
                                                            reply.set("signed_in", result.signedIn);
                                                            if (result.signedIn)
                                                                work->options[id] = result.config;
                                                            else
                                                                reply.set("reason", result.error);
                                                            call.reply(reply);
                                                            s.loop.post([work, id] { work->probes.erase(id); });
                                                        });
    });

    table.add("agents.update", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        const std::string to = call.optionalText("to").value_or("latest");
        if (!plainVersion(to))
            throw RpcFailure(rpc::invalidParams, "Not a version.", to);
        runNpm(s, work, call, kind, {"install", kind.package + "@" + to}, "install");
    });

    table.add("agents.uninstall", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        runNpm(s, work, call, kind, {"uninstall", kind.package}, "remove");
    });

    // Sign-in: the agent's own sign-in program when it names one (over ACP, else the one this
    // daemon knows), in a terminal; else its first ACP authentication method, run by the agent.
    table.add("agents.login", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        const auto launch = agentLaunch(s.agents->table(), s.credentials, kind, s.host.home, signInKeys(kind));
        if (!launch)
            throw RpcFailure(rpc::invalidParams, kind.name + " is not installed on this server.");
        const std::string id = kind.id;
        if (const auto running = work->logins.find(id);
            running != work->logins.end() && !running->second.terminal.empty() && !running->second.result && s.terminals) {
            // Asked again while its sign-in program still runs (a client that lost its link, or
            // came back to the front): the same terminal, and the same code.
            try {
                Terminal &terminal = s.terminals->require(running->second.terminal);
                if (!terminal.info().ended) {
                    AgentWork::Login &login = running->second;
                    if (login.device && !login.reader.complete())
                        login.asking.push_back(call);
                    else
                        call.reply(loginReply(login, terminal));
                    return;
                }
            } catch (const RpcFailure &) {
                // Its terminal was closed: a new sign-in starts below.
            }
        }
        work->logins.erase(id);
        // First: which ways to sign in it offers, and whether it is signed in already.
        work->probes[id + "/login"] = std::make_unique<AgentProbe>(
            s.loop, confinedLaunch(s.agents->context(), kind, *launch), std::string(), agentProbeTimeoutMs,
            [&s, work, call, id, how = *launch](const AgentProbe::Result &looked) {
                s.loop.post([work, id] { work->probes.erase(id + "/login"); });
                noteSignIn(s, id, looked);
                const AgentKind *kind = s.agents->table().find(id);
                if (!kind) {
                    call.fail(rpc::notFound, "No such agent.");
                    return;
                }
                json::Value reply = json::Value::object();
                if (signedInWithPlan(s, *kind, looked.signedIn)) {
                    reply.set("signed_in", true);
                    call.reply(reply);
                    return;
                }
                const auto command = s.terminals ? signInProgram(s, *kind, looked.authMethods) : std::nullopt;
                if (command) {
                    startSignInProgram(s, work, call, *kind, how, *command);
                    return;
                }
                if (looked.authMethods.size() == 0) {
                    call.fail(rpc::invalidParams,
                              looked.error.empty() ? "The agent offers no way to sign in here." : looked.error);
                    return;
                }
                auto &login = work->logins[id];
                // The agent's own sign-in runs confined as its chats do.
                login.probe = std::make_unique<AgentProbe>(
                    s.loop, confinedLaunch(s.agents->context(), *kind, how), looked.authMethods.asArray()[0]["id"].asString(),
                    agentLoginTimeoutMs, [&s, work, id](const AgentProbe::Result &result) {
                        json::Value outcome = json::Value::object();
                        outcome.set("signed_in", result.signedIn);
                        if (!result.signedIn)
                            outcome.set("message", result.error);
                        endLogin(work->logins[id], outcome);
                        work->options.erase(id);
                        if (result.signedIn)
                            s.agents->plans().noteSignedIn(id);
                        agentsChanged(s);
                        s.loop.post([work, id] {
                            if (auto found = work->logins.find(id); found != work->logins.end())
                                found->second.probe.reset();
                        });
                    });
                reply.set("signed_in", false);
                call.reply(reply);
            });
    });

    table.add("agents.login_wait", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        const auto found = work->logins.find(kind.id);
        if (found == work->logins.end()) {
            json::Value reply = json::Value::object();
            reply.set("signed_in", false);
            reply.set("message", "No sign-in is running.");
            call.reply(reply);
        } else if (found->second.result) {
            call.reply(*found->second.result);
        } else {
            found->second.waiting.push_back(call);
        }
    });

    table.add("agents.login_cancel", [&s, work](const Call &call) {
        const AgentKind &kind = requireAgent(s, call);
        if (const auto found = work->logins.find(kind.id); found != work->logins.end()) {
            json::Value outcome = json::Value::object();
            outcome.set("signed_in", false);
            outcome.set("message", "The sign-in was cancelled.");
            for (const Call &waiting : found->second.waiting)
                waiting.reply(outcome);
            noDeviceCode(found->second, "The sign-in was cancelled.");
            if (!found->second.terminal.empty() && s.terminals) {
                try {
                    s.terminals->close(s.terminals->require(found->second.terminal));
                    s.terminals->changed();
                } catch (const RpcFailure &) {
                    // The person closed the sign-in's terminal already: nothing is left to end.
                }
            }
            auto doomed = std::make_shared<AgentWork::Login>(std::move(found->second));
            work->logins.erase(found);
            s.loop.post([doomed] {});
        }
        call.reply(json::Value::object());
    });
}
