// vantled running chats with an agent over the Agent Client Protocol: the scripted agent plays
// replies, tool calls with diffs, plans, permission asks, stops, crashes, restarts and hostile
// output, and the chat's events say what happened.

#include "DaemonRunner.h"

#include "common/Base64.h"
#include "common/Files.h"
#include "vantled/base/Time.h"
#include "vantled/chats/ApprovalSignature.h"
#include "vantled/store/CredentialStore.h"

#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace vantled_test;

json::Value agentText(const std::string &t)
{
    json::Value content = json::Value::array();
    content.push(object({{"type", "text"}, {"text", t}}));
    return content;
}

// A chat event in a line: "type", "type:text", "turn_end:reason", ...
std::string agentEventLine(const json::Value &e)
{
    const std::string &type = e["type"].asString();
    if (type == "agent_message" || type == "agent_thought")
        return type + ":" + e["text"].asString();
    if (type == "turn_end")
        return type + ":" + e["stop_reason"].asString();
    if (type == "status")
        return type + ":" + e["status"].asString();
    if (type == "tool_call" || type == "tool_call_update")
        return type + ":" + e["tool_call_id"].asString() + ":" + e["status"].asString();
    if (type == "error")
        return type + ":" + e["kind"].asString();
    if (type == "permissions")
        return type + ":" + e["permissions"].asString();
    return type;
}

std::string madeFolder(const std::string &path)
{
    ::mkdir(path.c_str(), 0700);
    return path;
}

class AgentSigner {
public:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};
    std::string publicPoint() const
    {
        unsigned char point[65];
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(key.get(), "encoded-pub-key", point, sizeof point, &length);
        return std::string(reinterpret_cast<char *>(point), length);
    }
    std::string sign(const std::string &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        size_t length = 0;
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.data()), message.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.data()), message.size());
        signature.resize(length);
        return signature;
    }
};

const char *const agentScript = R"({
  "load_session": true,
  "session": {
    "modes": {"currentModeId": "default", "availableModes": [{"id": "default", "name": "Ask"},
              {"id": "acceptEdits", "name": "Accept edits"}, {"id": "bypassPermissions", "name": "Full"}]},
    "configOptions": [{"id": "model", "name": "Model", "category": "model", "type": "select", "currentValue": "small",
                       "options": [{"value": "small", "name": "Small"}, {"value": "large", "name": "Large"}]}]
  },
  "turns": {
    "work": [
      {"think": "Reading first."},
      {"update": {"sessionUpdate": "plan", "entries": [{"content": "Edit a.txt", "priority": "high", "status": "in_progress"}]}},
      {"update": {"sessionUpdate": "tool_call", "toolCallId": "t1", "title": "Edit a.txt", "kind": "edit", "status": "pending",
                  "locations": [{"path": "/w/a.txt"}]}},
      {"update": {"sessionUpdate": "tool_call_update", "toolCallId": "t1", "status": "completed",
                  "content": [{"type": "diff", "path": "/w/a.txt", "oldText": "old", "newText": "new"}]}},
      {"update": {"sessionUpdate": "available_commands_update", "availableCommands": [{"name": "review"}]}},
      {"say": "Done"}, {"say": " now."}
    ],
    "ask": [
      {"permission": {"toolCall": {"toolCallId": "t2", "title": "Run make", "kind": "execute", "rawInput": {"command": "make"}},
                      "options": [{"optionId": "allow", "name": "Allow", "kind": "allow_once"},
                                  {"optionId": "reject", "name": "Reject", "kind": "reject_once"}]}}
    ],
    "slow": [{"say": "working"}, {"wait_cancel": true}],
    "ask-then-wait": [
      {"permission": {"toolCall": {"toolCallId": "t3", "title": "Delete"}, "options": [{"optionId": "ok", "name": "OK", "kind": "allow_once"}]}}
    ],
    "crash": [{"say": "about to fall"}, {"exit": 3}],
    "hostile": [{"raw": "this is not json"}, {"huge_line": 17000000},
                {"update": {"sessionUpdate": "weather_report"}}, {"raw": "[1,2]"}, {"say": "still here"}],
    "hang": [{"hang": true}],
    "flood": [{"flood": 3000}],
    "read": [{"read": "/etc/hostname"}],
    "env": [{"env": ["ANTHROPIC_API_KEY", "OPENAI_API_KEY", "EXTRA_TOKEN"]}],
    "limit": [{"say": "long"}, {"stop": "max_tokens"}],
    "costly": [{"update": {"sessionUpdate": "usage_update", "used": 5000, "size": 200000, "cost": {"amount": 0.5, "currency": "USD"}}},
               {"usage": {"inputTokens": 1200, "outputTokens": 300, "cachedReadTokens": 100, "thoughtTokens": 40}}]
  }
})";

class AgentRuntime : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon;
    std::unique_ptr<RawClient> client;
    std::string chat;
    std::vector<json::Value> seen;
    std::string scriptPath = folder.file("script.json");
    // The agents' home, where they keep their own state (their sign-ins, here their log): inside
    // the chats' folder, which the sandbox shows them whole.
    std::string agentHome = madeFolder(folder.file("home"));
    std::string logPath = agentHome + "/agent.log";
    std::vector<std::string> daemonEnv{"HOME=" + agentHome};
    std::string lastAgent;

    void SetUp() override { start(agentScript); }

    void start(const std::string &script, bool createChat = true)
    {
        auto parsed = json::parse(script);
        ASSERT_TRUE(parsed);
        parsed->set("log", logPath);
        std::ofstream(scriptPath) << json::write(*parsed);
        if (!daemon)
            daemon = std::make_unique<DaemonProcess>(folder.path(), std::vector<std::string>{"--test-hooks"}, daemonEnv);
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        client = std::make_unique<RawClient>(daemon->socket());
        client->hello();
        call("test.add_agent",
             object({{"id", "scripted"},
                     {"name", "Scripted"},
                     {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})}}));
        if (!createChat)
            return;
        chat =
            call("session.create", object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
        ASSERT_FALSE(chat.empty());
        chatCall("session.attach");
    }
    json::Value call(const std::string &method, json::Value params)
    {
        const auto reply = client->replyTo(client->send(method, params), &seen);
        return reply ? *reply : json::Value();
    }
    json::Value chatCall(const std::string &method, std::initializer_list<std::pair<const char *, json::Value>> more = {})
    {
        json::Value params = object({{"session_id", chat}});
        for (const auto &[k, v] : more)
            params.set(k, v);
        return call(method, params);
    }
    void prompt(const std::string &text) { chatCall("session.prompt", {{"content", agentText(text)}}); }
    // The chat's events seen so far, as lines; streamed text (which the daemon may send in
    // pieces of any size) joined as the app joins it.
    std::vector<std::string> lines(const std::string &id = {}) const
    {
        std::vector<std::string> out;
        std::string lastType;
        for (const auto &m : seen) {
            if (m["method"].asString() != "event" || m["params"]["session_id"].asString() != (id.empty() ? chat : id))
                continue;
            const auto &e = m["params"]["event"];
            const std::string &type = e["type"].asString();
            if ((type == "agent_message" || type == "agent_thought") && type == lastType)
                out.back() += e["text"].asString();
            else
                out.push_back(agentEventLine(e));
            lastType = type;
        }
        return out;
    }
    // Events of a type seen so far.
    std::vector<json::Value> eventsOf(const std::string &type) const
    {
        std::vector<json::Value> out;
        for (const auto &m : seen)
            if (m["method"].asString() == "event" && m["params"]["event"]["type"].asString() == type)
                out.push_back(m["params"]["event"]);
        return out;
    }
    // Reads until the chat's next event (after the last one waited for) is `line`.
    bool waitFor(const std::string &line, const std::string &id = {})
    {
        size_t &from = m_waited[id];
        for (;;) {
            const auto now = lines(id);
            for (size_t i = from; i < now.size(); ++i)
                if (now[i] == line) {
                    from = i + 1;
                    return true;
                }
            from = now.size();
            auto m = client->next();
            if (!m)
                return false;
            seen.push_back(*m);
        }
    }
    // From the last user message on.
    std::vector<std::string> lastTurn() const
    {
        const auto all = lines();
        auto from = all.end();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (*it == "user_message")
                from = it;
        return std::vector<std::string>(from, all.end());
    }
    std::string agentLog() const { return readFile(logPath).value_or(""); }

