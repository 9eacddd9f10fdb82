// The height of the output box and when it follows new output.

#include "chat/transcript/OutputBox.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(OutputBox, HeightCountsTheShownLinesUpToTheLimit)
{
    EXPECT_DOUBLE_EQ(OutputBox::height(0, 16, 15), 15 + 18);
    EXPECT_DOUBLE_EQ(OutputBox::height(3, 16, 15), 3 * 15 + 18);
    EXPECT_DOUBLE_EQ(OutputBox::height(500, 16, 15), 16 * 15 + 18);
}

TEST(OutputBox, TheReaderIsAtTheEndWithinTwoLines)
{
    // Text 300 tall, lines 15: the end counts from a visible bottom of 270 on.
    EXPECT_TRUE(OutputBox::atEnd(300, 300, 15));
    EXPECT_TRUE(OutputBox::atEnd(270, 300, 15));
    EXPECT_FALSE(OutputBox::atEnd(269, 300, 15));
}

TEST(OutputBox, TheBoxHoldsTheEndOfALongOutput)
{
    QStringList lines;
    for (int i = 0; i < 4500; ++i)
        lines << QString::number(i);
    const ClippedText clip = ClipBudgets::output.clip(lines.join(u'\n'));
    EXPECT_EQ(clip.totalLines - clip.hiddenLines, 4000);
    EXPECT_TRUE(clip.shown.endsWith(QStringLiteral("\n4499")));
    EXPECT_TRUE(clip.shown.startsWith(QStringLiteral("500\n")));
}
