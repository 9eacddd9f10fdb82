/*
 * Passes agents' browser calls to a connected device that has the browser, and its answers back.
 * toolCall checks a call, stores it as a Request with a deadline and sends it, or leaves it
 * waiting while another of its chat is out. A request that gets a reply ends in finish, whether by
 * answer, cancel, deadline, closed device or removed chat; finish erases it, replies and sends the
 * chat's next. The exception is a closed tool client, whose requests are erased without a reply.
 * The state shared by these paths is m_requests, keyed by id.
 */
#include "vantled/browser/BrowserBroker.h"

#include "vantled/agents/ToolClientChats.h"
#include "vantled/base/Clock.h"
#include "common/Log.h"
#include "vantled/base/ToolArguments.h"
#include "vantled/browser/BrowserTools.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>
#include <set>

namespace {

// Request ids reserved in the file at a time.
constexpr int64_t idBlock = 1000;
// The longest message of a device's refusal passed on to the agent.
constexpr size_t maxMessage = 2000;

// The longest prefix of `text` of at most `bytes` bytes that ends on a whole UTF-8 character.
std::string cutUtf8(const std::string &text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // Bytes of the form 10xxxxxx continue a character, so a cut before one would split it; the end
    // moves back to the character's first byte. "aé" is three bytes; cut to 2 it gives "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool knownKind(const std::string &kind)
{
    // These are the kinds a device may give; answer turns others into "failed", so the agent meets
    // none outside this list.
    return kind == "not_here" || kind == "off" || kind == "denied" || kind == "stopped" || kind == "failed";
}

std::string secondsText(int64_t ms)
{
    // Minutes are used from two up and only when they come out even: 120000 gives "2 minutes",
    // 90000 gives "90 seconds", 500 gives "500 ms".
    if (ms >= 120 * 1000 && ms % 60000 == 0)
        return std::to_string(ms / 60000) + " minutes";
    if (ms >= 1000)
        return std::to_string(ms / 1000) + " seconds";
    return std::to_string(ms) + " ms";
}

} // namespace

BrowserBroker::BrowserBroker(EventLoop &loop, const ToolClientChats &clientChats, std::string idsPath)
    : m_loop(loop), m_clientChats(clientChats), m_ids(std::move(idsPath), 0600)
{
    // The ids go on from the file's reservation, and never from below the wall clock's time in
    // microseconds: so a file that was lost, could not be read (it is set aside) or could not be
    // written still hands out no id an earlier run did, unless that run handed out more than a
    // thousand a millisecond.
    const int64_t floor = std::max<int64_t>(1, loop.clock().wallMillis() * 1000);
    // Both start equal, which means nothing is reserved yet, so the first nextId saves a block
    // before it gives out an id.
    m_next = m_reservedUntil = std::max(floor, m_ids.value()["next"].asInt(1));
}

BrowserBroker::~BrowserBroker() = default;

bool BrowserBroker::hasBrowser(const Client &client)
{
    const auto &features = client.features();
    return std::find(features.begin(), features.end(), "browser") != features.end();
}

int64_t BrowserBroker::nextId()
{
    // With m_next at 5000, the file gets 6000 and ids 5000 to 5999 go out with no further write. A
    // restart in between begins at 6000 or at the clock's value, whichever is higher.
    if (m_next >= m_reservedUntil) {
        // Reserved before handed out: a daemon that stops at any moment starts after the block.
        m_reservedUntil = m_next + idBlock;
        m_ids.value().set("next", m_reservedUntil);
        // A failed save is logged and the id still goes out; the clock's floor in the constructor
        // is then what keeps later runs ahead.
        if (!m_ids.save())
            VLOG_WARN("the browser's request ids could not be reserved in %s", m_ids.path().c_str());
    }
    return m_next++;
}

void BrowserBroker::forgetChat(const std::string &chatId)
{
    m_active.erase(chatId);
    // Those that wait here first, so that the end of the one out sends none of them.
    std::vector<int64_t> ids;
    for (const bool sent : {false, true})
        for (const auto &[id, request] : m_requests)
            if (request.chatId == chatId && request.sent == sent)
                ids.push_back(id);
    // The ids are collected beforehand because finish erases from m_requests, which must not
    // happen under a loop over it.
    for (const int64_t id : ids) {
        // withdraw needs the request's device and id, so it runs before finish erases them.
        withdraw(m_requests.at(id));
        finish(id, failure("failed", "The chat was removed."));
    }
}

// Builds {"error": {"kind": ..., "message": ...}}, sent as an ordinary reply, so the tool side
// reads a failed browser call as an answer and not as a protocol error.
json::Value BrowserBroker::failure(const std::string &kind, const std::string &message)
{
    json::Value error = json::Value::object();
    error.set("kind", kind);
    error.set("message", message);
    json::Value answer = json::Value::object();
    answer.set("error", std::move(error));
    return answer;
}

// Counts the request that is out as well as those that wait, so the limit in toolCall covers both.
size_t BrowserBroker::waitingFor(const std::string &chatId) const
{
    return size_t(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const auto &entry) { return entry.second.chatId == chatId; }));
}

