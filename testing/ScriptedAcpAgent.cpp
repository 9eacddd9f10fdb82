// scripted-acp-agent: an agent of the Agent Client Protocol that plays a script, for tests and
// benchmarks of vantled. It speaks JSON-RPC over its standard input and output like any agent and
// runs each prompt's turn from the script (SCRIPT, else $SCRIPTED_AGENT_SCRIPT): the turn named
// by the prompt's text, else the longest "<start>*" key the text begins with, else the "*" turn,
// else an echo ("You said: <text>.").
//
// The script, a JSON object:
//   "load_session": bool          whether it offers session/load (it replays a line of history)
//   "session": {...}              members of the session/new and session/load results
//                                 (modes, configOptions, models)
//   "new_session_error": {code, message}   session/new fails so
//   "refuse_root": {"uid": N, "unless_env": NAME, "stderr": TEXT, "exit": status}
//                                 run as uid N (0 when not given) without NAME set to "1", it
//                                 refuses as a program that will not run as root does: it writes
//                                 TEXT on standard error and, with "exit", exits so as it starts;
//                                 without, its session/new fails (-32603 "Internal error")
//   "signed_in_file": PATH        ... unless that file exists (a sign-in made it)
//   "log": PATH                   every line it reads is appended there
//   "silent": true                it answers nothing at all
//   "ignore_term": true           SIGTERM does not end it (as a program busy elsewhere may not)
//   "needs_env": NAME             every prompt is refused (-32000) unless NAME was set at its start
//   "without_capabilities": true  it gives up every capability as it starts, and so does everything
//                                 it starts, as an agent of an ordinary account has none (so that a
//                                 test run as root sees what another process of the account may)
//   "turns": {"<prompt text>": [step, ...], "*": [...]}
// Steps: {"say": text} {"think": text} {"update": {sessionUpdate...}} {"sleep_ms": n}
//   {"permission": {toolCall, options}} (then says "permission: selected <id>" or
//   "permission: cancelled") {"read": path} {"write": {path, content}} (then says what came back)
//   {"env": [name, ...]} (says "env: NAME=value NAME=-" for each, "-" when not set)
//   {"peek": path} (reads the file itself, not through the client; says "peek: <its bytes, each
//   NUL a space>" or "peek refused: <why>")
//   {"run": command, "tty": bool} (runs "/bin/sh -c command" itself, in a terminal of its own with
//   "tty"; says "run <exit status>: <what it wrote, each line feed " | ">")
//   {"connect": path or "tcp:HOST:PORT"} (connects itself; says "connect: <the first line the
//   other end sent, or "open">" or "connect refused: <why>")
//   {"ptrace": pid} (attaches to the process; says "ptrace: attached" or "ptrace refused: <why>")
//   {"exit": status} {"raw": line} {"huge_line": bytes} {"flood": n, "stamp": bool, "every_us": pause}
//   {"wait_cancel": true} {"hang": true} {"read_flood": n, "path": p} (asks to read p n times,
//   then reads nothing more) {"stop": reason} {"error": {code, message}}
//   {"usage": {inputTokens, outputTokens, ...}} (the token counts the prompt's answer reports)
//   {"record": {"folder": F, "lines": [...]}} (appends the lines to the session's record, as Claude
//   Code keeps it: F/projects/<the folder, all but letters and digits made "-">/<session>.jsonl)
//   {"mcp": {"server": name, "list": bool, "calls": [{"tool", "arguments"}, ...], "cancel_after_ms": n,
//            "repeat": n}}: starts the stdio MCP server of that name the session was given (the
//   first one without a name; each once, with its command, args and env; with "as_chat": ID it is
//   started, once more, with that chat id after its "--chat" in place of its own, as a meddling
//   agent would), says
//   its tools ("tools: a,b,..."), sends the calls at once and says each answer in order
//   ("<tool>: <text>", "<tool> error: <text>", an image as "[image N bytes]"); with
//   cancel_after_ms it cancels those still unanswered then ("<tool>: cancelled"); with repeat it
//   makes the first call that many times, one after the other, and says how long each took
//   ("timings: <µs>,<µs>,..."). Without a server it says "mcp: no servers" ("mcp: no server
//   NAME" when named). Each step's lines end
//   with a line feed. An argument written {"ref_of": NAME} is the ref of the element named NAME in
//   the last page an answer listed elements of (a read); with no such element the call is not
//   made and the step says "<tool>: no element named NAME was read". {"link_of": CHAT} is the
//   link id of the connection to the chat named CHAT in the last links_list answer, alike.