private:
    std::map<std::string, size_t> m_waited;
};

TEST_F(AgentRuntime, ATurnStreamsTheReplyThoughtsPlanAndAToolCallWithItsDiff)
{
    prompt("work");
    ASSERT_TRUE(waitFor("status:idle")) << daemon->errors();
    // The agent's options arrive as the chat's config once its session is open.
    EXPECT_EQ(lastTurn(),
              (std::vector<std::string>{"user_message", "status:working", "config", "agent_thought:Reading first.", "plan",
                                        "tool_call:t1:pending", "tool_call_update:t1:completed", "commands",
                                        "agent_message:Done now.", "turn_end:end_turn", "status:idle"}));
    const auto update = eventsOf("tool_call_update").at(0);
    EXPECT_EQ(json::write(update["content"]), R"([{"type":"diff","path":"/w/a.txt","old_text":"old","new_text":"new"}])");
    EXPECT_EQ(eventsOf("plan").at(0)["entries"].asArray()[0]["content"].asString(), "Edit a.txt");
    const auto config = eventsOf("config");
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(config.back()["options"].asArray()[0]["current_value"].asString(), "small");

    // The agent started in the chat's folder with this client's capabilities.
    const std::string log = agentLog();
    EXPECT_NE(log.find(R"("method":"initialize")"), std::string::npos);
    EXPECT_NE(log.find(R"("readTextFile":true)"), std::string::npos);
    EXPECT_NE(log.find("\"cwd\":" + json::quoted(folder.path())), std::string::npos);
    EXPECT_NE(log.find(R"("prompt":[{"type":"text","text":"work"}])"), std::string::npos);

    // Another turn goes to the same agent process.
    const auto pid = call("test.agent_process", object({{"session_id", chat}}))["result"]["pid"].asInt();
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    EXPECT_EQ(call("test.agent_process", object({{"session_id", chat}}))["result"]["pid"].asInt(), pid);
}

TEST_F(AgentRuntime, APermissionAskIsAnApprovalThatOnlyASignedAnswerResolves)
{
    AgentSigner device;
    call("devices.register",
         object({{"device_id", "d1"}, {"name", "Laptop"}, {"public_key", base64Encode(device.publicPoint())}}));
    prompt("ask");
    ASSERT_TRUE(waitFor("status:needs_approval"));
    const auto request = eventsOf("approval_request").at(0);
    EXPECT_EQ(request["title"].asString(), "Run make");
    EXPECT_EQ(request["tool_call_id"].asString(), "t2");
    EXPECT_TRUE(request["signature_required"].asBool());
    const std::string approval = request["approval_id"].asString();
    const std::string hash = request["action_hash"].asString();

    // Unsigned: refused, the agent still waits.
    EXPECT_EQ(chatCall("approval.respond", {{"approval_id", approval}, {"option_id", "allow"}})["error"]["code"].asInt(), -32010);
    const std::string nonce(32, 'b');
    const int64_t expires = int64_t(::time(nullptr)) + 100;
    const std::string signature = device.sign(approval_signature::message(chat, approval, "allow", hash, nonce, expires));
    const auto answer = chatCall("approval.respond",
                                 {{"approval_id", approval},
                                  {"option_id", "allow"},
                                  {"device_id", "d1"},
                                  {"nonce", nonce},
                                  {"expires_at", expires},
                                  {"signature", base64Encode(signature)}});
    EXPECT_TRUE(answer["result"].isObject()) << json::write(answer);
    ASSERT_TRUE(waitFor("status:idle"));
    EXPECT_EQ(lastTurn(),
              (std::vector<std::string>{"user_message", "status:working", "config", "approval_request", "status:needs_approval",
                                        "approval_resolved", "status:working", "agent_message:permission: selected allow",
                                        "turn_end:end_turn", "status:idle"}));
}

TEST_F(AgentRuntime, StopCancelsTheAgentsTurnAndAnswersItsOpenAsksAsCancelled)
{
    prompt("slow");
    ASSERT_TRUE(waitFor("agent_message:working"));
    chatCall("session.cancel");
    ASSERT_TRUE(waitFor("turn_end:cancelled"));
    EXPECT_NE(agentLog().find(R"("method":"session/cancel")"), std::string::npos);

    prompt("ask-then-wait");
    ASSERT_TRUE(waitFor("status:needs_approval"));
    chatCall("session.cancel");
    ASSERT_TRUE(waitFor("turn_end:cancelled"));
    ASSERT_TRUE(waitFor("status:idle"));
    // The agent heard its ask was cancelled (its answer is in the log as the outcome it got).
    EXPECT_NE(agentLog().find(R"("outcome":{"outcome":"cancelled"})"), std::string::npos);
    EXPECT_EQ(eventsOf("approval_resolved").size(), 1u);

    // An agent that never answers still lets the turn end once the wait for it is over; it is
    // stopped, and the next prompt starts it again.
    call("test.agent_timing", object({{"cancel_wait_ms", 300}}));
    prompt("hang");
    ASSERT_TRUE(waitFor("status:working"));
    chatCall("session.cancel");
    ASSERT_TRUE(waitFor("turn_end:cancelled"));
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
}

TEST_F(AgentRuntime, AnAgentThatCrashesEndsTheTurnWithAnErrorAndStartsAgainOnTheNextPrompt)
{
    prompt("work");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    prompt("crash");
    ASSERT_TRUE(waitFor("turn_end:error"));
    const auto errors = eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0]["message"].asString().find("exited with status 3"), std::string::npos) << errors[0]["message"].asString();
    EXPECT_NE(errors[0]["message"].asString().find("exiting with 3 as the script says"), std::string::npos);
    EXPECT_FALSE(call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool());

    // The next prompt starts it again, loading the chat's ACP session; the history it replays
    // is not written into the chat a second time.
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    EXPECT_NE(agentLog().find(R"("method":"session/load")"), std::string::npos);
    const auto all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "agent_message:(replayed history)"), 0);
    const auto history = chatCall("session.history", {{"limit", 500}})["result"]["events"];
    EXPECT_GE(history.size(), 20u) << "nothing stored was lost";
}

