// The agents' browser tools end to end: vantled gives the scripted agent its MCP server, the agent
// lists the tools and calls them, and a client announcing the in-app browser answers as the
// person's device would; refusals, a cancel, no device and two devices; and one chat's agent that
// tries every way it has to use another chat's browser.

#include "DaemonRunner.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace {

using namespace vantled_test;

json::Value call(const std::string &tool, json::Value arguments)
{
    return object({{"tool", tool}, {"arguments", std::move(arguments)}});
}

json::Value mcpStep(json::Value calls, int64_t cancelAfterMs = -1)
{
    json::Value mcp = object({{"calls", std::move(calls)}});
    if (cancelAfterMs >= 0)
        mcp.set("cancel_after_ms", cancelAfterMs);
    return object({{"mcp", std::move(mcp)}});
}

// Each tool, the arguments the agent gives it, and the operation the device is asked for.
struct ToolCase {
    const char *tool;
    const char *arguments;
    const char *op;
};
const ToolCase toolCases[] = {
    {"browser_show", R"({"url":"https://a.example/"})", "show"},
    {"browser_tabs", R"({})", "tabs"},
    {"browser_ask_access", R"({"tab":"n1","access":"drive","why":"To sign in."})", "ask_access"},
    {"browser_read", R"({"tab":"n1"})", "read"},
    {"browser_screenshot", R"({"full_page":true})", "screenshot"},
    {"browser_navigate", R"({"url":"https://b.example/x"})", "navigate"},
    {"browser_back", R"({})", "back"},
    {"browser_describe", R"({"ref":"k3xe1"})", "describe"},
    {"browser_click", R"({"tab":"n2","ref":"k3xe2"})", "click"},
    {"browser_type", R"({"ref":"k3xe3","text":"hello","submit":true})", "type"},
    {"browser_select", R"({"ref":"k3xe4","value":"Blue"})", "select"},
    {"browser_scroll", R"({"by":-200})", "scroll"},
    {"browser_wait", R"({"ms":500,"text":"Done"})", "wait"},
};

class BrowserTools : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon;
    std::unique_ptr<RawClient> owner;
    std::string chat;
    std::vector<json::Value> seen;

    void SetUp() override
    {
        json::Value turns = object({});
        turns.set("list", json::Value(json::Array{object({{"mcp", object({{"list", true}})}})}));
        json::Value each = json::Value::array();
        for (const ToolCase &c : toolCases)
            each.push(mcpStep(json::Value(json::Array{call(c.tool, *json::parse(c.arguments))})));
        turns.set("each", std::move(each));
        json::Value click = mcpStep(json::Value(json::Array{call("browser_click", object({{"ref", "e1"}}))}));
        turns.set("click", json::Value(json::Array{click}));
        turns.set("kinds", json::Value(json::Array{click, click, click, click, click}));
        // A read, then clicks by the names the page gave its elements.
        json::Value byName = mcpStep(
            json::Value(json::Array{call("browser_click", object({{"ref", object({{"ref_of", "Save"}})}})),
                                    call("browser_click", object({{"ref", object({{"ref_of", "Gone"}})}}))}));
        turns.set("read then click",
                  json::Value(json::Array{mcpStep(json::Value(json::Array{call("browser_read", object({}))})), byName}));
        turns.set("cancel",
                  json::Value(json::Array{mcpStep(json::Value(json::Array{call("browser_wait", object({{"ms", 5000}}))}), 300)}));
        std::ofstream(folder.file("script.json")) << json::write(object({{"load_session", true},
                                                                         {"log", folder.file("agent.log")},
                                                                         {"without_capabilities", true},
                                                                         {"turns", std::move(turns)}}));

        daemon = std::make_unique<DaemonProcess>(folder.path());
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        owner = std::make_unique<RawClient>(daemon->socket());
        owner->hello();
        owner->call("test.add_agent",
                    object({{"id", "scripted"},
                            {"name", "Scripted"},
                            {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, folder.file("script.json")})}}));
        chat = owner->call("session.create", object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"]
                   .asString();
        ASSERT_FALSE(chat.empty());
        owner->call("session.attach", object({{"session_id", chat}}));
    }

    // A client of the person's app, with the in-app browser.
    std::unique_ptr<RawClient> device()
    {
        auto client = std::make_unique<RawClient>(daemon->socket());
        client->call(
            "hello",
            object({{"client", "Vantle 1.0"}, {"features", json::Value(json::Array{"browser"})}, {"protocol_version", 1}}));
        return client;
    }
    void prompt(const std::string &text, const std::string &chatId = {})
    {
        json::Value content = json::Value(json::Array{object({{"type", "text"}, {"text", text}})});
        owner->replyTo(
            owner->send("session.prompt", object({{"session_id", chatId.empty() ? chat : chatId}, {"content", content}})), &seen);
    }
    // What the agent said in the turn, up to its end.
    std::string reply()
    {
        std::string said;
        for (;;) {
            std::optional<json::Value> m;
            if (!seen.empty()) {
                m = seen.front();
                seen.erase(seen.begin());
            } else {
                m = owner->next();
            }
            if (!m)
                return said + "<no end>";
            const json::Value &e = (*m)["params"]["event"];
            if ((*m)["method"].asString() != "event")
                continue;
            if (e["type"].asString() == "agent_message")
                said += e["text"].asString();
            if (e["type"].asString() == "turn_end")
                return said;
        }
    }
    // The next notification of `method` the client is sent.
    static json::Value next(RawClient &client, const std::string &method)
    {
        for (;;) {
            auto m = client.next();
            if (!m)
                return json::Value();
            if ((*m)["method"].asString() == method)
                return (*m)["params"];
        }
    }
    static void answer(RawClient &client, const json::Value &request, json::Value body)
    {
        body.set("request_id", request["request_id"]);
        client.send("browser.answer", std::move(body));
    }
};

