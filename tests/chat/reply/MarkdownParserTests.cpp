// Markdown into blocks: structure, inline marks, task boxes, tables and the limits that keep bad
// input harmless.

#include "ReplyTestSupport.h"

#include "chat/reply/MarkdownParser.h"
#include "chat/reply/ReplyPaths.h"

#include <gtest/gtest.h>

using namespace reply_test;

namespace {

// Feeds Markdown strings to MarkdownParser::parse and checks the blocks that come back. Block
// structure is compared as text: parsed turns a whole result into an outline, so one string covers
// kinds, nesting and order. Inline marks are read instead from the attributes at character
// positions of a paragraph's text. The limit tests take their sizes from the parser's own
// constants and check that withinBudgets and parse agree on each input. No test leaves state for
// another.
QString parsed(const char *markdown)
{
    return outline(MarkdownParser::parse(QString::fromUtf8(markdown)));
}

} // namespace

TEST(MarkdownParser, BlockStructure)
{
    // In an outline two spaces mark one level, and a line feed inside code is written as a
    // backslash and n: the fence holding "ls" and a blank line keeps one line feed of its two.
    // Ordered items carry the number written, so a list starting at 3 gives items 3 and 4. "[x]"
    // without a space after it stays text. A short table row is filled with empty cells up to the
    // header's three columns. A link definition alone gives no block.
    const struct {
        const char *markdown;
        const char *outline;
    } cases[] = {
        {"", ""},
        {"# Title\ntext", "h1 Title\np text\n"},
        {"```sh\nls -la\n```", "code sh: ls -la\n"},
        {"```\nls\n\n```", "code -: ls\\n\n"},
        {"```python norun label=\"a b\"\nx\n```", "code python norun label=\"a b\": x\n"},
        {"    indented\n", "code -: indented\n"},
        {"- [x] done\n- [ ] open\n- plain\n- [x]no space",
         "ul\n  item 1 [x]\n    p done\n  item 2 [ ]\n    p open\n  item 3\n    p plain\n  item 4\n    p [x]no space\n"},
        {"3. three\n4. four", "ol\n  item 3\n    p three\n  item 4\n    p four\n"},
        {"> quoted\n>\n> - item", "quote\n  p quoted\n  ul\n    item 1\n      p item\n"},
        {"- a\n  - b\n    > c", "ul\n  item 1\n    p a\n    ul\n      item 1\n        p b\n        quote\n          p c\n"},
        {"one\n\n---\n\ntwo", "p one\nrule\np two\n"},
        {"| A | B |\n|:-:|--:|\n| 1 | 2 |\n| 3 | 4 |", "table c r\n  | A | B\n  | 1 | 2\n  | 3 | 4\n"},
        {"| A | B | C |\n|---|---|---|\n| | x | |\n| only |", "table l l l\n  | A | B | C\n  |  | x | \n  | only |  | \n"},
        {"<div>\nraw\n</div>", "p <div>\nraw\n</div>\n"},
        {"-\n- x", "ul\n  item 1\n  item 2\n    p x\n"},
        {"[ref]: https://example.com\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(c.markdown), QString::fromUtf8(c.outline)) << c.markdown;
}

TEST(MarkdownParser, InlineMarksLinksAndBreaks)
{
    const auto blocks = MarkdownParser::parse(
        QStringLiteral("plain **strong** *em* ~~gone~~ `code` [link `in`](https://example.com)\nsoft  \nhard"));
    // Stops the test here if the count is wrong, because the first block is read next.
    ASSERT_EQ(blocks.size(), 1);
    const AttributedText &text = blocks[0].as<MarkdownBlockKind::Paragraph>()->text;
    // A soft break reads as a space, a hard break as a line feed.
    EXPECT_EQ(text.string(), QStringLiteral("plain strong em gone code link in soft\nhard"));
    // Finds the first occurrence only, so each word must be unambiguous: a plain "in" would hit
    // the end of "plain" at 3, while "in soft" finds the code span at 31.
    const auto at = [&](const char *word) { return text.attributesAt(text.string().indexOf(QString::fromUtf8(word))); };
    EXPECT_EQ(at("plain").inlineIntent, 0);
    EXPECT_EQ(at("strong").inlineIntent, InlineIntent::stronglyEmphasized);
    EXPECT_EQ(at("em ").inlineIntent, InlineIntent::emphasized);
    EXPECT_EQ(at("gone").inlineIntent, InlineIntent::strikethrough);
    EXPECT_EQ(at("code").inlineIntent, InlineIntent::code);
    EXPECT_EQ(at("code").background, TextColor::named(TextColor::Role::secondary, 0.14));
    EXPECT_FALSE(at("code").link);
    EXPECT_EQ(at("link").link, QUrl(QStringLiteral("https://example.com")));
    // A code span inside a link keeps the link it has.
    EXPECT_EQ(at("in soft").link, QUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(at("in soft").inlineIntent, InlineIntent::code);
    EXPECT_FALSE(at("plain").background);
}

TEST(MarkdownParser, CodeSpansNamingFilesGetTheirPathLink)
{
    const auto blocks = MarkdownParser::parse(QStringLiteral("see `src/app.ts:42` and `notes.md`"));
    const AttributedText &text = blocks[0].as<MarkdownBlockKind::Paragraph>()->text;
    // "see " takes four characters and the backticks are not part of the text, so the first span
    // starts at 4.
    EXPECT_EQ(text.attributesAt(4).link, pathLinkURL(QStringLiteral("src/app.ts:42")));
    // The comparison above would also hold if both sides were empty; this rules that out.
    EXPECT_TRUE(text.attributesAt(4).link);
    // A bare file name, with neither directory nor line number, gets no link.
    EXPECT_FALSE(text.attributesAt(text.string().indexOf(QStringLiteral("notes"))).link);
}

TEST(MarkdownParser, DeepNestingStaysBounded)
{
    // Lists nested by indentation, one marker a line, parse without exhausting the stack; beyond
    // the nesting limit an item's content is kept as plain text.
    QString list;
    // Item i is indented by 2 * i spaces, which puts it inside item i - 1; the last one, x59, has
    // 118 spaces before its marker.
    for (int i = 0; i < 60; ++i)
        list += QStringLiteral("  ").repeated(i) + QStringLiteral("- x%1\n").arg(i);
    auto blocks = MarkdownParser::parse(list);
    int depth = 0;
    // Walks down the last block of the last item, counting the lists passed. An item holds its own
    // paragraph first and the nested list after it, hence last().
    while (!blocks.isEmpty()) {
        const auto *inner = blocks.last().as<MarkdownBlockKind::List>();
        if (!inner)
            break;
        // inner points into the list replaced here, so it must not be used after this line.
        blocks = inner->items.last().blocks;
        ++depth;
    }
    EXPECT_EQ(depth, MarkdownParser::maxNesting);
    ASSERT_FALSE(blocks.isEmpty());
    ASSERT_TRUE(blocks.last().as<MarkdownBlockKind::Paragraph>());
    // x59 is the innermost item, so finding it shows that the text below the limit was kept.
    EXPECT_TRUE(blocks.last().as<MarkdownBlockKind::Paragraph>()->text.string().contains(QStringLiteral("x59")));

    // 4,000 mirrored delimiters stand on each side of the x. Only a single paragraph that still
    // contains the x is asked for, not which marks it ends up with.
    const QString emphasis = QStringLiteral("*_").repeated(2000) + QStringLiteral("x") + QStringLiteral("_*").repeated(2000);
    const auto nested = MarkdownParser::parse(emphasis);
    ASSERT_EQ(nested.size(), 1);
    EXPECT_TRUE(nested[0].as<MarkdownBlockKind::Paragraph>()->text.string().contains(QLatin1Char('x')));
}

// Inputs on which the parser's time grows much faster than the text, and tables whose cells
// multiply, are never parsed past their budgets: they come back as written, in one block of
// plain text. Just within a budget they are parsed as usual.
TEST(MarkdownParser, TextPastABudgetIsShownAsWritten)
{
    // The header counts as a row of cells: table(4, maxCells / 4 - 1) holds 4 * (maxCells / 4)
    // cells, and one more body row goes past the limit.
    const auto table = [](int columns, int rows) {
        QString text = QStringLiteral("|h").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(columns)
            + QStringLiteral("|\n");
        for (int r = 0; r < rows; ++r)
            text += QStringLiteral("|c").repeated(columns) + QStringLiteral("|\n");
        return text;
    };
    // 32 characters repeated 2,100 times make 67,200, with no brackets or pipes, so length alone
    // puts it past a budget. The fenced case below is longer, at 120,000 characters and more, and
    // still passes.
    const QString prose = QStringLiteral("Some words of a long paragraph. ").repeated(2100);
    const struct {
        const char *name;
        QString text;
        bool within;
    } cases[] = {
        {"quotes opened on one line, at the limit", QStringLiteral("> ").repeated(MarkdownParser::maxNesting) + "x", true},
        {"quotes opened on one line, past it", QStringLiteral(">").repeated(MarkdownParser::maxNesting + 1) + "x", false},
        {"list markers opened on one line, past it", QStringLiteral("- ").repeated(MarkdownParser::maxNesting + 1) + "x", false},
        {"deep quotes, then emphasis", QStringLiteral(">").repeated(20000) + QStringLiteral("a*").repeated(20000), false},
        {"columns at the limit", table(MarkdownParser::maxColumns, 2), true},
        {"columns past it", table(MarkdownParser::maxColumns + 1, 2), false},
        {"a header of 1,500 columns with rows of one cell", table(1500, 0) + QStringLiteral("|b|\n").repeated(1500), false},
        {"cells at the limit", table(4, MarkdownParser::maxCells / 4 - 1), true},
        {"cells past it", table(4, MarkdownParser::maxCells / 4), false},
        {"a body row of thousands of cells", QStringLiteral("|a|\n|-|\n") + QStringLiteral("|").repeated(40000), false},
        {"pipes in prose", QStringLiteral("a | b ").repeated(200), true},
        {"brackets at the limit", QStringLiteral("[a] ").repeated(MarkdownParser::maxBrackets), true},
        {"runs of picture brackets", QStringLiteral("![[]()").repeated(40000), false},
        {"prose past the length", prose, false},
        {"a long fenced block counts no length, brackets or pipes",
         QStringLiteral("```\n") + QStringLiteral("[|] ").repeated(30000) + QStringLiteral("\n```\n"), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MarkdownParser::withinBudgets(c.text), c.within) << c.name;
        const auto blocks = MarkdownParser::parse(c.text);
        ASSERT_FALSE(blocks.isEmpty()) << c.name;
        const auto *code = blocks.first().as<MarkdownBlockKind::Code>();
        // A fenced block without a language is also a single Code block, but its text lacks the
        // fence lines. Comparing with the whole input tells it apart from text returned as
        // written.
        const bool asWritten = blocks.size() == 1 && code && !code->language && code->text == c.text;
        EXPECT_EQ(asWritten, !c.within) << c.name;
    }
}
