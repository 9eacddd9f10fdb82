// The height cache of a run of reply text: one measurement per width until the text is edited,
// at most 65 widths, 600 points when no width is offered.

#include "chat/reply/ReplyRunHeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ReplyRunHeights, MeasuresEachWidthOnceUntilTheTextIsEdited)
{
    ReplyRunHeights heights;
    int measured = 0;
    const auto measure = [&](double width) {
        ++measured;
        return 10000.0 / width + 0.2;
    };
    EXPECT_EQ(heights.height(400, measure), 26); // 25.2 rounded up
    EXPECT_EQ(heights.height(400, measure), 26);
    EXPECT_EQ(heights.height(500, measure), 21);
    EXPECT_EQ(measured, 2);
    heights.edited();
    EXPECT_EQ(heights.count(), 0);
    EXPECT_EQ(heights.height(400, measure), 26);
    EXPECT_EQ(measured, 3);
    // A measurement that is no height counts as none.
    EXPECT_EQ(heights.height(7, [](double) { return std::numeric_limits<double>::quiet_NaN(); }), 0);
}

TEST(ReplyRunHeights, TheSixtySixthWidthEmptiesTheCacheFirst)
{
    ReplyRunHeights heights;
    const auto measure = [](double width) { return width; };
    for (int i = 1; i <= 64; ++i)
        heights.height(i, measure);
    EXPECT_EQ(heights.count(), 64);
    heights.height(65, measure);
    EXPECT_EQ(heights.count(), 65);
    // A width already kept is answered without growing the cache.
    heights.height(3, measure);
    EXPECT_EQ(heights.count(), 65);
    heights.height(66, measure);
    EXPECT_EQ(heights.count(), 1);
    int measured = 0;
    heights.height(3, [&](double w) { return ++measured, w; });
    EXPECT_EQ(measured, 1);
}

TEST(ReplyRunHeights, WithoutAProposedWidthARunIsMeasuredAtSixHundred)
{
    struct Case {
        std::optional<double> proposed;
        double width;
    };
    const Case cases[] = {{std::nullopt, 600},
                          {std::numeric_limits<double>::infinity(), 600},
                          {std::numeric_limits<double>::quiet_NaN(), 600},
                          {0, 600},
                          {-5, 600},
                          {320, 320}};
    for (const Case &c : cases)
        EXPECT_EQ(ReplyRunHeights::width(c.proposed), c.width);
}