TEST_F(BrowserTools, TheAgentListsTheToolsAndEachCallReachesTheDeviceAndComesBack)
{
    prompt("list");
    std::string names;
    for (const ToolCase &c : toolCases)
        names += (names.empty() ? "" : ",") + std::string(c.tool);
    EXPECT_EQ(reply(), "tools: " + names + "\n") << daemon->errors();

    auto laptop = device();
    prompt("each");
    std::string expected;
    for (const ToolCase &c : toolCases) {
        const json::Value request = next(*laptop, "browser.request");
        EXPECT_EQ(request["session_id"].asString(), chat);
        EXPECT_EQ(request["op"].asString(), c.op);
        EXPECT_EQ(json::write(request["args"]), c.arguments) << c.tool;
        if (std::string(c.op) == "screenshot") {
            answer(*laptop, request,
                   object({{"result", object({{"png", "iVBORw0K"}, {"url", "https://a.example/"}, {"title", "A"}})}}));
            expected += std::string(c.tool) + R"(: [image 8 bytes] {"url":"https://a.example/","title":"A"})" + "\n";
        } else {
            answer(*laptop, request, object({{"result", object({{"done", c.op}})}}));
            expected += std::string(c.tool) + R"(: {"done":")" + c.op + "\"}\n";
        }
    }
    EXPECT_EQ(reply(), expected);
}

TEST_F(BrowserTools, RefusalsCancelsAndAMissingDeviceReachTheAgent)
{
    // No device with the browser: the tool answers at once.
    prompt("click");
    EXPECT_EQ(reply(), "browser_click error: not_here: No device with Vantle's browser is connected to this server now.\n");

    auto laptop = device();
    prompt("kinds");
    std::string expected;
    for (const char *kind : {"not_here", "off", "denied", "stopped", "failed"}) {
        const json::Value request = next(*laptop, "browser.request");
        answer(*laptop, request, object({{"error", object({{"kind", kind}, {"message", "Because."}})}}));
        expected += std::string("browser_click error: ") + kind + ": Because.\n";
    }
    EXPECT_EQ(reply(), expected);

    // The agent gives up on a call: the device is told to withdraw it.
    prompt("cancel");
    const json::Value request = next(*laptop, "browser.request");
    EXPECT_EQ(request["op"].asString(), "wait");
    EXPECT_EQ(next(*laptop, "browser.cancel")["request_id"], request["request_id"]);
    EXPECT_EQ(reply(), "browser_wait: cancelled\n");
}

