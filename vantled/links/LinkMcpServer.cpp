/*
 * Serves a chat's agent as an MCP server over standard input and output, one JSON message per
 * line, and passes its tool calls on to the daemon over a Unix socket. Protocol requests are
 * answered here; a tool call has its name and arguments checked before the daemon connection is
 * opened, greeted and then reused. Everything runs in one loop, so the agent's next line is
 * handled only after the current one is finished. A failed exchange closes the connection, and the
 * next valid tool call opens a new one.
 */
#include "vantled/links/LinkMcpServer.h"

#include "common/Json.h"
#include "vantled/base/ToolArguments.h"
#include "vantled/links/LinkTools.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace link_mcp {

namespace {

// The longest line the agent may send (a message's text is at most 256 KiB, escaped in JSON).
constexpr size_t maxAgentLine = size_t(2) * 1024 * 1024;
// How long the daemon's answer is waited for (it answers at once: the message then waits on it).
constexpr int answerWaitMs = 30 * 1000;
// The first entry is also the answer to a client that asks for a version not listed here, so the
// order matters.
const char *const knownVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// A write may take only part of the bytes, so the rest is sent from where it stopped. False means
// the other end can't be written to, possibly after part of the message has gone out.
bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// The lines of a descriptor; a line longer than the bound is skipped to its end.
class Lines {
public:
    Lines(int fd, size_t bound) : m_fd(fd), m_bound(bound) {}
    // The next line within `timeoutMs` (-1: no bound); none at the end of the input or on time.
    std::optional<std::string> next(int timeoutMs, bool *ended)
    {
        // The deadline is fixed once, so interrupted waits and reads that complete no line use up
        // the same time. With a timeout of -1 it is not looked at.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Lines already buffered come first: one read can bring several, and poll would not
            // report those again.
            if (auto line = take())
                return line;
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
                if (left <= 0)
                    return std::nullopt;
                wait = int(left);
            }
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return std::nullopt;
            char buffer[65536];
            // A poll error is turned into a failed read, so both end the input below. A timeout
            // returns earlier and leaves `ended` untouched, which is how a caller can tell the two
            // apart.
            const ssize_t n = ready < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                *ended = true;
                return std::nullopt;
            }
            m_in.append(buffer, size_t(n));
        }
    }

private:
    // Takes the next whole line out of the buffer, without its line end; empty lines are passed
    // over. Nothing means more bytes are needed.
    std::optional<std::string> take()
    {
        for (;;) {
            const size_t nl = m_in.find('\n');
            if (nl == std::string::npos) {
                // The start of an overlong line is dropped at once to keep the buffer small. The
                // flag remembers that whatever comes up to the next newline is the tail of that
                // line, which must not be taken for a message of its own.
                if (m_in.size() > m_bound) {
                    m_in.clear();
                    m_skipping = true;
                }
                return std::nullopt;
            }
            std::string line = m_in.substr(0, nl);
            m_in.erase(0, nl + 1);
            if (m_skipping) {
                m_skipping = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                return line;
        }
    }

    // Borrowed: this class reads from the descriptor but leaves closing it to the owner.
    int m_fd;
    size_t m_bound;
    std::string m_in;
    bool m_skipping = false;
};

// Holds the chat this process speaks for and at most one daemon connection. `m_daemon` is -1 while
// there is none, and `m_fromDaemon` is set up and dropped along with it.
class LinkServer {
public:
    LinkServer(std::string chatId, std::string socket, std::string version)
        : m_chatId(std::move(chatId)), m_socket(std::move(socket)), m_version(std::move(version))
    {}
    ~LinkServer()
    {
        if (m_daemon >= 0)
            ::close(m_daemon);
    }