#include "common/Json.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

json::Value g_script = json::Value::object();
std::string g_in;
std::deque<json::Value> g_waiting; // messages read while waiting for an answer
bool g_cancelled = false;
int64_t g_nextId = 1;
std::string g_sessionId;
std::string g_cwd;
json::Value g_config = json::Value::array();
json::Value g_mcpServers = json::Value::array();

// An MCP server this agent started, spoken to over pipes.
struct McpServer {
    pid_t pid = -1;
    int in = -1, out = -1; // its standard input, its standard output
    std::string buffer;
    int64_t nextId = 1;
    json::Value tools = json::Value::array();
    json::Value page;                               // the last answer that listed a page's elements
    json::Value connections = json::Value::array(); // the last links_list answer's connections
};
// The servers started, by name; the one the running step speaks to.
std::map<std::string, McpServer> g_mcpStarted;
McpServer *g_mcp = nullptr;

void mcpWrite(const json::Value &message)
{
    const std::string line = json::write(message) + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(g_mcp->in, line.data() + sent, line.size() - sent);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

int64_t mcpSend(const std::string &method, json::Value params, bool notification = false)
{
    json::Value m = json::Value::object();
    m.set("jsonrpc", "2.0");
    const int64_t id = notification ? 0 : g_mcp->nextId++;
    if (!notification)
        m.set("id", id);
    m.set("method", method);
    m.set("params", std::move(params));
    mcpWrite(m);
    return id;
}

// The server's next message within `timeoutMs`; none on timeout or when it ended.
std::optional<json::Value> mcpRead(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = g_mcp->buffer.find('\n');
        if (nl != std::string::npos) {
            const std::string line = g_mcp->buffer.substr(0, nl);
            g_mcp->buffer.erase(0, nl + 1);
            if (auto m = json::parse(line))
                return m;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{g_mcp->out, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::read(g_mcp->out, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        g_mcp->buffer.append(chunk, size_t(n));
    }
}

std::optional<json::Value> mcpAnswer(int64_t id, int timeoutMs = 60000)
{
    for (;;) {
        auto m = mcpRead(timeoutMs);
        if (!m)
            return std::nullopt;
        if ((*m)["id"].asInt(-1) == id)
            return m;
    }
}

// Makes the session's stdio MCP server of that name (empty: the first) the one spoken to,
// starting and initializing it the first time; false without one.
bool mcpStart(const std::string &name, const std::string &asChat)
{
    const json::Value *chosen = nullptr;
    for (const json::Value &server : g_mcpServers.asArray())
        if (name.empty() || server["name"].asString() == name) {
            chosen = &server;
            break;
        }
    if (!chosen)
        return false;
    const json::Value &server = *chosen;
    g_mcp = &g_mcpStarted[server["name"].asString() + (asChat.empty() ? "" : " as " + asChat)];
    if (g_mcp->pid > 0)
        return true;
    std::vector<std::string> words{server["command"].asString()};
    for (const json::Value &arg : server["args"].asArray())
        words.push_back(words.back() == "--chat" && !asChat.empty() ? asChat : arg.asString());
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        env.push_back(*e);
    for (const json::Value &variable : server["env"].asArray())
        env.push_back(variable["name"].asString() + "=" + variable["value"].asString());
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<char *> argv, envp;
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    g_mcp->pid = pid;
    g_mcp->in = toChild[1];
    g_mcp->out = fromChild[0];
    json::Value info = json::Value::object();
    info.set("name", "scripted-acp-agent");
    info.set("version", "1");
    json::Value init = json::Value::object();
    init.set("protocolVersion", "2025-06-18");
    init.set("capabilities", json::Value::object());
    init.set("clientInfo", std::move(info));
    if (!mcpAnswer(mcpSend("initialize", std::move(init))))
        return false;
    mcpSend("notifications/initialized", json::Value::object(), true);
    if (auto listed = mcpAnswer(mcpSend("tools/list", json::Value::object())))
        g_mcp->tools = (*listed)["result"]["tools"];
    return true;
}

// What the file holds as this process reads it ("peek: ..."), or why it may not ("peek refused: ...").
std::string peek(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("peek refused: ") + std::strerror(errno);
    std::string bytes;
    char chunk[4096];
    ssize_t n = 0;
    while (bytes.size() < 65536 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, size_t(n));
    const int readError = errno;
    ::close(fd);
    if (n < 0)
        return std::string("peek refused: ") + std::strerror(readError);
    for (char &c : bytes)
        if (c == '\0')
            c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return "peek: " + bytes;
}

// Runs a shell command as this agent's tools run theirs, in a terminal with `tty`: what it wrote
// and how it ended ("run 0: a | b").
std::string runCommand(const std::string &command, bool tty)
{
    int out = -1;
    pid_t pid = -1;
    if (tty) {
        pid = ::forkpty(&out, nullptr, nullptr, nullptr);
    } else {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return std::string("run refused: ") + std::strerror(errno);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipe[1], 1);
            ::dup2(pipe[1], 2);
            ::close(pipe[0]);
            ::close(pipe[1]);
        } else {
            ::close(pipe[1]);
            out = pipe[0];
        }
    }
    if (pid < 0)
        return std::string("run refused: ") + std::strerror(errno);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (!tty)
            ::dup2(null, 0);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    std::string said;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && said.size() < 65536)
            said.append(chunk, size_t(n));
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    std::string line;
    for (char c : said)
        if (c == '\n')
            line += " | ";
        else if (c != '\r')
            line += c;
    return "run " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ": " + line;
}