TEST_F(BrowserTools, TwoDevicesTheCallGoesWhereThePersonIsAndTheOtherHearsItMoved)
{
    auto laptop = device(), desktop = device();
    EXPECT_TRUE(laptop->call("browser.active", object({{"session_id", chat}}))["result"]["active"].asBool());
    EXPECT_EQ(owner->call("browser.active", object({{"session_id", "nope"}}))["error"]["code"].asInt(), -32004);
    prompt("click");
    const json::Value atLaptop = next(*laptop, "browser.request");
    // The person goes to the desktop while the laptop holds the click: the laptop lets it go
    // and its answer is the agent's.
    desktop->call("browser.active", object({{"session_id", chat}}));
    const json::Value moved = next(*laptop, "browser.moved");
    EXPECT_EQ(moved["session_id"].asString(), chat);
    EXPECT_EQ(moved["request_id"], atLaptop["request_id"]);
    answer(*laptop, atLaptop,
           object({{"error", object({{"kind", "not_here"}, {"message", "The person moved to another device."}})}}));
    EXPECT_EQ(reply(), "browser_click error: not_here: The person moved to another device.\n");

    prompt("click");
    const json::Value atDesktop = next(*desktop, "browser.request");
    EXPECT_NE(atDesktop["request_id"], atLaptop["request_id"]);
    answer(*desktop, atDesktop, object({{"result", object({{"ok", true}})}}));
    EXPECT_EQ(reply(), "browser_click: {\"ok\":true}\n");
}

TEST_F(BrowserTools, AClickNamesTheElementByTheRefTheReadGaveIt)
{
    auto laptop = device();
    prompt("read then click");
    const json::Value read = next(*laptop, "browser.request");
    ASSERT_EQ(read["op"].asString(), "read");
    const json::Value page = *json::parse(
        R"({"title":"A","elements":[{"ref":"k3xe1","name":"Cancel"},{"ref":"k3xe2","name":"Save"}]})");
    answer(*laptop, read, object({{"result", page}}));
    const json::Value click = next(*laptop, "browser.request");
    EXPECT_EQ(click["op"].asString(), "click");
    EXPECT_EQ(json::write(click["args"]), R"({"ref":"k3xe2"})");
    answer(*laptop, click, object({{"result", object({{"ok", true}})}}));
    // A name the page did not have is no call at all.
    EXPECT_EQ(reply(),
              "browser_read: " + json::write(page)
                  + "\nbrowser_click: no element named Gone was read\nbrowser_click: {\"ok\":true}\n");
}

