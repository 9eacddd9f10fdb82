// What find in chat marks in one item, and the matches of a query in a text.

#include "TranscriptTestSupport.h"

#include "chat/transcript/FindMarks.h"

#include <gtest/gtest.h>

namespace {

// Follows a search from the whole chat down to single characters. findMarks turns the highlight of
// the chat into the marks of one item, currentMatchIn tells whether the current match lies in a
// given leaf, and findRanges finds the places to mark in a text. The helper builds a highlight for
// "login" whose matching items are "a" and "b", with or without a current match.
FindHighlight highlight(std::optional<FindMatch> current = std::nullopt)
{
    return FindHighlight{QStringLiteral("login"), std::move(current), {QStringLiteral("a"), QStringLiteral("b")}};
}

} // namespace

TEST(FindMarks, AnItemGetsMarksOnlyWhenItHoldsAMatch)
{
    EXPECT_EQ(findMarks(std::nullopt, QStringLiteral("a")), std::nullopt);
    // Item "c" is not among the matching items, so it gets no marks although a search is running.
    EXPECT_EQ(findMarks(highlight(), QStringLiteral("c")), std::nullopt);
    const FindMatch current{QStringLiteral("r3"), QStringLiteral("a"), QStringLiteral("title"), 2, false};
    EXPECT_EQ(findMarks(highlight(current), QStringLiteral("a")),
              (FindMarks{QStringLiteral("login"), QStringLiteral("title"), 2}));
    // Another matching item: the query, no current leaf.
    EXPECT_EQ(findMarks(highlight(current), QStringLiteral("b")), (FindMarks{QStringLiteral("login"), std::nullopt, 0}));
}

TEST(FindMarks, TheCurrentMatchLiesInALeafOrItsParts)
{
    const auto marks = [](const char *leaf) {
        return std::optional<FindMarks>(FindMarks{QStringLiteral("x"), QString::fromLatin1(leaf), 0});
    };
    EXPECT_TRUE(currentMatchIn(marks("title"), QStringLiteral("title")));
    // A dot separates a leaf from its parts, so "d0.r12" lies in "d0". A shared beginning is not
    // enough: "d10" is no part of "d1".
    EXPECT_TRUE(currentMatchIn(marks("d0.r12"), QStringLiteral("d0")));
    EXPECT_FALSE(currentMatchIn(marks("titles"), QStringLiteral("title")));
    EXPECT_FALSE(currentMatchIn(marks("d10"), QStringLiteral("d1")));
    EXPECT_FALSE(currentMatchIn(FindMarks{QStringLiteral("x"), std::nullopt, 0}, QStringLiteral("title")));
    EXPECT_FALSE(currentMatchIn(std::nullopt, QStringLiteral("title")));
}

TEST(FindMarks, MatchesIgnoreCaseAndDiacriticsAndDoNotOverlap)
{
    // The index counts from zero, so 1 makes the second match, "CAFE", the current one.
    const FindMarks marks{QStringLiteral("cafe"), QStringLiteral("out"), 1};
    const QString text = QStringLiteral("Café, CAFE and cafe\u0301");
    const auto ranges = findRanges(text, QStringLiteral("out"), marks);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(text.mid(ranges[0].start, ranges[0].length), QStringLiteral("Café"));
    EXPECT_EQ(text.mid(ranges[1].start, ranges[1].length), QStringLiteral("CAFE"));
    // A decomposed accent stays with its letter.
    EXPECT_EQ(text.mid(ranges[2].start, ranges[2].length), QStringLiteral("cafe\u0301"));
    EXPECT_FALSE(ranges[0].current);
    EXPECT_TRUE(ranges[1].current);
    EXPECT_FALSE(ranges[2].current);

    const auto overlapping = findRanges(QStringLiteral("aaaa"), QString(), FindMarks{QStringLiteral("aa"), {}, 0});
    // The search goes on after the end of a match, so "aaaa" holds "aa" at 0 and 2 but not at 1.
    EXPECT_EQ(overlapping.size(), 2);
    EXPECT_TRUE(findRanges(text, QStringLiteral("out"), FindMarks{QString(), QStringLiteral("out"), 0}).isEmpty());
    EXPECT_TRUE(findRanges(text, QStringLiteral("out"), std::nullopt).isEmpty());
}

TEST(FindMarks, TheCurrentMatchCountsWithinItsOwnSegment)
{
    // Two lines of a diff, each a leaf: the second match of "d0.r2" is current, not the second overall.
    const QString text = QStringLiteral("ab ab\nab ab");
    const FindMarks marks{QStringLiteral("ab"), QStringLiteral("d0.r2"), 1};
    // Each segment is a leaf with its start and length; the second starts at 6, after the line
    // feed at 5.
    const auto ranges = findRanges(text, {{QStringLiteral("d0.r1"), 0, 5}, {QStringLiteral("d0.r2"), 6, 5}}, marks);
    ASSERT_EQ(ranges.size(), 4);
    // The matches start at 0, 3, 6 and 9. The count begins anew in "d0.r2", so its index 1 is the
    // match at 9.
    EXPECT_EQ(ranges[3].start, 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ranges[i].current, i == 3) << i;
}
