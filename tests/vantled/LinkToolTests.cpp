// The agents' link tools end to end, on two daemons as two servers of the person's: each gives
// its scripted agent the MCP server of its link tools, chat A's agent lists its connections and
// sends over one (text and a file of its folder), the message waits until the person's app carries
// it, and it reaches chat B's agent as a message from chat A, which answers over its own link.
// A connection that asks waits for the person; files too large or outside the chat's folder, a
// connection that expired or does not let the message through, and wrong arguments are refused
// with their reasons; a tool server no chat's agent started acts for no chat. Nothing is sent
// through a test hook.

#include "DaemonRunner.h"

#include "common/Base64.h"
#include "common/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

const char *const linksServer = "vantle_links";

json::Value linkCall(const char *tool, const char *arguments)
{
    return object({{"tool", tool}, {"arguments", *json::parse(arguments)}});
}

// A step that calls the link tools (and lists them first when `list`).
json::Value linkStep(std::vector<json::Value> calls, bool list = false)
{
    json::Value mcp = object({{"server", linksServer}, {"calls", json::Value(json::Array(calls.begin(), calls.end()))}});
    if (list)
        mcp.set("list", true);
    return object({{"mcp", std::move(mcp)}});
}

json::Value link(const char *id, const char *peerName, const char *peerServer, const char *rules)
{
    json::Value l = *json::parse(rules);
    l.set("link_id", id);
    l.set("peer", object({{"name", peerName}, {"server", peerServer}}));
    return l;
}

// One server of the person's: its daemon, the app's client of it, and a chat of the scripted agent
// in the folder "work" of its own.
struct Side {
    TempFolder folder;
    std::unique_ptr<DaemonProcess> daemon;
    std::unique_ptr<RawClient> app;
    std::string chat;
    std::vector<json::Value> seen; // read before the replies waited for

    std::string work() const { return folder.file("work"); }

    void start(const json::Value &turns)
    {
        ASSERT_TRUE(makeFolder(work(), 0700));
        writeScript(turns);
        daemon = std::make_unique<DaemonProcess>(folder.path());
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        app = std::make_unique<RawClient>(daemon->socket());
        app->hello();
        call("test.add_agent",
             object({{"id", "scripted"},
                     {"name", "Scripted"},
                     {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, folder.file("script.json")})}}));
        chat = call("session.create", object({{"agent", "scripted"}, {"cwd", work()}}))["result"]["session"]["id"].asString();
        ASSERT_FALSE(chat.empty());
        call("session.attach", object({{"session_id", chat}}));
    }
    json::Value call(const std::string &method, const json::Value &params)
    {
        const auto reply = app->replyTo(app->send(method, params), &seen);
        return reply ? *reply : json::Value();
    }
    void setLinks(std::vector<json::Value> links)
    {
        const json::Value set = call(
            "links.set", object({{"session_id", chat}, {"links", json::Value(json::Array(links.begin(), links.end()))}}));
        ASSERT_TRUE(set["result"].isObject()) << json::write(set);
    }
    void prompt(const std::string &text, const std::string &chatId = {})
    {
        json::Value content = json::Value(json::Array{object({{"type", "text"}, {"text", text}})});
        call("session.prompt", object({{"session_id", chatId.empty() ? chat : chatId}, {"content", content}}));
    }
    // Another chat of the scripted agent in the same folder, attached.
    std::string newChat()
    {
        const std::string id =
            call("session.create", object({{"agent", "scripted"}, {"cwd", work()}}))["result"]["session"]["id"].asString();
        call("session.attach", object({{"session_id", id}}));
        return id;
    }
    void writeScript(const json::Value &turns)
    {
        std::ofstream(folder.file("script.json"))
            << json::write(object({{"log", folder.file("home/agent.log")}, {"turns", turns}}));
    }

    struct Turn {
        std::vector<json::Value> peerMessages; // the chat's user_message events from a linked chat
        std::string said;                      // what the agent said
    };
    // The chat's next turn, up to its end.
    Turn turn()
    {
        Turn t;
        for (;;) {
            std::optional<json::Value> m;
            if (!seen.empty()) {
                m = seen.front();
                seen.erase(seen.begin());
            } else {
                m = app->next();
            }
            if (!m) {
                t.said += "<no end>";
                return t;
            }
            if ((*m)["method"].asString() != "event")
                continue;
            const json::Value &e = (*m)["params"]["event"];
            if (e["type"].asString() == "user_message" && e["source"].asString() == "peer")
                t.peerMessages.push_back(e);
            if (e["type"].asString() == "agent_message")
                t.said += e["text"].asString();
            if (e["type"].asString() == "turn_end")
                return t;
        }
    }
    // What the agent said in the turn a prompt starts.
    std::string reply(const std::string &text, const std::string &chatId = {})
    {
        prompt(text, chatId);
        return turn().said;
    }
    std::vector<json::Value> pending()
    {
        const json::Value messages = call("links.pending", object({}))["result"]["messages"];
        return messages.asArray();
    }
};

