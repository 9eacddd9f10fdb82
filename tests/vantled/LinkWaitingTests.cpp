// What waits on the daemon for a device to carry it over the links between chats: the messages
// are bounded per link and per chat (a send past the bounds is refused, saying which bound), and
// however much waits, every client can list it: a client that pages gets records without their
// texts a page at a time and each text by itself, any other client whole records within a bound.
// Nothing here runs an agent: the agent's side of the links is the test hook's.

#include "DaemonRunner.h"

#include "common/Base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

using namespace vantled_test;

json::Value openLink(const std::string &id, const std::string &peerName)
{
    return object({{"link_id", id},
                   {"peer", object({{"name", peerName}, {"server", "beta"}})},
                   {"send", true},
                   {"receive", true},
                   {"images", true},
                   {"files", true},
                   {"ask", false}});
}

class LinkWaiting : public ::testing::Test {
protected:
    TempFolder folder;
    DaemonProcess daemon{folder.path()};
    RawClient line{daemon.socket()};

    void SetUp() override
    {
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        line.hello();
    }
    // A chat with these links.
    std::string chatWith(std::vector<json::Value> links)
    {
        const std::string chat =
            line.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
        line.call("links.set", object({{"session_id", chat}, {"links", json::Value(json::Array(links.begin(), links.end()))}}));
        return chat;
    }
    // The hook's answer to a send: {message} or {sent: false, refused}.
    json::Value send(const std::string &chat, const std::string &link, const std::string &text, size_t fileBytes = 0)
    {
        json::Value files = json::Value::array();
        if (fileBytes)
            files.push(object({{"name", "data.bin"},
                               {"mime", "application/octet-stream"},
                               {"data", base64Encode(std::string(fileBytes, 'd'))}}));
        return line.call("test.link_send",
                         object({{"session_id", chat}, {"link_id", link}, {"text", text}, {"files", files}}))["result"];
    }
};

TEST_F(LinkWaiting, WhatWaitsIsBoundedPerLinkAndPerChatInMessagesAndBytes)
{
    const size_t twelve = size_t(12) * 1024 * 1024;
    const std::string counted = chatWith({openLink("L1", "One"), openLink("L2", "Two"), openLink("L3", "Three")});
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(send(counted, "L1", "m")["message"].isObject()) << i;
    const std::string sized = chatWith({openLink("F1", "Four"), openLink("F2", "Five"), openLink("F3", "Six")});
    struct Case {
        const std::string *chat;
        const char *link;
        size_t fileBytes;
        const char *refusal; // empty: taken
    };
    const std::string later =
        "; send more once some have gone (they go when the person's Vantle app is open, or through the relay).";
    const std::string linkFull = "50 messages to \"One\" on beta are waiting to be carried, the most one connection holds"
        + later;
    const std::string chatFull = "100 messages of this chat are waiting to be carried, the most one chat holds" + later;
    const std::string linkBytes =
        "The messages waiting to go to \"Four\" on beta would hold more than 32 MiB with this one, the most one connection holds"
        + later;
    const std::string chatBytes =
        "The messages of this chat waiting to be carried would hold more than 64 MiB with this one, the most one chat holds"
        + later;
    const Case cases[] = {
        {&counted, "L1", 0, linkFull.c_str()},
        {&sized, "F1", twelve, ""},
        {&sized, "F1", twelve, ""},
        {&sized, "F1", twelve, linkBytes.c_str()},
        {&sized, "F2", twelve, ""},
        {&sized, "F2", twelve, ""},
        {&sized, "F3", twelve, ""},
        {&sized, "F3", twelve, chatBytes.c_str()},
    };
    for (const Case &c : cases) {
        const json::Value answer = send(*c.chat, c.link, "with a file", c.fileBytes);
        if (*c.refusal) {
            EXPECT_FALSE(answer.find("message")) << c.link;
            EXPECT_EQ(answer["refused"].asString(), c.refusal) << c.link;
        } else {
            EXPECT_TRUE(answer["message"].isObject()) << c.link << " " << json::write(answer);
        }
    }
    // The other link of the first chat takes 50 more, then the chat is full whatever the link.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(send(counted, "L2", "m")["message"].isObject()) << i;
    EXPECT_EQ(send(counted, "L3", "m")["refused"].asString(), chatFull);

    // A message carried (acknowledged) makes room again.
    RawClient app(daemon.socket());
    app.hello({"links_paged"});
    const json::Value page = app.call("links.pending", object({}))["result"];
    const std::string first = page["messages"].asArray()[0]["message_id"].asString();
    EXPECT_EQ(app.call("links.ack", object({{"message_id", first}, {"result", "delivered"}}))["result"]["status"].asString(),
              "delivered");
    EXPECT_TRUE(send(counted, "L3", "m")["message"].isObject());
}

