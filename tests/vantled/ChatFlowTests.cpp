// A chat's life in vantled, through its socket with the echo runtime of the test hooks: turns and
// the queue, Stop and "now", asks that close with their turn, forks and removal, what a restart
// keeps, and an attach that replays while the chat keeps growing.

#include "DaemonRunner.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

json::Value text(const std::string &t)
{
    json::Value content = json::Value::array();
    content.push(object({{"type", "text"}, {"text", t}}));
    return content;
}

// The events of one chat among messages, in order, as "type" or "type:detail".
std::vector<std::string> events(const std::vector<json::Value> &messages)
{
    std::vector<std::string> out;
    for (const auto &m : messages) {
        if (m["method"].asString() != "event")
            continue;
        const auto &e = m["params"]["event"];
        std::string line = e["type"].asString();
        if (e["type"].asString() == "status")
            line += ":" + e["status"].asString();
        if (e["type"].asString() == "agent_message")
            line += ":" + e["text"].asString();
        if (e["type"].asString() == "turn_end")
            line += ":" + e["stop_reason"].asString();
        if (e["type"].asString() == "user_message")
            line += ":" + e["content"].asArray()[0]["text"].asString();
        if (e["type"].asString() == "unqueued")
            line += ":" + e["reason"].asString() + ":" + std::to_string(e["messages"].size());
        out.push_back(line);
    }
    return out;
}

class ChatFlow : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon = std::make_unique<DaemonProcess>(folder.path());
    std::unique_ptr<RawClient> client;
    std::string chat;
    std::vector<json::Value> seen;

    void SetUp() override
    {
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        connect();
        chat = call("session.create", object({{"agent", "claude"}, {"cwd", folder.path()}}))["session"]["id"].asString();
        ASSERT_FALSE(chat.empty());
        // Live events come to clients that attached to the chat.
        chatCall("session.attach");
    }
    void connect()
    {
        client = std::make_unique<RawClient>(daemon->socket());
        client->hello();
        seen.clear();
    }
    json::Value call(const std::string &method, json::Value params)
    {
        const auto reply = client->replyTo(client->send(method, params), &seen);
        return reply ? (*reply)["result"] : json::Value();
    }
    json::Value chatCall(const std::string &method, std::initializer_list<std::pair<const char *, json::Value>> more = {})
    {
        json::Value params = object({{"session_id", chat}});
        for (const auto &[k, v] : more)
            params.set(k, v);
        return call(method, params);
    }
    // Reads until an event of the chat matches; the events read go to `seen`.
    bool waitFor(const std::string &event)
    {
        for (const auto &e : events(seen))
            if (e == event)
                return true;
        while (auto m = client->next()) {
            seen.push_back(*m);
            if (!events({*m}).empty() && events({*m})[0] == event)
                return true;
        }
        return false;
    }
};

TEST_F(ChatFlow, APromptWhileWorkingWaitsItsTurnAndStopGivesTheQueueBack)
{
    call("test.hold_turns", object({{"on", true}}));
    EXPECT_FALSE(chatCall("session.prompt", {{"content", text("one")}, {"client_id", "c1"}})["queued"].asBool());
    ASSERT_TRUE(waitFor("agent_message:."));
    EXPECT_TRUE(chatCall("session.prompt", {{"content", text("two")}, {"client_id", "c2"}})["queued"].asBool());
    EXPECT_TRUE(chatCall("session.prompt", {{"content", text("three")}, {"client_id", "c3"}})["queued"].asBool());
    auto listed = call("sessions.list", object({}))["sessions"].asArray()[0];
    EXPECT_EQ(listed["queued_prompts"].asInt(), 2);
    EXPECT_EQ(listed["status"].asString(), "working");

    // "two" is taken back; Stop hands "three" back and ends the turn.
    EXPECT_TRUE(chatCall("session.unqueue", {{"client_id", "c2"}})["removed"].asBool());
    EXPECT_FALSE(chatCall("session.unqueue", {{"client_id", "c2"}})["removed"].asBool());
    chatCall("session.cancel");
    ASSERT_TRUE(waitFor("status:idle"));
    const auto flow = events(seen);
    const auto from = std::find(flow.begin(), flow.end(), "agent_message:.");
    EXPECT_EQ(std::vector<std::string>(from + 1, flow.end()),
              (std::vector<std::string>{"unqueued:removed:1", "unqueued:stopped:1", "turn_end:cancelled", "status:idle"}));
    EXPECT_EQ(call("test.flow", object({{"session_id", chat}}))["queue"].size(), 0u);
}