// Tries the browser this chat was last active in, then the one last active in any chat, then the
// newest connection; null when no open client has the browser.
std::shared_ptr<Client> BrowserBroker::deviceFor(const std::string &chatId)
{
    const auto usable = [](const std::shared_ptr<Client> &client) { return client && client->isOpen() && hasBrowser(*client); };
    // The entries are weak, so a device that has gone yields null here and the search falls
    // through to the next choice.
    if (const auto found = m_active.find(chatId); found != m_active.end())
        if (auto client = found->second.lock(); usable(client))
            return client;
    if (auto client = m_lastActive.lock(); usable(client))
        return client;
    // The browser client that came last.
    std::shared_ptr<Client> latest;
    if (m_devices)
        m_devices->forEachGreeted([&](Client &client) {
            // Takes the highest client number as the newest.
            if (hasBrowser(client) && (!latest || client.number() > latest->number()))
                latest = client.shared_from_this();
        });
    return latest;
}

void BrowserBroker::serveDevices(ClientHub &devices)
{
    // Kept as a plain pointer and null until this call; until then deviceFor can only find devices
    // that reported themselves active.
    m_devices = &devices;
    // The hub keeps this callback and may outlive the broker. The weak token expires with the
    // broker, and the callback then does nothing instead of using a dangling `this`.
    devices.onClientClosed([this, alive = std::weak_ptr<bool>(m_alive)](Client &client) {
        if (alive.lock())
            deviceClosed(client);
    });
}

void BrowserBroker::serveTools(ClientHub &tools, MethodTable &methods)
{
    // The same guard as in serveDevices, for the method table and the tools' hub.
    const std::weak_ptr<bool> alive = m_alive;
    methods.add("browser.tool", [this, alive](const Call &call) {
        if (alive.lock())
            toolCall(call);
    });
    methods.add("browser.tool_cancel", [this, alive](const Call &call) {
        if (alive.lock())
            toolCancel(call);
    });
    tools.onClientClosed([this, alive](Client &client) {
        if (alive.lock())
            toolClientClosed(client);
    });
}

void BrowserBroker::toolCall(const Call &call)
{
    const std::string chatId = m_clientChats.chatOf(call, "browser tools");
    const std::string op = call.text("op");
    const browser_tools::Tool *tool = browser_tools::ofOp(op);
    if (!tool) {
        call.reply(failure("failed", "The browser has no operation called " + op + "."));
        return;
    }
    // Checked again here, for a client that is not this daemon's MCP server: nothing the app
    // could not read goes to it.
    const json::Value *given = call.params().find("args");
    // Arguments left out or given as null become an empty object, since the check below refuses
    // anything that is not an object.
    const json::Value args = given && !given->isNull() ? *given : json::Value::object();
    // Arguments that don't fit are a protocol error, thrown before the call takes an id or counts
    // against the chat's limit.
    if (std::string problem = tool_arguments::problem(tool->inputSchema, args); !problem.empty())
        throw RpcFailure(rpc::invalidParams, "Invalid arguments for " + tool->name + ": " + problem + ".");
    if (waitingFor(chatId) >= m_limits.waitingPerChat) {
        call.reply(failure("failed",
                           "Too many browser calls of this chat wait for their answers ("
                               + std::to_string(m_limits.waitingPerChat) + "); wait for them first."));
        return;
    }
    const int64_t id = nextId();
    Request &request = m_requests[id];
    request.id = id;
    request.chatId = chatId;
    request.op = op;
    request.args = args;
    // The call is kept with the request, so that finish can reply long after this method has
    // returned.
    request.call = std::make_unique<Call>(call);
    if (auto tool = call.client())
        request.toolClient = tool->number();
    // Kept as JSON text, so an id of any JSON type can be compared, and the number 7 and the
    // string "7" stay apart.
    request.toolCallId = json::write(call.value("call"));
    // Starts before the request is sent, so time spent waiting behind another call of the chat
    // counts too.
    request.deadline = std::make_unique<Timer>(m_loop.timers());
    // A positive limit in m_limits overrides the operation's own.
    const int64_t limit = m_limits.answerMs > 0 ? m_limits.answerMs : browser_tools::answerLimitMs(op);
    request.deadline->start(limit, [this, id, limit] {
        // The timer holds the id and looks the request up again, rather than keeping a reference
        // to an entry that may have been erased.
        const auto found = m_requests.find(id);
        if (found == m_requests.end())
            return;
        VLOG_INFO("browser request %lld had no answer in time; withdrawn", static_cast<long long>(id));
        withdraw(found->second);
        finish(id, failure("failed", "The browser gave no answer within " + secondsText(limit) + "."));
    });
    // A chat's browser does one thing at a time: a call waits while another of the chat is out.
    if (!sentFor(chatId))
        send(request);
}