TEST_F(AgentRuntime, HostileOutputIsSkippedWithOneErrorAndOtherChatsGoOn)
{
    const std::string other =
        call("session.create", object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
    call("session.attach", object({{"session_id", other}}));
    prompt("hostile");
    call("session.prompt", object({{"session_id", other}, {"content", agentText("flood")}}));
    ASSERT_TRUE(waitFor("status:idle"));
    EXPECT_EQ(lastTurn(),
              (std::vector<std::string>{"user_message", "status:working", "config", "error:", "agent_message:still here",
                                        "turn_end:end_turn", "status:idle"}));
    ASSERT_TRUE(waitFor("turn_end:end_turn", other));
    std::string flood;
    for (const auto &line : lines(other))
        if (line.starts_with("agent_message:"))
            flood += line;
    size_t pieces = 0;
    for (size_t at = 0; (at = flood.find("chunk ", at)) != std::string::npos; ++at)
        ++pieces;
    EXPECT_EQ(pieces, 3000u);
    EXPECT_NE(flood.find("chunk 2999;chunk 3000;"), std::string::npos) << "in order";
}

TEST_F(AgentRuntime, UsageTheAgentReportsFeedsTheChatAndTheUsageSummary)
{
    prompt("costly");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    prompt("costly");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    ASSERT_EQ(eventsOf("usage").size(), 2u);
    EXPECT_EQ(eventsOf("usage")[0]["used"].asInt(), 5000);
    const auto listed = call("sessions.list", object({}))["result"]["sessions"].asArray().at(0);
    EXPECT_EQ(listed["context"]["used"].asInt(), 5000) << json::write(listed);
    const auto rows = call("usage.summary", object({}))["result"]["rows"];
    ASSERT_EQ(rows.size(), 1u) << json::write(rows);
    const auto &row = rows.asArray()[0];
    EXPECT_EQ(row["turns"].asInt(), 2) << json::write(row);
    EXPECT_EQ(row["input_tokens"].asInt(), 2400) << json::write(row);
    EXPECT_EQ(row["model"].asString(), "small");
    // The agent's cost is the session's so far: the second turn added nothing to it.
    EXPECT_DOUBLE_EQ(row["reported_cost"].asDouble(), 0.5);

    // The row names its chat as the chat is named now, also when it was named after its turns.
    const auto titleNow = [&] {
        const auto row = call("usage.summary", object({}))["result"]["rows"].asArray().at(0);
        return row["title"].isString() ? row["title"].asString() : std::string("(none)");
    };
    call("session.rename", object({{"session_id", chat}, {"title", "Release notes"}}));
    EXPECT_EQ(titleNow(), "Release notes");
    call("session.rename", object({{"session_id", chat}, {"title", ""}}));
    EXPECT_EQ(titleNow(), "(none)");
}

// Who paid: the key the agent was started with, else its plan; an agent with neither leaves it
// unknown. Days are UTC days, as the app asks for them.
TEST_F(AgentRuntime, AUsageRowNamesWhoPaidByTheAgentsKeyOrItsPlan)
{
    prompt("costly");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    const json::Value plan = object(
        {{"id", "chatgpt"}, {"name", "ChatGPT plan"}, {"replaces", json::Value(json::Array{"OPENAI_API_KEY"})}});
    call("test.add_agent",
         object({{"id", "planned"},
                 {"name", "Planned"},
                 {"keys", json::Value(json::Array{"OPENAI_API_KEY"})},
                 {"plan", plan},
                 {"needs_credential", false},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})}}));
    const std::string unknown = chat;
    std::string created;
    const auto costlyTurn = [&] {
        const json::Value reply = call("session.create", object({{"agent", "planned"}, {"cwd", folder.path()}}));
        created = json::write(reply);
        chat = reply["result"]["session"]["id"].asString();
        chatCall("session.attach");
        prompt("costly");
        return waitFor("turn_end:end_turn", chat);
    };
    ASSERT_TRUE(costlyTurn()) << created;
    const std::string onPlan = chat;
    call("credentials.set", object({{"values", object({{"OPENAI_API_KEY", "sk-open"}})}}));
    ASSERT_TRUE(costlyTurn());
    const std::string keyed = chat;

    const auto billingOf = [&](const std::string &id) {
        const auto rows = call("usage.summary", object({{"session_id", id}}))["result"]["rows"];
        return rows.size() == 1 ? rows.asArray()[0]["billing"].asString() : std::string("rows: ") + json::write(rows);
    };
    EXPECT_EQ(billingOf(unknown), "");
    EXPECT_EQ(billingOf(onPlan), "plan:chatgpt");
    EXPECT_EQ(billingOf(keyed), CredentialStore::fingerprintOf("sk-open"));
    const auto summary = call("usage.summary", object({}))["result"];
    EXPECT_EQ(summary["today"].asString(), utcDay(int64_t(std::time(nullptr)) * 1000)) << json::write(summary);
    EXPECT_EQ(summary["rows"].asArray()[0]["day"].asString(), summary["today"].asString());
}