TEST_F(ChatFlow, APromptSentNowStopsTheRunningTurnAndGoesNextAheadOfTheQueue)
{
    call("test.hold_turns", object({{"on", true}}));
    chatCall("session.prompt", {{"content", text("one")}, {"client_id", "c1"}});
    chatCall("session.prompt", {{"content", text("queued")}, {"client_id", "c2"}});
    ASSERT_TRUE(waitFor("agent_message:."));
    call("test.hold_turns", object({{"on", false}}));
    EXPECT_TRUE(chatCall("session.send_now", {{"client_id", "c2"}})["sent"].asBool());
    ASSERT_TRUE(waitFor("turn_end:end_turn"));
    const auto flow = events(seen);
    const auto from = std::find(flow.begin(), flow.end(), "agent_message:.");
    EXPECT_EQ(std::vector<std::string>(from + 1, flow.end()),
              (std::vector<std::string>{"turn_end:cancelled", "user_message:queued", "agent_message:You said: ",
                                        "agent_message:queued", "agent_message:.", "turn_end:end_turn"}));
    EXPECT_FALSE(chatCall("session.send_now", {{"client_id", "c2"}})["sent"].asBool());
}

TEST_F(ChatFlow, AsksOfATurnCloseWithItAndAClosedQuestionAnswersItsOwnError)
{
    call("test.hold_turns", object({{"on", true}}));
    chatCall("session.prompt", {{"content", text("go")}, {"client_id", "c1"}});
    ASSERT_TRUE(waitFor("status:working"));
    chatCall("test.request_approval", {{"approval_id", "a1"}});
    chatCall("test.ask_question", {{"question_id", "q1"}});
    ASSERT_TRUE(waitFor("status:needs_approval"));
    auto listed = call("sessions.list", object({}))["sessions"].asArray()[0];
    EXPECT_EQ(listed["pending_approvals"].asInt(), 1);
    EXPECT_EQ(listed["pending_questions"].asInt(), 1);
    call("test.finish_turn", object({{"session_id", chat}}));
    ASSERT_TRUE(waitFor("status:idle"));
    listed = call("sessions.list", object({}))["sessions"].asArray()[0];
    EXPECT_EQ(listed["pending_approvals"].asInt(), 0);
    const auto answer = client->replyTo(
        client->send("question.answer", object({{"session_id", chat}, {"question_id", "q1"}, {"action", "accept"}})));
    EXPECT_EQ((*answer)["error"]["code"].asInt(), -32002);
    const auto respond = client->replyTo(
        client->send("approval.respond", object({{"session_id", chat}, {"approval_id", "a1"}, {"option_id", "allow"}})));
    EXPECT_EQ((*respond)["error"]["code"].asInt(), -32004);
}

TEST_F(ChatFlow, AnApprovalWithAnActionHashRefusesAnUnsignedAnswerWithItsOwnError)
{
    chatCall("test.request_approval", {{"approval_id", "a1"}, {"action_hash", "sha256:abc"}});
    const auto unsigned_ = client->replyTo(
        client->send("approval.respond", object({{"session_id", chat}, {"approval_id", "a1"}, {"option_id", "allow"}})));
    EXPECT_EQ((*unsigned_)["error"]["code"].asInt(), -32010);
    const auto unknownDevice = client->replyTo(client->send("approval.respond",
                                                            object({{"session_id", chat},
                                                                    {"approval_id", "a1"},
                                                                    {"option_id", "allow"},
                                                                    {"device_id", "d"},
                                                                    {"nonce", std::string(32, 'a')},
                                                                    {"expires_at", int64_t(time(nullptr) + 100)},
                                                                    {"signature", "AAAA"}})));
    EXPECT_EQ((*unknownDevice)["error"]["code"].asInt(), -32010);
    EXPECT_EQ(call("sessions.list", object({}))["sessions"].asArray()[0]["pending_approvals"].asInt(), 1) << "still open";
}