// Carries every message waiting on `from` to the chat of `to`, as the person's open app does
// (each file fetched, the message delivered, then acknowledged); the messages carried.
std::vector<json::Value> carry(Side &from, Side &to)
{
    std::vector<json::Value> carried = from.pending();
    for (const json::Value &m : carried) {
        json::Value files = json::Value::array();
        for (size_t i = 0; i < m["attachments"].size(); ++i)
            files.push(from.call("links.fetch", object({{"message_id", m["message_id"]}, {"attachment", int64_t(i)}}))["result"]);
        const json::Value delivered = to.call("links.deliver",
                                              object({{"session_id", to.chat},
                                                      {"message_id", m["message_id"]},
                                                      {"link_id", m["link_id"]},
                                                      {"text", m["text"]},
                                                      {"attachments", files}}));
        EXPECT_TRUE(delivered["result"]["delivered"].asBool()) << json::write(delivered);
        from.call("links.ack", object({{"message_id", m["message_id"]}, {"result", "delivered"}}));
    }
    return carried;
}

// The JSON a tool answered, from the agent's line "<tool>: <json>".
json::Value answerOf(const std::string &said, const std::string &tool)
{
    const std::string prefix = tool + ": ";
    if (said.compare(0, prefix.size(), prefix) != 0)
        return json::Value();
    const size_t end = said.find('\n');
    return json::parse(said.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size()))
        .value_or(json::Value());
}

// The first bytes of a PNG picture and a little more.
const std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "rest";

const char *const fromAlpha = "A message from the chat \"Alpha chat\"*";
const char *const fromBeta = "A message from the chat \"Beta chat\"*";

class LinkTools : public ::testing::Test {
protected:
    Side alpha, beta;
    json::Value alphaTurns = object({});

    void SetUp() override
    {
        alphaTurns.set("list", json::Value(json::Array{linkStep({linkCall("links_list", "{}")}, true)}));
        alphaTurns.set("send",
                       json::Value(json::Array{linkStep({linkCall(
                           "links_send", R"({"link_id":"L1","text":"Hello from A","files":["notes.txt","sub/again.txt"]})")})}));
        alphaTurns.set("ask",
                       json::Value(json::Array{linkStep({linkCall("links_send", R"({"link_id":"L-ask","text":"May I?"})")})}));
        alphaTurns.set(fromBeta, json::Value(json::Array{object({{"say", "Alpha read it."}})}));
        ASSERT_NO_FATAL_FAILURE(alpha.start(alphaTurns));
        json::Value betaTurns = object({});
        betaTurns.set(
            fromAlpha,
            json::Value(json::Array{linkStep({linkCall("links_send", R"({"link_id":"L1","text":"Hello back from B"})")})}));
        ASSERT_NO_FATAL_FAILURE(beta.start(betaTurns));

        const char *open = R"({"send":true,"receive":true,"images":false,"files":true,"ask":false})";
        alpha.setLinks(
            {link("L1", "Beta chat", "beta", open),
             link("L-ask", "Beta chat", "beta", R"({"send":true,"receive":true,"images":false,"files":false,"ask":true})"),
             link("L-in", "Watcher", "gamma", R"({"send":false,"receive":true,"images":false,"files":false,"ask":false})"),
             link("L-old", "Old chat", "beta",
                  R"({"send":true,"receive":true,"images":true,"files":true,"ask":false,"expires_at":"2020-01-01T00:00:00Z"})")});
        beta.setLinks(
            {link("L1", "Alpha chat", "alpha", open),
             link("L-ask", "Alpha chat", "alpha", R"({"send":false,"receive":true,"images":false,"files":false,"ask":true})")});
    }
};