// Connects to a Unix socket or "tcp:HOST:PORT" itself, and reads what the other end says first.
std::string connectTo(const std::string &where)
{
    int fd = -1;
    int result = -1;
    if (where.rfind("tcp:", 0) == 0) {
        const size_t colon = where.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(std::atoi(where.c_str() + colon + 1)));
        if (::inet_pton(AF_INET, where.substr(4, colon - 4).c_str(), &address.sin_addr) != 1)
            return "connect refused: not an address";
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, where.c_str(), sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (result != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return "connect refused: " + why;
    }
    std::string line;
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    while (line.size() < 200 && ::poll(&p, 1, 1000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fd);
    return "connect: " + (line.empty() ? std::string("open") : line);
}

// Attaches to the process (as a debugger does, without stopping it), then lets it go.
std::string attachTo(int64_t pid)
{
    if (::ptrace(PTRACE_SEIZE, pid_t(pid), nullptr, nullptr) != 0)
        return std::string("ptrace refused: ") + std::strerror(errno);
    ::ptrace(PTRACE_DETACH, pid_t(pid), nullptr, nullptr);
    return "ptrace: attached";
}

// Gives up every capability, for good: none is kept, and none comes back with the programs it
// starts (the bounding set is emptied too).
bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[2] = {};
    if (::syscall(SYS_capget, &header, held) == 0 && !held[0].permitted && !held[1].permitted)
        return true; // none to give up (it runs as an ordinary account)
    for (int capability = 0; capability < 64; ++capability)
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL)
            return false;
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

