/*
 * Relays tool calls between an agent on standard input and output and the daemon on a Unix socket,
 * both speaking one JSON-RPC message per line, from a single thread around one poll loop. A call
 * from the agent is checked, given a number, remembered in the table of waiting calls and sent to
 * the daemon; the daemon's answer finds its entry by that number and goes back under the agent's
 * own id. The socket is opened at the first valid call and again after a loss. Losing it answers
 * everything still waiting with an error, while the end of standard input ends the server.
 */
#include "vantled/browser/BrowserMcpServer.h"

#include "common/Json.h"
#include "vantled/base/ToolArguments.h"
#include "vantled/browser/BrowserTools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace browser_mcp {

namespace {

// The longest line either side may send (a screenshot travels in one).
constexpr size_t maxLine = size_t(40) * 1024 * 1024;
// The first entry is also the fallback: a client asking for "2025-03-26" gets that back, one
// asking for a version not listed gets "2025-06-18".
const char *const supportedVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// On false, part of the line may already be out, so the stream can't be used for another message:
// the callers exit or drop the link instead of retrying.
bool writeAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A write may take fewer bytes than offered, so each pass goes on from `sent`.
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Lines read from a descriptor; a line longer than the bound is skipped to its end.
class LineReader {
public:
    // Reads what is there; false at the end of the input.
    bool fill(int fd)
    {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Nothing was read but the input is still open, so this must not count as its end; a read
        // of 0 bytes or any other error does.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0)
            return false;
        m_in.append(buffer, size_t(n));
        return true;
    }
    std::optional<std::string> next()
    {
        for (;;) {
            const size_t nl = m_in.find('\n');
            if (nl == std::string::npos) {
                // Only an unfinished line is measured. Its head is dropped here and `m_skipping`
                // remembers that the rest is still to come, which keeps the buffer from growing
                // without end.
                if (m_in.size() > maxLine) {
                    m_in.clear();
                    m_skipping = true;
                }
                return std::nullopt;
            }
            std::string line = m_in.substr(0, nl);
            m_in.erase(0, nl + 1);
            // This is the tail of a line whose head was dropped. With "tail\nnext\n" in the
            // buffer, "tail" is thrown away and "next" is returned.
            if (m_skipping) {
                m_skipping = false;
                continue;
            }
            // Lines ending in "\r\n" are taken too, and blank ones are passed over, so a caller
            // never gets an empty string.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                return line;
        }
    }

private:
    std::string m_in;
    bool m_skipping = false;
};

// Holds both links and the calls in flight. Everything runs on the thread of run(), so nothing is
// locked, but a write that blocks holds up both directions.
class Server {
public:
    Server(std::string chatId, std::string socket, std::string version)
        : m_chatId(std::move(chatId)), m_socket(std::move(socket)), m_version(std::move(version))
    {}
    ~Server() { disconnect(); }

