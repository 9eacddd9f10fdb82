// The event loop's pieces: timers on a manual clock, and a client's line stream over a socket.

#include "vantled/base/Clock.h"
#include "vantled/transport/EventLoop.h"
#include "vantled/transport/LineChannel.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Traces three timers set for 30, 20 and 10 ms, the middle one cancelled. At 15 only "a" runs, and
// it sets "late" for that same moment, which the count of 1 shows was left for the next round.
TEST(Timers, FireInTimeOrderOnceDueAndNotWhenCancelled)
{
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<std::string> fired;
    auto &timers = loop.timers();
    timers.after(30, [&] { fired.push_back("c"); });
    const auto b = timers.after(20, [&] { fired.push_back("b"); });
    timers.after(10, [&] {
        fired.push_back("a");
        // Set while timers run: waits for the next round even though it is due.
        timers.after(0, [&] { fired.push_back("late"); });
    });
    timers.cancel(b);
    EXPECT_EQ(timers.runDue(), 0);
    clock.advance(15);
    EXPECT_EQ(timers.runDue(), 1);
    EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
    clock.advance(15);
    timers.runDue();
    // Due time decides the order, not the order of setting: "late" was due at 15 and "c" at 30,
    // though "c" was set first.
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "late", "c"}));
    EXPECT_EQ(timers.nextDue(), -1);
}

TEST(Timers, TheLoopWakesForTheNextTimer)
{
    ManualClock clock;
    EventLoop loop(clock);
    bool fired = false;
    loop.timers().after(0, [&] { fired = true; });
    // No descriptor is watched and the manual clock stands still, so only the timer can give this
    // turn work.
    ASSERT_TRUE(loop.turn(-1)) << "a due timer keeps the loop from waiting";
    EXPECT_TRUE(fired);
}

class Lines : public ::testing::Test {
protected:
    ManualClock clock;
    EventLoop loop{clock};
    int fds[2] = {-1, -1};
    std::vector<std::string> lines;
    int oversize = 0;
    bool closed = false;
    std::unique_ptr<LineChannel> channel;

    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        LineChannel::Handlers h;
        h.line = [this](std::string_view l) { lines.emplace_back(l); };
        h.oversize = [this] { ++oversize; };
        h.closed = [this] { closed = true; };
        // The limit of 16 is what the cases below play against: "second" fits, runs of 20 or 40
        // characters do not.
        channel = std::make_unique<LineChannel>(loop, fds[0], h, 16);
    }
    void TearDown() override
    {
        channel.reset();
        // A case that closes the peer's end itself sets -1, so the same descriptor number is not
        // closed twice.
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    void peerWrites(const std::string &bytes)
    {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        loop.turn(1000);
    }
};

TEST_F(Lines, LinesArriveWholeWhateverPiecesTheyCameIn)
{
    peerWrites("hel");
    EXPECT_TRUE(lines.empty());
    // Ends "hello" without its carriage return, adds two empty lines that are not reported, and
    // leaves "sec" waiting for its rest.
    peerWrites("lo\r\n\n\nsec");
    peerWrites("ond\nthird\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"hello", "second", "third"}));
}

TEST_F(Lines, ALineOverTheLimitIsSkippedToItsEndAndTheNextOneIsRead)
{
    peerWrites(std::string(40, 'x'));
    // The y's continue the line of x's, as no newline came between, so the 80 characters count as
    // one oversize line.
    peerWrites(std::string(40, 'y') + "\nnext\n");
    EXPECT_EQ(oversize, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"next"}));
    // A long line that arrives whole in one read is skipped the same way.
    peerWrites(std::string(20, 'z') + "\nafter\n");
    EXPECT_EQ(oversize, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"next", "after"}));
}

TEST_F(Lines, WritesWaitForTheFlushAndTheEndOfTheLinkIsReported)
{
    channel->write("one\n");
    char buffer[16];
    EXPECT_EQ(::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT), -1) << "nothing before the flush";
    channel->flush();
    EXPECT_EQ(::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT), 4);
    peerWrites("last\n");
    ::close(fds[1]);
    fds[1] = -1;
    loop.turn(1000);
    EXPECT_EQ(lines, (std::vector<std::string>{"last"}));
    EXPECT_TRUE(closed);
}

} // namespace
