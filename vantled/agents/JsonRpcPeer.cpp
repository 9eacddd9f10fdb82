/*
 * Speaks JSON-RPC both ways over one descriptor, one message to a line. An outgoing request gets a
 * rising number under which its Answer waits in m_pending; onLine() sorts what comes in into
 * requests, notifications and answers, and passes an answer to the function waiting for it. When
 * the link ends, onClosed() fails what still waits and then reports the end. An Answer may destroy
 * the peer, so onClosed() keeps its own share of m_alive and looks at it after each call.
 */
#include "vantled/agents/JsonRpcPeer.h"

JsonRpcPeer::JsonRpcPeer(EventLoop &loop, int fd, Handlers handlers) : m_handlers(std::move(handlers))
{
    LineChannel::Handlers h;
    // These functions capture the plain `this`, so the peer must stay at one address. The
    // unique_ptr member rules out copies, and the declared destructor keeps a move constructor
    // from being generated.
    h.line = [this](std::string_view line) { onLine(line); };
    h.oversize = [this] {
        if (m_handlers.problem)
            m_handlers.problem("a line longer than the limit");
    };
    h.closed = [this] { onClosed(); };
    m_channel = std::make_unique<LineChannel>(loop, fd, std::move(h), maxLine);
    m_channel->setOutputLimits(SIZE_MAX, maxQueued);
}

JsonRpcPeer::~JsonRpcPeer()
{
    *m_alive = false;
}

void JsonRpcPeer::close()
{
    m_pending.clear();
    m_channel->close();
}

void JsonRpcPeer::send(const json::Value &message)
{
    // The line feed is what ends a message, so the JSON itself must be written without raw ones.
    std::string line = json::write(message);
    line += '\n';
    m_channel->write(line);
    m_channel->flush();
}

void JsonRpcPeer::request(const std::string &method, json::Value params, Answer answer)
{
    const int64_t id = m_nextId++;
    // On a closed link the Answer runs before request() returns, so callers must be ready for it
    // at once.
    if (!m_channel->isOpen()) {
        const Error error{-32603, "The agent is not running."};
        answer(nullptr, &error);
        return;
    }
    // Stored before sending, so that the entry is already there if the link ends during send().
    m_pending.emplace(id, std::move(answer));
    json::Value message = json::Value::object();
    message.set("jsonrpc", "2.0");
    message.set("id", id);
    message.set("method", method);
    message.set("params", std::move(params));
    send(message);
}

// Without an id the receiver knows that no answer is wanted, and nothing is added to m_pending.
void JsonRpcPeer::notify(const std::string &method, json::Value params)
{
    json::Value message = json::Value::object();
    message.set("jsonrpc", "2.0");
    message.set("method", method);
    message.set("params", std::move(params));
    send(message);
}

void JsonRpcPeer::respond(const json::Value &id, json::Value result)
{
    json::Value message = json::Value::object();
    message.set("jsonrpc", "2.0");
    message.set("id", id);
    message.set("result", std::move(result));
    send(message);
}

void JsonRpcPeer::respondError(const json::Value &id, int code, const std::string &text)
{
    json::Value error = json::Value::object();
    error.set("code", code);
    error.set("message", text);
    json::Value message = json::Value::object();
    message.set("jsonrpc", "2.0");
    message.set("id", id);
    message.set("error", std::move(error));
    send(message);
}

void JsonRpcPeer::onLine(std::string_view line)
{
    const auto alive = m_alive;
    std::string why;
    auto message = json::parse(line, &why, 64, maxValues);
    const auto problem = [&](const std::string &what) {
        if (m_handlers.problem)
            m_handlers.problem(what);
    };
    if (!message || !message->isObject()) {
        problem(message ? "a message that is not an object" : "a line that is not JSON (" + why + ")");
        return;
    }
    // The message belongs to this call, so the references given to handlers end with it; a handler
    // that answers later must copy the id.
    const json::Value &m = *message;
    const json::Value *method = m.find("method");
    const json::Value *id = m.find("id");
    // A method name decides first: a message that has one is never taken for an answer.
    if (method && method->isString()) {
        const json::Value &params = m["params"];
        if (id && (id->isString() || id->isInteger())) {
            if (m_handlers.request)
                m_handlers.request(*id, method->asString(), params);
        } else if (!id) {
            if (m_handlers.notification)
                m_handlers.notification(method->asString(), params);
        } else {
            problem("a request with an id that is neither a number nor a text");
        }
        return;
    }
    // The ids given out by request() are integers, so a text id cannot belong to an answer.
    if (!id || !id->isInteger()) {
        problem("a message that is neither a request nor an answer");
        return;
    }
    const auto found = m_pending.find(id->asInt());
    if (found == m_pending.end()) {
        problem("an answer to no request");
        return;
    }
    // Taken out of the map before it is called, because the Answer may send new requests that
    // change m_pending. A second answer with the same id then finds nothing and is reported.
    Answer answer = std::move(found->second);
    m_pending.erase(found);
    if (const json::Value *err = m.find("error"); err && err->isObject()) {
        Error error{int((*err)["code"].asInt(-32603)), (*err)["message"].asString(), (*err)["data"]};
        // Agents often put the useful part in the data: a text, or {details} / {message}.
        const json::Value &data = error.data;
        std::string detail = data.isString() ? data.asString()
            : data["details"].isString()     ? data["details"].asString()
                                             : data["message"].asString();
        if (detail.size() > 500)
            detail = detail.substr(0, 500) + "…";
        // The message "Internal error" with the detail "No key" becomes "Internal error: No key";
        // a detail that only repeats the message is not added.
        if (!detail.empty() && detail != error.message)
            error.message += error.message.empty() ? detail : ": " + detail;
        answer(nullptr, &error);
    } else {
        const json::Value &result = m["result"];
        answer(&result, nullptr);
    }
    (void)alive;
}

void JsonRpcPeer::onClosed()
{
    const auto alive = m_alive;
    // The walk runs over a local map, so an Answer that calls request() or destroys the peer
    // cannot disturb it.
    auto pending = std::move(m_pending);
    m_pending.clear();
    const Error error{-32603, "The agent stopped."};
    for (auto &[id, answer] : pending) {
        answer(nullptr, &error);
        if (!*alive)
            return;
    }
    if (m_handlers.closed)
        m_handlers.closed();
}
