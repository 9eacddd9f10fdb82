// How a chat and its pane share a width: presets, the stored width and divider drags, with the
// pane's 320 and the chat's 360 minimums.

#include "chat/panes/PaneSplit.h"

#include <gtest/gtest.h>

namespace {

TEST(PaneSplitTest, PaneWidths)
{
    struct Case {
        double total;
        bool half;
        double stored;
        double want;
    };
    const QList<Case> cases{
        {1200, false, 480, 480},                         // nothing saved: 480
        {600, false, 480, 320},                          // the chat minimum gives way to the pane minimum
        {1001, true, 480, 501},                          // half of 1001, halves away from zero
        {2000, true, 480, 1000}, {900, false, 800, 540}, // leaves the chat 360
        {1200, false, 100, 320},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PaneSplit::paneWidth(c.total, c.half, c.stored), c.want) << c.total << " " << c.half << " " << c.stored;
}

TEST(PaneSplitTest, TheLeastWidthOfAChatWithItsPane)
{
    EXPECT_EQ(PaneSplit::wholeMinimum(true), 681);
    EXPECT_EQ(PaneSplit::wholeMinimum(false), 0);
}

TEST(PaneSplitTest, DraggingTheDivider)
{
    EXPECT_EQ(PaneSplit::dragged(480, -100, 1200), 580); // to the left widens
    EXPECT_EQ(PaneSplit::dragged(480, 1000, 1200), 320);
    EXPECT_EQ(PaneSplit::dragged(480, -1000, 1200), 840);
    EXPECT_EQ(PaneSplit::dragged(480, -1000, 600), 320);
    EXPECT_EQ(PaneSplit::dragged(480, -0.6, 1200), 481);
}

} // namespace
