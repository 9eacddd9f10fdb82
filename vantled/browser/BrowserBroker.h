#pragma once

// The daemon's half of the in-app browser: the browser tool calls of the chats' agents (from the
// MCP servers the agents run, over the daemon's tool socket) go to the device whose browser the
// chat follows as "browser.request" notifications, each for the chat whose agent started the tool
// client (ToolClientChats) and only once its arguments fit the tool's schema, and the device's
// "browser.answer" goes back as the tool's answer. A chat's browser does one thing at a time, so a
// chat's calls go out one after the other, each once the one before it was answered; the rest
// wait here, up to a bound.
//
// The device (chosen as a call goes out) is the client that most recently reported "browser.active" for the chat; a chat no
// device reported goes to the device that reported last for any chat, else to the browser client
// that connected last. Only clients whose hello announced "browser" count. When the chat's
// browser moves to another device, the one it left hears "browser.moved" (with each request it
// holds of the chat), and what it answers still counts. Without a device, and for calls
// past the bounds (waiting calls per chat), the answer comes at once. A call that gets no answer
// in its operation's time is answered with an error and withdrawn with "browser.cancel"; so is a
// call whose agent cancels it or whose MCP server goes.
//
// Request ids are whole numbers, unique per daemon: blocks of them are reserved in a file before
// they are handed out, and they never start below the wall clock's time in microseconds, so a
// restart never hands out one again.

#include "common/Json.h"
#include "vantled/store/JsonFile.h"
#include "vantled/transport/TimerService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Call;
class Client;
class ClientHub;
class EventLoop;
class MethodTable;
class ToolClientChats;

class BrowserBroker {
public:
    struct Limits {
        // Calls of one chat that may wait for their answers at once.
        size_t waitingPerChat = 8;
        // The most a screenshot's picture may hold (its Base64 text: the app makes a view's
        // picture smaller past 5 MB), and a read's text (the page script reads at most 102,400
        // characters, which take up to four bytes each).
        size_t screenshotBytes = size_t(8) * 1024 * 1024;
        size_t readTextBytes = size_t(512) * 1024;
        // When set (tests), every operation's answer is waited for this long instead of its own.
        int64_t answerMs = 0;
    };

    // `clientChats` tells the chat each tool client acts for; `idsPath`: the file that keeps the
    // next block of request ids.
    BrowserBroker(EventLoop &loop, const ToolClientChats &clientChats, std::string idsPath);
    ~BrowserBroker();
    BrowserBroker(const BrowserBroker &) = delete;
    BrowserBroker &operator=(const BrowserBroker &) = delete;

    Limits &limits() { return m_limits; }

    // The chat is gone: its waiting calls are answered.
    void forgetChat(const std::string &chatId);

    // From the tool socket: "browser.tool" {call, session_id?, op, args} (answered once the device
    // answers; refused -32004 for a client no chat's agent started or naming another chat than
    // its own, -32602 for arguments that do not fit the operation's tool)
    // and "browser.tool_cancel" {call} (the `call` number an earlier "browser.tool" of the same
    // client carried).
    void toolCall(const Call &call);
    void toolCancel(const Call &call);
    void toolClientClosed(const Client &client);

    // From the person's devices: "browser.active" {session_id} and "browser.answer".
    json::Value reportActive(Client &client, const std::string &chatId);
    void answer(const Call &call);
    void deviceClosed(const Client &client);

    // The hub of the person's devices (the daemon's clients): the broker hears which go, and
    // finds among them a device for a chat no device reported.
    void serveDevices(ClientHub &devices);
    // The hub of the tool socket: its methods ("browser.tool", "browser.tool_cancel") are added
    // to `methods`, and the broker hears which MCP servers go.
    void serveTools(ClientHub &tools, MethodTable &methods);

    size_t waiting() const { return m_requests.size(); }

    // Whether a client's hello announced the in-app browser.
    static bool hasBrowser(const Client &client);

private:
    // Expires with the broker: the hubs' hooks and the methods it gave them outlive it when the
    // hubs do (a broker made again on the same hubs), and then do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    struct Request {
        int64_t id = 0;
        std::string chatId;
        std::string op;
        json::Value args;
        // Sent to the device; until then it waits behind the chat's call that is out.
        bool sent = false;
        std::weak_ptr<Client> device;
        uint64_t deviceNumber = 0;
        std::unique_ptr<Call> call;
        uint64_t toolClient = 0;
        std::string toolCallId; // the tool client's id of its call, as JSON text
        std::unique_ptr<Timer> deadline;
    };

    int64_t nextId();
    bool sentFor(const std::string &chatId) const;
    // Sends the request to the chat's device, or answers it that there is none.
    void send(Request &request);
    // Sends the chat's next waiting call once none is out.
    void sendNext(const std::string &chatId);
    std::shared_ptr<Client> deviceFor(const std::string &chatId);
    // Answers the call with the device's result or an error, and forgets the request.
    void finish(int64_t id, json::Value answer);
    static json::Value failure(const std::string &kind, const std::string &message);
    void withdraw(Request &request);
    // Bounds a device's result: a screenshot too large is refused, a read's text is cut short.
    json::Value bounded(const Request &request, json::Value result) const;
    size_t waitingFor(const std::string &chatId) const;

    EventLoop &m_loop;
    const ToolClientChats &m_clientChats;
    JsonFile m_ids;
    int64_t m_next = 1;
    int64_t m_reservedUntil = 1; // ids below it are reserved in the file
    Limits m_limits;
    std::map<int64_t, Request> m_requests;
    std::map<std::string, std::weak_ptr<Client>> m_active; // chat id -> the device it follows
    std::weak_ptr<Client> m_lastActive;
    ClientHub *m_devices = nullptr;
};