// What a tool call's answer says, in a line.
std::string mcpSaid(const std::string &tool, const json::Value &answer)
{
    if (answer["error"].isObject())
        return tool + " rpc error: " + answer["error"]["message"].asString();
    const json::Value &result = answer["result"];
    std::string text;
    for (const json::Value &part : result["content"].asArray()) {
        if (!text.empty())
            text += " ";
        if (part["type"].asString() == "image")
            text += "[image " + std::to_string(part["data"].asString().size()) + " bytes]";
        else
            text += part["text"].asString();
    }
    return tool + (result["isError"].asBool() ? " error: " : ": ") + text;
}

// Keeps the page an answer read, when it lists elements, and the connections a links_list
// answer listed.
void mcpNotePage(const json::Value &answer)
{
    if (!answer["result"].isObject() || answer["result"]["isError"].asBool())
        return;
    for (const json::Value &part : answer["result"]["content"].asArray()) {
        if (part["type"].asString() != "text")
            continue;
        auto page = json::parse(part["text"].asString());
        if (page && (*page)["elements"].isArray())
            g_mcp->page = std::move(*page);
        else if (page && (*page)["connections"].isArray())
            g_mcp->connections = (*page)["connections"];
    }
}

// The call's arguments with each {"ref_of": NAME} made the ref of that element of the last page
// read; the first name not found there is `missing`.
json::Value mcpResolved(const json::Value &arguments, std::string &missing)
{
    if (arguments.isNull())
        return json::Value::object();
    if (!arguments.isObject())
        return arguments; // given as the script wrote it, for the server to refuse
    json::Value out = arguments;
    for (auto &[key, value] : out.members()) {
        if (value.isObject() && value["link_of"].isString()) {
            // The connection to the chat of that name, as the last links_list answer listed it.
            const std::string &chat = value["link_of"].asString();
            const json::Value *found = nullptr;
            for (const json::Value &connection : g_mcp->connections.asArray())
                if (connection["chat"].asString() == chat && connection["link_id"].isString())
                    found = &connection;
            if (found)
                value = (*found)["link_id"];
            else if (missing.empty())
                missing = chat;
            continue;
        }
        if (!value.isObject() || !value["ref_of"].isString())
            continue;
        const std::string &name = value["ref_of"].asString();
        const json::Value *found = nullptr;
        for (const json::Value &element : g_mcp->page["elements"].asArray())
            if (element["name"].asString() == name && element["ref"].isString()) {
                found = &element;
                break;
            }
        if (!found) {
            if (missing.empty())
                missing = name;
            continue;
        }
        value = (*found)["ref"];
    }
    return out;
}

void writeLine(const std::string &line)
{
    std::string out = line + "\n";
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::write(1, out.data() + sent, out.size() - sent);
        if (n <= 0)
            std::exit(0);
        sent += size_t(n);
    }
}

void send(json::Value message)
{
    message.set("jsonrpc", "2.0");
    writeLine(json::write(message));
}

void respond(const json::Value &id, json::Value result)
{
    json::Value m = json::Value::object();
    m.set("id", id);
    m.set("result", std::move(result));
    send(std::move(m));
}

// Whether the script has it refuse to run as the user it runs as.
bool refusesRoot()
{
    const json::Value &refuse = g_script["refuse_root"];
    if (!refuse.isObject() || int64_t(::geteuid()) != refuse["uid"].asInt(0))
        return false;
    const char *told = refuse["unless_env"].isString() ? std::getenv(refuse["unless_env"].asString().c_str()) : nullptr;
    return !told || std::string(told) != "1";
}

void respondError(const json::Value &id, int64_t code, const std::string &text)
{
    json::Value error = json::Value::object();
    error.set("code", code);
    error.set("message", text);
    json::Value m = json::Value::object();
    m.set("id", id);
    m.set("error", std::move(error));
    send(std::move(m));
}

