// The heights reply pieces are given before their views are made.

#include "chat/reply/ReplyPieceEstimate.h"

#include <gtest/gtest.h>

namespace {

using Kind = ReplyPieceEstimate::Kind;

double estimate(Kind kind, qsizetype size, qsizetype breaks = 0, double width = 600)
{
    return ReplyPieceEstimate::height(kind, size, breaks, width, 13);
}

// More text, more lines or rows, or a narrower column give a taller piece; a code block is
// counted to the lines it shows; nothing is ever negative or nothing.
TEST(ReplyPieceEstimate, GrowsWithWhatThePieceHolds)
{
    for (const Kind kind : {Kind::text, Kind::plain}) {
        EXPECT_GT(estimate(kind, 4000), estimate(kind, 400));
        EXPECT_GT(estimate(kind, 400, 10), estimate(kind, 400, 0));
        EXPECT_GT(estimate(kind, 4000, 0, 300), estimate(kind, 4000, 0, 600));
        // A line of text is about a line tall.
        EXPECT_GT(estimate(kind, 20), 10);
        EXPECT_LT(estimate(kind, 20), 40);
        EXPECT_GT(estimate(kind, 4000, 0, 0), 0);
    }
    EXPECT_GT(estimate(Kind::code, 20), estimate(Kind::code, 2));
    EXPECT_EQ(estimate(Kind::code, 5000), estimate(Kind::code, ReplyPieceEstimate::codeLineLimit));
    EXPECT_GT(estimate(Kind::table, 64), estimate(Kind::table, 2));
    for (const Kind kind : {Kind::text, Kind::code, Kind::table, Kind::rule, Kind::cards, Kind::plain})
        EXPECT_GT(estimate(kind, -5, -5, -100), 0);
    EXPECT_EQ(ReplyPieceEstimate::kindNamed(QStringLiteral("table")), Kind::table);
    EXPECT_EQ(ReplyPieceEstimate::kindNamed(QStringLiteral("plain")), Kind::plain);
    EXPECT_EQ(ReplyPieceEstimate::kindNamed(QStringLiteral("nonsense")), Kind::rule);
}

} // namespace
