// A channel's receive window: grown only by the pace at which the local side takes its bytes,
// from a budget all channels share, and given back once it is no longer used.

#include "core/ssh/ChannelWindow.h"
#include "core/ssh/WindowBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr Duration rtt = 80ms;

// Opens `window` at time zero and has its local side take `perRoundTrip` bytes in each of
// `rounds` round trips; the time after them.
Duration carry(ChannelWindow &window, std::uint64_t perRoundTrip, int rounds, Duration from = 0ms)
{
    Duration now = from;
    for (int i = 0; i < rounds; ++i) {
        window.taken(perRoundTrip / 2);
        window.update(now + rtt / 2, false, 0);
        window.taken(perRoundTrip - perRoundTrip / 2);
        now += rtt;
        window.update(now, false, 0);
    }
    return now;
}

TEST(ChannelWindow, GrowsOnlyAsFastAsItsBytesAreTaken)
{
    struct Case {
        std::uint64_t perRoundTrip;
        std::uint32_t after;
    };
    // Half a default window a round trip or less needs no more; more opens twice a round trip's
    // worth; the most bounds it.
    for (const Case c : {Case{64 * 1024, ChannelWindow::kDefault}, Case{1 * MiB, ChannelWindow::kDefault}, Case{3 * MiB, 6 * MiB},
                         Case{7 * MiB, 14 * MiB}, Case{40 * MiB, ChannelWindow::kMost}}) {
        WindowBudget budget(64 * MiB);
        ChannelWindow window(budget);
        window.opened(rtt, 0ms);
        carry(window, c.perRoundTrip, 3);
        EXPECT_EQ(window.window(), c.after) << c.perRoundTrip;
        EXPECT_EQ(budget.left(), 64 * MiB - (c.after - ChannelWindow::kDefault)) << c.perRoundTrip;
    }
}

TEST(ChannelWindow, AWindowAtItsLimitGrowsRoundTripByRoundTrip)
{
    WindowBudget budget(64 * MiB);
    ChannelWindow window(budget);
    window.opened(rtt, 0ms);
    Duration now = 0ms;
    std::vector<std::uint32_t> windows;
    // The peer sends all the window allows: seven eighths of it a round trip.
    for (int i = 0; i < 5; ++i) {
        now = carry(window, window.window() / 8 * 7, 1, now);
        windows.push_back(window.window());
    }
    for (std::size_t i = 1; i < windows.size(); ++i)
        EXPECT_GE(windows[i], windows[i - 1]);
    EXPECT_GT(windows[0], ChannelWindow::kDefault);
    EXPECT_EQ(windows.back(), ChannelWindow::kMost);
}

TEST(ChannelWindow, AfterAQuietSpellABurstIsMeasuredOverTheWholeSpell)
{
    WindowBudget budget(64 * MiB);
    ChannelWindow window(budget);
    window.opened(rtt, 0ms);
    // Ten round trips of nothing, then a few megabytes: a slow pace, not a full window's.
    window.taken(4 * MiB);
    EXPECT_EQ(window.update(10 * rtt, false, 0), std::nullopt);
    EXPECT_EQ(window.window(), ChannelWindow::kDefault);
}

TEST(ChannelWindow, ChannelsShareTheBudgetAndGiveItBackAsTheyEnd)
{
    WindowBudget budget(20 * MiB);
    auto first = std::make_unique<ChannelWindow>(budget);
    ChannelWindow second(budget), third(budget);
    for (ChannelWindow *w : {first.get(), &second, &third})
        w->opened(rtt, 0ms);
    carry(*first, 40 * MiB, 2);
    carry(second, 40 * MiB, 2);
    carry(third, 40 * MiB, 2);
    EXPECT_EQ(first->window(), ChannelWindow::kMost);
    EXPECT_EQ(second.window(), ChannelWindow::kDefault + 6 * MiB); // what was left
    EXPECT_EQ(third.window(), ChannelWindow::kDefault);            // nothing was
    EXPECT_EQ(budget.left(), 0u);
    first.reset();
    EXPECT_EQ(budget.left(), 14 * MiB);
    carry(third, 40 * MiB, 2, 10 * rtt);
    EXPECT_EQ(third.window(), ChannelWindow::kMost);
    EXPECT_EQ(budget.left(), 0u);
}

TEST(ChannelWindow, ALocalSideThatStopsTakingShrinksTheWindowAndFreesItsGrowthOnceDrained)
{
    WindowBudget budget(64 * MiB);
    ChannelWindow window(budget);
    window.opened(rtt, 0ms);
    Duration now = carry(window, 40 * MiB, 2);
    ASSERT_EQ(window.window(), ChannelWindow::kMost);
    const std::uint64_t full = ChannelWindow::kMost;

    // Waiting less than a round trip is a full socket on its way: nothing changes.
    EXPECT_EQ(window.update(now, true, full), std::nullopt);
    EXPECT_EQ(window.update(now + rtt / 2, true, full), std::nullopt);
    EXPECT_EQ(window.update(now + rtt / 2 + 1ms, false, full), std::nullopt);
    EXPECT_EQ(window.window(), ChannelWindow::kMost);

    // A round trip of waiting: back to the default; what the peer may still send keeps the growth.
    now += rtt;
    window.update(now, true, full);
    EXPECT_EQ(window.update(now + rtt, true, full), std::optional<std::uint32_t>(ChannelWindow::kDefault));
    EXPECT_EQ(window.granted(), full - ChannelWindow::kDefault);
    window.update(now + 2 * rtt, false, ChannelWindow::kDefault + 1);
    EXPECT_EQ(budget.left(), 64 * MiB - (full - ChannelWindow::kDefault));
    // Once it fits the default, the growth goes back.
    window.update(now + 2 * rtt + 1ms, false, ChannelWindow::kDefault);
    EXPECT_EQ(window.granted(), 0u);
    EXPECT_EQ(budget.left(), 64 * MiB);
}

TEST(WindowBudget, NeverGivesMoreThanItHolds)
{
    WindowBudget budget(10);
    EXPECT_EQ(budget.take(4), 4u);
    EXPECT_EQ(budget.take(8), 6u);
    EXPECT_EQ(budget.take(1), 0u);
    budget.give(3);
    EXPECT_EQ(budget.take(5), 3u);
}
} // namespace