// An agent whose adapter reports no token counts: the daemon reads what its program recorded of
// the turn (Claude Code's session file), each answer once, per model that answered.
TEST_F(AgentRuntime, WithoutReportedCountsTheProgramsOwnRecordOfTheTurnIsCounted)
{
    const std::string record = folder.file("claude-home");
    const auto answer = [](const char *id, const char *model, int in, int read, int write, int out) {
        return object({{"type", "assistant"},
                       {"message",
                        object({{"id", id},
                                {"model", model},
                                {"usage",
                                 object({{"input_tokens", in},
                                         {"cache_read_input_tokens", read},
                                         {"cache_creation_input_tokens", write},
                                         {"output_tokens", out}})}})}});
    };
    json::Value lines = json::Value::array();
    lines.push(object({{"type", "user"}, {"message", object({{"role", "user"}})}}));
    lines.push(answer("m1", "claude-sonnet-4-5", 10, 1000, 200, 5));  // the first line of an answer
    lines.push(answer("m1", "claude-sonnet-4-5", 10, 1000, 200, 40)); // its last line, with the final counts
    lines.push(answer("m2", "claude-haiku-4-5", 300, 0, 0, 20));
    lines.push(answer("m3", "<synthetic>", 0, 0, 0, 0));
    json::Value step = object({{"record", object({{"folder", record}, {"lines", lines}})}});
    json::Value steps = json::Value::array();
    steps.push(std::move(step));
    steps.push(object({{"say", "done"}}));
    auto script = *json::parse(agentScript);
    json::Value turns = script["turns"];
    turns.set("recorded", std::move(steps));
    script.set("turns", std::move(turns));
    std::ofstream(scriptPath) << json::write(script);
    call("test.add_agent",
         object({{"id", "recorder"},
                 {"usage_record", record},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})}}));
    chat = call("session.create", object({{"agent", "recorder"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
    chatCall("session.attach");
    for (int turn = 0; turn < 2; ++turn) {
        prompt("recorded");
        ASSERT_TRUE(waitFor("turn_end:end_turn", chat));
    }
    const auto rows = call("usage.summary", object({{"session_id", chat}}))["result"]["rows"];
    ASSERT_EQ(rows.size(), 2u) << json::write(rows);
    std::map<std::string, json::Value> byModel;
    for (const json::Value &row : rows.asArray())
        byModel[row["model"].asString()] = row;
    const json::Value &sonnet = byModel["claude-sonnet-4-5"];
    EXPECT_EQ(sonnet["turns"].asInt(), 2) << json::write(rows);
    EXPECT_EQ(sonnet["input_tokens"].asInt(), 20);
    EXPECT_EQ(sonnet["cache_read_tokens"].asInt(), 2000);
    EXPECT_EQ(sonnet["cache_write_tokens"].asInt(), 400);
    EXPECT_EQ(sonnet["output_tokens"].asInt(), 80) << "each answer once, with its final counts";
    EXPECT_EQ(byModel["claude-haiku-4-5"]["turns"].asInt(), 0);
    EXPECT_EQ(byModel["claude-haiku-4-5"]["input_tokens"].asInt(), 600);
}

// A chat on the agent's "default" alias: the counts are those reported with the answer, the
// model the one the program's record says answered.
TEST_F(AgentRuntime, UsageOnAnAliasIsCountedUnderTheModelThatAnswered)
{
    const std::string record = folder.file("claude-home");
    json::Value lines = json::Value::array();
    lines.push(object(
        {{"type", "assistant"},
         {"message",
          object(
              {{"id", "m1"}, {"model", "claude-opus-4-5"}, {"usage", object({{"input_tokens", 1}, {"output_tokens", 1}})}})}}));
    json::Value steps = json::Value::array();
    steps.push(object({{"record", object({{"folder", record}, {"lines", lines}})}}));
    steps.push(object({{"say", "done"}}));
    steps.push(object({{"usage", object({{"inputTokens", 1200}, {"outputTokens", 340}})}}));
    auto script = *json::parse(agentScript);
    json::Value turns = script["turns"];
    turns.set("aliased", std::move(steps));
    script.set("turns", std::move(turns));
    json::Value session = script["session"];
    session.set("configOptions", *json::parse(R"J([{"id": "model", "name": "Model", "type": "select", "currentValue": "default",
        "options": [{"value": "default", "name": "Default (recommended)"}]}])J"));
    script.set("session", std::move(session));
    std::ofstream(scriptPath) << json::write(script);
    call("test.add_agent",
         object({{"id", "recorder"},
                 {"usage_record", record},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})}}));
    chat = call("session.create", object({{"agent", "recorder"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
    chatCall("session.attach");
    prompt("aliased");
    ASSERT_TRUE(waitFor("turn_end:end_turn", chat));
    const auto rows = call("usage.summary", object({{"session_id", chat}}))["result"]["rows"];
    ASSERT_EQ(rows.size(), 1u) << json::write(rows);
    EXPECT_EQ(rows.asArray()[0]["model"].asString(), "claude-opus-4-5") << json::write(rows);
    EXPECT_EQ(rows.asArray()[0]["input_tokens"].asInt(), 1200);
    EXPECT_EQ(rows.asArray()[0]["output_tokens"].asInt(), 340);
}

TEST_F(AgentRuntime, OptionsAndPermissionsGoBothWaysBetweenTheChatAndTheAgent)
{
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    EXPECT_TRUE(chatCall("session.set_config", {{"option_id", "model"}, {"value", "large"}})["result"].isObject());
    chatCall("session.set_permissions", {{"permissions", "auto"}});
    // The agent confirms its new mode; the chat already says "auto", so no second event comes.
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    const std::string log = agentLog();
    EXPECT_NE(log.find(R"("method":"session/set_config_option","params":{"sessionId")"), std::string::npos);
    EXPECT_NE(log.find(R"("configId":"model","value":"large")"), std::string::npos);
    EXPECT_NE(log.find(R"("modeId":"acceptEdits")"), std::string::npos);
    EXPECT_EQ(eventsOf("permissions").size(), 1u);
    EXPECT_EQ(eventsOf("config").back()["options"].asArray()[0]["current_value"].asString(), "large");
}

TEST_F(AgentRuntime, AnIdleAgentStopsAndAnAgentWithoutLoadingSaysItStartedAfresh)
{
    std::string script = agentScript;
    script.replace(script.find("\"load_session\": true"), 20, "\"load_session\": false");
    daemon.reset();
    start(script);
    call("test.agent_timing", object({{"idle_ms", 200}}));
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    bool stopped = false;
    // Ended once idle, however long a loaded machine takes to end it (a minute at most).
    for (int i = 0; i < 1200 && !stopped; ++i) {
        ::usleep(50 * 1000);
        stopped = !call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool();
    }
    EXPECT_TRUE(stopped);
    prompt("limit");
    ASSERT_TRUE(waitFor("turn_end:max_tokens"));
    const auto notices = eventsOf("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0]["text"].asString().find("started afresh"), std::string::npos);
}

TEST_F(AgentRuntime, AnAgentThatWantsASignInOrIsMissingEndsTheTurnSayingSo)
{
    daemon.reset();
    start(R"({"new_session_error": {"code": -32000, "message": "Authentication required"}})");
    prompt("hello");
    ASSERT_TRUE(waitFor("turn_end:error"));
    const auto errors = eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["kind"].asString(), "needs_credential");
    EXPECT_EQ(errors[0]["agent"].asString(), "scripted");

    call("test.add_agent", object({{"id", "gone"}, {"command", json::Value(json::Array{"/nonexistent/agent"})}}));
    const auto listed = call("agents.available", object({}))["result"]["agents"];
    bool goneListed = false;
    for (const auto &a : listed.asArray())
        if (a["id"].asString() == "gone")
            goneListed = !a["installed"].asBool() && !a["reason"].asString().empty();
    EXPECT_TRUE(goneListed) << json::write(listed);
    chatCall("session.set_agent", {{"agent", "gone"}});
    prompt("hello");
    ASSERT_TRUE(waitFor("turn_end:error"));
    EXPECT_NE(eventsOf("error").back()["message"].asString().find("not installed"), std::string::npos);
}

// The agent is made to refuse the user the tests run as, as Claude Code refuses root: the daemon,
// taking its agents to run as root, tells it it runs in the sandbox only when it does, and a
// refusal (at session/new, or by exiting as it starts) is told in the chat with what would help.
TEST_F(AgentRuntime, AnAgentThatWillNotRunAsRootIsToldItIsSandboxedOrSaysWhatWouldHelp)
{
    daemon.reset();
    const std::string refusal = "--dangerously-skip-permissions cannot be used with root/sudo privileges for security reasons";
    json::Value script = object(
        {{"turns", object({{"env", json::Value(json::Array{object({{"env", json::Value(json::Array{"IS_SANDBOX"})}})})}})}});
    script.set("refuse_root", object({{"uid", int64_t(::geteuid())}, {"unless_env", "IS_SANDBOX"}, {"stderr", refusal}}));
    start(json::write(script));
    ASSERT_TRUE(client->hello()["host"]["agent_sandbox"]["enabled"].asBool());
    call("test.agents_as_root", object({{"root", true}}));
    const auto addAgent = [&](const std::string &id, const json::Value &command, bool told) {
        json::Value agent = object({{"id", id},
                                    {"name", "Scripted"},
                                    {"command", command},
                                    {"root_refusal", "cannot be used with root/sudo privileges"}});
        if (told)
            agent.set("sandbox_variable", "IS_SANDBOX");
        ASSERT_TRUE(call("test.add_agent", agent)["result"].isObject());
    };
    addAgent("scripted", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath}), true);
    const auto refused = [&](const std::string &fix) {
        EXPECT_TRUE(waitFor("error:root_refused"));
        EXPECT_TRUE(waitFor("turn_end:error"));
        const json::Value error = eventsOf("error").back();
        EXPECT_EQ(error["agent"].asString(), lastAgent);
        EXPECT_EQ(error["fix"].asString(), fix);
        const std::string message = error["message"].asString();
        EXPECT_EQ(message.rfind("Scripted won't run as root", 0), 0u) << message;
        EXPECT_EQ(message.find("status"), std::string::npos) << message;
        EXPECT_EQ(message.find("Internal error"), std::string::npos) << message;
    };

    // Run as root outside the sandbox it is not told, and refuses its session.
    call("sandbox.set", object({{"enabled", false}}));
    lastAgent = "scripted";
    prompt("env");
    refused("turn_on_sandbox");

    // In the sandbox it is told, and works.
    call("sandbox.set", object({{"enabled", true}}));
    prompt("env");
    ASSERT_TRUE(waitFor("agent_message:env: IS_SANDBOX=1"));
    ASSERT_TRUE(waitFor("turn_end:end_turn"));

    // An agent that reads no such variable, and exits as it starts: only another login helps.
    json::Value exiting = script;
    exiting.set("refuse_root", object({{"uid", int64_t(::geteuid())}, {"stderr", refusal}, {"exit", 1}}));
    const std::string exitingPath = folder.file("exiting.json");
    std::ofstream(exitingPath) << json::write(exiting);
    addAgent("exiting", json::Value(json::Array{SCRIPTED_AGENT_PATH, exitingPath}), false);
    chatCall("session.set_agent", {{"agent", "exiting"}});
    lastAgent = "exiting";
    prompt("env");
    refused("ordinary_login");

    // Not run as root, it is never told it is sandboxed.
    call("test.agents_as_root", object({{"root", false}}));
    chatCall("session.set_agent", {{"agent", "scripted"}});
    lastAgent = "scripted";
    prompt("env");
    refused("ordinary_login");
}

TEST_F(AgentRuntime, AnAgentThatNeverStartsEndsTheTurnOrIsGivenUpOnStop)
{
    daemon.reset();
    start(R"({"silent": true})");
    call("test.agent_timing", object({{"start_ms", 300}}));
    prompt("hello");
    ASSERT_TRUE(waitFor("turn_end:error"));
    EXPECT_EQ(eventsOf("error").back()["message"].asString(), "The agent did not start in time.");
    EXPECT_FALSE(call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool());

    call("test.agent_timing", object({{"start_ms", 60000}}));
    prompt("hello");
    ASSERT_TRUE(waitFor("status:working"));
    chatCall("session.cancel");
    ASSERT_TRUE(waitFor("turn_end:cancelled"));
    EXPECT_FALSE(call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool());
}

TEST_F(AgentRuntime, FileRequestsOutsideTheChatsFolderAreRefused)
{
    prompt("read");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    const auto messages = eventsOf("agent_message");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()["text"].asString(), "read error: The agent may read files in the chat's folder only.");
}