TEST_F(LinkTools, AnAgentSendsOverItsLinkWithTheToolAndTheOtherChatsAgentAnswersBack)
{
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/notes.txt", "the notes", 0600, nullptr));
    ASSERT_TRUE(makeFolder(alpha.work() + "/sub", 0700));
    // A link inside the folder to a file inside it is the file.
    ASSERT_EQ(::symlink("../notes.txt", (alpha.work() + "/sub/again.txt").c_str()), 0);

    const std::string listed = alpha.reply("list");
    ASSERT_EQ(listed.rfind("tools: links_list,links_send\n", 0), 0u) << listed << alpha.daemon->errors();
    const json::Value connections = answerOf(listed.substr(listed.find('\n') + 1), "links_list")["connections"];
    ASSERT_EQ(connections.size(), 4u) << listed;
    const json::Value &first = connections.asArray()[0];
    EXPECT_EQ(first["link_id"].asString(), "L1");
    EXPECT_EQ(first["chat"].asString(), "Beta chat");
    EXPECT_EQ(first["server"].asString(), "beta");
    EXPECT_TRUE(first["send"].asBool() && first["files"].asBool());
    EXPECT_FALSE(first["images"].asBool() || first["asks_approval"].asBool() || first["expired"].asBool());
    EXPECT_TRUE(connections.asArray()[1]["asks_approval"].asBool());
    EXPECT_FALSE(connections.asArray()[2]["send"].asBool());
    EXPECT_TRUE(connections.asArray()[3]["expired"].asBool());
    EXPECT_EQ(connections.asArray()[3]["expires_at"].asString(), "2020-01-01T00:00:00Z");

    const json::Value sent = answerOf(alpha.reply("send"), "links_send");
    ASSERT_TRUE(sent["message_id"].isString()) << alpha.daemon->errors();
    EXPECT_EQ(sent["status"].asString(), "on_its_way");
    EXPECT_EQ(sent["to"]["chat"].asString(), "Beta chat");

    // It waits on alpha's daemon for the person's app, which carries it to beta.
    const std::vector<json::Value> carried = carry(alpha, beta);
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0]["message_id"], sent["message_id"]);
    EXPECT_EQ(carried[0]["text"].asString(), "Hello from A");
    EXPECT_FALSE(carried[0]["ask"].asBool());

    // Beta's agent has it as a message from alpha's chat, with the files, and answers over its link.
    Side::Turn atBeta = beta.turn();
    ASSERT_EQ(atBeta.peerMessages.size(), 1u) << atBeta.said;
    const json::Value &from = atBeta.peerMessages[0]["from"];
    EXPECT_EQ(from["name"].asString(), "Alpha chat");
    ASSERT_EQ(from["attachments"].size(), 2u);
    for (const json::Value &file : from["attachments"].asArray())
        EXPECT_EQ(readFile(file["path"].asString()).value_or(""), "the notes") << json::write(file);
    EXPECT_EQ(from["attachments"].asArray()[1]["name"].asString(), "again.txt");
    const json::Value back = answerOf(atBeta.said, "links_send");
    ASSERT_TRUE(back["message_id"].isString()) << atBeta.said;
    const std::string betaLog = readFile(beta.folder.file("home/agent.log")).value_or("");
    EXPECT_NE(betaLog.find(R"(A message from the chat \"Alpha chat\" on alpha)"), std::string::npos) << betaLog;
    EXPECT_NE(betaLog.find(R"(Hello from A)"), std::string::npos);
    EXPECT_NE(betaLog.find(R"("type":"resource_link","uri":"file://)" + from["attachments"].asArray()[0]["path"].asString()),
              std::string::npos);

    ASSERT_EQ(carry(beta, alpha).size(), 1u);
    Side::Turn atAlpha = alpha.turn();
    ASSERT_EQ(atAlpha.peerMessages.size(), 1u);
    EXPECT_EQ(atAlpha.peerMessages[0]["content"].asArray()[0]["text"].asString(), "Hello back from B");
    EXPECT_EQ(atAlpha.said, "Alpha read it.");
    EXPECT_TRUE(alpha.pending().empty());
    EXPECT_TRUE(beta.pending().empty());
}