bool BrowserBroker::sentFor(const std::string &chatId) const
{
    // True while a request of the chat is at a device; toolCall and sendNext ask this first, which
    // keeps each chat to one request out at a time.
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [&](const auto &entry) { return entry.second.chatId == chatId && entry.second.sent; });
}

void BrowserBroker::send(Request &request)
{
    auto device = deviceFor(request.chatId);
    if (!device) {
        // finish erases the request, so `request` must not be touched after this.
        finish(request.id, failure("not_here", "No device with Vantle's browser is connected to this server now."));
        return;
    }
    request.sent = true;
    request.device = device;
    // The number outlasts the weak pointer: it tells later whether an answer comes from the right
    // device and which requests a closed device leaves behind.
    request.deviceNumber = device->number();
    json::Value params = json::Value::object();
    params.set("request_id", request.id);
    params.set("session_id", request.chatId);
    params.set("op", request.op);
    params.set("args", request.args);
    device->notify("browser.request", params);
}

void BrowserBroker::sendNext(const std::string &chatId)
{
    if (sentFor(chatId))
        return;
    for (auto &[id, request] : m_requests)
        if (request.chatId == chatId && !request.sent) {
            // Returns straight after sending, because with no device at hand send erases the very
            // entry this loop stands on.
            send(request);
            return;
        }
}

void BrowserBroker::toolCancel(const Call &call)
{
    const auto tool = call.client();
    const std::string callId = json::write(call.value("call"));
    for (auto &[id, request] : m_requests)
        if (tool && request.toolClient == tool->number() && request.toolCallId == callId) {
            withdraw(request);
            // Leaves the loop at once, since finish has erased the entry the loop refers to.
            finish(id, failure("failed", "Cancelled."));
            break;
        }
    // The reply is the same when nothing matched, so a cancel that crosses with the answer is no
    // error.
    call.reply(json::Value::object());
}

void BrowserBroker::toolClientClosed(const Client &client)
{
    std::vector<int64_t> ids;
    for (const auto &[id, request] : m_requests)
        if (request.toolClient == client.number())
            ids.push_back(id);
    std::set<std::string> chats;
    for (const int64_t id : ids) {
        withdraw(m_requests.at(id));
        chats.insert(m_requests.at(id).chatId);
        // Erased without finish: the client that would get the reply is gone.
        m_requests.erase(id);
    }
    // Runs after all the closed client's requests are out of the map; sooner, it could send one of
    // them to a device. The set has each chat tried once.
    for (const std::string &chatId : chats)
        sendNext(chatId);
}

// Tells the device to drop the request but leaves the entry in m_requests; the caller ends it. A
// request still waiting has reached no device, so nothing is sent for it.
void BrowserBroker::withdraw(Request &request)
{
    if (auto device = request.device.lock(); request.sent && device && device->isOpen()) {
        json::Value params = json::Value::object();
        params.set("request_id", request.id);
        device->notify("browser.cancel", params);
    }
}

void BrowserBroker::finish(int64_t id, json::Value answer)
{
    const auto found = m_requests.find(id);
    // A request that has already ended is passed over, so whichever of answer, cancel and deadline
    // comes first decides the reply.
    if (found == m_requests.end())
        return;
    const std::unique_ptr<Call> call = std::move(found->second.call);
    const std::string chatId = found->second.chatId;
    const bool sent = found->second.sent;
    // Erased before the reply and before sendNext, which would otherwise still find this request
    // out and send nothing.
    m_requests.erase(found);
    if (call)
        call->reply(answer);
    // The end of a request that was only waiting frees no place, so nothing new is sent.
    if (sent)
        sendNext(chatId);
}