TEST_F(AgentRuntime, AnAgentGetsOnlyItsProvidersKeysAndTheChatsOwnChoices)
{
    call("credentials.set",
         object({{"values", object({{"ANTHROPIC_API_KEY", "sk-ant"}, {"OPENAI_API_KEY", "sk-open"}, {"EXTRA_TOKEN", "tok"}})}}));
    call("test.add_agent",
         object({{"id", "keyed"},
                 {"name", "Keyed"},
                 {"keys", json::Value(json::Array{"ANTHROPIC_API_KEY"})},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})}}));
    chat = call("session.create",
                object({{"agent", "keyed"},
                        {"cwd", folder.path()},
                        {"keys", object({{"EXTRA_TOKEN", CredentialStore::fingerprintOf("tok")}})}}))["result"]["session"]["id"]
               .asString();
    chatCall("session.attach");
    prompt("env");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    EXPECT_EQ(eventsOf("agent_message").back()["text"].asString(),
              "env: ANTHROPIC_API_KEY=sk-ant OPENAI_API_KEY=- EXTRA_TOKEN=tok");
}

// An agent that asks for a large file again and again and reads none of the answers: once more
// than the bound waits for it, it is stopped with an error and the daemon does not grow.
TEST_F(AgentRuntime, AnAgentThatReadsNothingOfWhatItAskedForIsStoppedPastTheBound)
{
    const std::string big = folder.file("big.txt");
    std::ofstream(big) << std::string(8 * 1024 * 1024, 'x');
    auto script = *json::parse(agentScript);
    json::Value steps = json::Value::array();
    steps.push(object({{"read_flood", 40}, {"path", big}}));
    json::Value turns = script["turns"];
    turns.set("flood reads", std::move(steps));
    script.set("turns", std::move(turns));
    script.set("log", logPath);
    std::ofstream(scriptPath) << json::write(script);
    prompt("flood reads");
    ASSERT_TRUE(waitFor("turn_end:error"));
    const auto errors = eventsOf("error");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back()["message"].asString().find("read nothing of what was sent to it"), std::string::npos)
        << errors.back()["message"].asString();
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the daemon's resident memory is the sanitizer's too (its shadow and
    // the quarantine of freed blocks): the bound is held in the ordinary build.
    const std::string status = readFile("/proc/" + std::to_string(daemon->pid()) + "/status").value_or("");
    const size_t at = status.find("VmRSS:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::atoll(status.c_str() + at + 6), 256 * 1024) << "kB: what waited for the agent stayed bounded";
#endif
}

// A chat whose folder is the home (the default): the daemon's data and the hidden SSH folder lie
// inside it, and the agent's file requests reach neither, however the path leads there.
class AgentFileScope : public AgentRuntime {
protected:
    std::string home = folder.path();
    void SetUp() override
    {
        daemonEnv = {"HOME=" + home};
        // The person's usual mask, which what the daemon makes for the agent gets.
        m_umask = ::umask(022);
        ASSERT_EQ(::mkdir((home + "/.ssh").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home + "/project").c_str(), 0700), 0);
        std::ofstream(home + "/.ssh/id_ed25519") << "PRIVATE KEY";
        std::ofstream(home + "/.ssh/authorized_keys") << "ssh-ed25519 AAAA mine";
        std::ofstream(home + "/notes.txt") << "my notes";
        std::ofstream(home + "/notes.txt.new") << "my other notes";
        ASSERT_EQ(::symlink("../data/config/credentials.json", (home + "/project/keys").c_str()), 0);
        ASSERT_EQ(::symlink("../.ssh", (home + "/project/ssh").c_str()), 0);
        ASSERT_EQ(::symlink("/etc/hostname", (home + "/project/host").c_str()), 0);
        ASSERT_EQ(::mkfifo((home + "/pipe").c_str(), 0600), 0);
        json::Value turns = json::Value::object();
        const auto turn = [&](const char *name, json::Value step) {
            json::Value steps = json::Value::array();
            steps.push(std::move(step));
            turns.set(name, std::move(steps));
        };
        turn("credentials", object({{"read", home + "/data/config/credentials.json"}}));
        turn("credentials by a link", object({{"read", home + "/project/keys"}}));
        turn("key", object({{"read", home + "/.ssh/id_ed25519"}}));
        turn("key by a link", object({{"read", home + "/project/ssh/id_ed25519"}}));
        turn("key by dots", object({{"read", home + "/project/../.ssh/id_ed25519"}}));
        turn("authorize",
             object({{"write", object({{"path", home + "/.ssh/authorized_keys"}, {"content", "ssh-ed25519 AAAA theirs"}})}}));
        turn("authorize by a link",
             object({{"write", object({{"path", home + "/project/ssh/authorized_keys"}, {"content", "theirs"}})}}));
        turn("out by a link", object({{"read", home + "/project/host"}}));
        turn("pipe", object({{"read", home + "/pipe"}}));
        turn("notes", object({{"read", home + "/notes.txt"}}));
        turn("write notes", object({{"write", object({{"path", home + "/notes.txt"}, {"content", "new notes"}})}}));
        turn("write fresh", object({{"write", object({{"path", home + "/project/fresh.txt"}, {"content", "fresh"}})}}));
        json::Value script = json::Value::object();
        script.set("turns", std::move(turns));
        start(json::write(script), false);
        call("ssh.set", object({{"hidden", true}}));
        call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-secret"}})}}));
        chat = call("session.create", object({{"agent", "scripted"}, {"cwd", home}}))["result"]["session"]["id"].asString();
        chatCall("session.attach");
    }
    void TearDown() override { ::umask(m_umask); }
    mode_t m_umask = 022;
    // What the agent was told for the turn `name`.
    std::string answerTo(const std::string &name)
    {
        prompt(name);
        if (!waitFor("turn_end:end_turn"))
            return "(no answer)";
        const auto messages = eventsOf("agent_message");
        return messages.empty() ? "(nothing)" : messages.back()["text"].asString();
    }
};