TEST_F(LinkTools, AMessageOverALinkThatAsksWaitsForThePersonsApproval)
{
    const json::Value sent = answerOf(alpha.reply("ask"), "links_send");
    ASSERT_TRUE(sent["message_id"].isString()) << alpha.daemon->errors();
    EXPECT_EQ(sent["status"].asString(), "waiting_for_approval");
    EXPECT_NE(sent["note"].asString().find("waiting for the person's approval"), std::string::npos);
    // It waits, marked for the person's approval, until the app has it approved and carries it.
    const std::vector<json::Value> waiting = alpha.pending();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(waiting[0]["ask"].asBool());
    EXPECT_EQ(waiting[0]["status"].asString(), "pending");
    ASSERT_EQ(carry(alpha, beta).size(), 1u);
    Side::Turn atBeta = beta.turn();
    ASSERT_EQ(atBeta.peerMessages.size(), 1u);
    EXPECT_EQ(atBeta.peerMessages[0]["content"].asArray()[0]["text"].asString(), "May I?");
}

TEST_F(LinkTools, SendsTheLinkOrTheSandboxKeepsOutAreRefusedWithTheirReasons)
{
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/notes.txt", "the notes", 0600, nullptr));
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/pic.png", pngBytes, 0600, nullptr));
    ASSERT_TRUE(writeFileAtomically(alpha.folder.file("private.txt"), "not the chat's", 0600, nullptr));
    ASSERT_EQ(::symlink("../private.txt", (alpha.work() + "/escape.txt").c_str()), 0);
    const auto sized = [&](const char *name, size_t bytes) {
        std::ofstream file(alpha.work() + "/" + name);
        file.seekp(std::streamoff(bytes - 1));
        file << 'x';
    };
    sized("big.bin", 25 * 1024 * 1024 + 1);
    sized("half.bin", 13 * 1024 * 1024);
    sized("other-half.bin", 13 * 1024 * 1024);
    struct Case {
        const char *tool;
        const char *arguments;
        const char *said; // after "<tool>"
    };
    const Case cases[] = {
        {"links_send", R"({"link_id":"L1","text":"x","files":["big.bin"]})",
         " error: The file big.bin is larger than 25 MB, the most a file may be."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["half.bin","other-half.bin"]})",
         " error: The files together are larger than 25 MB, the most one message may carry; send them in more than one message."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["../private.txt"]})",
         " error: The file ../private.txt is outside this chat's folder; only files in it may be sent."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["escape.txt"]})",
         " error: The file escape.txt is outside this chat's folder; only files in it may be sent."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["/etc/hostname"]})",
         " error: The file /etc/hostname is outside this chat's folder; only files in it may be sent."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["gone.txt"]})",
         " error: There is no file gone.txt in this chat's folder."},
        {"links_send", R"({"link_id":"L1","text":"x","files":["pic.png"]})",
         " error: This connection does not let you send images (pic.png is one)."},
        {"links_send", R"({"link_id":"L-ask","text":"x","files":["notes.txt"]})",
         " error: This connection does not let you send files."},
        {"links_send", R"({"link_id":"L-old","text":"x"})",
         " error: The connection to \"Old chat\" on beta expired at 2020-01-01T00:00:00Z; the person can connect the chats again in Vantle."},
        {"links_send", R"({"link_id":"L-in","text":"x"})",
         " error: This connection does not let you send messages to \"Watcher\" on gamma; it only brings theirs here."},
        {"links_send", R"({"link_id":"L-none","text":"x"})",
         " error: This chat has no connection \"L-none\"; links_list names its connections."},
        {"links_send", R"({"link_id":"L1","text":""})", " error: The message is empty: give it a text."},
        {"links_send", R"({"link_id":5,"text":"x"})", " rpc error: Invalid arguments for links_send: link_id must be a text."},
        {"links_send", R"({"link_id":"L1"})", " rpc error: Invalid arguments for links_send: missing argument: text."},
        {"links_send", R"({"link_id":"L1","text":"x","to":"Beta chat"})",
         " rpc error: Invalid arguments for links_send: unknown argument: to."},
        {"links_send", R"({"link_id":"L1","text":"x","files":"notes.txt"})",
         " rpc error: Invalid arguments for links_send: files must be a list."},
        {"links_send", R"({"link_id":"L1","text":"x","files":[1]})",
         " rpc error: Invalid arguments for links_send: each of files must be a text."},
        {"links_send", R"("L1")", " rpc error: Invalid arguments for links_send: the arguments must be an object."},
        {"links_list", R"({"all":true})", " rpc error: Invalid arguments for links_list: unknown argument: all."},
        {"links_delete", R"({})", " rpc error: Unknown tool: links_delete"},
    };
    std::vector<json::Value> calls;
    std::string expected;
    for (const Case &c : cases) {
        calls.push_back(linkCall(c.tool, c.arguments));
        expected += std::string(c.tool) + c.said + "\n";
    }
    json::Value turns = object({});
    turns.set("refusals", json::Value(json::Array{linkStep(calls)}));
    alpha.writeScript(turns);
    EXPECT_EQ(alpha.reply("refusals"), expected);
    EXPECT_TRUE(alpha.pending().empty()) << "nothing refused waits to be carried";
}

