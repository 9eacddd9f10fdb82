// The network watcher judges only a path that stayed unchanged for the settle time, and reports
// coming back online or moving to another network while online, never going offline.

#include "TestSupport.h"

#include "core/Clock.h"
#include "core/platform/NetworkWatcher.h"

#include <gtest/gtest.h>

namespace {

using Signature = NetworkWatcher::Signature;

// Feeds hand-built path signatures to a watcher on a manual clock and counts its callbacks. The
// fixture first lets a Wi-Fi path settle, so a test starts from a known current path. Tests then
// pair pathChanged with advance, which moves the time and runs the events that fall due.
Signature wifi(const QString &gateway = QStringLiteral("wlan0 192.168.1.1"))
{
    return {true, {QStringLiteral("wlan0 wifi"), gateway, QStringLiteral("IPv4"), QString(), QStringLiteral("DNS")}};
}
Signature wired()
{
    return {true,
            {QStringLiteral("eth0 wired"), QStringLiteral("eth0 10.0.0.1"), QStringLiteral("IPv4"), QString(),
             QStringLiteral("DNS")}};
}
Signature offline()
{
    return {false, {QString(), QString(), QString()}};
}

class NetworkWatcherTest : public ::testing::Test {
protected:
    // Declared before the watcher, so the clock is built first and outlives it.
    ScopedManualClock time;
    NetworkWatcher watcher;
    int changes = 0;

    void SetUp() override
    {
        // Set before the first path goes in, so a report of that path would be counted and fail
        // the first test.
        watcher.onChange = [this] { ++changes; };
        watcher.pathChanged(wifi());
        advance(1.0);
        ASSERT_EQ(watcher.current(), wifi());
    }
    void advance(double s)
    {
        // The clock moves first, so the drained events see the new time.
        time.clock.advanceSeconds(s);
        testing_support::drainEvents();
    }
};

TEST_F(NetworkWatcherTest, TheFirstSettledPathIsKeptWithoutAReport)
{
    EXPECT_EQ(changes, 0);
}

TEST_F(NetworkWatcherTest, APathIsJudgedOnlyAfterItStayedForTheSettleTime)
{
    // Five updates 200 ms apart: one judgement, a second after the last.
    for (int i = 0; i < 5; ++i) {
        // Even turns give wired, odd ones offline, so the last of the five (i = 4) is wired.
        watcher.pathChanged(i % 2 ? offline() : wired());
        advance(0.2);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(watcher.current(), wifi());
    // The loop left 0.2 s after the last update; 0.7 more makes 0.9, still too short, and the next
    // 0.1 reaches the full second.
    advance(0.7);
    EXPECT_EQ(changes, 0);
    advance(0.1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(watcher.current(), wired());
}

TEST_F(NetworkWatcherTest, ReportsComingBackAndMovingButNeverGoingAway)
{
    struct Case {
        const char *what;
        QList<Signature> paths; // each settles before the next
        int reports;
    };
    Signature noDns = wifi();
    // Entry 4 of the route is the DNS mark.
    noDns.route[4].clear();
    const QList<Case> cases{
        {"a drop and return within the settle time", {}, 0},
        {"the network goes away", {offline()}, 0},
        {"it goes away and comes back on the same network", {offline(), wifi()}, 1},
        {"from Wi-Fi to wired while online", {wired()}, 1},
        {"another gateway on the same interface", {wifi(QStringLiteral("wlan0 172.16.0.1"))}, 1},
        {"only DNS support goes", {noDns}, 1},
        {"the same path again", {wifi()}, 0},
    };
    for (const Case &c : cases) {
        changes = 0;
        watcher.pathChanged(wifi());
        advance(1.0);
        // Going back to Wi-Fi from the previous case's path may itself report, so the count starts
        // again here.
        changes = 0;
        // An empty list stands for the short drop: offline lasts 0.5 s and is never judged, and
        // the Wi-Fi that then settles equals the current path.
        if (c.paths.isEmpty()) {
            watcher.pathChanged(offline());
            advance(0.5);
            watcher.pathChanged(wifi());
            advance(1.0);
        }
        for (const Signature &path : c.paths) {
            watcher.pathChanged(path);
            advance(1.0);
        }
        EXPECT_EQ(changes, c.reports) << c.what;
    }
}

} // namespace