TEST_F(AgentFileScope, TheDaemonsDataAndHiddenKeysStayHiddenWhicheverWayThePathGoes)
{
    const std::string refusedRead = "read error: The agent may read files in the chat's folder only.";
    const std::string refusedWrite = "write error: The agent may write files in the chat's folder only.";
    for (const auto &[turn, told] : std::vector<std::pair<std::string, std::string>>{
             {"credentials", refusedRead},
             {"credentials by a link", refusedRead},
             {"key", refusedRead},
             {"key by a link", refusedRead},
             {"key by dots", refusedRead},
             {"authorize", refusedWrite},
             {"authorize by a link", refusedWrite},
             {"out by a link", refusedRead},
             {"pipe", "read error: No such file."},
             {"notes", "read: my notes"},
             {"write notes", "write: ok"},
             {"write fresh", "write: ok"},
         })
        EXPECT_EQ(answerTo(turn), told) << turn;
    struct stat made {};
    ASSERT_EQ(::stat((home + "/project/fresh.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0644u) << "a new file gets the person's usual mask, not the daemon's";
    EXPECT_EQ(readFile(home + "/.ssh/authorized_keys").value_or(""), "ssh-ed25519 AAAA mine");
    EXPECT_EQ(readFile(home + "/notes.txt").value_or(""), "new notes");
    EXPECT_EQ(readFile(home + "/notes.txt.new").value_or(""), "my other notes") << "the person's own file is left alone";
}

} // namespace

namespace {

TEST_F(AgentRuntime, AnAgentsOptionsAndSignInComeFromTheAgentItself)
{
    const auto options = call("agents.options", object({{"agent", "scripted"}}))["result"];
    EXPECT_TRUE(options["signed_in"].asBool());
    ASSERT_EQ(options["config"].size(), 1u) << json::write(options);
    EXPECT_EQ(options["config"].asArray()[0]["id"].asString(), "model");
    EXPECT_EQ(options["config"].asArray()[0]["options"].size(), 2u);
    EXPECT_EQ(call("agents.options", object({{"agent", "nobody"}}))["error"]["code"].asInt(), -32004);

    // An agent that wants a sign-in says so, and signs in through its own ACP method.
    daemon.reset();
    start(R"({"new_session_error": {"code": -32000, "message": "Authentication required"},
              "auth_methods": [{"id": "agent-login", "name": "Log in with the agent"}]})",
          false);
    const auto locked = call("agents.options", object({{"agent", "scripted"}}))["result"];
    EXPECT_FALSE(locked["signed_in"].asBool());
    EXPECT_EQ(locked["reason"].asString(), "Sign-in needed.");
    EXPECT_FALSE(call("agents.login", object({{"agent", "scripted"}}))["result"]["signed_in"].asBool());
    EXPECT_TRUE(call("agents.login_wait", object({{"agent", "scripted"}}))["result"]["signed_in"].asBool());
    EXPECT_NE(agentLog().find(R"("method":"authenticate","params":{"methodId":"agent-login"})"), std::string::npos);
}

TEST_F(AgentRuntime, AfterASignOutAnAgentsOptionsAreAskedAgain)
{
    // Signed in while its mark is there; the options learnt then were kept.
    const std::string mark = agentHome + "/signed-in";
    std::fclose(std::fopen(mark.c_str(), "w"));
    daemon.reset();
    start(json::write(object({{"new_session_error", object({{"code", -32000}, {"message", "Authentication required"}})},
                              {"signed_in_file", mark}})),
          false);
    EXPECT_TRUE(call("agents.options", object({{"agent", "scripted"}}))["result"]["signed_in"].asBool());
    std::remove(mark.c_str());
    ASSERT_TRUE(call("agents.logout", object({{"agent", "scripted"}}))["result"].isObject());
    const auto after = call("agents.options", object({{"agent", "scripted"}}))["result"];
    EXPECT_FALSE(after["signed_in"].asBool()) << json::write(after);
    EXPECT_EQ(after["reason"].asString(), "Sign-in needed.");
}

TEST_F(AgentRuntime, ASignInThatRunsInATerminalIsTheAgentsOwnProgramInADaemonTerminal)
{
    // The sign-in program prints its link, takes a code with Return and signs in on a good one.
    const std::string mark = agentHome + "/signed-in";
    json::Value script = object(
        {{"new_session_error", object({{"code", -32000}, {"message", "Authentication required"}})}, {"signed_in_file", mark}});
    json::Value how = object({{"command", "sh"},
                              {"args",
                               json::Value(json::Array{"-c",
                                                       "echo 'Open https://example.com/device'; read code; "
                                                       "[ \"$code\" = good-code ] && touch '"
                                                           + mark + "'"})}});
    json::Value method = object(
        {{"id", "terminal-login"}, {"name", "Log in in a terminal"}, {"_meta", object({{"terminal-auth", how}})}});
    script.set("auth_methods", json::Value(json::Array{method}));
    daemon.reset();
    start(json::write(script), false);

    const auto login = call("agents.login", object({{"agent", "scripted"}, {"cols", 80}, {"rows", 16}}))["result"];
    EXPECT_FALSE(login["signed_in"].asBool());
    const std::string terminal = login["terminal"]["id"].asString();
    ASSERT_FALSE(terminal.empty()) << json::write(login);
    EXPECT_EQ(login["terminal"]["sign_in"].asString(), "scripted");
    EXPECT_EQ(login["terminal"]["rows"].asInt(), 16);
    // No ACP authenticate: the program is the sign-in.
    EXPECT_EQ(agentLog().find("\"method\":\"authenticate\""), std::string::npos);

    // Asked again while it runs (a client back from a lost link): the same terminal.
    EXPECT_EQ(call("agents.login", object({{"agent", "scripted"}}))["result"]["terminal"]["id"].asString(), terminal);

    const auto attached = call("terminal.attach", object({{"terminal_id", terminal}}))["result"];
    EXPECT_TRUE(attached.isObject()) << json::write(attached);
    call("terminal.input", object({{"terminal_id", terminal}, {"data", base64Encode(std::string("good-code\r"))}}));
    const auto waited = call("agents.login_wait", object({{"agent", "scripted"}}))["result"];
    EXPECT_TRUE(waited["signed_in"].asBool()) << json::write(waited);

    // A refused code: the program ends, the agent is still not signed in, and the daemon says so.
    ::unlink(mark.c_str());
    const auto again = call("agents.login", object({{"agent", "scripted"}}))["result"];
    const std::string second = again["terminal"]["id"].asString();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, terminal);
    call("terminal.input", object({{"terminal_id", second}, {"data", base64Encode(std::string("wrong\r"))}}));
    const auto refused = call("agents.login_wait", object({{"agent", "scripted"}}))["result"];
    EXPECT_FALSE(refused["signed_in"].asBool());
    EXPECT_FALSE(refused["message"].asString().empty());

    // Cancelling a running sign-in ends its terminal.
    const std::string third = call("agents.login", object({{"agent", "scripted"}}))["result"]["terminal"]["id"].asString();
    ASSERT_FALSE(third.empty());
    call("agents.login_cancel", object({{"agent", "scripted"}}));
    const auto list = call("terminals.list", json::Value::object())["result"];
    EXPECT_EQ(json::write(list).find(third), std::string::npos) << json::write(list);
}

TEST_F(AgentRuntime, ADeviceCodeSignInAnswersWithTheAddressAndCodeItsProgramPrints)
{
    // An agent with a plan that signs in by a device code, and no sign-in program of its own over
    // ACP: the daemon runs the one it knows, which prints an address and a code and, once the
    // person has approved (here: a file appears), leaves the agent's sign-in file.
    const std::string mark = agentHome + "/signed-in";
    const std::string approved = folder.file("approved");
    daemon.reset();
    start(json::write(object({{"new_session_error", object({{"code", -32000}, {"message", "Authentication required"}})},
                              {"signed_in_file", mark}})),
          false);
    const std::string program = "printf 'Open \\033[1mhttps://auth.example/device\\033[0m\\r\\n'; sleep 0.2; "
                                "echo 'and enter WXYZ-1234 (expires in 15 minutes)'; "
                                "while [ ! -e '"
        + approved + "' ]; do sleep 0.05; done; touch '" + mark + "'";
    json::Value plan = object(
        {{"id", "chatgpt"}, {"name", "ChatGPT plan"}, {"replaces", json::Value(json::Array{"OPENAI_API_KEY"})}});
    call("test.add_agent",
         object({{"id", "scripted"},
                 {"name", "Scripted"},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})},
                 {"keys", json::Value(json::Array{"OPENAI_API_KEY"})},
                 {"plan", plan},
                 {"sign_in_file", mark},
                 {"sign_in", json::Value(json::Array{"sh", "-c", program})}}));
    const auto agent = [&] { return call("agents.available", object({{"watch", true}}))["result"]["agents"].asArray()[0]; };
    EXPECT_FALSE(agent()["plan"]["signed_in"].asBool());
    EXPECT_EQ(agent()["credential"].asString(), "missing");

    const auto login = call("agents.login", object({{"agent", "scripted"}}))["result"];
    EXPECT_EQ(login["url"].asString(), "https://auth.example/device") << json::write(login);
    EXPECT_EQ(login["code"].asString(), "WXYZ-1234");
    EXPECT_EQ(login["expires_in"].asInt(), 900);
    EXPECT_FALSE(login["signed_in"].asBool());
    // Asked again (the app back at the front): the same address and code.
    EXPECT_EQ(call("agents.login", object({{"agent", "scripted"}}))["result"]["code"].asString(), "WXYZ-1234");

    std::fclose(std::fopen(approved.c_str(), "w"));
    const auto waited = call("agents.login_wait", object({{"agent", "scripted"}}))["result"];
    EXPECT_TRUE(waited["signed_in"].asBool()) << json::write(waited);
    EXPECT_TRUE(agent()["plan"]["signed_in"].asBool());
    EXPECT_EQ(agent()["credential"].asString(), "plan");

    // Signed out: the sign-in file goes and the plan reads signed out; an API key then counts.
    ASSERT_TRUE(call("agents.logout", object({{"agent", "scripted"}}))["result"].isObject());
    EXPECT_FALSE(agent()["plan"]["signed_in"].asBool());
    call("credentials.set", object({{"values", object({{"OPENAI_API_KEY", "sk-test"}})}, {"default", true}}));
    EXPECT_EQ(agent()["credential"].asString(), "api_key");
    bool told = false;
    for (const json::Value &m : seen)
        told = told || m["method"].asString() == "agents.changed";
    EXPECT_TRUE(told);
}

