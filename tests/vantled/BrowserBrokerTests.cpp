// The daemon's half of the in-app browser, on a manual clock: the agents' tool calls go to the
// device the chat follows and come back with its answer; moves, cancels, devices and MCP servers
// that go, time limits, bounds, and request ids that no restart hands out again. A tool client
// acts only for the chat its process belongs to, with arguments that fit the tool.

#include "DaemonRunner.h"

#include "vantled/agents/ToolClientChats.h"
#include "vantled/base/Clock.h"
#include "vantled/browser/BrowserBroker.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/transport/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

// The far end of a client's socket: what the test sends and what the hub sent it.
class Peer {
public:
    Peer(ClientHub &hub, std::function<void()> pump, const std::function<void(Client &, int)> &accepted = {})
        : m_pump(std::move(pump))
    {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        Client &client = hub.accept(fds[0]);
        if (accepted)
            accepted(client, fds[0]);
        m_fd = fds[1];
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~Peer() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_pump();
    }
    int64_t send(const std::string &method, json::Value params)
    {
        const int64_t id = m_nextId++;
        json::Value m = object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}});
        m.set("params", std::move(params));
        const std::string line = json::write(m) + "\n";
        (void)!::write(m_fd, line.data(), line.size());
        m_pump();
        return id;
    }
    // Everything it was sent since the last look.
    std::vector<json::Value> take()
    {
        m_pump();
        char buffer[65536];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_in.append(buffer, size_t(n));
        std::vector<json::Value> out;
        for (size_t nl; (nl = m_in.find('\n')) != std::string::npos; m_in.erase(0, nl + 1))
            out.push_back(*json::parse(m_in.substr(0, nl)));
        return out;
    }
    // The notifications of a method it was sent since the last look (other messages are kept).
    std::vector<json::Value> notes(const std::string &method)
    {
        for (auto &m : take())
            m_kept.push_back(std::move(m));
        std::vector<json::Value> out;
        for (auto it = m_kept.begin(); it != m_kept.end();)
            if ((*it)["method"].asString() == method) {
                out.push_back((*it)["params"]);
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        return out;
    }
    // The reply to request `id` (null when none came yet).
    json::Value reply(int64_t id)
    {
        for (auto &m : take())
            m_kept.push_back(std::move(m));
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (!it->find("method") && (*it)["id"].asInt(-1) == id) {
                json::Value r = *it;
                m_kept.erase(it);
                return r;
            }
        return json::Value();
    }

private:
    std::function<void()> m_pump;
    int m_fd = -1;
    int64_t m_nextId = 1;
    std::string m_in;
    std::vector<json::Value> m_kept;
};

class Broker : public ::testing::Test {
protected:
    TempFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    MethodTable deviceMethods, toolMethods;
    ClientHub devices{loop, deviceMethods, [] { return json::Value::object(); }};
    ClientHub tools{loop, toolMethods, [] { return json::Value::object(); }};
    // The chat whose agent the next tool client's process belongs to (all are this test's).
    std::optional<std::string> connecting;
    ToolClientChats toolChats{[this](int pid) { return pid == ::getpid() ? connecting : std::nullopt; }};
    std::unique_ptr<BrowserBroker> broker;

