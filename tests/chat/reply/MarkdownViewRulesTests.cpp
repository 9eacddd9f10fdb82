// What the Markdown block views draw: the find keys of chunks, blocks and list items, the list
// markers, what follows the zoom, and which view draws replies.

#include "chat/reply/MarkdownViewRules.h"
#include "core/Defaults.h"

#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace MarkdownViewRules;

// Checks the rules the Markdown views draw by, as plain function calls without building a view.
// Keys and list markers are compared as values, sizes at several zooms, and a paragraph through
// the attributes of the run that textRun makes. The choice of view for replies is read from a
// Defaults object on a temporary file, so no real settings take part.
TEST(MarkdownViewRules, KeysNameEveryTextByItsPosition)
{
    EXPECT_EQ(chunkKey(0), QStringLiteral("c0"));
    EXPECT_EQ(blockKey(chunkKey(0), 2), QStringLiteral("c0.b2"));
    // A key extends its parent's key by a dot, a letter and a position counted from zero: chunk 0,
    // its block 2, that block's item 0.
    EXPECT_EQ(itemKey(blockKey(QStringLiteral("c0"), 2), 0), QStringLiteral("c0.b2.i0"));
    EXPECT_EQ(blockKey(itemKey(QStringLiteral("c1.b0"), 3), 1), QStringLiteral("c1.b0.i3.b1"));
}

TEST(MarkdownViewRules, ListMarkersByKindOrderAndDepth)
{
    const auto item = [](int ordinal, std::optional<bool> checked) {
        MarkdownListItem i;
        i.ordinal = ordinal;
        i.checked = checked;
        return i;
    };
    // Bullets change with depth up to 2 and then stay the same, while numbers ignore depth. U+FE0E
    // asks for the text form of the small square instead of an emoji. A checked value, even false,
    // replaces the bullet or number with a box.
    const struct {
        bool ordered;
        MarkdownListItem item;
        int depth;
        ListMarker marker;
    } cases[] = {
        {false, item(1, {}), 0, {QStringLiteral("\u2022"), {}, false, false}},
        {false, item(1, {}), 1, {QStringLiteral("\u25E6"), {}, false, false}},
        {false, item(1, {}), 2, {QStringLiteral("\u25AA\uFE0E"), {}, false, false}},
        {false, item(1, {}), 3, {QStringLiteral("\u25AA\uFE0E"), {}, false, false}},
        {true, item(3, {}), 0, {QStringLiteral("3."), {}, false, true}},
        {true, item(12, {}), 2, {QStringLiteral("12."), {}, false, true}},
        // A task item shows its box, trailing in an ordered list.
        {true, item(1, true), 0, {{}, QStringLiteral("checkmark.square.fill"), true, true}},
        {false, item(1, false), 1, {{}, QStringLiteral("square"), false, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listMarker(c.ordered, c.item, c.depth), c.marker) << c.ordered << " " << c.item.ordinal << " " << c.depth;
}

TEST(MarkdownViewRules, OnlyTheFontsAndLineSpacingFollowTheZoom)
{
    EXPECT_DOUBLE_EQ(bodySize(1), 14);
    EXPECT_DOUBLE_EQ(bodySize(1.5), 21);
    EXPECT_DOUBLE_EQ(lineSpacing(1.5), 9);
    EXPECT_DOUBLE_EQ(headingTopPadding(1), 6);
    EXPECT_DOUBLE_EQ(headingTopPadding(2), 6);
    EXPECT_DOUBLE_EQ(headingTopPadding(3), 2);

    // A paragraph's run: its text keyed by its block, at the zoomed size and line spacing.
    const AttributedText text(QStringLiteral("Hello world"));
    // The size is passed already zoomed, and the zoom is passed again for the line spacing: 14 *
    // 1.5 gives 21 and the spacing comes to 9.
    const ReplyRun run = textRun(text, QStringLiteral("c0.b1"), bodySize(1.5), TextFont::Weight::regular, 1.5, false, true);
    const AttributedText shown = run.text();
    EXPECT_EQ(shown.string(), QStringLiteral("Hello world"));
    EXPECT_EQ(run.length, shown.length());
    // The first run's attributes are dereferenced next, so an empty result has to end the test
    // here.
    ASSERT_FALSE(shown.runs().isEmpty());
    const TextAttributes &first = *shown.runs().first().attributes;
    EXPECT_EQ(first.leaf, QStringLiteral("c0.b1"));
    ASSERT_TRUE(first.font);
    EXPECT_DOUBLE_EQ(first.font->pointSize, 21);
    ASSERT_TRUE(first.paragraph);
    EXPECT_DOUBLE_EQ(first.paragraph->lineSpacing, 9);
}

TEST(MarkdownViewRules, RepliesAreNativeUnlessTheSettingSaysFalse)
{
    // Declared before defaults so that the directory is removed only after defaults is gone.
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    EXPECT_TRUE(nativeReplies(defaults)) << "absent";
    defaults.setValue(QStringLiteral("replies.textKit"), false);
    EXPECT_FALSE(nativeReplies(defaults));
    defaults.setValue(QStringLiteral("replies.textKit"), true);
    EXPECT_TRUE(nativeReplies(defaults));
    // The string "false" is not the Boolean false, so it does not switch native replies off.
    defaults.setValue(QStringLiteral("replies.textKit"), QStringLiteral("false"));
    EXPECT_TRUE(nativeReplies(defaults)) << "not a flag: as if absent";
}

} // namespace
