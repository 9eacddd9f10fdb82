#pragma once

// JSON-RPC 2.0 over a line stream, both ways: the daemon's requests to an agent with their
// answers, the agent's requests to the daemon and the notifications of either side. What the
// agent sends is never trusted: a line that is not JSON, a message of no known shape or a line
// longer than the limit is reported (`problem`) and skipped; answers to unknown ids are dropped.

#include "common/Json.h"
#include "vantled/transport/LineChannel.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class JsonRpcPeer {
public:
    struct Error {
        int code = 0;
        std::string message;
        json::Value data;
    };
    // The answer to one request: the result, or the error.
    using Answer = std::function<void(const json::Value *result, const Error *error)>;

    struct Handlers {
        // A request of the peer; answer it with respond() or respondError() using `id`.
        std::function<void(const json::Value &id, const std::string &method, const json::Value &params)> request;
        std::function<void(const std::string &method, const json::Value &params)> notification;
        // Something the peer sent was skipped.
        std::function<void(const std::string &what)> problem;
        // The link ended; pending answers were given an error first.
        std::function<void()> closed;
    };

    static constexpr size_t maxLine = size_t(16) * 1024 * 1024;
    // The most values one message may hold, as for clients; more and it is skipped.
    static constexpr size_t maxValues = 200'000;
    // What may wait for a peer that does not read: past it the link is closed (`closed` follows,
    // with overflowed() true).
    static constexpr size_t maxQueued = size_t(64) * 1024 * 1024;

    // Takes the descriptor.
    JsonRpcPeer(EventLoop &loop, int fd, Handlers handlers);
    ~JsonRpcPeer();

    void request(const std::string &method, json::Value params, Answer answer);
    void notify(const std::string &method, json::Value params);
    void respond(const json::Value &id, json::Value result);
    void respondError(const json::Value &id, int code, const std::string &message);
    bool open() const { return m_channel->isOpen(); }
    bool overflowed() const { return m_channel->overflowed(); }
    size_t pendingRequests() const { return m_pending.size(); }
    // Closes the link without calling `closed`; pending answers are dropped.
    void close();

private:
    void onLine(std::string_view line);
    void send(const json::Value &message);
    void onClosed();

    Handlers m_handlers;
    std::unique_ptr<LineChannel> m_channel;
    int64_t m_nextId = 1;
    std::map<int64_t, Answer> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
