/*
 * Keeps the connected clients by number and carries the lines they send from the channel to a
 * method handler. accept wires a client's channel to onLine, which parses the line; dispatch then
 * checks its shape, requires a hello first and calls the handler with a Call that carries the
 * answer back. A closed link runs the client's hooks, which post forget to the loop; until then
 * the client stays in the map though its link is closed. Notifications go out through
 * forEachGreeted, which leaves such clients out.
 */
#include "vantled/protocol/ClientHub.h"

#include "common/Json.h"
#include "common/Log.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/RpcError.h"

namespace {

// An error answer for a message whose id could not be read.
std::string errorLine(int code, std::string_view message)
{
    std::string line = R"({"jsonrpc":"2.0","id":null,"error":{"code":)";
    line += std::to_string(code);
    line += R"(,"message":)";
    json::writeString(line, message);
    line += "}}\n";
    return line;
}

bool validId(const json::Value &id)
{
    return id.isString() || id.isInteger();
}

} // namespace

ClientHub::ClientHub(EventLoop &loop, MethodTable &methods, Greeting greeting)
    : m_loop(loop), m_methods(methods), m_greeting(std::move(greeting))
{}

ClientHub::~ClientHub()
{
    // Clients go without their hooks running: the services those hooks reach go with the daemon.
    m_clients.clear();
}

Client &ClientHub::accept(int fd)
{
    const uint64_t number = m_nextNumber++;
    // The handlers must exist before the client does, so they share this holder, which is filled
    // once the client is made. It is weak because the client owns the channel that is given the
    // handlers; a shared pointer here would keep the client alive for good.
    auto self = std::make_shared<std::weak_ptr<Client>>();
    LineChannel::Handlers handlers;
    handlers.line = [this, self](std::string_view line) {
        if (auto client = self->lock())
            onLine(client, line);
    };
    handlers.oversize = [self] {
        if (auto client = self->lock()) {
            VLOG_WARN("client %llu sent a line longer than 40 MiB; it was skipped",
                      static_cast<unsigned long long>(client->number()));
            client->send(errorLine(rpc::invalidRequest, "The message is larger than 40 MiB, the most a request may hold."));
        }
    };
    handlers.closed = [self] {
        if (auto client = self->lock()) {
            if (client->channel().overflowed())
                VLOG_WARN("client %llu read nothing of what waited for it; it was dropped",
                          static_cast<unsigned long long>(client->number()));
            client->closed();
        }
    };
    auto client = std::make_shared<Client>(m_loop, fd, number, std::move(handlers), m_dropAbove);
    *self = client;
    // Numbers are not reused, so a late forget cannot hit a newer client.
    client->onClose([this, number] {
        // Forgotten in the next turn: the client may be in the middle of a request now.
        m_loop.post([this, number] { forget(number); });
    });
    Client &made = *client;
    m_clients.emplace(number, std::move(client));
    VLOG_DEBUG("client %llu connected", static_cast<unsigned long long>(number));
    return made;
}

void ClientHub::forget(uint64_t number)
{
    const auto found = m_clients.find(number);
    if (found == m_clients.end())
        return;
    // Holds the client through the hooks, which run after it has left the map.
    std::shared_ptr<Client> client = found->second;
    m_clients.erase(found);
    for (auto &hook : m_closedHooks)
        hook(*client);
    VLOG_DEBUG("client %llu left", static_cast<unsigned long long>(number));
}

void ClientHub::setDropAbove(size_t bytes)
{
    // For clients accepted later; the loop changes those already here.
    m_dropAbove = bytes;
    for (auto &[number, client] : m_clients)
        client->channel().setDropAbove(bytes);
}

void ClientHub::flushAll()
{
    for (auto &[number, client] : m_clients)
        client->flush();
}

void ClientHub::forEachGreeted(const std::function<void(Client &)> &fn)
{
    // A client may be dropped by fn during this loop, because forget erases it in a later turn and
    // the iterators stay valid.
    for (auto &[number, client] : m_clients)
        if (client->greeted() && client->isOpen())
            fn(*client);
}

void ClientHub::notifyGreeted(std::string_view method, const json::Value &params)
{
    const std::string text = json::write(params);
    forEachGreeted([&](Client &client) { client.notifyText(method, text); });
}