    void SetUp() override
    {
        loop.addIdleStep([this] {
            devices.flushAll();
            tools.flushAll();
        });
        deviceMethods.add("browser.active", [this](const Call &call) {
            call.reply(broker->reportActive(*call.client(), call.text("session_id")));
        });
        deviceMethods.add("browser.answer", [this](const Call &call) { broker->answer(call); });
        toolChats.serve(tools);
        open();
    }
    void open()
    {
        broker = std::make_unique<BrowserBroker>(loop, toolChats, folder.file("browser-requests.json"));
        broker->serveDevices(devices);
        broker->serveTools(tools, toolMethods);
    }
    void pump()
    {
        for (int i = 0; i < 4; ++i)
            loop.turn(0);
    }
    // A device of the person, whose hello says whether it has the in-app browser.
    std::unique_ptr<Peer> device(bool browser = true)
    {
        auto peer = std::make_unique<Peer>(devices, [this] { pump(); });
        json::Value features = json::Value::array();
        if (browser)
            features.push("browser");
        peer->send("hello", object({{"client", "Vantle 1"}, {"features", features}}));
        peer->take();
        return peer;
    }
    // The MCP server of the chat's agent on the tool socket (none: of a process no chat's agent
    // started).
    std::unique_ptr<Peer> mcp(std::optional<std::string> chat = "c1")
    {
        connecting = std::move(chat);
        auto peer = std::make_unique<Peer>(
            tools, [this] { pump(); }, [this](Client &client, int fd) { toolChats.accepted(client, fd); });
        connecting.reset();
        peer->send("hello", object({{"client", "vantled mcp browser"}}));
        peer->take();
        return peer;
    }
    int64_t callTool(Peer &tool, const std::string &chat, const std::string &op, json::Value args = json::Value::object(),
                     int64_t number = 0)
    {
        static int64_t calls = 100;
        return tool.send(
            "browser.tool",
            object({{"session_id", chat}, {"call", number ? number : ++calls}, {"op", op}, {"args", std::move(args)}}));
    }
    static json::Value result(json::Value r) { return object({{"result", std::move(r)}}); }
    static json::Value refusal(const std::string &kind, const std::string &message)
    {
        return object({{"error", object({{"kind", kind}, {"message", message}})}});
    }
    // The one browser.request the device was sent now.
    static json::Value onlyRequest(Peer &peer)
    {
        auto requests = peer.notes("browser.request");
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? json::Value() : requests[0];
    }
    void answer(Peer &peer, const json::Value &request, json::Value body)
    {
        body.set("request_id", request["request_id"]);
        peer.send("browser.answer", std::move(body));
    }
};

TEST_F(Broker, ACallGoesToTheDeviceTheChatFollowsAndItsAnswerComesBack)
{
    auto laptop = device(), desktop = device(), phone = device(false);
    auto tool = mcp();

    // No device said which chat it shows: the browser device that came last.
    const int64_t first = callTool(*tool, "c1", "read", object({{"tab", "n1"}}));
    EXPECT_TRUE(laptop->notes("browser.request").empty());
    const json::Value request = onlyRequest(*desktop);
    EXPECT_EQ(request["session_id"].asString(), "c1");
    EXPECT_EQ(request["op"].asString(), "read");
    EXPECT_EQ(json::write(request["args"]), R"({"tab":"n1"})");
    EXPECT_TRUE(request["request_id"].isInteger());
    answer(*desktop, request, result(object({{"text", "Hello"}})));
    EXPECT_EQ(json::write(tool->reply(first)["result"]), R"({"result":{"text":"Hello"}})");

    // The laptop shows the chat: its calls go there. A device without the browser changes nothing.
    EXPECT_TRUE(laptop->reply(laptop->send("browser.active", object({{"session_id", "c1"}})))["result"]["active"].asBool());
    EXPECT_FALSE(phone->reply(phone->send("browser.active", object({{"session_id", "c1"}})))["result"]["active"].asBool());
    const int64_t second = callTool(*tool, "c1", "click", object({{"ref", "e1"}}));
    const json::Value atLaptop = onlyRequest(*laptop);
    EXPECT_TRUE(desktop->notes("browser.request").empty());
    EXPECT_NE(atLaptop["request_id"], request["request_id"]);

    // The person moves to the desktop while the laptop still holds the click: the laptop lets go
    // of it, and what it answers still goes to the agent; the next call goes to the desktop.
    desktop->send("browser.active", object({{"session_id", "c1"}}));
    const auto moved = laptop->notes("browser.moved");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(json::write(moved[0]), R"({"session_id":"c1","request_id":)" + json::write(atLaptop["request_id"]) + "}");
    answer(*laptop, atLaptop, refusal("not_here", "The person moved to another device."));
    EXPECT_EQ(tool->reply(second)["result"]["error"]["kind"].asString(), "not_here");
    const int64_t tabs = callTool(*tool, "c1", "tabs");
    const json::Value atDesktop = onlyRequest(*desktop);
    EXPECT_EQ(atDesktop["op"].asString(), "tabs");
    answer(*desktop, atDesktop, result(object({{"tabs", json::Value::array()}})));
    EXPECT_EQ(json::write(tool->reply(tabs)["result"]), R"({"result":{"tabs":[]}})");

    // Back to the laptop with nothing waiting there: the desktop is told the chat left it.
    laptop->send("browser.active", object({{"session_id", "c1"}}));
    EXPECT_EQ(json::write(desktop->notes("browser.moved").at(0)), R"({"session_id":"c1"})");
}