// 300 messages of 255 KiB wait across six chats (73 MiB, more than a client may have unsent):
// a client that pages walks them in pages of records without their texts and fetches a text by
// itself; a client that does not gets whole records within a bound. Neither is dropped, and each
// watcher hears of a new message in its own form.
TEST_F(LinkWaiting, HoweverMuchWaitsEveryClientCanListIt)
{
    const std::string text(255 * 1024, 'w');
    std::vector<std::string> chats;
    for (int c = 0; c < 6; ++c) {
        chats.push_back(chatWith({openLink("L1", "Peer " + std::to_string(c))}));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(send(chats.back(), "L1", text)["message"].isObject()) << c << " " << i;
    }

    RawClient paged(daemon.socket());
    EXPECT_NE(json::write(paged.hello({"links_paged"})["features"]).find("\"links_paged\""), std::string::npos);
    std::set<std::string> listed;
    size_t largestPage = 0;
    json::Value params = object({{"watch", true}});
    for (int pages = 0; pages < 10; ++pages) {
        const json::Value reply = paged.call("links.pending", params);
        ASSERT_TRUE(reply["result"].isObject()) << "the paging client was dropped";
        const json::Value &page = reply["result"];
        largestPage = std::max(largestPage, json::write(page).size());
        EXPECT_LE(page["messages"].size(), 100u);
        for (const json::Value &m : page["messages"].asArray()) {
            EXPECT_FALSE(m.find("text")) << "a page holds no texts";
            EXPECT_EQ(m["text_size"].asInt(), int64_t(text.size()));
            listed.insert(m["message_id"].asString());
        }
        if (!page["next"].isInteger())
            break;
        params.set("after", page["next"]);
    }
    EXPECT_EQ(listed.size(), 300u);
    EXPECT_LT(largestPage, size_t(256) * 1024) << "a page is small whatever waits";
    const json::Value whole = paged.call("links.message", object({{"message_id", *listed.begin()}}))["result"]["message"];
    EXPECT_EQ(whole["text"].asString(), text);
    EXPECT_EQ(whole["status"].asString(), "pending");
    EXPECT_EQ(paged.call("links.message", object({{"message_id", "m-none"}}))["error"]["code"].asInt(), -32004);

    // A client that takes records whole gets as many as fit the bound, and more once those went.
    RawClient whole1(daemon.socket());
    whole1.hello();
    const json::Value batch = whole1.call("links.pending", object({{"watch", true}}))["result"]["messages"];
    ASSERT_GT(batch.size(), 20u) << "the client that takes records whole was dropped";
    EXPECT_LT(batch.size(), 40u);
    EXPECT_EQ(batch.asArray()[0]["text"].asString(), text);
    std::printf(
        "300 messages of 255 KiB waiting: pages of at most %zu bytes, a text %zu bytes, %zu whole records in one answer\n",
        largestPage, json::write(whole).size(), batch.size());
    for (const json::Value &m : batch.asArray())
        whole1.call("links.ack", object({{"message_id", m["message_id"]}, {"result", "delivered"}}));
    const json::Value nextBatch = whole1.call("links.pending", object({}))["result"]["messages"];
    ASSERT_GT(nextBatch.size(), 0u);
    EXPECT_NE(nextBatch.asArray()[0]["message_id"], batch.asArray()[0]["message_id"]);

    // A new message reaches each watcher in the form it lists them in.
    const std::string fresh = chatWith({openLink("L1", "Fresh")});
    const std::string sent = send(fresh, "L1", "news")["message"]["message_id"].asString();
    const auto outgoing = [&](RawClient &client) {
        for (std::optional<json::Value> m; (m = client.next(5000));)
            if ((*m)["method"].asString() == "links.outgoing" && (*m)["params"]["message"]["message_id"].asString() == sent)
                return (*m)["params"]["message"];
        return json::Value();
    };
    const json::Value toPaged = outgoing(paged), toWhole = outgoing(whole1);
    EXPECT_FALSE(toPaged.find("text"));
    EXPECT_EQ(toPaged["text_size"].asInt(), 4);
    EXPECT_EQ(toWhole["text"].asString(), "news");
}

} // namespace