TEST_F(ChatFlow, TheListsAClientReadsWhenItConnectsAreAnsweredAndLaterOnesAreNotThereYet)
{
    const auto agents = call("agents.available", object({{"watch", true}}));
    EXPECT_TRUE(agents["agents"].isArray());
    EXPECT_TRUE(agents["watching"].asBool());
    EXPECT_EQ(call("credentials.list", object({}))["names"].size(), 0u);
    EXPECT_EQ(call("update.get", object({}))["last"]["reason"].asString(), "no_service");
    EXPECT_TRUE(call("terminals.list", object({}))["terminals"].isArray());
    EXPECT_TRUE(call("schedules.list", object({{"watch", true}}))["watching"].asBool());
    EXPECT_TRUE(call("openings.list", object({{"all", true}}))["openings"].isArray());
    EXPECT_TRUE(call("links.pending", object({{"watch", true}}))["messages"].isArray());
    // The in-app browser's: a chat to follow, and an answer to a request the daemon made.
    EXPECT_EQ((*client->replyTo(client->send("browser.active", object({{"session_id", "s-none"}}))))["error"]["code"].asInt(),
              -32004);
    EXPECT_EQ((*client->replyTo(client->send("browser.answer", object({{"request_id", 1}}))))["error"]["code"].asInt(), -32004);
}

TEST_F(ChatFlow, AForkStartsFromAForkedEventAndADeletedChatIsGoneForWatchers)
{
    call("sessions.list", object({{"watch", true}}));
    chatCall("session.rename", {{"title", "Plan"}});
    const auto forked = chatCall("session.fork")["session"];
    EXPECT_EQ(forked["forked_from"].asString(), chat);
    EXPECT_EQ(forked["title"].asString(), "Plan");
    const auto history = call("session.history", object({{"session_id", forked["id"]}, {"before_seq", 0}, {"limit", 10}}));
    ASSERT_EQ(history["events"].size(), 1u);
    EXPECT_EQ(history["events"].asArray()[0]["event"]["type"].asString(), "forked");
    EXPECT_EQ(history["events"].asArray()[0]["event"]["from"].asString(), chat);

    chatCall("session.delete");
    bool removed = false;
    while (!removed) {
        const auto m = client->next();
        ASSERT_TRUE(m);
        removed = (*m)["method"].asString() == "sessions.removed"
            && (*m)["params"]["session_ids"].asArray()[0].asString() == chat;
    }
    const auto attach = client->replyTo(client->send("session.attach", object({{"session_id", chat}})));
    EXPECT_EQ((*attach)["error"]["code"].asInt(), -32004);
    EXPECT_EQ(call("sessions.list", object({}))["sessions"].size(), 1u);
}

TEST_F(ChatFlow, ARestartEndsTheTurnItCutShortAndKeepsTheChatItsSettingsAndItsQueue)
{
    call("test.hold_turns", object({{"on", true}}));
    chatCall("session.set_permissions", {{"permissions", "full"}});
    chatCall("session.mark_read", {{"read", false}});
    chatCall("session.prompt", {{"content", text("one")}, {"client_id", "c1"}});
    chatCall("session.prompt", {{"content", text("two")}, {"client_id", "c2"}});
    ASSERT_TRUE(waitFor("agent_message:."));
    const int64_t before = call("test.flow", object({{"session_id", chat}}))["events"].asInt();
    client.reset();
    daemon->kill();
    daemon = std::make_unique<DaemonProcess>(folder.path());
    ASSERT_TRUE(daemon->listening()) << daemon->errors();
    connect();
    const auto info = call("sessions.list", object({}))["sessions"].asArray()[0];
    EXPECT_EQ(info["permissions"].asString(), "full");
    EXPECT_TRUE(info["unread"].asBool());
    // The cut turn ended with an error, and the queued prompt started.
    const auto replay = call("session.attach", object({{"session_id", chat}, {"after_seq", before}}));
    const auto flow = events(seen);
    ASSERT_GE(flow.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(flow.begin(), flow.begin() + 5),
              (std::vector<std::string>{"error", "turn_end:error", "status:idle", "user_message:two", "status:working"}))
        << replay["replayed_to"].asInt();
}