void ClientHub::notifyWatchers(const std::string &list, std::string_view method, const json::Value &params)
{
    std::string text;
    forEachGreeted([&](Client &client) {
        if (!client.watches(list))
            return;
        // Written once, at the first watcher, and not at all when nobody watches the list.
        if (text.empty())
            text = json::write(params);
        client.notifyText(method, text);
    });
}

void ClientHub::onLine(const std::shared_ptr<Client> &client, std::string_view line)
{
    std::string reason;
    bool tooMany = false;
    // Reading stops at the bound: a line of countless tiny values costs no more than that.
    std::optional<json::Value> message = json::parse(line, &reason, 256, Client::maxValues, &tooMany);
    // Tested before the general failure, as there is no message in either case.
    if (!message && tooMany) {
        VLOG_INFO("client %llu sent a message of more than %zu values; it was skipped",
                  static_cast<unsigned long long>(client->number()), Client::maxValues);
        client->send(errorLine(rpc::invalidRequest, "Invalid Request: the message holds more values than a request may."));
        return;
    }
    if (!message) {
        // Its size and the kind of fault are logged, never its content.
        VLOG_INFO("client %llu sent %zu bytes that are not JSON (%s)", static_cast<unsigned long long>(client->number()),
                  line.size(), reason.c_str());
        client->send(errorLine(rpc::parseError, "Parse error: the line is not JSON."));
        return;
    }
    if (!message->isObject()) {
        client->send(errorLine(rpc::invalidRequest, "Invalid Request: a message is one JSON object."));
        return;
    }
    dispatch(client, std::move(*message));
}

void ClientHub::dispatch(const std::shared_ptr<Client> &client, json::Value message)
{
    json::Value *id = message.find("id");
    const json::Value *method = message.find("method");
    if (!method) {
        // A reply or something else that asks for nothing: the daemon asks clients nothing.
        if (!id || !validId(*id))
            client->send(errorLine(rpc::invalidRequest, "Invalid Request: the message has no method."));
        return;
    }
    // Stays null when the id is missing or null, which makes the call a notification: its handler
    // runs, but no answer is sent, not even an error.
    json::Value callId;
    if (id && !id->isNull()) {
        if (!validId(*id)) {
            client->send(errorLine(rpc::invalidRequest, "Invalid Request: an id is a whole number or a text."));
            return;
        }
        callId = std::move(*id);
    }
    json::Value params;
    if (json::Value *given = message.find("params"))
        params = std::move(*given);
    // Taken before null becomes an empty object, so missing params pass while an array or a text
    // is refused below.
    const bool paramsOk = params.isObject() || params.isNull();
    if (params.isNull())
        params = json::Value::object();
    const std::string name = method->isString() ? method->asString() : std::string();
    Call call(client, std::move(callId), name, std::move(params));
    // From here on errors go through the call and carry the request's id, unlike the errorLine
    // answers above, whose id is null.
    if (!method->isString() || message["jsonrpc"].asString() != "2.0") {
        call.fail(rpc::invalidRequest, "Invalid Request: a JSON-RPC 2.0 request names its method.");
        return;
    }
    if (!paramsOk) {
        call.fail(rpc::invalidParams, "The params must be an object.");
        return;
    }
    try {
        if (name == "hello") {
            // Throws when the name is missing, before setGreeted, so a failed hello leaves the
            // client as it was. A later hello replaces the name and features.
            const std::string clientName = call.text("client");
            std::vector<std::string> features;
            for (const json::Value &feature : call.arrayMember("features", true).asArray())
                if (feature.isString())
                    features.push_back(feature.asString());
            client->setGreeted(clientName, std::move(features));
            call.reply(m_greeting());
            VLOG_DEBUG("client %llu is %s", static_cast<unsigned long long>(client->number()), clientName.c_str());
            return;
        }
        if (!client->greeted()) {
            call.fail(rpc::invalidRequest, "The client must say hello first.");
            return;
        }
        const MethodTable::Handler *handler = m_methods.find(name);
        if (!handler) {
            call.fail(rpc::methodNotFound, "Method not found", name);
            return;
        }
        (*handler)(call);
    } catch (const RpcFailure &failure) {
        // When the handler had already answered before it threw, take() refuses this error and
        // nothing more is sent.
        call.fail(failure.code, failure.message, failure.data);
    } catch (const std::exception &error) {
        // The exception's text goes to the log; the client gets a general message.
        VLOG_ERROR("%s failed: %s", name.c_str(), error.what());
        call.fail(rpc::internalError, "The daemon could not carry out the request.");
    }
}
