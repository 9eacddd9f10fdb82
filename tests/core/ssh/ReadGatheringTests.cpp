// When a session's reads wait for the server's bytes to gather: a stream, and only a stream.

#include "core/ssh/ReadGathering.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct Feed {
    ReadGathering gathering;
    ReadGathering::Clock::time_point now{};
    std::uint64_t bytes = 0;
    // `perMs` bytes a millisecond for `ms` milliseconds, asked every quarter millisecond; what the
    // last ask answered.
    bool run(std::uint64_t perMs, int ms)
    {
        bool streaming = gathering.streaming(now, bytes);
        for (int quarter = 0; quarter < 4 * ms; ++quarter) {
            now += 250us;
            bytes += perMs / 4;
            streaming = gathering.streaming(now, bytes);
        }
        return streaming;
    }
};
} // namespace

TEST(ReadGathering, AStreamGathersAndATrickleOrAPauseDoesNot)
{
    struct Case {
        const char *what;
        std::uint64_t perMs;
        bool streaming;
    };
    for (const Case &c :
         {Case{"60 MB/s through a forward", 60'000, true}, Case{"just over the line", 17'000, true},
          Case{"a terminal's output at 8 MB/s", 8'000, false}, Case{"keystrokes", 40, false}, Case{"nothing", 0, false}}) {
        Feed feed;
        EXPECT_EQ(feed.run(c.perMs, 5), c.streaming) << c.what;
    }

    // The stream stops: within a counted millisecond or two it is a stream no more.
    Feed feed;
    ASSERT_TRUE(feed.run(60'000, 5));
    EXPECT_FALSE(feed.run(0, 2));
    // A stream that starts again gathers again.
    EXPECT_TRUE(feed.run(60'000, 2));
}

TEST(ReadGathering, EnoughQueuedIsReadAtOnce)
{
    EXPECT_FALSE(ReadGathering::enoughQueued(0));
    EXPECT_FALSE(ReadGathering::enoughQueued(20'000));
    EXPECT_TRUE(ReadGathering::enoughQueued(64 * 1024));
}

TEST(ReadGathering, AWaitThatBroughtNothingStopsGatheringForAWhile)
{
    Feed feed;
    ASSERT_TRUE(feed.run(60'000, 5));
    // A wait that gathered segments keeps it going.
    feed.gathering.waited(feed.now, 15'000);
    EXPECT_TRUE(feed.gathering.streaming(feed.now, feed.bytes));

    // One wait that brought nothing is a stream's own gap ...
    feed.gathering.waited(feed.now, 0);
    EXPECT_TRUE(feed.gathering.streaming(feed.now, feed.bytes));
    feed.gathering.waited(feed.now, 15'000);
    feed.gathering.waited(feed.now, 1'000);
    EXPECT_TRUE(feed.gathering.streaming(feed.now, feed.bytes));
    // ... two in a row are answers at a stream's pace that stop until asked again.
    feed.gathering.waited(feed.now, 0);
    EXPECT_FALSE(feed.gathering.streaming(feed.now, feed.bytes));
    // The answers go on at the same pace: no gathering for the next 10 ms ...
    EXPECT_FALSE(feed.run(60'000, 9));
    // ... and then they count as a stream again.
    EXPECT_TRUE(feed.run(60'000, 3));
}
