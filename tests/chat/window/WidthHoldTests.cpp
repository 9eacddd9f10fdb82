/*
 * Checks how changing widths are snapped to a step and held back while they keep changing.
 * widthFor takes the raw width and returns the one to use: a lone change passes at once, while
 * quick changes get through only once per hold period. When the changes stop, the hold ends by
 * itself, stores the final width in `given` and calls `wake`.
 */
#include "chat/window/WidthHold.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WidthHold, SnapsDownToTheStep)
{
    const struct {
        // 803 / 8 is 100.375, so 100 whole steps give 800. A negative width becomes 0, not -16.
        double width, step, snapped;
    } cases[] = {{803, 8, 800}, {5, 8, 0}, {15, 16, 0}, {16, 16, 16}, {900, 16, 896}, {-4, 16, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(WidthHold::snapped(c.width, c.step), c.snapped) << c.width << "/" << c.step;
}

TEST(WidthHold, ALoneChangePassesStraightThrough)
{
    ScopedManualClock clock;
    WidthHold hold;
    EXPECT_EQ(hold.widthFor(803, 16), 800);
    clock.clock.advanceSeconds(0.5);
    EXPECT_EQ(hold.widthFor(700, 16), 688);
    EXPECT_FALSE(hold.holding());
    // An unbounded width has no step to snap to and must come back unchanged.
    const double infinite = std::numeric_limits<double>::infinity();
    EXPECT_EQ(hold.widthFor(infinite, 16), infinite);
}

TEST(WidthHold, ALiveResizeMovesInStepsAndEndsAtTheFinalWidth)
{
    ScopedManualClock clock;
    WidthHold hold;
    int wakes = 0;
    hold.wake = [&wakes] { ++wakes; };
    double raw = 1000;
    double shown = hold.widthFor(raw, 16);
    double lastChange = 0;
    double elapsed = 0;
    int changes = 0;
    // Sixty changes of 7 points, 0.016 s apart, bring the raw width to 580, which snaps to 576.
    for (int step = 0; step < 60; ++step) {
        clock.clock.advanceSeconds(0.016);
        elapsed += 0.016;
        raw -= 7;
        const double width = hold.widthFor(raw, 16);
        EXPECT_EQ(std::fmod(width, 16), 0);
        if (width != shown) {
            ++changes;
            // The first change has no earlier one to wait for, so only later ones are timed. The
            // 1e-9 absorbs rounding in the summed times.
            if (changes > 1) {
                EXPECT_GE(elapsed - lastChange, WidthHold::holdPeriod - 1e-9) << "at step " << step;
            }
            lastChange = elapsed;
            shown = width;
        }
        EXPECT_TRUE(hold.holding());
    }
    EXPECT_GE(changes, 2);
    EXPECT_LE(changes, 4);
    EXPECT_NE(shown, WidthHold::snapped(raw, 16)) << "held at the end of the drag";
    EXPECT_EQ(wakes, 0);
    clock.clock.advanceSeconds(0.09);
    EXPECT_TRUE(hold.holding());
    clock.clock.advanceSeconds(0.02);
    EXPECT_FALSE(hold.holding());
    EXPECT_EQ(wakes, 1);
    // The final width is in place before widthFor is asked again.
    EXPECT_EQ(hold.given, WidthHold::snapped(raw, 16));
    EXPECT_EQ(hold.widthFor(raw, 16), WidthHold::snapped(raw, 16));
}

} // namespace
