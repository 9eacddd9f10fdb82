// A daemon killed with SIGKILL in the middle of a burst of events: after a restart every event a
// client heard is there, in order, with the content it had, with no gap and no duplicate.

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace vantled_test;

TEST(CrashSafety, EveryEventAClientHeardIsThereAfterAKillInTheMiddleOfABurst)
{
    TempFolder folder;
    std::map<int64_t, std::string> heard;
    std::string chat;
    {
        DaemonProcess daemon(folder.path());
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        RawClient client(daemon.socket());
        client.hello();
        chat = client.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
        client.call("session.attach", object({{"session_id", chat}}));
        client.call("test.burst", object({{"session_id", chat}, {"count", 1000000}, {"per_turn", 300}}));
        int64_t expected = 1;
        while (auto m = client.next()) {
            if ((*m)["method"].asString() != "event")
                continue;
            const int64_t seq = (*m)["params"]["seq"].asInt();
            ASSERT_EQ(seq, expected++) << "live events come in order";
            heard[seq] = (*m)["params"]["event"]["text"].asString();
            if (seq == 20000)
                daemon.kill();
        }
        // What the kernel still held for the client after the kill was heard too.
        ASSERT_GE(heard.size(), 20000u);
    }
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    std::vector<json::Value> replayed;
    const auto attach = client.replyTo(client.send("session.attach", object({{"session_id", chat}, {"after_seq", 0}})), &replayed);
    ASSERT_TRUE(attach);
    const int64_t last = (*attach)["result"]["replayed_to"].asInt();
    EXPECT_GE(last, heard.rbegin()->first);
    int64_t expected = 1;
    for (const auto &m : replayed) {
        ASSERT_EQ(m["params"]["seq"].asInt(), expected) << "no gap, no duplicate";
        const auto was = heard.find(expected);
        if (was != heard.end()) {
            ASSERT_EQ(m["params"]["event"]["text"].asString(), was->second);
        }
        ++expected;
    }
    EXPECT_EQ(expected - 1, last);
}

} // namespace