TEST_F(LinkTools, AnAgentsFloodOfSendsIsRefusedPastWhatALinkAndAChatMayHoldWaiting)
{
    // The sandbox is not what this is about: the agent runs without it.
    alpha.call("sandbox.set", object({{"enabled", false}}));
    const char *open = R"({"send":true,"receive":true,"images":false,"files":false,"ask":false})";
    alpha.setLinks(
        {link("L1", "Beta chat", "beta", open), link("L2", "Second", "beta", open), link("L3", "Third", "beta", open)});
    const auto sendOn = [](const char *linkId, const std::string &text) {
        return object({{"tool", "links_send"}, {"arguments", object({{"link_id", linkId}, {"text", text}})}});
    };
    // As the flood that cut the person's app off: 255 KiB a message over one link, then more
    // over others until the chat is full.
    const std::string text(255 * 1024, 'f');
    std::vector<json::Value> calls(51, sendOn("L1", text));
    calls.insert(calls.end(), 50, sendOn("L2", "small"));
    calls.push_back(sendOn("L3", "one more"));
    json::Value turns = object({});
    turns.set("flood", json::Value(json::Array{linkStep(calls)}));
    turns.set("again", json::Value(json::Array{linkStep({sendOn("L3", "one more")})}));
    alpha.writeScript(turns);
    const std::string said = alpha.reply("flood");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(said.substr(at, end - at));
    ASSERT_EQ(lines.size(), 102u) << said.substr(0, 2000) << alpha.daemon->errors();
    const std::string later =
        "; send more once some have gone (they go when the person's Vantle app is open, or through the relay).";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 50)
            EXPECT_EQ(lines[i],
                      "links_send error: 50 messages to \"Beta chat\" on beta are waiting to be carried, the most one "
                      "connection holds"
                          + later);
        else if (i == 101)
            EXPECT_EQ(lines[i],
                      "links_send error: 100 messages of this chat are waiting to be carried, the most one chat holds" + later);
        else
            EXPECT_EQ(answerOf(lines[i], "links_send")["status"].asString(), "on_its_way")
                << i << ": " << lines[i].substr(0, 300);
    }
    // What the daemon keeps for the flood stays bounded: 50 texts of 255 KiB, kept with the
    // message and in the chat's history.
    const RunResult size = runProgram({"du", "-sk", alpha.folder.file("data")});
    std::printf("data folder after the flood: %s", size.out.c_str());
    EXPECT_LT(std::atoll(size.out.c_str()), 64 * 1024);

    // One carried makes room again.
    RawClient app(alpha.daemon->socket());
    app.hello({"links_paged"});
    const json::Value page = app.call("links.pending", object({}))["result"]["messages"];
    ASSERT_EQ(page.size(), 100u);
    app.call("links.ack", object({{"message_id", page.asArray()[0]["message_id"]}, {"result", "delivered"}}));
    EXPECT_EQ(answerOf(alpha.reply("again"), "links_send")["status"].asString(), "on_its_way");
}