// Claude's adapter opens a session without a sign-in and refuses only the prompt: from then on
// the list says the agent needs a sign-in or a key (the chat's connect card follows it), until a
// sign-in or a key comes.
TEST_F(AgentRuntime, AnAgentThatRefusesAPromptForWantOfASignInIsListedAsNeedingOne)
{
    daemon.reset();
    start(R"({"turns": {"hello": [{"error": {"code": -32000, "message": "Authentication required"}}]}})");
    json::Value plan = object(
        {{"id", "claude"}, {"name", "Claude plan"}, {"replaces", json::Value(json::Array{"ANTHROPIC_API_KEY"})}});
    call("test.add_agent",
         object({{"id", "scripted"},
                 {"name", "Scripted"},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})},
                 {"keys", json::Value(json::Array{"ANTHROPIC_API_KEY"})},
                 {"plan", plan}}));
    const auto agent = [&] { return call("agents.available", object({{"watch", true}}))["result"]["agents"].asArray()[0]; };
    // Asked for its options, it opens a session: that alone reads as working.
    ASSERT_TRUE(call("agents.options", object({{"agent", "scripted"}}))["result"].isObject());
    EXPECT_EQ(agent()["credential"].asString(), "api_key");

    prompt("hello");
    ASSERT_TRUE(waitFor("turn_end:error"));
    EXPECT_EQ(eventsOf("error").back()["kind"].asString(), "needs_credential");
    EXPECT_EQ(agent()["credential"].asString(), "missing");
    EXPECT_FALSE(agent()["ready"].asBool());
    bool told = false;
    for (const json::Value &m : seen)
        told = told
            || (m["method"].asString() == "agents.changed"
                && m["params"]["agents"].asArray()[0]["credential"].asString() == "missing");
    EXPECT_TRUE(told);
    // The next message is refused before it is recorded, naming the agent.
    const auto refused = chatCall("session.prompt", {{"content", agentText("hello")}});
    EXPECT_EQ(refused["error"]["code"].asInt(), -32011) << json::write(refused);
    EXPECT_EQ(refused["error"]["data"].asString(), "scripted");

    // The program that refused is gone: a sign-in made since is read by the next one.
    EXPECT_FALSE(call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool());

    call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-test"}})}, {"default", true}}));
    EXPECT_EQ(agent()["credential"].asString(), "api_key");
    EXPECT_TRUE(chatCall("session.prompt", {{"content", agentText("hello")}})["result"].isObject());
}

// A key given for the agent's variable after the chat's agent started (the chat names no key of
// its own, so it reads the server's default) reaches the agent: its program starts again before
// the next prompt, with the key in its environment.
TEST_F(AgentRuntime, AKeyGivenWhileTheAgentRunsStartsItAgainBeforeTheNextPrompt)
{
    daemon.reset();
    start(agentScript, false);
    call("test.add_agent",
         object({{"id", "scripted"},
                 {"name", "Scripted"},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})},
                 {"keys", json::Value(json::Array{"ANTHROPIC_API_KEY"})}}));
    chat = call("session.create", object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
    chatCall("session.attach");
    const auto process = [&] { return call("test.agent_process", object({{"session_id", chat}}))["result"]; };
    prompt("work");
    ASSERT_TRUE(waitFor("status:idle")) << daemon->errors();
    const auto first = process()["pid"].asInt();
    ASSERT_GT(first, 0);

    call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-new"}})}, {"default", true}}));
    prompt("work");
    ASSERT_TRUE(waitFor("status:idle")) << daemon->errors();
    const auto second = process()["pid"].asInt();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    const std::string environ = readFile("/proc/" + std::to_string(second) + "/environ").value_or("");
    EXPECT_NE(environ.find("ANTHROPIC_API_KEY=sk-new"), std::string::npos);

    // Nothing changed: the same program takes the next prompt.
    prompt("work");
    ASSERT_TRUE(waitFor("status:idle"));
    EXPECT_EQ(process()["pid"].asInt(), second);
}

// An agent with a key whose provider cannot be reached says nothing while it retries inside: after
// a while without a word the daemon checks the provider's address and ends the turn naming it. An
// agent that talks is never checked.
TEST_F(AgentRuntime, AnAgentThatCannotReachItsProviderIsToldInTheChatNamingTheHost)
{
    daemon.reset();
    ::setenv("ANTHROPIC_BASE_URL", "https://127.0.0.1:1", 1);
    // As Claude's adapter does, it lists its commands before it finds the provider gone.
    start(R"({"turns": {"work": [{"say": "fine"}],
                        "hang": [{"update": {"sessionUpdate": "available_commands_update", "availableCommands": [{"name": "x"}]}},
                                 {"hang": true}],
                        "report": [{"error": {"code": -32603, "message": "getaddrinfo ENOTFOUND api.example.com"}}]}})",
          false);
    ::unsetenv("ANTHROPIC_BASE_URL");
    call("test.add_agent",
         object({{"id", "scripted"},
                 {"name", "Scripted"},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})},
                 {"keys", json::Value(json::Array{"ANTHROPIC_API_KEY"})}}));
    call("test.agent_timing", object({{"provider_wait_ms", 300}}));
    chat = call("session.create", object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"].asString();
    chatCall("session.attach");

    prompt("work");
    ASSERT_TRUE(waitFor("turn_end:end_turn")) << daemon->errors();

    prompt("hang");
    ASSERT_TRUE(waitFor("turn_end:error")) << daemon->errors();
    const auto errors = eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"].asString(),
              "Scripted can't reach 127.0.0.1 (Connection refused). Check this server's network or proxy, then send "
              "your message again.");
    // The agent that went on retrying is stopped; the next prompt starts it again.
    EXPECT_FALSE(call("test.agent_process", object({{"session_id", chat}}))["result"]["running"].asBool());
    prompt("work");
    EXPECT_TRUE(waitFor("turn_end:end_turn"));

    // An agent that finds it out itself (as opencode does, for its model's provider) is told in the
    // same words, not in Node's.
    prompt("report");
    ASSERT_TRUE(waitFor("turn_end:error"));
    EXPECT_EQ(eventsOf("error").back()["message"].asString(),
              "Scripted can't reach api.example.com (its name could not be looked up). Check this server's network or proxy, "
              "then send your message again.");
}

