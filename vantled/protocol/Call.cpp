/*
 * Holds a request's id and parameters in one shared state and writes at most one answer line for
 * it. The parameter readers throw through wrong() on a bad member, which the hub's dispatch turns
 * into an error answer. Both replyText and fail pass take() first, then build the JSON line and
 * send it if the client still exists.
 */
#include "vantled/protocol/Call.h"

#include "vantled/protocol/Client.h"
#include "vantled/protocol/RpcError.h"

struct Call::State {
    // Weak, so a call kept for a later answer does not keep its client alive.
    std::weak_ptr<Client> client;
    json::Value id;
    std::string method;
    json::Value params;
    // Shared by all copies of the call, so an answer through one copy closes the others too.
    bool answered = false;
};

Call::Call(std::weak_ptr<Client> client, json::Value id, std::string method, json::Value params)
    : m_state(std::make_shared<State>(State{std::move(client), std::move(id), std::move(method), std::move(params)}))
{}

const std::string &Call::method() const
{
    return m_state->method;
}

const json::Value &Call::params() const
{
    return m_state->params;
}

std::shared_ptr<Client> Call::client() const
{
    return m_state->client.lock();
}

bool Call::answered() const
{
    return m_state->answered;
}

bool Call::take() const
{
    if (m_state->answered)
        return false;
    // Marked before the id is looked at, so a notification counts as answered after its first
    // reply or failure, though nothing is sent.
    m_state->answered = true;
    // A notification (no id) is never answered.
    return !m_state->id.isNull();
}

void Call::send(std::string &&message) const
{
    if (auto client = m_state->client.lock())
        client->send(message);
}

void Call::reply(const json::Value &result) const
{
    std::string text;
    json::writeTo(text, result);
    replyText(text);
}

void Call::replyText(std::string_view resultJson) const
{
    if (!take())
        return;
    // With id 7 and the result text true, the line is {"jsonrpc":"2.0","id":7,"result":true}. The
    // result text must be valid JSON without a raw line feed, since a line feed ends the message.
    std::string message = R"({"jsonrpc":"2.0","id":)";
    json::writeTo(message, m_state->id);
    message += R"(,"result":)";
    message += resultJson;
    message += "}\n";
    send(std::move(message));
}

void Call::fail(int code, std::string_view message, const json::Value &data) const
{
    if (!take())
        return;
    json::Value error = json::Value::object();
    error.set("code", code);
    error.set("message", std::string(message));
    if (!data.isNull())
        error.set("data", data);
    std::string text = R"({"jsonrpc":"2.0","id":)";
    json::writeTo(text, m_state->id);
    text += R"(,"error":)";
    json::writeTo(text, error);
    text += "}\n";
    send(std::move(text));
}

// Never returns, which lets objectMember and arrayMember end without a value.
void Call::wrong(std::string_view key)
{
    throw RpcFailure(rpc::invalidParams, "Missing or wrong \"" + std::string(key) + "\".");
}

std::string Call::text(std::string_view key) const
{
    const json::Value &v = params()[key];
    if (!v.isString())
        wrong(key);
    return v.asString();
}

std::optional<std::string> Call::optionalText(std::string_view key) const
{
    const json::Value &v = params()[key];
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrong(key);
    return v.asString();
}

std::optional<int64_t> Call::optionalInteger(std::string_view key) const
{
    const json::Value &v = params()[key];
    if (v.isNull())
        return std::nullopt;
    if (!v.isInteger())
        wrong(key);
    return v.asInt();
}

int64_t Call::integer(std::string_view key) const
{
    const auto v = optionalInteger(key);
    if (!v)
        wrong(key);
    return *v;
}

bool Call::flag(std::string_view key, bool fallback) const
{
    return optionalFlag(key).value_or(fallback);
}

std::optional<bool> Call::optionalFlag(std::string_view key) const
{
    const json::Value &v = params()[key];
    if (v.isNull())
        return std::nullopt;
    if (!v.isBool())
        wrong(key);
    return v.asBool();
}

// The reference points into the shared params, so it is valid while a copy of the call exists.
const json::Value &Call::objectMember(std::string_view key, bool optional) const
{
    const json::Value &v = params()[key];
    if (v.isObject() || (optional && v.isNull()))
        return v;
    wrong(key);
}

const json::Value &Call::arrayMember(std::string_view key, bool optional) const
{
    const json::Value &v = params()[key];
    if (v.isArray() || (optional && v.isNull()))
        return v;
    wrong(key);
}