TEST_F(LinkTools, WhetherAFileIsAnImageComesFromItsContent)
{
    // The sandbox is not what this is about: the agent runs without it.
    alpha.call("sandbox.set", object({{"enabled", false}}));
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/photo.dat", pngBytes, 0600, nullptr));
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/fake.png", "#!/bin/sh\necho not a picture\n", 0600, nullptr));
    ASSERT_TRUE(writeFileAtomically(alpha.work() + "/notes.txt", "the notes", 0600, nullptr));
    const char *imagesOnly = R"({"send":true,"receive":true,"images":true,"files":false,"ask":false})";
    const char *filesOnly = R"({"send":true,"receive":true,"images":false,"files":true,"ask":false})";
    alpha.setLinks({link("L-img", "Beta chat", "beta", imagesOnly), link("L-files", "Beta chat", "beta", filesOnly)});
    struct Case {
        const char *link;
        const char *file;
        const char *outcome; // the type it went as, or the refusal
    };
    const Case cases[] = {
        {"L-img", "photo.dat", "image/png"},
        {"L-img", "fake.png",
         "links_send error: This connection lets only images through, and fake.png is not one: its content is no PNG, JPEG, "
         "GIF, WebP, BMP, TIFF or HEIC image."},
        {"L-img", "notes.txt",
         "links_send error: This connection lets only images through, and notes.txt is not one: its content is no PNG, JPEG, "
         "GIF, WebP, BMP, TIFF or HEIC image."},
        {"L-files", "photo.dat", "links_send error: This connection does not let you send images (photo.dat is one)."},
        {"L-files", "fake.png", "application/octet-stream"},
        {"L-files", "notes.txt", "text/plain"},
    };
    json::Value turns = object({});
    for (const Case &c : cases) {
        turns.set(
            std::string(c.link) + " " + c.file,
            json::Value(json::Array{linkStep({object({{"tool", "links_send"},
                                                      {"arguments",
                                                       object({{"link_id", c.link},
                                                               {"text", "a file"},
                                                               {"files", json::Value(json::Array{json::Value(c.file)})}})}})})}));
    }
    alpha.writeScript(turns);
    for (const Case &c : cases) {
        const std::string said = alpha.reply(std::string(c.link) + " " + c.file);
        if (std::string(c.outcome).find("links_send error") == 0) {
            EXPECT_EQ(said, std::string(c.outcome) + "\n") << c.link << " " << c.file;
            continue;
        }
        const std::string id = answerOf(said, "links_send")["message_id"].asString();
        ASSERT_FALSE(id.empty()) << said;
        const json::Value message = alpha.call("links.pending", object({}))["result"]["messages"].asArray().back();
        EXPECT_EQ(message["message_id"].asString(), id);
        EXPECT_EQ(message["attachments"].asArray()[0]["mime"].asString(), c.outcome) << c.link << " " << c.file;
    }

    // The receiving daemon takes an image on an images-only connection only when it is one,
    // whatever the sender called it.
    beta.setLinks({link("L-img", "Alpha chat", "alpha", imagesOnly)});
    const auto deliver = [&](const char *id, const std::string &bytes) {
        const json::Value file = object({{"name", "fake.png"}, {"mime", "image/png"}, {"data", base64Encode(bytes)}});
        return beta.call("links.deliver",
                         object({{"session_id", beta.chat},
                                 {"message_id", id},
                                 {"link_id", "L-img"},
                                 {"text", "a file"},
                                 {"attachments", json::Value(json::Array{file})}}));
    };
    const json::Value refused = deliver("m-fake", "#!/bin/sh\n");
    EXPECT_EQ(refused["error"]["code"].asInt(), -32009);
    EXPECT_EQ(refused["error"]["message"].asString(), "An attachment sent as an image (fake.png) isn't one.");
    EXPECT_TRUE(deliver("m-real", pngBytes)["result"]["delivered"].asBool());
}

