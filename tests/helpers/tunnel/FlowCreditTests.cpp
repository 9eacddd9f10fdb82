// How far a flow's receive window reopens for the bytes it holds: against a sender that sends
// whenever its window has room, and a channel that takes bytes only when the test says so.

#include "helpers/tunnel/engine/FlowCredit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tunnel_test {
namespace {

constexpr std::size_t kWindow = 65535;
constexpr std::size_t kSegment = 65280;

// The device's side: sends segments while the window the flow reopened has room.
struct Sender {
    FlowCredit &credit;
    std::size_t sent = 0;
    std::size_t reopened = 0;

    // Sends as much as the window takes; returns what it sent.
    std::size_t run()
    {
        std::size_t now = 0;
        for (;;) {
            const std::size_t room = reopened + kWindow - sent;
            const std::size_t size = std::min(room, kSegment);
            if (size == 0)
                return now;
            sent += size;
            now += size;
            credit.received(size);
            reopened += credit.take();
        }
    }
    void channelTook(std::size_t size)
    {
        credit.written(size);
        reopened += credit.take();
    }
};

TEST(FlowCredit, WindowReopensAtOnceUpToTheBound)
{
    FlowCredit credit(256 * 1024);
    credit.received(kSegment);
    EXPECT_EQ(credit.take(), kSegment);
    EXPECT_EQ(credit.take(), 0u);
    EXPECT_EQ(credit.held(), kSegment);
    EXPECT_EQ(credit.owed(), 0u);
}

TEST(FlowCredit, AStoppedChannelStopsTheSenderAtTheBoundAndItsWindow)
{
    for (const std::size_t bound : {std::size_t(0), std::size_t(100000), std::size_t(256 * 1024)}) {
        SCOPED_TRACE(bound);
        FlowCredit credit(bound);
        Sender sender{credit};
        EXPECT_EQ(sender.run(), bound + kWindow);
        EXPECT_EQ(sender.run(), 0u); // nothing more until the channel takes bytes
        EXPECT_EQ(credit.held(), bound + kWindow);
        EXPECT_EQ(credit.owed(), kWindow);

        // What the channel takes is what the sender may send again, the bound staying full.
        sender.channelTook(10000);
        EXPECT_EQ(sender.run(), 10000u);
        sender.channelTook(credit.held());
        EXPECT_EQ(sender.run(), bound + kWindow);
        EXPECT_EQ(credit.held(), bound + kWindow);
    }
}

TEST(FlowCredit, BytesWrittenBeforeTheirWindowReopenedStillReopenIt)
{
    // Without a bound the window reopens only as the channel takes bytes, the oldest first.
    FlowCredit credit(0);
    credit.received(3000);
    EXPECT_EQ(credit.take(), 0u);
    credit.written(1000);
    EXPECT_EQ(credit.take(), 1000u);
    credit.written(2000);
    EXPECT_EQ(credit.take(), 2000u);
    EXPECT_EQ(credit.held(), 0u);
    EXPECT_EQ(credit.owed(), 0u);
}

} // namespace
} // namespace tunnel_test