json::Value BrowserBroker::reportActive(Client &client, const std::string &chatId)
{
    json::Value answer = json::Value::object();
    if (!hasBrowser(client)) {
        answer.set("active", false);
        return answer;
    }
    const auto shared = client.shared_from_this();
    // Counted first because operator[] would add an empty entry for a chat not seen before.
    const auto previous = m_active.count(chatId) ? m_active[chatId].lock() : nullptr;
    if (previous && previous.get() != &client && previous->isOpen()) {
        // The browser the chat followed is left: it lets go of what waits for the person there.
        bool told = false;
        // One notice goes out for each of the chat's requests at the old device. Those requests
        // stay assigned to it, so its answer still counts after the chat has moved.
        for (const auto &[id, request] : m_requests)
            if (request.chatId == chatId && request.deviceNumber == previous->number()) {
                json::Value params = json::Value::object();
                params.set("session_id", chatId);
                params.set("request_id", id);
                previous->notify("browser.moved", params);
                told = true;
            }
        // With no request there, the old browser still hears once that the chat left, without a
        // request_id.
        if (!told) {
            json::Value params = json::Value::object();
            params.set("session_id", chatId);
            previous->notify("browser.moved", params);
        }
    }
    m_active[chatId] = shared;
    // Also makes this device the choice for chats that have no active browser of their own.
    m_lastActive = shared;
    answer.set("active", true);
    return answer;
}

json::Value BrowserBroker::bounded(const Request &request, json::Value result) const
{
    if (request.op == "screenshot") {
        const json::Value &png = result["png"];
        // Part of a picture is of no use, so one over the limit is refused whole, while a page's
        // text below is cut and passed on.
        if (png.isString() && png.asString().size() > m_limits.screenshotBytes)
            return failure("failed",
                           "The screenshot is too large to pass on (" + std::to_string(png.asString().size() / 1024)
                               + " KB); take it without full_page, or read the page instead.");
    }
    if (request.op == "read") {
        const json::Value &text = result["text"];
        if (text.isString() && text.asString().size() > m_limits.readTextBytes) {
            result.set("text", cutUtf8(text.asString(), m_limits.readTextBytes));
            // Tells the agent that the text goes on beyond what it got.
            result.set("truncated", true);
        }
    }
    json::Value answer = json::Value::object();
    answer.set("result", std::move(result));
    return answer;
}

void BrowserBroker::answer(const Call &call)
{
    const json::Value &requestId = call.value("request_id");
    const auto client = call.client();
    // An id that is not an integer is treated like an unknown one and ends in the same notFound
    // error.
    const auto found = requestId.isInteger() ? m_requests.find(requestId.asInt()) : m_requests.end();
    // Only the device a request went to answers it.
    if (found == m_requests.end() || !client || found->second.deviceNumber != client->number())
        throw RpcFailure(rpc::notFound, "No such browser request.", requestId);
    const Request &request = found->second;
    if (const json::Value &result = call.value("result"); result.isObject()) {
        // `request` refers into the map and is gone once finish returns, so nothing below may use
        // it. A reply holding both objects counts as a result.
        finish(request.id, bounded(request, result));
    } else if (const json::Value &error = call.value("error"); error.isObject()) {
        const std::string &kind = error["kind"].asString();
        std::string message = cutUtf8(error["message"].asString(), maxMessage);
        if (message.empty())
            message = "The browser could not do it.";
        finish(request.id, failure(knownKind(kind) ? kind : "failed", message));
    } else {
        // The device's answer can't be read: the agent is told now rather than at the time limit.
        finish(request.id, failure("failed", "The browser's answer could not be read."));
        // By now the agent has its reply; this error goes to the device alone.
        throw RpcFailure(rpc::invalidParams, "A browser answer holds a result object or an error object.");
    }
    call.reply(json::Value::object());
}

void BrowserBroker::deviceClosed(const Client &client)
{
    std::vector<int64_t> ids;
    for (const auto &[id, request] : m_requests)
        if (request.deviceNumber == client.number())
            ids.push_back(id);
    // Each finish may send the chat's next request, which goes to another open device if there is
    // one, since deviceFor passes over clients that are not open.
    for (const int64_t id : ids)
        finish(id, failure("not_here", "The device with the browser went away before it answered."));
}
