// The plain text of replies and what the copy row of a turn takes.

#include "ReplyTestSupport.h"

#include "chat/reply/ReplyPlainText.h"

#include <gtest/gtest.h>

// Converts small Markdown samples to plain text and compares the exact characters, line breaks
// included, since these decide how a pasted reply looks.
TEST(ReplyPlainText, BlocksAsWords)
{
    // Numbered lists keep their own start, and nested items are indented by four spaces. U+FE0E
    // after the ticked box asks for the text form of the sign, not the emoji.
    const struct {
        const char *markdown;
        const char *plain;
    } cases[] = {
        {"# Heading\n\nA *styled* [link](https://x.org).", "Heading\n\nA styled link."},
        {"- first\n  - nested\n- second", "\u2022 first\n    \u2022 nested\n\u2022 second"},
        {"3. three\n4. four", "3. three\n4. four"},
        {"- [ ] open\n- [x] done", "\u2610 open\n\u2611\uFE0E done"},
        {"| A | B |\n|---|---|\n| 1 | 2 |", "A\tB\n1\t2"},
        {"```sh\nls -la\n```", "ls -la"},
        {"one\n\n---\n\ntwo", "one\n\ntwo"},
        {"> quoted\n>\n> more", "quoted\n\nmore"},
        {"- item\n\n  second paragraph", "\u2022 item\nsecond paragraph"},
        {"- a\n\n  ---", "\u2022 a\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyPlainText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.plain)) << c.markdown;
}

TEST(ReplyPlainText, TurnCopyRowTexts)
{
    const QStringList replies = {QStringLiteral("First **reply**."), QStringLiteral("---"), QStringLiteral("Second.")};
    // Each reply is converted alone and then joined by a blank line. The rule turns into empty
    // text but keeps both its joints, hence four line breaks.
    EXPECT_EQ(TurnCopy::plainText(replies), QStringLiteral("First reply.\n\n\n\nSecond."));
    EXPECT_EQ(TurnCopy::markdown(replies), QStringLiteral("First **reply**.\n\n---\n\nSecond."));
    // Converted as one document, the rule leaves no gap of its own.
    EXPECT_EQ(replyPlainText(TurnCopy::markdown(replies)), QStringLiteral("First reply.\n\nSecond."));
}
