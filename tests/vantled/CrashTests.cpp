// A daemon killed with SIGKILL in the middle of a burst of events: after a restart every event a
// client heard is there, in order, with the content it had, with no gap and no duplicate.

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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
    const auto attach = client.replyTo(client.send("session.attach", object({{"session_id", chat}, {"after_seq", 0}})),
                                       &replayed);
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

// What a local socket holds before its sender would wait: in lines of `size` bytes sent one by
// one, and in bytes sent at once.
struct SocketRoom {
    int lines = 0;
    int64_t bytes = 0;
};
SocketRoom socketRoom(size_t size)
{
    SocketRoom room;
    for (const bool atOnce : {false, true}) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return room;
        ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
        const std::string bytes(atOnce ? size_t(16) << 20 : size, 'x');
        for (ssize_t n; (n = ::send(pair[0], bytes.data(), bytes.size(), MSG_NOSIGNAL)) > 0;)
            atOnce ? void(room.bytes += n) : void(++room.lines);
        ::close(pair[0]);
        ::close(pair[1]);
    }
    return room;
}

// The moment of danger: a watcher whose socket was full reads again while another client's
// request writes an event, and the loop finds the watcher writable in the same turn, before that
// turn stores what it wrote. The watcher is behind by a little more than its socket takes at
// once, so that it is still behind when that turn comes. The daemon is killed the moment the
// watcher hears the event; after the restart the event is there.
TEST(CrashSafety, AnEventReachesNoClientBeforeItIsStored)
{
    TempFolder folder;
    std::string chat;
    int64_t burst = 0;
    {
        DaemonProcess daemon(folder.path());
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        RawClient writer(daemon.socket()), watcher(daemon.socket());
        writer.hello();
        watcher.hello();
        chat = writer.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
        watcher.call("session.attach", object({{"session_id", chat}}));
        // An event's line is about 170 bytes: the watcher's socket fills, and half as much again
        // as it takes at once waits in the daemon.
        const SocketRoom room = socketRoom(170);
        burst = room.lines + room.bytes * 3 / 2 / 170;
        writer.call("test.burst", object({{"session_id", chat}, {"count", burst}, {"per_turn", 1}}));
        for (int tries = 0;
             tries < 1000 && writer.call("test.flow", object({{"session_id", chat}}))["result"]["events"].asInt() < burst;
             ++tries)
            ::usleep(10'000);
        writer.send("test.stall_commit", object({{"ms", 1000}, {"turns", 2}}));
        ::usleep(300'000);
        writer.send("test.event",
                    object({{"session_id", chat}, {"event", object({{"type", "agent_message"}, {"text", "the marker"}})}}));
        ::usleep(50'000);
        bool heard = false;
        while (auto m = watcher.next(10000)) {
            if ((*m)["params"]["event"]["text"].asString() == "the marker") {
                daemon.kill();
                heard = true;
                break;
            }
        }
        ASSERT_TRUE(heard);
    }
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    std::vector<json::Value> replayed;
    const auto attach = client.replyTo(client.send("session.attach", object({{"session_id", chat}, {"after_seq", burst}})),
                                       &replayed);
    ASSERT_TRUE(attach);
    ASSERT_EQ(replayed.size(), 1u) << "the event the watcher heard was kept";
    EXPECT_EQ(replayed[0]["params"]["event"]["text"].asString(), "the marker");
}

} // namespace