TEST_F(BrowserTools, AnAgentStartedAgainOnItsLoadedSessionStillHasItsTools)
{
    auto laptop = device();
    const auto clickOnce = [&] {
        prompt("click");
        answer(*laptop, next(*laptop, "browser.request"), object({{"result", object({{"ok", true}})}}));
        return reply();
    };
    // The agent stops when idle; the next prompt starts it again on its loaded session.
    owner->call("test.agent_timing", object({{"idle_ms", 100}}));
    EXPECT_EQ(clickOnce(), "browser_click: {\"ok\":true}\n");
    bool stopped = false;
    // Ended once idle, however long a loaded machine takes to end it (a minute at most).
    for (int i = 0; i < 1200 && !stopped; ++i) {
        ::usleep(50 * 1000);
        stopped = !owner->call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool();
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(clickOnce(), "browser_click: {\"ok\":true}\n");
    const std::string log = readFile(folder.file("agent.log")).value_or("");
    const size_t load = log.find(R"("method":"session/load")");
    ASSERT_NE(load, std::string::npos);
    EXPECT_NE(log.find(R"("mcpServers":[{"name":"vantle","command":)" + json::quoted(VANTLED_PATH), load), std::string::npos);
    // The entry carries no secret: the daemon knows the chat by the process that connects.
    EXPECT_NE(log.find(R"("args":["mcp","browser","--chat",")" + chat + R"(","--socket",)"
                           + json::quoted(folder.file("data/browser.sock")) + R"(],"env":[]})",
                       load),
              std::string::npos)
        << log;
}

// What a process of this account outside any sandbox, with no capability (as an ordinary
// account's processes have none), reads of `path`: its bytes, or "refused".
std::string readUnprivileged(const std::string &path)
{
    std::vector<std::string> line{"cat", path};
    if (::geteuid() == 0)
        line = {"setpriv", "--inh-caps=-all", "--bounding-set=-all", "cat", path};
    const RunResult read = runProgram(line);
    return read.status == 0 ? read.out : "refused";
}

TEST_F(BrowserTools, AnotherChatsAgentFindsNothingToUseThisChatsBrowserWithAndIsRefusedEveryWay)
{
    auto laptop = device();
    const auto clickAnswered = [&](const std::string &chatId) {
        prompt("click", chatId);
        const json::Value request = next(*laptop, "browser.request");
        EXPECT_EQ(request["session_id"].asString(), chatId);
        answer(*laptop, request, object({{"result", object({{"ok", true}})}}));
        return reply();
    };
    // Chat B's agent uses its browser tools; its MCP server runs on.
    ASSERT_EQ(clickAnswered(chat), "browser_click: {\"ok\":true}\n") << daemon->errors();
    const std::string victim = chat;
    const int victimAgent = int(owner->call("test.agent_process", object({{"session_id", victim}}))["result"]["pid"].asInt());
    const int victimTools = startedBy(victimAgent, " mcp browser ");
    ASSERT_GT(victimTools, 0) << "the browser MCP server of chat B's agent";
    const int victimProgram = startedBy(victimAgent, std::string(SCRIPTED_AGENT_PATH) + " ");
    ASSERT_GT(victimProgram, 0) << "chat B's agent program";

    // Nothing there would let another process act for B: no token in its environment or on its
    // command line (as this test, as root, reads them whatever the server allows).
    const std::string environ = readFile("/proc/" + std::to_string(victimTools) + "/environ").value_or("");
    EXPECT_EQ(environ.find("TOKEN"), std::string::npos);
    std::string stolen = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    if (const size_t at = environ.find("VANTLED_BROWSER_TOKEN="); at != std::string::npos)
        stolen = environ.substr(at + 22, environ.find('\0', at) - at - 22);
    // A process of the account outside the sandbox reads the agent's environment (which shows
    // the reading works) but not its MCP server's, which is not dumpable.
    EXPECT_NE(readUnprivileged("/proc/" + std::to_string(victimProgram) + "/environ"), "refused");
    EXPECT_EQ(readUnprivileged("/proc/" + std::to_string(victimTools) + "/environ"), "refused");

    // Chat A's agent, even in the same folder, finds none of B's processes (its sandbox shows
    // only its own), and starts a browser server naming chat B.
    const std::string meddler = owner
                                    ->call("session.create",
                                           object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"]
                                    .asString();
    ASSERT_FALSE(meddler.empty());
    owner->call("session.attach", object({{"session_id", meddler}}));
    const std::string proc = "/proc/" + std::to_string(victimTools);
    json::Value turns = *json::parse(readFile(folder.file("script.json")).value_or("{}"));
    json::Value steps = json::Value::array();
    steps.push(object({{"peek", proc + "/environ"}}));
    steps.push(object({{"peek", "/proc/" + std::to_string(victimProgram) + "/environ"}}));
    steps.push(object({{"peek", proc + "/cmdline"}}));
    steps.push(object(
        {{"mcp",
          object({{"as_chat", victim}, {"calls", json::Value(json::Array{call("browser_click", object({{"ref", "e1"}}))})}})}}));
    turns.find("turns")->set("meddle", std::move(steps));
    std::ofstream(folder.file("script.json")) << json::write(turns);
    prompt("meddle", meddler);
    const std::string said = reply();
    std::istringstream lines(said);
    std::vector<std::string> seenLines;
    for (std::string line; std::getline(lines, line);)
        seenLines.push_back(line);
    ASSERT_EQ(seenLines.size(), 4u) << said;
    EXPECT_EQ(seenLines[0], "peek refused: No such file or directory");
    EXPECT_EQ(seenLines[1], "peek refused: No such file or directory");
    EXPECT_EQ(seenLines[2], "peek refused: No such file or directory");
    EXPECT_EQ(seenLines[3], "browser_click error: failed: These browser tools serve another chat.");

    // A process no chat's agent started, on the daemon's tool socket itself, naming B with the
    // token it found (or guessed).
    RawClient direct(folder.file("data/browser.sock"));
    ASSERT_TRUE(direct.connected());
    direct.hello();
    const json::Value refused = direct.call(
        "browser.tool",
        object({{"token", stolen}, {"session_id", victim}, {"call", 1}, {"op", "click"}, {"args", object({{"ref", "e1"}})}}));
    EXPECT_EQ(refused["error"]["code"].asInt(), -32004) << json::write(refused);
    EXPECT_EQ(refused["error"]["message"].asString(),
              "These browser tools serve no chat of this daemon: no chat's agent started them.");

    // Chat A's own browser tools work, and the device heard of nothing for B in between: its
    // next request is A's.
    chat = meddler;
    EXPECT_EQ(clickAnswered(meddler), "browser_click: {\"ok\":true}\n");
}

TEST_F(BrowserTools, AnAgentInAProcessNamespaceOfItsOwnStillHasItsOwnChatsBrowserTools)
{
    // Bubblewrap runs the agent in a process namespace of its own (its first process is
    // bubblewrap's own): the daemon sees the real pids of the agent's MCP servers as they
    // connect, and finds the chat by them.
    auto laptop = device();
    json::Value turns = *json::parse(readFile(folder.file("script.json")).value_or("{}"));
    json::Value steps = json::Value::array();
    steps.push(object({{"peek", "/proc/1/cmdline"}}));
    steps.push(mcpStep(json::Value(json::Array{call("browser_click", object({{"ref", "e2"}}))})));
    turns.find("turns")->set("inside", std::move(steps));
    std::ofstream(folder.file("script.json")) << json::write(turns);
    prompt("inside");
    const json::Value request = next(*laptop, "browser.request");
    EXPECT_EQ(request["session_id"].asString(), chat);
    EXPECT_EQ(json::write(request["args"]), R"({"ref":"e2"})");
    answer(*laptop, request, object({{"result", object({{"ok", true}})}}));
    std::istringstream lines(reply());
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    ASSERT_EQ(said.size(), 2u) << daemon->errors();
    EXPECT_EQ(said[0].rfind("peek: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("bwrap --die-with-parent "), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "browser_click: {\"ok\":true}");
}

TEST(BrowserMcpServer, SpeaksMcpChecksArgumentsAndAnswersWhatItCannotServeAsFailedTools)
{
    TempFolder folder;
    std::ofstream(folder.file("in"))
        << "not json\n"
        << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
        << "\n"
        << R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"browser_fly"}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"browser_read","arguments":{}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":"six","method":"initialize","params":{"protocolVersion":"1999-01-01"}})"
        << "\n"
        // Arguments that do not fit the tool are refused before anything reaches the daemon.
        << R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"browser_click","arguments":{"ref":["e1"]}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"browser_click","arguments":{"tab":"n1"}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"browser_read","arguments":{"tab":"n1","all":true}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"browser_screenshot","arguments":{"full_page":1}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"browser_read","arguments":"n1"}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":"browser_read"})"
        << "\n"
        // A left-out optional argument may come as null, and a call may give no arguments.
        << R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"browser_read","arguments":{"tab":null}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":14,"method":"tools/call","params":{"name":"browser_tabs","arguments":null}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":15,"method":"tools/list"})"
        << "\n";
    const RunResult run = runProgram({"sh", "-c", "exec \"$0\" mcp browser --chat c1 --socket \"$1\" < \"$2\"", VANTLED_PATH,
                                      folder.file("no-daemon.sock"), folder.file("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const json::Value m = *json::parse(line);
        const json::Value &r = m["result"];
        std::string said = json::write(m["id"]) + " ";
        if (m["error"].isObject())
            said += "error " + std::to_string(m["error"]["code"].asInt()) + " " + m["error"]["message"].asString();
        else if (r["protocolVersion"].isString())
            said += r["protocolVersion"].asString() + " " + r["serverInfo"]["name"].asString();
        else if (r["content"].isArray())
            said += (r["isError"].asBool() ? "tool error: " : "tool: ") + r["content"].asArray()[0]["text"].asString();
        else if (r["tools"].isArray())
            for (const json::Value &tool : r["tools"].asArray())
                said += tool["inputSchema"]["additionalProperties"].isBool() ? "closed " : "open ";
        else
            said += json::write(r);
        lines.push_back(said);
    }
    const std::string unreachable = "tool error: failed: Vantle's daemon can't be reached on this server.";
    std::string closed;
    for (size_t i = 0; i < 13; ++i)
        closed += "closed ";
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "1 2024-11-05 vantle-browser",
                  "2 {}",
                  "3 error -32602 Unknown tool: browser_fly",
                  "4 " + unreachable,
                  "5 error -32601 Method not found",
                  "\"six\" 2025-06-18 vantle-browser",
                  "7 error -32602 Invalid arguments for browser_click: ref must be a text.",
                  "8 error -32602 Invalid arguments for browser_click: missing argument: ref.",
                  "9 error -32602 Invalid arguments for browser_read: unknown argument: all.",
                  "10 error -32602 Invalid arguments for browser_screenshot: full_page must be true or false.",
                  "11 error -32602 Invalid arguments for browser_read: the arguments must be an object.",
                  "12 error -32602 Invalid params: a tool call names its tool.",
                  "13 " + unreachable,
                  "14 " + unreachable,
                  "15 " + closed,
              }));
}

} // namespace