TEST_F(AgentRuntime, TheAgentNamesAChatThePersonHasNotNamedButNeverRenamesOneTheyDid)
{
    daemon.reset();
    start(
        R"({"turns": {"first": [{"update": {"sessionUpdate": "session_info_update", "title": "Fix the login page"}}, {"say": "ok"}],
                        "later": [{"update": {"sessionUpdate": "session_info_update", "title": "Something else"}}, {"say": "ok"}]}})");
    const auto title = [&] {
        const json::Value reply = call("sessions.list", object({}));
        for (const json::Value &listed : reply["result"]["sessions"].asArray())
            if (listed["id"].asString() == chat)
                return listed["title"].asString();
        return std::string("(not listed)");
    };
    prompt("first");
    ASSERT_TRUE(waitFor("turn_end:end_turn")) << daemon->errors();
    EXPECT_EQ(title(), "Fix the login page");
    // The agent may name it anew while the name is its own.
    prompt("later");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    EXPECT_EQ(title(), "Something else");

    chatCall("session.rename", {{"title", "Login work"}});
    prompt("first");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    EXPECT_EQ(title(), "Login work");
    EXPECT_EQ(eventsOf("title").size(), 3u) << "the agent's two names and the person's, no more";
    // Across a restart too.
    daemon->stop();
    daemon.reset();
    start(R"({"turns": {"later": [{"update": {"sessionUpdate": "session_info_update", "title": "Again"}}, {"say": "ok"}]}})",
          false);
    chatCall("session.attach");
    prompt("later");
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    EXPECT_EQ(title(), "Login work");
}

TEST_F(AgentRuntime, ADeviceCodeSignInThatPrintsNoCodeFailsWhenItsProgramEnds)
{
    daemon.reset();
    start(R"({"new_session_error": {"code": -32000, "message": "Authentication required"}})", false);
    json::Value plan = object({{"id", "chatgpt"}, {"name", "ChatGPT plan"}, {"replaces", json::Value::array()}});
    call("test.add_agent",
         object({{"id", "scripted"},
                 {"name", "Scripted"},
                 {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, scriptPath})},
                 {"plan", plan},
                 {"sign_in",
                  json::Value(json::Array{"sh", "-c",
                                          "echo 'Open https://auth.example/x'; "
                                          "echo 'Error: failed to reach auth.example: connection refused'; exit 3"})}}));
    // What the program said last tells why: here, the network.
    const auto login = call("agents.login", object({{"agent", "scripted"}}));
    EXPECT_EQ(login["error"]["message"].asString(),
              "The sign-in ended before it gave an address and a code. It said: "
              "Error: failed to reach auth.example: connection refused")
        << json::write(login);
    const auto waited = call("agents.login_wait", object({{"agent", "scripted"}}))["result"];
    EXPECT_FALSE(waited["signed_in"].asBool());
    EXPECT_EQ(waited["message"].asString(),
              "The sign-in program stopped (exit code 3). It said: Error: failed to reach auth.example: connection refused");
}

// npm as the daemon finds it on its search path: a stand-in that notes its arguments and
// installs a package.json of the version asked for.
class AgentInstalls : public ::testing::Test {
protected:
    TempFolder folder;
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override
    {
        ASSERT_TRUE(makeFolder(folder.file("bin"), 0700));
        std::ofstream npm(folder.file("bin/npm"));
        // It installs where it runs, as npm does in a folder with a package.json.
        npm << "#!/bin/sh\n"
               "echo \"$(pwd -P): $@\" >> "
            << folder.file("npm-args")
            << "\n"
               "[ -f package.json ] || { echo 'no package.json here' >&2; exit 1; }\n"
               "[ \"$1\" = install ] || exit 0\n"
               "case \"$2\" in *@9.9.9) echo 'npm ERR! 404 No such version' >&2; exit 1;; esac\n"
               "mkdir -p node_modules/opencode-ai node_modules/.bin\n"
               "echo \"{\\\"version\\\": \\\"${2##*@}\\\"}\" > node_modules/opencode-ai/package.json\n"
               "printf '#!/bin/sh\\n' > node_modules/.bin/opencode; chmod +x node_modules/.bin/opencode\n";
        npm.close();
        ::chmod(folder.file("bin/npm").c_str(), 0700);
        ::setenv("PATH", (folder.file("bin") + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
};

TEST_F(AgentInstalls, AgentsAreInstalledAndRemovedWithNpmInThePrivatePrefixOnly)
{
    DaemonProcess daemon(folder.path(), {});
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    client.call("agents.available", object({{"watch", true}}));
    const auto installed = client.call("agents.update", object({{"agent", "opencode"}, {"to", "1.2.3"}}));
    EXPECT_EQ(installed["result"]["version"].asString(), "1.2.3") << json::write(installed) << daemon.errors();
    EXPECT_TRUE(installed["result"]["agent"]["installed"].asBool());
    const std::string prefix = folder.file("data/agents");
    // Run in the prefix with no --prefix of its own, npm keeps reading the machine's and the
    // user's settings.
    EXPECT_EQ(readFile(folder.file("npm-args")).value_or(""),
              prefix + ": install opencode-ai@1.2.3 --no-fund --no-audit --no-update-notifier\n");

    // What npm says when it fails goes back to the person; versions that are paths or options
    // never reach npm.
    const auto failed = client.call("agents.update", object({{"agent", "opencode"}, {"to", "9.9.9"}}));
    EXPECT_NE(failed["error"]["message"].asString().find("404 No such version"), std::string::npos) << json::write(failed);
    for (const char *to : {"file:../evil", "--global", "../x", "1.0 && rm"})
        EXPECT_EQ(client.call("agents.update", object({{"agent", "opencode"}, {"to", to}}))["error"]["code"].asInt(), -32602)
            << to;
    EXPECT_EQ(client.call("agents.uninstall", object({{"agent", "claude"}}))["result"]["agent"]["id"].asString(), "claude");
    const std::string args = readFile(folder.file("npm-args")).value_or("");
    EXPECT_NE(args.find(prefix + ": uninstall @zed-industries/claude-code-acp --no-fund"), std::string::npos) << args;
    EXPECT_EQ(args.find("--prefix"), std::string::npos) << args;
    // (Word by word: the temporary folder's random name may hold "-g".)
    std::istringstream words(args);
    for (std::string word; words >> word;)
        EXPECT_TRUE(word != "-g" && word != "--global" && word.find("evil") == std::string::npos) << args;
}

} // namespace

namespace {

// Waits until the process `pid` (not a child of the test) has ended, for at most `ms`.
bool endsWithin(int pid, int ms)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd ended{fd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, ms) == 1;
    ::close(fd);
    return done;
}

} // namespace

// No agent runs on once its daemon is gone: one that SIGTERM does not end is ended all the same
// when the daemon stops, and one that reads nothing, so never sees its input end, ends with a
// daemon that is killed. (On a server without bubblewrap: in bubblewrap, sandboxed or not, an
// agent ends with its daemon through bubblewrap.)
TEST_F(AgentRuntime, WithoutBubblewrapNoAgentOutlivesItsDaemonStoppedOrKilled)
{
    const std::string busy = R"({"ignore_term": true, "turns": {"*": [{"say": "busy"}, {"read_flood": 0, "path": "/"}]}})";
    daemonEnv.push_back("PATH=" + madeFolder(folder.file("bin")));
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        daemon.reset();
        ASSERT_NO_FATAL_FAILURE(start(busy));
        ASSERT_FALSE(client->hello()["host"]["agent_sandbox"]["kind"].isString()) << "bubblewrap was found";
        prompt("work");
        ASSERT_TRUE(waitFor("agent_message:busy", chat));
        const int agent = int(call("test.agent_process", object({{"session_id", chat}}))["result"]["pid"].asInt());
        ASSERT_GT(agent, 0);
        if (killed)
            daemon->kill();
        else
            EXPECT_EQ(daemon->stop(), 0);
        // However long a loaded machine takes to end it (half a minute at most).
        const bool ended = endsWithin(agent, 30000);
        EXPECT_TRUE(ended) << "the agent " << agent << " runs on";
        if (!ended)
            ::kill(agent, SIGKILL);
    }
}