TEST_F(Broker, WithoutADeviceOrPastTheBoundsACallIsAnsweredAtOnce)
{
    auto phone = device(false);
    auto tool = mcp();
    EXPECT_EQ(json::write(tool->reply(callTool(*tool, "c1", "tabs"))["result"]),
              R"({"error":{"kind":"not_here","message":"No device with Vantle's browser is connected to this server now."}})");

    auto laptop = device();
    broker->limits().waitingPerChat = 2;
    callTool(*tool, "c1", "read");
    callTool(*tool, "c1", "read");
    const auto third = tool->reply(callTool(*tool, "c1", "read"));
    EXPECT_EQ(third["result"]["error"]["kind"].asString(), "failed");
    EXPECT_NE(third["result"]["error"]["message"].asString().find("Too many browser calls"), std::string::npos);
    // Another chat is not held up by this one's calls.
    auto otherTool = mcp("c2");
    callTool(*otherTool, "c2", "read");
    EXPECT_EQ(laptop->notes("browser.request").size(), 2u) << "one of each chat";
}

TEST_F(Broker, AToolClientActsOnlyForTheChatWhoseAgentStartedIt)
{
    auto laptop = device();
    auto mine = mcp("c1"), stranger = mcp(std::nullopt);
    const auto refused = [&](Peer &tool, json::Value params) {
        const json::Value reply = tool.reply(tool.send("browser.tool", std::move(params)));
        return std::to_string(reply["error"]["code"].asInt()) + " " + reply["error"]["message"].asString();
    };
    // A client of a process no chat's agent started, whatever chat it names and whatever token it
    // brings; and a chat's client naming another chat.
    const std::string none = "-32004 These browser tools serve no chat of this daemon: no chat's agent started them.";
    EXPECT_EQ(refused(*stranger, object({{"session_id", "c1"}, {"call", 1}, {"op", "read"}})), none);
    EXPECT_EQ(refused(*stranger, object({{"token", "0123abcd"}, {"call", 2}, {"op", "read"}})), none);
    EXPECT_EQ(refused(*mine, object({{"session_id", "c2"}, {"call", 3}, {"op", "read"}})),
              "-32004 These browser tools serve another chat.");
    EXPECT_TRUE(laptop->notes("browser.request").empty());

    // Its own chat's calls go, named or not.
    for (const bool naming : {true, false}) {
        json::Value params = object({{"call", 4}, {"op", "tabs"}});
        if (naming)
            params.set("session_id", "c1");
        const int64_t id = mine->send("browser.tool", std::move(params));
        const json::Value request = onlyRequest(*laptop);
        EXPECT_EQ(request["session_id"].asString(), "c1");
        answer(*laptop, request, result(object({{"tabs", json::Value::array()}})));
        EXPECT_EQ(json::write(mine->reply(id)["result"]), R"({"result":{"tabs":[]}})") << naming;
    }
}

TEST_F(Broker, ArgumentsThatDoNotFitTheToolNeverReachTheDevice)
{
    auto laptop = device();
    auto tool = mcp();
    struct Case {
        const char *op;
        const char *args;
        const char *refusal; // empty: it goes to the device as given
    } cases[] = {
        {"click", R"({"ref":["e1"]})", "Invalid arguments for browser_click: ref must be a text."},
        {"click", R"({"ref":{"ref":"e1"}})", "Invalid arguments for browser_click: ref must be a text."},
        {"click", R"({"ref":null})", "Invalid arguments for browser_click: ref must be a text."},
        {"click", R"({})", "Invalid arguments for browser_click: missing argument: ref."},
        {"click", R"({"ref":"e1","force":true})", "Invalid arguments for browser_click: unknown argument: force."},
        // A name given twice is checked each time.
        {"click", R"({"ref":"e1","ref":["e2"]})", "Invalid arguments for browser_click: ref must be a text."},
        {"type", R"({"ref":"e1","text":5})", "Invalid arguments for browser_type: text must be a text."},
        {"type", R"({"ref":"e1","text":"x","submit":"yes"})",
         "Invalid arguments for browser_type: submit must be true or false."},
        {"wait", R"({"ms":"500"})", "Invalid arguments for browser_wait: ms must be a number."},
        {"scroll", R"({"by":1.5})", ""},
        {"read", R"("n1")", "Invalid arguments for browser_read: the arguments must be an object."},
        {"read", R"([])", "Invalid arguments for browser_read: the arguments must be an object."},
        // A left-out optional argument may come as null; no arguments at all are none.
        {"read", R"({"tab":null})", ""},
        {"tabs", R"(null)", ""},
    };
    for (const Case &c : cases) {
        json::Value params = object({{"session_id", "c1"}, {"call", 1}, {"op", c.op}});
        params.set("args", *json::parse(c.args));
        const int64_t id = tool->send("browser.tool", std::move(params));
        if (*c.refusal) {
            const json::Value reply = tool->reply(id);
            EXPECT_EQ(reply["error"]["code"].asInt(), -32602) << c.args;
            EXPECT_EQ(reply["error"]["message"].asString(), c.refusal) << c.args;
            EXPECT_TRUE(laptop->notes("browser.request").empty()) << c.args;
        } else {
            const json::Value request = onlyRequest(*laptop);
            EXPECT_EQ(json::write(request["args"]), std::string(c.args) == "null" ? "{}" : c.args);
            answer(*laptop, request, result(object({})));
            EXPECT_TRUE(tool->reply(id)["result"].isObject()) << c.args;
        }
    }
}

TEST_F(Broker, AChatsCallsGoOutOneAfterTheOther)
{
    auto laptop = device();
    auto tool = mcp();
    const int64_t read = callTool(*tool, "c1", "read");
    const int64_t click = callTool(*tool, "c1", "click", object({{"ref", "e1"}}));
    const int64_t tabs = callTool(*tool, "c1", "tabs", json::Value::object(), 42);
    const int64_t last = callTool(*tool, "c1", "back");
    const json::Value first = onlyRequest(*laptop);
    EXPECT_EQ(first["op"].asString(), "read");

    // The answer sends the next; a waiting call the agent gives up on never reaches the device.
    answer(*laptop, first, result(object({})));
    EXPECT_FALSE(tool->reply(read).isNull());
    const json::Value second = onlyRequest(*laptop);
    EXPECT_EQ(second["op"].asString(), "click");
    tool->send("browser.tool_cancel", object({{"call", 42}}));
    EXPECT_EQ(tool->reply(tabs)["result"]["error"]["message"].asString(), "Cancelled.");
    EXPECT_TRUE(laptop->notes("browser.cancel").empty());

    // The device goes with the click out: the click fails, and the next call goes to the device
    // there is now, or fails as well when there is none.
    auto desktop = device();
    laptop->close();
    EXPECT_EQ(tool->reply(click)["result"]["error"]["kind"].asString(), "not_here");
    const json::Value third = onlyRequest(*desktop);
    EXPECT_EQ(third["op"].asString(), "back");
    answer(*desktop, third, result(object({})));
    EXPECT_FALSE(tool->reply(last).isNull());
    EXPECT_EQ(broker->waiting(), 0u);
}

TEST_F(Broker, CancelsAndLinksThatEndWithdrawOrAnswerWhatWaits)
{
    auto laptop = device();
    auto tool = mcp();
    // The agent cancels: the device is told, and its late answer reaches no one.
    const int64_t cancelled = callTool(*tool, "c1", "wait", object({{"ms", 5000}}), 7);
    const json::Value request = onlyRequest(*laptop);
    tool->reply(tool->send("browser.tool_cancel", object({{"call", 7}})));
    EXPECT_EQ(json::write(laptop->notes("browser.cancel").at(0)), R"({"request_id":)" + json::write(request["request_id"]) + "}");
    EXPECT_EQ(tool->reply(cancelled)["result"]["error"]["message"].asString(), "Cancelled.");
    const int64_t late = laptop->send("browser.answer", object({{"request_id", request["request_id"]}, {"result", object({})}}));
    EXPECT_EQ(laptop->reply(late)["error"]["code"].asInt(), -32004);

    // The MCP server goes (its agent stopped): what it waited for is withdrawn.
    callTool(*tool, "c1", "read");
    const json::Value orphan = onlyRequest(*laptop);
    tool->close();
    EXPECT_EQ(laptop->notes("browser.cancel").at(0)["request_id"], orphan["request_id"]);
    EXPECT_EQ(broker->waiting(), 0u);

    // The device goes: the agent hears its browser is not there.
    auto again = mcp();
    const int64_t stranded = callTool(*again, "c1", "read");
    onlyRequest(*laptop);
    laptop->close();
    EXPECT_EQ(json::write(again->reply(stranded)["result"]),
              R"({"error":{"kind":"not_here","message":"The device with the browser went away before it answered."}})");

    // Only the device a request went to answers it.
    auto desktop = device(), other = device();
    desktop->send("browser.active", object({{"session_id", "c1"}}));
    const int64_t waiting = callTool(*again, "c1", "read");
    const json::Value atDesktop = onlyRequest(*desktop);
    const int64_t wrong = other->send("browser.answer",
                                      object({{"request_id", atDesktop["request_id"]}, {"result", object({})}}));
    EXPECT_EQ(other->reply(wrong)["error"]["code"].asInt(), -32004);
    EXPECT_TRUE(again->reply(waiting).isNull());
    answer(*desktop, atDesktop, result(object({})));
    EXPECT_FALSE(again->reply(waiting).isNull());

    // A removed chat's calls end, and its tool clients serve it no more.
    const int64_t removed = callTool(*again, "c1", "read");
    toolChats.forgetChat("c1");
    broker->forgetChat("c1");
    EXPECT_EQ(again->reply(removed)["result"]["error"]["message"].asString(), "The chat was removed.");
    EXPECT_EQ(again->reply(callTool(*again, "c1", "read"))["error"]["code"].asInt(), -32004);
}

// The process that connected to the tool socket went before the daemon looked at it, and its pid
// may be another's by then (here every pid counts as chat c1's agent's): the client acts for no
// chat. One whose connecting process is still there acts for its chat.
TEST_F(Broker, AToolClientWhoseConnectingProcessIsGoneActsForNoChat)
{
    ToolClientChats anyPid{[](int) { return std::optional<std::string>("c1"); }};
    toolMethods.add("test.whose", [&anyPid](const Call &call) { call.reply(object({{"chat", anyPid.chatOf(call, "tools")}})); });
    const std::string path = folder.file("tools.sock");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The client's socket is this test's; `connectGone` has a child connect it and end, as a
    // process that hands its connection on and goes would.
    const auto whose = [&](bool connectGone) {
        const int mine = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connectGone) {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(::connect(mine, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? 0 : 1);
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_EQ(::connect(mine, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        anyPid.accepted(tools.accept(fd), fd);
        const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"hello","params":{"client":"vantled mcp browser"}})"
                                 "\n"
                                 R"({"jsonrpc":"2.0","id":2,"method":"test.whose","params":{}})"
                                 "\n";
        (void)!::write(mine, line.data(), line.size());
        std::string in;
        char buffer[4096];
        // The daemon's side runs in this thread, a pass of its loop at a time: until the reply
        // is in, however long a loaded machine takes (a minute at most).
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             in.find("\"id\":2") == std::string::npos && std::chrono::steady_clock::now() < until;) {
            pump();
            pollfd ready{mine, POLLIN, 0};
            if (::poll(&ready, 1, 10) > 0) {
                const ssize_t n = ::read(mine, buffer, sizeof buffer);
                if (n > 0)
                    in.append(buffer, size_t(n));
            }
        }
        ::close(mine);
        pump();
        std::istringstream lines(in);
        for (std::string text; std::getline(lines, text);) {
            const auto reply = json::parse(text);
            if (reply && (*reply)["id"].asInt() == 2)
                return (*reply)["result"]["chat"].isString() ? (*reply)["result"]["chat"].asString()
                                                             : std::to_string((*reply)["error"]["code"].asInt());
        }
        return std::string("(no reply)");
    };
    EXPECT_EQ(whose(false), "c1");
    EXPECT_EQ(whose(true), "-32004");
    ::close(listener);
}

TEST_F(Broker, ACallWithoutAnAnswerInItsOperationsTimeEndsWithAnErrorAndIsWithdrawn)
{
    auto laptop = device();
    auto tool = mcp();
    struct Case {
        const char *op;
        int64_t limitMs;
        const char *words;
    } cases[] = {{"tabs", 30000, "30 seconds"}, {"show", 60000, "60 seconds"}, {"click", 11 * 60000, "11 minutes"}};
    for (const Case &c : cases) {
        const int64_t call = callTool(*tool, "c1", c.op, std::string(c.op) == "click" ? object({{"ref", "e1"}}) : object({}));
        const json::Value request = onlyRequest(*laptop);
        clock.advance(c.limitMs - 1);
        pump();
        EXPECT_TRUE(tool->reply(call).isNull()) << c.op;
        EXPECT_TRUE(laptop->notes("browser.cancel").empty()) << c.op;
        clock.advance(1);
        pump();
        EXPECT_EQ(json::write(tool->reply(call)["result"]),
                  std::string(R"({"error":{"kind":"failed","message":"The browser gave no answer within )") + c.words + R"(."}})")
            << c.op;
        EXPECT_EQ(laptop->notes("browser.cancel").at(0)["request_id"], request["request_id"]) << c.op;
    }
}

TEST_F(Broker, AnswersAreBoundedAndRefusalsKeepTheirKind)
{
    auto laptop = device();
    auto tool = mcp();
    broker->limits().screenshotBytes = 100;
    broker->limits().readTextBytes = 10;
    const auto served = [&](const std::string &op, json::Value body) {
        const int64_t call = callTool(*tool, "c1", op, op == "click" ? object({{"ref", "e1"}}) : object({}));
        answer(*laptop, onlyRequest(*laptop), std::move(body));
        return json::write(tool->reply(call)["result"]);
    };
    struct Case {
        const char *op;
        std::string body, answer;
    } cases[] = {
        // The cut ends on a whole character ("é" is two bytes, the tenth and eleventh).
        {"read", R"({"result":{"title":"T","text":"abcdefghié and more"}})",
         R"({"result":{"title":"T","text":"abcdefghi","truncated":true}})"},
        {"read", R"({"result":{"text":"short"}})", R"({"result":{"text":"short"}})"},
        {"screenshot", R"({"result":{"png":")" + std::string(101, 'A') + R"(","url":""}})",
         R"({"error":{"kind":"failed","message":"The screenshot is too large to pass on (0 KB); take it without full_page, or read the page instead."}})"},
        {"screenshot", R"({"result":{"png":"AAAA","url":"https://a.example/"}})",
         R"({"result":{"png":"AAAA","url":"https://a.example/"}})"},
        {"click", R"({"error":{"kind":"off","message":"Not here."}})", R"({"error":{"kind":"off","message":"Not here."}})"},
        {"click", R"({"error":{"kind":"denied","message":"No."}})", R"({"error":{"kind":"denied","message":"No."}})"},
        {"click", R"({"error":{"kind":"stopped","message":"Stop."}})", R"({"error":{"kind":"stopped","message":"Stop."}})"},
        {"click", R"({"error":{"kind":"exploded","message":""}})",
         R"({"error":{"kind":"failed","message":"The browser could not do it."}})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(served(c.op, *json::parse(c.body)), c.answer) << c.body;

    // An answer that holds neither a result object nor an error is refused, and the agent hears
    // of it now rather than at the time limit.
    const int64_t call = callTool(*tool, "c1", "read");
    const json::Value request = onlyRequest(*laptop);
    const int64_t bad = laptop->send("browser.answer", object({{"request_id", request["request_id"]}, {"result", "done"}}));
    EXPECT_EQ(laptop->reply(bad)["error"]["code"].asInt(), -32602);
    EXPECT_EQ(json::write(tool->reply(call)["result"]),
              R"({"error":{"kind":"failed","message":"The browser's answer could not be read."}})");
}

TEST_F(Broker, RequestIdsAreNeverHandedOutAgainAfterARestart)
{
    auto laptop = device();
    auto tool = mcp();
    std::set<int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        callTool(*tool, "c1", "tabs");
        const json::Value request = onlyRequest(*laptop);
        ids.insert(request["request_id"].asInt());
        answer(*laptop, request, result(object({})));
    }
    EXPECT_EQ(ids.size(), 3u);
    // The daemon stops at once and starts again on its files; then again with its file of ids
    // broken (set aside), a second later.
    for (const bool broken : {false, true}) {
        const int64_t lastRun = *ids.rbegin();
        broker.reset();
        if (broken) {
            std::ofstream(folder.file("browser-requests.json")) << "{broken";
            clock.advance(1000);
        }
        open();
        for (int i = 0; i < 3; ++i) {
            callTool(*tool, "c1", "tabs");
            const json::Value request = onlyRequest(*laptop);
            EXPECT_TRUE(ids.insert(request["request_id"].asInt()).second) << request["request_id"].asInt();
            EXPECT_GT(request["request_id"].asInt(), lastRun) << broken;
            answer(*laptop, request, result(object({})));
        }
    }
}

} // namespace
