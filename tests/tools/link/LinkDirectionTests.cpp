// The emulated link's model of one direction, on the frames' own times: what a bottleneck, its
// queue and the delay line do to frames, as the benchmarks' rig relies on.
#include "LinkDirection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
constexpr std::int64_t ms = 1000000;

std::vector<std::uint8_t> frameOf(std::size_t size, std::uint8_t mark)
{
    return std::vector<std::uint8_t>(size, mark);
}

// Takes every frame out by `now`: the marks they carry, in the order they came out.
std::vector<std::uint8_t> takeOut(LinkDirection &link, std::int64_t now)
{
    std::vector<std::uint8_t> marks;
    while (const auto *frame = link.due(now)) {
        marks.push_back(frame->front());
        link.taken();
    }
    return marks;
}
} // namespace

TEST(LinkDirection, FramesCrossTheWireAtTheRateThenTakeTheDelayInTheirOrder)
{
    // 1 MB/s: a frame of 1,000 bytes takes 1 ms on the wire; 10 ms one way.
    LinkDirection link({.bytesPerSecond = 1e6, .delayNs = 10 * ms, .queueBytes = 100000});
    for (std::uint8_t i = 0; i < 5; ++i) {
        const auto frame = frameOf(1000, i);
        ASSERT_EQ(link.offer(0, frame.data(), frame.size()), LinkDirection::Fate::kept);
    }
    // The first is on the wire until 1 ms, out at 11 ms; each next one a millisecond later.
    EXPECT_EQ(link.nextOut(), 11 * ms);
    EXPECT_TRUE(takeOut(link, 11 * ms - 1).empty());
    EXPECT_EQ(takeOut(link, 11 * ms), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(takeOut(link, 14 * ms), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(link.nextOut(), 15 * ms);
    // A frame that comes once the wire is idle goes at once: no time is owed from before.
    const auto late = frameOf(1000, 9);
    link.offer(100 * ms, late.data(), late.size());
    EXPECT_EQ(takeOut(link, 200 * ms), (std::vector<std::uint8_t>{4, 9}));
    EXPECT_EQ(link.counters().delivered, 6u);
    EXPECT_EQ(link.counters().deliveredBytes, 6000u);

    // Without a bottleneck a frame takes the delay alone.
    LinkDirection plain({.delayNs = 10 * ms});
    const auto frame = frameOf(1500, 1);
    plain.offer(5 * ms, frame.data(), frame.size());
    EXPECT_EQ(plain.nextOut(), 15 * ms);
}

TEST(LinkDirection, AFullQueueDropsWhatComesAndFramesOnTheirWayTakeNoRoomInIt)
{
    // A queue of 3,000 bytes at 1 MB/s, with a long delay line behind it.
    LinkDirection link({.bytesPerSecond = 1e6, .delayNs = 500 * ms, .queueBytes = 3000});
    const auto frame = frameOf(1000, 0);
    std::vector<LinkDirection::Fate> fates;
    for (int i = 0; i < 5; ++i)
        fates.push_back(link.offer(0, frame.data(), frame.size()));
    EXPECT_EQ(fates,
              (std::vector<LinkDirection::Fate>{LinkDirection::Fate::kept, LinkDirection::Fate::kept, LinkDirection::Fate::kept,
                                                LinkDirection::Fate::dropped, LinkDirection::Fate::dropped}));
    EXPECT_EQ(link.queuedBytes(0), 3000);
    // At 1 ms the first has left the queue for the delay line: room for one.
    EXPECT_EQ(link.queuedBytes(1 * ms), 2000);
    EXPECT_EQ(link.offer(1 * ms, frame.data(), frame.size()), LinkDirection::Fate::kept);
    EXPECT_EQ(link.offer(1 * ms, frame.data(), frame.size()), LinkDirection::Fate::dropped);
    // At 4 ms all four are on their way (none out yet): the queue is empty.
    EXPECT_EQ(link.queuedBytes(4 * ms), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link.offer(4 * ms, frame.data(), frame.size()), LinkDirection::Fate::kept);
    EXPECT_EQ(link.counters().dropped, 3u);
    EXPECT_EQ(link.counters().mostQueuedBytes, 3000);
    // The queue's count holds when frames come out before it is asked again.
    EXPECT_EQ(takeOut(link, 600 * ms).size(), 7u);
    EXPECT_EQ(link.queuedBytes(600 * ms), 0);
}

TEST(LinkDirection, LosesTheSetShareOfFramesAtRandom)
{
    struct Case {
        double share;
        int fewest, most; // of 10,000 frames lost
    };
    for (const Case c : {Case{0, 0, 0}, Case{0.01, 70, 130}, Case{1, 10000, 10000}}) {
        LinkDirection link({.delayNs = 1 * ms, .lossShare = c.share, .seed = 7});
        const auto frame = frameOf(100, 0);
        int lost = 0;
        for (int i = 0; i < 10000; ++i)
            lost += link.offer(i, frame.data(), frame.size()) == LinkDirection::Fate::lost;
        EXPECT_GE(lost, c.fewest) << c.share;
        EXPECT_LE(lost, c.most) << c.share;
        EXPECT_EQ(link.counters().lost, std::uint64_t(lost));
        EXPECT_EQ(takeOut(link, 1000 * ms).size(), std::size_t(10000 - lost));
    }
}