    int run()
    {
        // With the signal ignored, writing to a closed pipe or socket fails with an error that
        // sendAll reports, instead of ending the process. A daemon that goes away then costs one
        // tool call, not the server.
        std::signal(SIGPIPE, SIG_IGN);
        Lines agent(0, maxAgentLine);
        for (;;) {
            bool ended = false;
            auto line = agent.next(-1, &ended);
            if (ended)
                return 0;
            if (line)
                fromAgent(*line);
        }
    }

private:
    void toAgent(json::Value message)
    {
        message.set("jsonrpc", "2.0");
        // Standard output carries the protocol, so nothing else may be printed there. Once the
        // agent no longer reads it there is nobody left to serve, and the process ends.
        if (!sendAll(1, json::write(message) + "\n"))
            std::exit(0);
    }
    void respond(const json::Value &id, json::Value result)
    {
        json::Value m = json::Value::object();
        m.set("id", id);
        m.set("result", std::move(result));
        toAgent(std::move(m));
    }
    void respondError(const json::Value &id, int code, const std::string &message)
    {
        json::Value error = json::Value::object();
        error.set("code", code);
        error.set("message", message);
        json::Value m = json::Value::object();
        m.set("id", id);
        m.set("error", std::move(error));
        toAgent(std::move(m));
    }
    // Reports a tool's outcome as a normal result with "isError" set, which the agent gets to read
    // as text. Requests that are malformed or name an unknown tool go through respondError
    // instead.
    void toolResult(const json::Value &id, const std::string &text, bool failed)
    {
        json::Value part = json::Value::object();
        part.set("type", "text");
        part.set("text", text);
        json::Value content = json::Value::array();
        content.push(std::move(part));
        json::Value result = json::Value::object();
        result.set("content", std::move(content));
        result.set("isError", failed);
        respond(id, std::move(result));
    }