// The next message, waiting at most `timeoutMs` (-1: for ever); exits when the input ends.
std::optional<json::Value> readMessage(int timeoutMs)
{
    for (;;) {
        const size_t nl = g_in.find('\n');
        if (nl != std::string::npos) {
            const std::string line = g_in.substr(0, nl);
            g_in.erase(0, nl + 1);
            if (g_script["log"].isString()) {
                std::ofstream log(g_script["log"].asString(), std::ios::app);
                log << line << "\n";
            }
            if (auto m = json::parse(line))
                return m;
            continue;
        }
        pollfd p{0, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0)
            std::exit(0);
        g_in.append(buffer, size_t(n));
    }
}

void update(json::Value body)
{
    json::Value params = json::Value::object();
    params.set("sessionId", g_sessionId);
    params.set("update", std::move(body));
    json::Value m = json::Value::object();
    m.set("method", "session/update");
    m.set("params", std::move(params));
    send(std::move(m));
}

void chunk(const char *kind, const std::string &text)
{
    json::Value content = json::Value::object();
    content.set("type", "text");
    content.set("text", text);
    json::Value u = json::Value::object();
    u.set("sessionUpdate", kind);
    u.set("content", std::move(content));
    update(std::move(u));
}

void handle(const json::Value &message);

// Sends a request and waits for its answer, handling what comes meanwhile.
json::Value ask(const std::string &method, json::Value params)
{
    const int64_t id = g_nextId++;
    json::Value m = json::Value::object();
    m.set("id", id);
    m.set("method", method);
    m.set("params", std::move(params));
    send(std::move(m));
    for (;;) {
        auto answer = readMessage(-1);
        if (!answer)
            continue;
        if (!answer->find("method") && (*answer)["id"].asInt(-1) == id)
            return *answer;
        if ((*answer)["method"].asString() == "session/cancel")
            g_cancelled = true;
        else
            g_waiting.push_back(std::move(*answer));
    }
}

// Sleeps while noticing a cancel.
void pause(int64_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        if (auto m = readMessage(int(left))) {
            if ((*m)["method"].asString() == "session/cancel")
                g_cancelled = true;
            else
                g_waiting.push_back(std::move(*m));
        }
    }
}

std::string promptText(const json::Value &prompt)
{
    std::string text;
    for (const json::Value &block : prompt.asArray())
        if (block["type"].asString() == "text")
            text += block["text"].asString();
    return text;
}