    int run()
    {
        // Without this, writing to a peer that has gone would kill the process; ignored, the write
        // fails and writeAll reports it.
        std::signal(SIGPIPE, SIG_IGN);
        for (;;) {
            // Built anew on each pass, because handling a message can open or close the daemon's
            // socket. Without a link only standard input is watched.
            pollfd fds[2] = {{0, POLLIN, 0}, {m_daemon, POLLIN, 0}};
            const int count = m_daemon >= 0 ? 2 : 1;
            if (::poll(fds, nfds_t(count), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return 1;
            }
            if (fds[0].revents) {
                if (!m_stdin.fill(0))
                    return 0;
                // One read can bring several lines, and poll does not report what already sits in
                // the buffer, so it is emptied of whole lines before the next wait.
                while (auto line = m_stdin.next())
                    fromAgent(*line);
            }
            if (count == 2 && fds[1].revents) {
                if (!m_fromDaemon.fill(m_daemon)) {
                    lostDaemon();
                    continue;
                }
                while (m_daemon >= 0) {
                    auto line = m_fromDaemon.next();
                    if (!line)
                        break;
                    fromDaemon(*line);
                }
            }
        }
    }

private:
    // `mcpId` is kept as the JSON value the agent sent, since an id may be a string or a number
    // and has to go back unchanged. `tool` decides later how the result is shaped.
    struct Waiting {
        json::Value mcpId;
        std::string tool;
    };

    void toAgent(json::Value message)
    {
        message.set("jsonrpc", "2.0");
        // With the agent's end closed there is nobody left to serve, so the process ends here,
        // from however deep in the call chain.
        if (!writeAll(1, json::write(message) + "\n"))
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
    static json::Value textContent(const std::string &text)
    {
        json::Value c = json::Value::object();
        c.set("type", "text");
        c.set("text", text);
        return c;
    }
    // A tool result the agent reads as a failure of the tool.
    void toolError(const json::Value &id, const std::string &text)
    {
        json::Value content = json::Value::array();
        content.push(textContent(text));
        json::Value result = json::Value::object();
        result.set("content", std::move(content));
        result.set("isError", true);
        respond(id, std::move(result));
    }

    void fromAgent(const std::string &line)
    {
        // A line that is not a JSON object is dropped without an answer, as there is no id to
        // answer to.
        std::optional<json::Value> message = json::parse(line, nullptr, 256, 200'000);
        if (!message || !message->isObject())
            return;
        const std::string &method = (*message)["method"].asString();
        const json::Value &id = (*message)["id"];
        const json::Value &params = (*message)["params"];
        // A message with a null id is treated like one without: it is a notification and gets no
        // response.
        const bool request = message->find("id") && !id.isNull();
        if (method.empty())
            return; // an answer: this server asks the agent nothing
        // Has to come before the check for requests, since a cancel is itself a notification and
        // carries no id of its own.
        if (method == "notifications/cancelled") {
            cancel(params["requestId"]);
            return;
        }
        if (!request)
            return; // notifications/initialized and the like
        if (method == "initialize") {
            std::string version = supportedVersions[0];
            for (const char *known : supportedVersions)
                if (params["protocolVersion"].asString() == known)
                    version = known;
            json::Value tools = json::Value::object();
            tools.set("listChanged", false);
            json::Value capabilities = json::Value::object();
            capabilities.set("tools", std::move(tools));
            json::Value info = json::Value::object();
            info.set("name", "vantle-browser");
            info.set("title", "Vantle browser");
            info.set("version", m_version);
            json::Value result = json::Value::object();
            result.set("protocolVersion", version);
            result.set("capabilities", std::move(capabilities));
            result.set("serverInfo", std::move(info));
            result.set("instructions",
                       "These tools use the web browser of the person's Vantle app, beside this chat. Open pages with "
                       "browser_show, list them with browser_tabs, read a page with browser_read and act in it by the refs "
                       "it lists. The person decides what the chat may look at and drive.");
            respond(id, std::move(result));
        } else if (method == "ping") {
            respond(id, json::Value::object());
        } else if (method == "tools/list") {
            json::Value list = json::Value::array();
            for (const browser_tools::Tool &tool : browser_tools::all()) {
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
            // Answers at once only when the call is refused or can't be sent; otherwise the
            // response comes later from fromDaemon or lostDaemon, and other requests are served
            // meanwhile.
            call(id, params);
        } else {
            respondError(id, -32601, "Method not found");
        }
    }

    // A malformed call gets a JSON-RPC error, while an unreachable daemon gives a tool result
    // marked as an error. All checks come before connecting, so a wrong call never opens the link.
    void call(const json::Value &id, const json::Value &params)
    {
        if (!params.isObject() || !params["name"].isString()) {
            respondError(id, -32602, "Invalid params: a tool call names its tool.");
            return;
        }
        const browser_tools::Tool *tool = browser_tools::named(params["name"].asString());
        if (!tool) {
            respondError(id, -32602, "Unknown tool: " + params["name"].asString());
            return;
        }
        const json::Value *given = params.find("arguments");
        // Missing and null arguments both count as an empty object, so a tool without required
        // arguments can be called with neither.
        const json::Value arguments = given && !given->isNull() ? *given : json::Value::object();
        if (std::string problem = tool_arguments::problem(tool->inputSchema, arguments); !problem.empty()) {
            respondError(id, -32602, "Invalid arguments for " + tool->name + ": " + problem + ".");
            return;
        }
        if (m_daemon < 0 && !connect()) {
            toolError(id, "failed: Vantle's daemon can't be reached on this server.");
            return;
        }
        // One number serves twice: as the id of the JSON-RPC request, by which the answer is
        // matched, and as `call`, by which a later cancel names it.
        const int64_t number = m_nextId++;
        json::Value p = json::Value::object();
        p.set("call", number);
        p.set("session_id", m_chatId);
        p.set("op", tool->op);
        p.set("args", arguments);
        // Must be recorded before sending. If the write fails, toDaemon runs lostDaemon, which
        // answers what is in this map; a call added afterwards would never be answered.
        m_waiting[number] = Waiting{id, tool->name};
        toDaemon(number, "browser.tool", std::move(p));
    }

    // Finds the call by the agent's id. When none matches, for instance because the answer has
    // already gone out, nothing happens.
    void cancel(const json::Value &mcpId)
    {
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
            if (it->second.mcpId == mcpId) {
                // Copied first, because erasing the entry invalidates the iterator. The entry goes
                // before the cancel is sent, so a link lost on that write does not answer the
                // cancelled call.
                const int64_t number = it->first;
                // A cancelled request is not answered.
                m_waiting.erase(it);
                json::Value p = json::Value::object();
                p.set("call", number);
                // The cancel takes a fresh id, so its own answer matches no waiting call: call 5
                // might be withdrawn by message 6 with `call` 5 in its params.
                toDaemon(m_nextId++, "browser.tool_cancel", std::move(p));
                return;
            }
    }

    void toDaemon(int64_t id, const char *method, json::Value params)
    {
        json::Value m = json::Value::object();
        m.set("jsonrpc", "2.0");
        m.set("id", id);
        m.set("method", method);
        m.set("params", std::move(params));
        if (m_daemon >= 0 && !writeAll(m_daemon, json::write(m) + "\n"))
            lostDaemon();
    }

    void fromDaemon(const std::string &line)
    {
        std::optional<json::Value> message = json::parse(line);
        if (!message || !message->isObject() || !(*message)["id"].isInteger())
            return;
        const auto found = m_waiting.find((*message)["id"].asInt());
        if (found == m_waiting.end())
            return; // the greeting, a cancel's answer, or a call the agent cancelled
        // Taken out of the map before any reply is written, so a second answer with the same
        // number finds nothing and the agent hears once.
        const Waiting waiting = std::move(found->second);
        m_waiting.erase(found);
        // Failures come at two levels. A JSON-RPC error with message "x" becomes "failed: x"; an
        // `error` inside the result, with kind "k" and message "m", becomes "k: m".
        if (const json::Value &error = (*message)["error"]; error.isObject()) {
            toolError(waiting.mcpId, "failed: " + error["message"].asString());
            return;
        }
        const json::Value &answer = (*message)["result"];
        if (const json::Value &refusal = answer["error"]; refusal.isObject()) {
            toolError(waiting.mcpId, refusal["kind"].asString() + ": " + refusal["message"].asString());
            return;
        }
        json::Value result = answer["result"].isObject() ? answer["result"] : json::Value::object();
        json::Value content = json::Value::array();
        if (waiting.tool == "browser_screenshot" && result["png"].isString()) {
            json::Value image = json::Value::object();
            image.set("type", "image");
            image.set("data", result["png"]);
            image.set("mimeType", "image/png");
            content.push(std::move(image));
            // The picture now travels as the image block; left in, its whole Base64 text would be
            // repeated in the text block below.
            result.erase("png");
        }
        content.push(textContent(json::write(result)));
        json::Value reply = json::Value::object();
        reply.set("content", std::move(content));
        reply.set("isError", false);
        respond(waiting.mcpId, std::move(reply));
    }

    bool connect()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its terminating zero, which the copy below includes, so a path
        // as long as the field is refused rather than cut.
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
        // A fresh reader, so that half a line left from an earlier link is not joined to the first
        // line of this one.
        m_fromDaemon = LineReader();
        json::Value hello = json::Value::object();
        hello.set("client", "vantled mcp browser " + m_version);
        hello.set("protocol_version", 1);
        // The greeting's answer is not waited for; the first call follows right behind it. Id 1 is
        // kept for it, as calls are numbered from 2.
        toDaemon(1, "hello", std::move(hello));
        // If the greeting could not be written, toDaemon has already closed the link, which shows
        // here as -1.
        return m_daemon >= 0;
    }

    void disconnect()
    {
        if (m_daemon >= 0)
            ::close(m_daemon);
        m_daemon = -1;
    }

    // Nothing is sent again on a new link: the agent is told of the failure and decides whether to
    // repeat the call, which may already have acted on the page.
    void lostDaemon()
    {
        disconnect();
        // The map is emptied before the replies go out, so each of these calls is answered once
        // and a later link starts with none waiting.
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto &[number, w] : waiting)
            toolError(w.mcpId, "failed: the link to Vantle's daemon ended before the browser answered.");
    }

    std::string m_chatId, m_socket, m_version;
    int m_daemon = -1;
    // Not reset on reconnecting, so numbers are not used twice while the process runs.
    int64_t m_nextId = 2;
    LineReader m_stdin, m_fromDaemon;
    std::map<int64_t, Waiting> m_waiting; // by the daemon call's number
};

} // namespace

int run(const std::string &chatId, const std::string &socket, const std::string &version)
{
    // No other process of the account may attach to this one, or read its memory and descriptors,
    // and speak for the chat through its link to the daemon.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    Server server(chatId, socket, version);
    return server.run();
}

} // namespace browser_mcp
