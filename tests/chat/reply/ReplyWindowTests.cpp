// Where a long reply's pieces stand, and which of them its view makes.

#include "chat/reply/ReplyWindow.h"

#include <gtest/gtest.h>

namespace {

using Kind = ReplyPieceEstimate::Kind;
using Slot = ReplyWindow::Slot;

// Ten rules 9 points tall, each below a gap of 1: each place is 10 points, the first 9.
ReplyWindow rules(qsizetype count = 10)
{
    ReplyWindow window;
    window.setPieces(QList<ReplyWindow::Shape>(count, ReplyWindow::Shape{Kind::rule, 0, 0, 1, 0}));
    return window;
}

// The pieces whose places meet the band are rows of their own; the others are folded into spaces
// as tall as their places, so that every row stands where its piece does.
TEST(ReplyWindow, MakesThePiecesInTheBandAndSpacesForTheOthers)
{
    const ReplyWindow window = rules();
    EXPECT_EQ(window.total(10), 99);
    EXPECT_EQ(window.top(3), 29);
    EXPECT_EQ(window.slots(10, 30, 50, {}),
              (QList<Slot>{{0, 2, 29, true}, {3, 3, 9, false}, {4, 4, 9, false}, {5, 5, 9, false}, {6, 9, 40, true}}));
    // Kept pieces stand in their places wherever they are; nothing but the shown pieces counts.
    EXPECT_EQ(window.slots(10, 30, 40, {0, 8, 42}),
              (QList<Slot>{{0, 0, 9, false},
                           {1, 2, 20, true},
                           {3, 3, 9, false},
                           {4, 4, 9, false},
                           {5, 7, 30, true},
                           {8, 8, 9, false},
                           {9, 9, 10, true}}));
    EXPECT_EQ(window.slots(4, 1000, 2000, {}), (QList<Slot>{{0, 3, 39, true}}));
    EXPECT_EQ(window.slots(0, 0, 100, {}), QList<Slot>{});
    // Every row's heights add up to the whole.
    double sum = 0;
    for (const Slot &slot : window.slots(10, 55, 56, {2}))
        sum += slot.height + (!slot.space && slot.first > 0 ? 1 : 0);
    EXPECT_EQ(sum, window.total(10));
}

// A measured height replaces the estimate and moves the pieces below; new pieces keep the
// heights of the pieces they are told they were.
TEST(ReplyWindow, MeasuredHeightsMoveThePiecesAndOutliveNewPieces)
{
    ReplyWindow window = rules();
    EXPECT_FALSE(window.measured(2));
    EXPECT_TRUE(window.setMeasured(2, 19));
    EXPECT_FALSE(window.setMeasured(2, 19));
    EXPECT_FALSE(window.setMeasured(42, 19));
    EXPECT_EQ(window.measured(2), 19);
    EXPECT_EQ(window.top(3), 39);
    EXPECT_EQ(window.total(10), 109);
    window.setPieces(QList<ReplyWindow::Shape>(11, ReplyWindow::Shape{Kind::rule, 0, 0, 1, 0}), {-1, 2, 1});
    EXPECT_FALSE(window.measured(0));
    EXPECT_EQ(window.measured(1), 19);
    EXPECT_FALSE(window.measured(2));

    // Estimates follow the width; measured heights do not.
    ReplyWindow text;
    text.setPieces({ReplyWindow::Shape{Kind::text, 5000, 0, 0, 0}, ReplyWindow::Shape{Kind::text, 5000, 0, 12, 0}});
    text.setMeasured(0, 100);
    const double wide = text.height(1);
    text.setWidth(300);
    EXPECT_GT(text.height(1), wide);
    EXPECT_EQ(text.height(0), 100);
}

} // namespace
