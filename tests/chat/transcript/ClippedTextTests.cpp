// Cutting long texts to a line and byte budget, and taking code fences off tool output.

#include "TranscriptTestSupport.h"

#include "chat/transcript/ClippedText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

using Keep = ClippedText::Keep;
// One UTF-16 unit in a QString but three bytes in UTF-8, and those three bytes count against the
// budget.
const QString ellipsisText = QStringLiteral("\u2026");

// Budgets are in UTF-8 bytes, while QString::size() counts UTF-16 units, so the two must not be
// mixed.
qint64 utf8Bytes(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

TEST(ClippedText, LineAndByteBudgets)
{
    const struct {
        const char *name;
        QString text;
        Keep keep;
        qint64 maxLines;
        qint64 maxBytes;
        // Holds the shown text, the total number of lines and the number of hidden ones. In the
        // 8-byte row, "abc" and "def" cost 4 bytes each with their line feeds, so "ghi" no longer
        // fits. An empty text still counts as one line.
        ClippedText expected;
    } cases[] = {
        {"empty", QString(), Keep::head, 12, 16000, {QString(), 1, 0}},
        {"exactly the line budget", QStringLiteral("a\nb\nc"), Keep::head, 3, 100, {QStringLiteral("a\nb\nc"), 3, 0}},
        {"one line over", QStringLiteral("a\nb\nc\nd"), Keep::head, 3, 100, {QStringLiteral("a\nb\nc"), 4, 1}},
        {"a trailing line feed is a last empty line, head",
         QStringLiteral("a\nb\n"),
         Keep::head,
         2,
         100,
         {QStringLiteral("a\nb"), 3, 1}},
        {"a trailing line feed is a last empty line, tail",
         QStringLiteral("a\nb\n"),
         Keep::tail,
         2,
         100,
         {QStringLiteral("b\n"), 3, 1}},
        {"every kept line pays for its line feed",
         QStringLiteral("abc\ndef\nghi"),
         Keep::head,
         10,
         8,
         {QStringLiteral("abc\ndef"), 3, 1}},
        {"tail fits from the end", QStringLiteral("abc\ndef\nghi"), Keep::tail, 10, 8, {QStringLiteral("def\nghi"), 3, 1}},
        {"no lines at all", QStringLiteral("abc\ndef"), Keep::head, 0, 100, {QString(), 2, 2}},
        {"fitting stops at the first line that does not fit",
         QStringLiteral("0123456789\na\nb"),
         Keep::head,
         5,
         8,
         {QStringLiteral("0123") + ellipsisText, 3, 2}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClippedText::clip(c.text, c.keep, c.maxLines, c.maxBytes), c.expected) << c.name;
}

// When not even the first line fits, part of it is shown with an ellipsis on the cut side. That
// part is at most half as many characters as the budget has bytes, and with the ellipsis it must
// fit the budget too.
TEST(ClippedText, AnOverlongLineIsCutInTheMiddle)
{
    QString line;
    for (int i = 0; i < 30000; ++i)
        line.append(QChar(u'a' + i % 26));
    const ClippedText head = ClippedText::clip(line, Keep::head, 12, 16000);
    // Half of 16000 gives 8000 characters; being ASCII, they take 8003 bytes with the ellipsis, so
    // the character limit decides.
    EXPECT_EQ(head.shown, line.left(8000) + ellipsisText);
    EXPECT_EQ(head.totalLines, 1);
    // A line shown only in part counts as hidden, hence one hidden line out of one.
    EXPECT_EQ(head.hiddenLines, 1);
    const ClippedText tail = ClippedText::clip(line, Keep::tail, 12, 16000);
    EXPECT_EQ(tail.shown, ellipsisText + line.right(8000));

    // Wide characters count as user-perceived characters, but the cut never takes more bytes than
    // the budget: 8000 four-byte characters would be twice the budget.
    const QString emoji = QStringLiteral("\U0001F600").repeated(30000);
    for (const Keep keep : {Keep::head, Keep::tail}) {
        const ClippedText cut = ClippedText::clip(emoji, keep, 12, 16000);
        EXPECT_LE(utf8Bytes(cut.shown), 16000);
        // Here the bytes decide: 16000 less 3 for the ellipsis holds 3999 emoji of 4 bytes. Each
        // takes two UTF-16 units, plus one for the ellipsis, which makes 7999.
        EXPECT_EQ(cut.shown.size(), (16000 - 3) / 4 * 2 + 1);
    }
    // A character made of several code points is never split.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(100);
    const ClippedText cut = ClippedText::clip(flags, Keep::head, 1, 40);
    // A flag takes 8 bytes, so the 37 bytes left beside the ellipsis hold four whole flags; the
    // remaining 5 bytes stay unused rather than split one.
    EXPECT_EQ(cut.shown, QStringLiteral("\U0001F1E9\U0001F1EA").repeated(4) + ellipsisText);
}

TEST(ClippedText, ACutOfAHugeLineKeepsWholeCharactersAtBothEnds)
{
    // Only the end of the line that is kept is looked at; where that stretch begins must not split
    // a character: accented letters (a letter and a combining mark), flags (pairs of regional
    // indicators) with and without ASCII before them.
    const QString accented = QStringLiteral("e\u0301");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    for (const QString &unit : {accented, flag, QStringLiteral("x") + flag, QStringLiteral("ab") + accented}) {
        const QString line = unit.repeated(200000 / int(unit.size()));
        for (const Keep keep : {Keep::head, Keep::tail}) {
            const ClippedText cut = ClippedText::clip(line, keep, 12, 1001);
            // Takes off the ellipsis, which stands at the end for head and at the start for tail.
            const QString part = keep == Keep::head ? cut.shown.chopped(1) : cut.shown.mid(1);
            EXPECT_LE(utf8Bytes(cut.shown), 1001);
            // Without this an empty cut would pass all the other checks.
            EXPECT_GT(part.size(), 0);
            EXPECT_TRUE(keep == Keep::head ? line.startsWith(part) : line.endsWith(part));
            // The cut falls between two characters of the whole line.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
            finder.setPosition(keep == Keep::head ? part.size() : line.size() - part.size());
            EXPECT_TRUE(finder.isAtBoundary()) << int(keep) << " " << unit.toStdString();
        }
    }
}

// Lines are split at the line feed alone, so each carriage return stays at the end of its line and
// doesn't count as a line of its own.
TEST(ClippedText, WindowsLineEndsCountTheirLines)
{
    QStringList lines;
    for (int i = 0; i < 250; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString text = lines.join(QStringLiteral("\r\n"));
    const ClippedText cut = ClippedText::clip(text, Keep::head, 200, 16000);
    EXPECT_EQ(cut.totalLines, 250);
    EXPECT_EQ(cut.hiddenLines, 50);
    EXPECT_TRUE(cut.shown.startsWith(QStringLiteral("line 0\r\nline 1\r\n")));
    // The line feed after the last kept line is dropped, but its carriage return is part of the
    // line and remains.
    EXPECT_TRUE(cut.shown.endsWith(QStringLiteral("line 199\r")));
    EXPECT_LE(utf8Bytes(cut.shown), 16000);

    const ClippedText small = ClippedText::clip(QStringLiteral("a\r\nb"), Keep::head, 12, 16000);
    EXPECT_EQ(small.totalLines, 2);
    EXPECT_EQ(small.hiddenLines, 0);
}

TEST(ClippedText, NeverOverTheByteBudget)
{
    // Lines of mixed widths at many budgets: the shown text always fits.
    const QString text = QStringLiteral("h\u00E9llo w\u00F6rld \U0001F600\nsecond line \u4E2D\u6587\nthird");
    // Starts at 0 to cover budgets below 3, where not even the ellipsis fits. The total stays 3
    // whatever is shown.
    for (qint64 budget = 0; budget < 60; ++budget) {
        for (const Keep keep : {Keep::head, Keep::tail}) {
            const ClippedText cut = ClippedText::clip(text, keep, 2, budget);
            EXPECT_LE(utf8Bytes(cut.shown), budget) << budget;
            EXPECT_EQ(cut.totalLines, 3);
        }
    }
}

// A first line that starts with a fence is dropped together with its language word, and so is a
// closing fence with trailing white space. Just one line end goes with the closing fence, so a
// blank line before it leaves "ls\n". A missing closing fence is accepted, and backticks inside a
// line are left alone.
TEST(ClippedText, UnfencedText)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("```sh\nls\n```"), QStringLiteral("ls")},
        {QStringLiteral("```\nls\n\n```  "), QStringLiteral("ls\n")},
        {QStringLiteral("```sh\nls\nmore"), QStringLiteral("ls\nmore")},
        {QStringLiteral("```"), QString()},
        {QStringLiteral("plain\ntext"), QStringLiteral("plain\ntext")},
        {QStringLiteral("```sh\r\nls\r\n```\r"), QStringLiteral("ls")},
        {QStringLiteral("a ``` b"), QStringLiteral("a ``` b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unfencedText(c.text), c.expected) << c.text.toStdString();
}
