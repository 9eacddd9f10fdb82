// Attributed text keeps equal neighbouring runs merged, so equal texts compare equal however
// they were built.

#include "TranscriptTestSupport.h"

#include "chat/transcript/AttributedText.h"

#include <gtest/gtest.h>

namespace {

TextAttributes bold()
{
    TextAttributes a;
    a.inlineIntent = InlineIntent::stronglyEmphasized;
    return a;
}

TextAttributes linked(const char *url)
{
    TextAttributes a;
    a.link = QUrl(QString::fromUtf8(url));
    return a;
}

} // namespace

// Equality compares runs, so it works only if neighbouring runs with equal attributes are merged,
// both when appending and when setting attributes.
TEST(AttributedText, EqualTextsCompareEqualHoweverBuilt)
{
    AttributedText pieces;
    pieces.append(u"ab", bold());
    pieces.append(u"cd", bold());
    pieces.append(u"ef", TextAttributes());
    const AttributedText whole = [] {
        AttributedText t(QStringLiteral("abcdef"));
        // The arguments are a start and a length: 0 to 3 become bold, which splits the single run
        // into "abcd" and "ef".
        t.setAttributes(0, 4, bold());
        return t;
    }();
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(qHash(pieces), qHash(whole));
    EXPECT_EQ(pieces.runCount(), 2);

    AttributedText other = whole;
    // Splits "ef" into a linked "e" and a plain "f".
    other.setAttributes(4, 1, linked("https://a"));
    EXPECT_NE(other, whole);
    // Changing the range back merges the runs again.
    other.setAttributes(4, 1, TextAttributes());
    EXPECT_EQ(other, whole);
}

TEST(AttributedText, ModifyRemoveAndMid)
{
    AttributedText text;
    text.append(u"one ", TextAttributes());
    text.append(u"two", bold());
    text.append(u" three", linked("https://x"));

    // Covers positions 2 to 7: "e " of "one ", all of "two" and the space before "three". Each run
    // keeps its other attributes, so bold and link survive.
    text.modify(2, 6, [](TextAttributes &a) { a.strikethrough = true; });
    EXPECT_FALSE(text.attributesAt(1).strikethrough);
    EXPECT_TRUE(text.attributesAt(2).strikethrough);
    EXPECT_TRUE(text.attributesAt(5).strikethrough);
    EXPECT_EQ(text.attributesAt(5).inlineIntent, InlineIntent::stronglyEmphasized);
    EXPECT_TRUE(text.attributesAt(7).link.has_value());
    EXPECT_FALSE(text.attributesAt(8).strikethrough);

    // Positions 4 to 8 touch three runs: bold struck "two", the struck linked space and the
    // unstruck linked "t".
    const AttributedText middle = text.mid(4, 5);
    EXPECT_EQ(middle.string(), QStringLiteral("two t"));
    EXPECT_EQ(middle.runCount(), 3);
    EXPECT_TRUE(middle.attributesAt(4).link.has_value());

    AttributedText cut = text;
    // Drops positions 3 to 7, so old position 8, the "t" of "three", moves to 3.
    cut.remove(3, 5);
    EXPECT_EQ(cut.string(), QStringLiteral("onethree"));
    EXPECT_TRUE(cut.attributesAt(2).strikethrough);
    EXPECT_TRUE(cut.attributesAt(3).link.has_value());
    EXPECT_FALSE(cut.attributesAt(3).strikethrough);
    // The removal left "one"'s struck "e" next to " three"'s unstruck link: nothing merged wrongly.
    EXPECT_EQ(cut.mid(3), text.mid(8));
}