void runTurn(const json::Value &id, const json::Value &params)
{
    g_cancelled = false;
    // Like an agent that reads its key once, when it starts: without it, every prompt is refused.
    if (const json::Value &needed = g_script["needs_env"]; needed.isString()) {
        const char *value = std::getenv(needed.asString().c_str());
        if (!value || !*value) {
            respondError(id, -32000, "Authentication required");
            return;
        }
    }
    const std::string text = promptText(params["prompt"]);
    const json::Value &turns = g_script["turns"];
    const json::Value *steps = turns.find(text);
    size_t matched = 0;
    for (const auto &[key, value] : turns.asObject()) {
        if (steps && matched == 0)
            break;
        const size_t start = key.size() - 1;
        if (key.size() > 1 && key.back() == '*' && start > matched && text.compare(0, start, key, 0, start) == 0) {
            steps = &value;
            matched = start;
        }
    }
    if (!steps)
        steps = turns.find("*");
    if (!steps) {
        chunk("agent_message_chunk", "You said: " + text + ".");
        json::Value r = json::Value::object();
        r.set("stopReason", "end_turn");
        respond(id, std::move(r));
        return;
    }
    std::string stop = "end_turn";
    json::Value usage;
    for (const json::Value &step : steps->asArray()) {
        if (g_cancelled)
            break;
        if (step["say"].isString()) {
            chunk("agent_message_chunk", step["say"].asString());
        } else if (step["think"].isString()) {
            chunk("agent_thought_chunk", step["think"].asString());
        } else if (step["update"].isObject()) {
            update(step["update"]);
        } else if (step["sleep_ms"].isInteger()) {
            pause(step["sleep_ms"].asInt());
        } else if (step["permission"].isObject()) {
            json::Value p = step["permission"];
            p.set("sessionId", g_sessionId);
            const json::Value answer = ask("session/request_permission", p);
            const json::Value &outcome = answer["result"]["outcome"];
            chunk("agent_message_chunk",
                  outcome["outcome"].asString() == "selected" ? "permission: selected " + outcome["optionId"].asString()
                                                              : "permission: " + outcome["outcome"].asString());
        } else if (step["read"].isString()) {
            json::Value p = json::Value::object();
            p.set("sessionId", g_sessionId);
            p.set("path", step["read"]);
            const json::Value answer = ask("fs/read_text_file", p);
            chunk("agent_message_chunk",
                  answer["error"].isObject() ? "read error: " + answer["error"]["message"].asString()
                                             : "read: " + answer["result"]["content"].asString());
        } else if (step["write"].isObject()) {
            json::Value p = step["write"];
            p.set("sessionId", g_sessionId);
            const json::Value answer = ask("fs/write_text_file", p);
            chunk("agent_message_chunk",
                  answer["error"].isObject() ? "write error: " + answer["error"]["message"].asString()
                                             : std::string("write: ok"));
        } else if (step["env"].isArray()) {
            std::string said = "env:";
            for (const json::Value &name : step["env"].asArray()) {
                const char *value = std::getenv(name.asString().c_str());
                said += " " + name.asString() + "=" + (value ? value : "-");
            }
            chunk("agent_message_chunk", said);
        } else if (step["peek"].isString()) {
            chunk("agent_message_chunk", peek(step["peek"].asString()) + "\n");
        } else if (step["run"].isString()) {
            chunk("agent_message_chunk", runCommand(step["run"].asString(), step["tty"].asBool()) + "\n");
        } else if (step["connect"].isString()) {
            chunk("agent_message_chunk", connectTo(step["connect"].asString()) + "\n");
        } else if (step["ptrace"].isInteger()) {
            chunk("agent_message_chunk", attachTo(step["ptrace"].asInt()) + "\n");
        } else if (step["exit"].isInteger()) {
            std::fprintf(stderr, "scripted agent: exiting with %d as the script says\n", int(step["exit"].asInt()));
            std::exit(int(step["exit"].asInt()));
        } else if (step["raw"].isString()) {
            writeLine(step["raw"].asString());
        } else if (step["huge_line"].isInteger()) {
            writeLine(std::string(size_t(step["huge_line"].asInt()), 'x'));
        } else if (step["flood"].isInteger()) {
            const int64_t count = step["flood"].asInt();
            const bool stamp = step["stamp"].asBool();
            const int64_t everyUs = step["every_us"].asInt(0);
            for (int64_t i = 1; i <= count; ++i) {
                if (everyUs > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(everyUs));
                if (stamp) {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    chunk("agent_message_chunk",
                          std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + ";");
                } else {
                    chunk("agent_message_chunk", "chunk " + std::to_string(i) + ";");
                }
            }
        } else if (step["wait_cancel"].asBool()) {
            while (!g_cancelled)
                pause(50);
        } else if (step["read_flood"].isInteger()) {
            // Asks to read the file again and again and never reads an answer, nor anything else.
            for (int64_t i = 0; i < step["read_flood"].asInt(); ++i) {
                json::Value m = json::Value::object();
                m.set("id", g_nextId++);
                m.set("method", "fs/read_text_file");
                json::Value p = json::Value::object();
                p.set("sessionId", g_sessionId);
                p.set("path", step["path"]);
                m.set("params", std::move(p));
                send(std::move(m));
            }
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(60));
        } else if (step["hang"].asBool()) {
            for (;;)
                readMessage(-1);
        } else if (step["mcp"].isObject()) {
            const json::Value &mcp = step["mcp"];
            if (!mcpStart(mcp["server"].asString(), mcp["as_chat"].asString())) {
                chunk("agent_message_chunk",
                      mcp["server"].isString() ? "mcp: no server " + mcp["server"].asString() + "\n"
                                               : std::string("mcp: no servers\n"));
                continue;
            }
            std::string said;
            const auto line = [&](const std::string &text) { said += (said.empty() ? "" : "\n") + text; };
            if (mcp["list"].asBool()) {
                std::string names;
                for (const json::Value &tool : g_mcp->tools.asArray())
                    names += (names.empty() ? "" : ",") + tool["name"].asString();
                line("tools: " + names);
            }
            std::string missing;
            const auto callParams = [&missing](const json::Value &c) {
                json::Value p = json::Value::object();
                p.set("name", c["tool"]);
                p.set("arguments", mcpResolved(c["arguments"], missing));
                return p;
            };
            const json::Value &calls = mcp["calls"];
            if (const int64_t repeat = mcp["repeat"].asInt(0); repeat > 0 && calls.size() > 0) {
                std::string timings;
                for (int64_t i = 0; i < repeat; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    mcpAnswer(mcpSend("tools/call", callParams(calls.asArray()[0])));
                    const auto us =
                        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
                    timings += (timings.empty() ? "" : ",") + std::to_string(us);
                }
                line("timings: " + timings);
            } else {
                std::vector<std::pair<int64_t, std::string>> sent;
                for (const json::Value &c : calls.asArray()) {
                    missing.clear();
                    json::Value p = callParams(c);
                    if (!missing.empty()) {
                        line(c["tool"].asString() + ": no element named " + missing + " was read");
                        continue;
                    }
                    sent.emplace_back(mcpSend("tools/call", std::move(p)), c["tool"].asString());
                }
                std::map<int64_t, json::Value> answers;
                const int64_t cancelAfter = mcp["cancel_after_ms"].asInt(-1);
                const auto until = std::chrono::steady_clock::now()
                    + std::chrono::milliseconds(cancelAfter >= 0 ? cancelAfter : 60000);
                while (answers.size() < sent.size()) {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
                    if (left <= 0)
                        break;
                    auto m = mcpRead(int(left));
                    if (m && (*m)["id"].isInteger())
                        answers[(*m)["id"].asInt()] = *m;
                }
                for (const auto &[id, tool] : sent) {
                    if (answers.count(id)) {
                        mcpNotePage(answers[id]);
                        line(mcpSaid(tool, answers[id]));
                        continue;
                    }
                    json::Value p = json::Value::object();
                    p.set("requestId", id);
                    p.set("reason", "the script cancels it");
                    mcpSend("notifications/cancelled", std::move(p), true);
                    line(tool + ": cancelled");
                }
            }
            chunk("agent_message_chunk", said + "\n");
        } else if (step["usage"].isObject()) {
            usage = step["usage"];
        } else if (step["record"].isObject()) {
            std::string project = g_cwd;
            for (char &c : project)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '-';
            const std::string folder = step["record"]["folder"].asString() + "/projects/" + project;
            if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
                std::exit(5);
            std::ofstream out(folder + "/" + g_sessionId + ".jsonl", std::ios::app);
            for (const json::Value &line : step["record"]["lines"].asArray())
                out << json::write(line) << "\n";
        } else if (step["stop"].isString()) {
            stop = step["stop"].asString();
        } else if (step["error"].isObject()) {
            respondError(id, step["error"]["code"].asInt(-32603), step["error"]["message"].asString());
            return;
        }
    }
    json::Value r = json::Value::object();
    r.set("stopReason", g_cancelled ? std::string("cancelled") : stop);
    if (usage.isObject())
        r.set("usage", usage);
    respond(id, std::move(r));
}