TEST_F(ChatFlow, AnAttachReplaysEveryEventOnceAndInOrderWhileTheChatKeepsGrowing)
{
    call("test.seed_history", object({{"session_id", chat}, {"count", 30000}}));
    RawClient reader(daemon->socket());
    reader.hello();
    // The agent keeps writing while the reader attaches from the start.
    call("test.burst", object({{"session_id", chat}, {"count", 5000}, {"per_turn", 50}}));
    const int64_t attach = reader.send("session.attach", object({{"session_id", chat}, {"after_seq", 0}}));
    int64_t expected = 1, replayedTo = -1;
    while (replayedTo < 0 || expected <= 35000) {
        const auto m = reader.next();
        ASSERT_TRUE(m) << "stopped at " << expected;
        if ((*m)["id"].isInteger() && (*m)["id"].asInt() == attach) {
            replayedTo = (*m)["result"]["replayed_to"].asInt();
            EXPECT_EQ(replayedTo, expected - 1) << "the answer follows the last replayed event";
            continue;
        }
        if ((*m)["method"].asString() != "event" || (*m)["params"]["session_id"].asString() != chat)
            continue;
        ASSERT_EQ((*m)["params"]["seq"].asInt(), expected);
        ++expected;
    }
}

TEST_F(ChatFlow, AClientThatFallsBehindIsDetachedAndItsNextAttachBringsTheRestOnceAndInOrder)
{
    call("test.live_backlog", object({{"bytes", 64 * 1024}}));
    RawClient slow(daemon->socket());
    slow.hello();
    const auto attached = slow.replyTo(slow.send("session.attach", object({{"session_id", chat}, {"after_seq", 0}})));
    ASSERT_TRUE(attached);
    const int64_t start = (*attached)["result"]["replayed_to"].asInt();
    // The agent writes far more than the slow client reads meanwhile.
    constexpr int64_t written = 20000;
    call("test.burst", object({{"session_id", chat}, {"count", written}, {"per_turn", 500}}));
    int64_t last = 0;
    for (int tries = 0; tries < 2000 && last < start + written; ++tries)
        last = call("sessions.list", object({}))["sessions"].asArray()[0]["last_seq"].asInt();
    ASSERT_EQ(last, start + written);

    int64_t expected = start + 1;
    std::optional<json::Value> detached;
    while (!detached) {
        const auto m = slow.next(5000);
        ASSERT_TRUE(m) << "no word of the detach; stopped at " << expected;
        if ((*m)["method"].asString() == "session.detached") {
            detached = (*m)["params"];
            break;
        }
        if ((*m)["method"].asString() == "event") {
            ASSERT_EQ((*m)["params"]["seq"].asInt(), expected);
            ++expected;
        }
    }
    EXPECT_EQ((*detached)["session_id"].asString(), chat);
    EXPECT_EQ((*detached)["reason"].asString(), "behind");
    EXPECT_EQ((*detached)["last_seq"].asInt(), expected - 1) << "it follows the last event sent";
    EXPECT_LT(expected - 1, last) << "it fell behind before the end";
    EXPECT_FALSE(slow.next(300)) << "no live event follows the detach";

    // Attached again after what it has, it gets the rest once and in order.
    const int64_t again = slow.send("session.attach", object({{"session_id", chat}, {"after_seq", expected - 1}}));
    for (;;) {
        const auto m = slow.next();
        ASSERT_TRUE(m) << "stopped at " << expected;
        if ((*m)["id"].isInteger() && (*m)["id"].asInt() == again)
            break;
        if ((*m)["method"].asString() != "event")
            continue;
        ASSERT_EQ((*m)["params"]["seq"].asInt(), expected);
        ++expected;
    }
    EXPECT_EQ(expected - 1, last);
}

TEST_F(ChatFlow, AFolderNamedWithATildeIsInTheServersHomeFolder)
{
    RawClient other(daemon->socket());
    const std::string home = other.hello()["host"]["home"].asString();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(call("session.create", object({{"agent", "claude"}, {"cwd", "~"}}))["session"]["cwd"].asString(), home);
    for (const char *missing : {"~/no-such-folder-of-vantled", "no-such/relative", "~nobody"}) {
        const auto reply = client->replyTo(client->send("session.set_cwd", object({{"session_id", chat}, {"cwd", missing}})));
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["error"]["code"].asInt(), -32602) << missing;
    }
}