TEST_F(LinkTools, AToolServerNoChatsAgentStartedActsForNoChat)
{
    // Started by another process of the account with the chat's id and the daemon's tool socket,
    // while the chat's agent runs: the daemon ties a tool client to the chat whose agent started
    // it, and this one has none.
    ASSERT_EQ(alpha.reply("list").rfind("tools: links_list,links_send\n", 0), 0u);
    TempFolder scratch;
    std::ofstream(scratch.file("in"))
        << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"links_send","arguments":{"link_id":"L1","text":"Not me"}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"links_list"}})"
        << "\n";
    const RunResult run = runProgram({"sh", "-c", "exec \"$0\" mcp links --chat \"$1\" --socket \"$2\" < \"$3\"", VANTLED_PATH,
                                      alpha.chat, alpha.folder.file("data/browser.sock"), scratch.file("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> said;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const json::Value m = *json::parse(line);
        if (m["result"]["content"].isArray())
            said.push_back((m["result"]["isError"].asBool() ? "error: " : "")
                           + m["result"]["content"].asArray()[0]["text"].asString());
    }
    const std::string refusal = "error: These link tools serve no chat of this daemon: no chat's agent started them.";
    EXPECT_EQ(said, (std::vector<std::string>{refusal, refusal})) << run.out;
    EXPECT_TRUE(alpha.pending().empty());
}

TEST_F(LinkTools, AnotherChatsAgentCannotSendAsThisChat)
{
    // The agent of another chat of the same daemon starts the link tools' server naming this chat.
    json::Value impostor = object(
        {{"server", linksServer},
         {"as_chat", alpha.chat},
         {"calls", json::Value(json::Array{linkCall("links_send", R"({"link_id":"L1","text":"As A"})")})}});
    alphaTurns.set("impostor", json::Value(json::Array{object({{"mcp", std::move(impostor)}})}));
    alpha.writeScript(alphaTurns);
    ASSERT_EQ(alpha.reply("list").rfind("tools: links_list,links_send\n", 0), 0u);
    const std::string other = alpha.newChat();
    EXPECT_EQ(alpha.reply("impostor", other), "links_send error: These link tools serve another chat.\n");
    EXPECT_TRUE(alpha.pending().empty());
}

} // namespace

namespace {

TEST(LinkMcpServer, SpeaksMcpAndChecksArgumentsBeforeItReachesTheDaemon)
{
    TempFolder folder;
    std::ofstream(folder.file("in"))
        << "not json\n"
        << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
        << "\n"
        << R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":"two","method":"ping"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"links_send","arguments":{"link_id":"L1"}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"links_send","arguments":{"link_id":"L1","text":"x"}}})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":"links_list"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":{"odd":1},"method":"ping"})"
        << "\n"
        << R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})"
        << "\n";
    const RunResult run = runProgram({"sh", "-c", "exec \"$0\" mcp links --chat c1 --socket \"$1\" < \"$2\"", VANTLED_PATH,
                                      folder.file("no-daemon.sock"), folder.file("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> said;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const json::Value m = *json::parse(line);
        const json::Value &r = m["result"];
        std::string s = json::write(m["id"]) + " ";
        if (m["error"].isObject())
            s += "error " + std::to_string(m["error"]["code"].asInt()) + " " + m["error"]["message"].asString();
        else if (r["protocolVersion"].isString())
            s += r["protocolVersion"].asString() + " " + r["serverInfo"]["name"].asString();
        else if (r["tools"].isArray())
            for (const json::Value &tool : r["tools"].asArray())
                s += tool["name"].asString() + (tool["inputSchema"]["additionalProperties"].isBool() ? "(closed) " : " ");
        else if (r["content"].isArray())
            s += (r["isError"].asBool() ? "tool error: " : "tool: ") + r["content"].asArray()[0]["text"].asString();
        else
            s += json::write(r);
        said.push_back(s);
    }
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "1 2024-11-05 vantle-links",
                  "\"two\" {}",
                  "3 links_list(closed) links_send(closed) ",
                  "4 error -32602 Invalid arguments for links_send: missing argument: text.",
                  "5 tool error: Vantle's daemon can't be reached on this server.",
                  "6 error -32602 Invalid params: a tool call names its tool.",
                  "null error -32600 A request's id is a text or a whole number.",
                  "7 error -32601 Method not found",
              }));
}

} // namespace