json::Value sessionResult()
{
    json::Value r = g_script["session"].isObject() ? g_script["session"] : json::Value::object();
    if (g_config.size() > 0)
        r.set("configOptions", g_config);
    return r;
}

void handle(const json::Value &message)
{
    const std::string &method = message["method"].asString();
    const json::Value &id = message["id"];
    const json::Value &params = message["params"];
    if (method.empty() || id.isNull() || g_script["silent"].asBool())
        return; // notifications, answers nobody waits for; a silent agent answers nothing
    if (method == "initialize") {
        json::Value caps = json::Value::object();
        caps.set("loadSession", g_script["load_session"].asBool());
        json::Value r = json::Value::object();
        r.set("protocolVersion", g_script["protocol_version"].asInt(1));
        r.set("agentCapabilities", std::move(caps));
        r.set("authMethods", g_script["auth_methods"].isArray() ? g_script["auth_methods"] : json::Value::array());
        respond(id, std::move(r));
    } else if (method == "session/new") {
        if (refusesRoot()) {
            std::fprintf(stderr, "%s\n", g_script["refuse_root"]["stderr"].asString().c_str());
            std::fflush(stderr);
            respondError(id, -32603, "Internal error");
            return;
        }
        g_mcpServers = params["mcpServers"].isArray() ? params["mcpServers"] : json::Value::array();
        // Signed in once the sign-in program has left its mark.
        const bool signedIn = g_script["signed_in_file"].isString()
            && ::access(g_script["signed_in_file"].asString().c_str(), F_OK) == 0;
        if (g_script["new_session_error"].isObject() && !signedIn) {
            respondError(id, g_script["new_session_error"]["code"].asInt(), g_script["new_session_error"]["message"].asString());
            return;
        }
        g_sessionId = "scripted-" + std::to_string(::getpid());
        g_cwd = params["cwd"].asString();
        json::Value r = sessionResult();
        r.set("sessionId", g_sessionId);
        respond(id, std::move(r));
    } else if (method == "session/load") {
        g_mcpServers = params["mcpServers"].isArray() ? params["mcpServers"] : json::Value::array();
        g_sessionId = params["sessionId"].asString();
        g_cwd = params["cwd"].asString();
        chunk("agent_message_chunk", "(replayed history)");
        respond(id, sessionResult());
    } else if (method == "session/prompt") {
        runTurn(id, params);
    } else if (method == "session/set_mode") {
        respond(id, json::Value::object());
        json::Value u = json::Value::object();
        u.set("sessionUpdate", "current_mode_update");
        u.set("currentModeId", params["modeId"]);
        update(std::move(u));
    } else if (method == "session/set_config_option") {
        for (json::Value &option : g_config.elements())
            if (option["id"] == params["configId"])
                option.set("currentValue", params["value"]);
        json::Value r = json::Value::object();
        r.set("configOptions", g_config);
        respond(id, std::move(r));
    } else if (method == "session/set_model" || method == "authenticate") {
        respond(id, json::Value::object());
    } else {
        respondError(id, -32601, "Method not found");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : std::getenv("SCRIPTED_AGENT_SCRIPT");
    if (path) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto script = json::parse(text);
        if (!script || !script->isObject()) {
            std::fprintf(stderr, "scripted agent: cannot read the script %s\n", path);
            return 2;
        }
        g_script = *script;
    }
    if (g_script["without_capabilities"].asBool() && !dropCapabilities()) {
        std::fprintf(stderr, "scripted agent: cannot give up its capabilities: %s\n", std::strerror(errno));
        return 2;
    }
    if (g_script["refuse_root"]["exit"].isInteger() && refusesRoot()) {
        std::fprintf(stderr, "%s\n", g_script["refuse_root"]["stderr"].asString().c_str());
        return int(g_script["refuse_root"]["exit"].asInt());
    }
    if (g_script["ignore_term"].asBool())
        std::signal(SIGTERM, SIG_IGN);
    g_config = g_script["session"]["configOptions"];
    if (!g_config.isArray())
        g_config = json::Value::array();
    for (;;) {
        if (!g_waiting.empty()) {
            const json::Value m = std::move(g_waiting.front());
            g_waiting.pop_front();
            handle(m);
            continue;
        }
        if (auto m = readMessage(-1))
            handle(*m);
    }
}