TEST_F(ChatFlow, TheServersSwitchesAndKeysOutliveARestartAndAKeysValueNeverComesBack)
{
    const std::string secret = "sk-ant-test-0123456789";
    EXPECT_FALSE(call("ai.set", object({{"enabled", false}}))["enabled"].asBool());
    EXPECT_TRUE(call("ssh.set", object({{"hidden", true}}))["hidden"].asBool());
    call("sandbox.set", object({{"enabled", false}}));
    const auto listed = call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", secret}})}}));
    EXPECT_EQ(json::write(listed["names"]), R"(["ANTHROPIC_API_KEY"])");
    EXPECT_EQ(json::write(listed).find(secret), std::string::npos) << "a value never leaves the daemon";
    // Wrong kinds and unusable keys are refused, and change nothing.
    struct Refused {
        const char *method;
        json::Value params;
    };
    for (const Refused &r : {Refused{"ai.set", object({{"enabled", "no"}})}, Refused{"ssh.set", object({})},
                             Refused{"credentials.set", object({{"values", object({{"NOT A NAME", "x"}})}})},
                             Refused{"credentials.set", object({{"values", object({{"OPENAI_API_KEY", ""}})}})}}) {
        const auto reply = client->replyTo(client->send(r.method, r.params));
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["error"]["code"].asInt(), -32602) << r.method;
    }

    client.reset();
    EXPECT_EQ(daemon->stop(), 0);
    daemon = std::make_unique<DaemonProcess>(folder.path());
    ASSERT_TRUE(daemon->listening()) << daemon->errors();
    client = std::make_unique<RawClient>(daemon->socket());
    const auto hello = client->hello();
    EXPECT_FALSE(hello["ai"]["enabled"].asBool());
    EXPECT_TRUE(hello["ssh"]["hidden"].asBool());
    EXPECT_EQ(json::write(call("credentials.list", object({}))["names"]), R"(["ANTHROPIC_API_KEY"])");
    const auto removed = call("credentials.delete", object({{"names", json::Value::array()}}));
    EXPECT_EQ(removed["names"].size(), 1u) << "an empty list removes nothing";

    struct stat info {};
    ASSERT_EQ(::stat(folder.file("data/config/credentials.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(daemon->errors().find(secret), std::string::npos) << "never logged";
}

// A folder nothing can be written to while it lives (as on a full disk): made immutable for root,
// who may write anywhere else, read-only otherwise.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string &path) : m_path(path) { m_done = set(true); }
    ~UnwritableFolder()
    {
        if (m_done)
            set(false);
    }
    bool done() const { return m_done; }

private:
    bool set(bool on)
    {
        if (::geteuid() != 0)
            return ::chmod(m_path.c_str(), on ? 0500 : 0700) == 0;
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    std::string m_path;
    bool m_done = false;
};

TEST_F(ChatFlow, ASettingOrKeyThatCannotBeWrittenIsAnErrorAndTheOldFileStays)
{
    call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-old"}})}}));
    call("ssh.set", object({{"hidden", false}}));
    const std::string config = folder.file("data/config");
    const auto keysBefore = readFile(config + "/credentials.json");
    const auto settingsBefore = readFile(config + "/settings.json");
    {
        UnwritableFolder full(config);
        if (!full.done())
            GTEST_SKIP() << "this file system cannot make a folder unwritable";
        for (const auto &[method, params] : std::vector<std::pair<std::string, json::Value>>{
                 {"credentials.set", object({{"values", object({{"OPENAI_API_KEY", "sk-new"}})}})},
                 {"credentials.delete", object({{"names", json::Value(json::Array{"ANTHROPIC_API_KEY"})}})},
                 {"ssh.set", object({{"hidden", true}})},
                 {"sandbox.set", object({{"enabled", false}})},
                 {"ai.set", object({{"enabled", false}})},
             }) {
            const auto reply = client->replyTo(client->send(method, params));
            ASSERT_TRUE(reply);
            EXPECT_EQ((*reply)["error"]["code"].asInt(), -32603) << method;
        }
        // What the daemon holds is what its files hold.
        const auto hello = client->hello();
        EXPECT_FALSE(hello["ssh"]["hidden"].asBool());
        EXPECT_TRUE(hello["ai"]["enabled"].asBool());
        EXPECT_EQ(json::write(call("credentials.list", object({}))["names"]), R"(["ANTHROPIC_API_KEY"])");
    }
    EXPECT_EQ(readFile(config + "/credentials.json"), keysBefore);
    EXPECT_EQ(readFile(config + "/settings.json"), settingsBefore);
    EXPECT_TRUE(call("ssh.set", object({{"hidden", true}}))["hidden"].asBool()) << "once it can be written again";
}

} // namespace