    void fromAgent(const std::string &line)
    {
        // A line that is not a JSON object is dropped without an answer, as it has no id to answer
        // to.
        std::optional<json::Value> message = json::parse(line, nullptr, 64, 100'000);
        if (!message || !message->isObject())
            return;
        const std::string &method = (*message)["method"].asString();
        const json::Value &id = (*message)["id"];
        const json::Value &params = (*message)["params"];
        if (method.empty() || !message->find("id") || id.isNull())
            return; // answers and notifications: this server asks nothing and has nothing to cancel
        if (!id.isString() && !id.isInteger()) {
            respondError(json::Value(), -32600, "A request's id is a text or a whole number.");
            return;
        }
        if (method == "initialize") {
            // A known version is echoed: a request for "2025-03-26" gets that back, while an
            // unknown one gets "2025-06-18".
            std::string version = knownVersions[0];
            for (const char *known : knownVersions)
                if (params["protocolVersion"].asString() == known)
                    version = known;
            json::Value tools = json::Value::object();
            tools.set("listChanged", false);
            json::Value capabilities = json::Value::object();
            capabilities.set("tools", std::move(tools));
            json::Value info = json::Value::object();
            info.set("name", "vantle-links");
            info.set("title", "Vantle chat connections");
            info.set("version", m_version);
            json::Value result = json::Value::object();
            result.set("protocolVersion", version);
            result.set("capabilities", std::move(capabilities));
            result.set("serverInfo", std::move(info));
            result.set("instructions",
                       "These tools talk to other chats the person connected this chat to in Vantle. List the "
                       "connections with links_list and send a message over one with links_send; a message that "
                       "comes back arrives as a prompt from that chat.");
            respond(id, std::move(result));
        } else if (method == "ping") {
            respond(id, json::Value::object());
        } else if (method == "tools/list") {
            json::Value list = json::Value::array();
            for (const link_tools::Tool &tool : link_tools::all()) {
                json::Value t = json::Value::object();
                t.set("name", tool.name);
                t.set("description", tool.description);
                t.set("inputSchema", tool.inputSchema);
                list.push(std::move(t));
            }
            json::Value result = json::Value::object();
            result.set("tools", std::move(list));
            respond(id, std::move(result));
        } else if (method == "tools/call") {
            call(id, params);
        } else {
            respondError(id, -32601, "Method not found");
        }
    }

    // Checks run from the cheapest on, so a call with a bad name or bad arguments never reaches
    // the daemon.
    void call(const json::Value &id, const json::Value &params)
    {
        if (!params.isObject() || !params["name"].isString()) {
            respondError(id, -32602, "Invalid params: a tool call names its tool.");
            return;
        }
        const link_tools::Tool *tool = link_tools::named(params["name"].asString());
        if (!tool) {
            respondError(id, -32602, "Unknown tool: " + params["name"].asString());
            return;
        }
        const json::Value *given = params.find("arguments");
        // Missing and null arguments both count as an empty object, so a tool without required
        // arguments can be called without them.
        const json::Value arguments = given && !given->isNull() ? *given : json::Value::object();
        if (std::string problem = tool_arguments::problem(tool->inputSchema, arguments); !problem.empty()) {
            respondError(id, -32602, "Invalid arguments for " + tool->name + ": " + problem + ".");
            return;
        }
        // Connects on the first valid call and again after a disconnect; until then the server can
        // answer "initialize" and "tools/list" without the daemon.
        if (m_daemon < 0 && !connect()) {
            toolResult(id, "Vantle's daemon can't be reached on this server.", true);
            return;
        }
        json::Value p = json::Value::object();
        // The chat id comes from this process's start, not from the agent. What the agent gave
        // stays nested under "arguments", so it can't replace the session named here.
        p.set("session_id", m_chatId);
        p.set("tool", tool->name);
        p.set("arguments", arguments);
        const auto answer = ask("links.tool", std::move(p));
        if (!answer) {
            toolResult(id, "Vantle's daemon gave no answer.", true);
            return;
        }
        if (const json::Value &error = (*answer)["error"]; error.isObject()) {
            toolResult(id, error["message"].asString(), true);
            return;
        }
        const json::Value &result = (*answer)["result"];
        // A refusal is the daemon's answer that the tool did not do its work, and its text is
        // passed on as a failure. Any other result is handed over as JSON text.
        if (result["refusal"].isString())
            toolResult(id, result["refusal"].asString(), true);
        else
            toolResult(id, json::write(result["result"]), false);
    }

    // Sends a request to the daemon and waits for its answer; none when the link ended or it was
    // not answered in time (the link is then closed, so a late answer is never taken for another).
    std::optional<json::Value> ask(const char *method, json::Value params)
    {
        // Numbers go on across reconnects. On a first connection the greeting takes 1 and the tool
        // call that caused it takes 2.
        const int64_t number = m_nextId++;
        json::Value m = json::Value::object();
        m.set("jsonrpc", "2.0");
        m.set("id", number);
        m.set("method", method);
        m.set("params", std::move(params));
        if (!sendAll(m_daemon, json::write(m) + "\n")) {
            disconnect();
            return std::nullopt;
        }
        for (;;) {
            bool ended = false;
            auto line = m_fromDaemon->next(answerWaitMs, &ended);
            if (!line) {
                disconnect();
                return std::nullopt;
            }
            auto message = json::parse(*line);
            // Lines with another id or none, such as events, are skipped, and so are lines that
            // don't parse.
            if (message && message->isObject() && (*message)["id"].isInteger() && (*message)["id"].asInt() == number)
                return message;
        }
    }

    // Opens the socket and greets the daemon; true only when the greeting is answered with a
    // result object.
    bool connect()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for its closing zero byte, which the copy below includes; a
        // longer one is turned down, not cut short.
        if (m_socket.empty() || m_socket.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, m_socket.c_str(), m_socket.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        m_daemon = fd;
        // Both the descriptor and its reader must be in place before the greeting, because ask
        // uses them. A new reader also starts with an empty buffer.
        m_fromDaemon.emplace(fd, size_t(4) * 1024 * 1024);
        json::Value hello = json::Value::object();
        hello.set("client", "vantled mcp links " + m_version);
        hello.set("protocol_version", 1);
        const auto greeted = ask("hello", std::move(hello));
        return greeted && (*greeted)["result"].isObject();
    }

    // Safe to call again when already closed. The -1 makes the next tool call reconnect and keeps
    // the destructor from closing the descriptor twice; half-read input goes with the reader.
    void disconnect()
    {
        if (m_daemon >= 0)
            ::close(m_daemon);
        m_daemon = -1;
        m_fromDaemon.reset();
    }

    std::string m_chatId, m_socket, m_version;
    int m_daemon = -1;
    int64_t m_nextId = 1;
    std::optional<Lines> m_fromDaemon;
};

} // namespace

int run(const std::string &chatId, const std::string &socket, const std::string &version)
{
    // No other process of the account may attach to this one and speak for the chat through its
    // link to the daemon.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    LinkServer server(chatId, socket, version);
    return server.run();
}

} // namespace link_mcp
