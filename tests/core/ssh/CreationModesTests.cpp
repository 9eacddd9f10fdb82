// What an upload learns of the modes a server gives the files it creates: only what a file of
// the same mode, created where the same rules hold, was seen to get counts as kept.

#include "core/ssh/CreationModes.h"

#include <gtest/gtest.h>

using Keeps = CreationModes::Keeps;

TEST(CreationModesTest, AModeCountsAsKeptOnlyWhereAFileWasSeenToKeepIt)
{
    CreationModes modes;
    const QString top = QStringLiteral("/home/u/dst");
    EXPECT_EQ(modes.keeps(top, 0644), Keeps::unknown);
    EXPECT_TRUE(modes.startLearning(top, 0644));
    EXPECT_FALSE(modes.startLearning(top, 0644)); // asked once
    EXPECT_EQ(modes.keeps(top, 0644), Keeps::unknown);
    modes.learnt(top, 0644, 0100644);
    EXPECT_EQ(modes.keeps(top, 0644), Keeps::yes);

    // A mask took bits off, the server would not say, or it gave more than asked.
    EXPECT_TRUE(modes.startLearning(top, 0666));
    modes.learnt(top, 0666, 0100644);
    modes.learnt(top, 0600, std::nullopt);
    modes.learnt(top, 0640, 0100644);
    for (const quint32 mode : {0666u, 0600u, 0640u})
        EXPECT_EQ(modes.keeps(top, mode), Keeps::no) << mode;
    EXPECT_EQ(modes.keeps(top, 0755), Keeps::unknown);

    // A folder the upload made, and one inside it, create as the folder they were made in; a
    // folder that was there already (its own default ACL, say) is learnt anew.
    modes.made(top + QStringLiteral("/a"), top);
    modes.made(top + QStringLiteral("/a/b"), top + QStringLiteral("/a"));
    EXPECT_EQ(modes.keeps(top + QStringLiteral("/a/b"), 0644), Keeps::yes);
    EXPECT_EQ(modes.keeps(top + QStringLiteral("/a"), 0666), Keeps::no);
    EXPECT_FALSE(modes.startLearning(top + QStringLiteral("/a/b"), 0644));
    EXPECT_EQ(modes.keeps(top + QStringLiteral("/there"), 0644), Keeps::unknown);
    EXPECT_EQ(modes.keeps(QStringLiteral("/home/u"), 0644), Keeps::unknown);
}

TEST(CreationModesTest, TheFolderOfAPath)
{
    EXPECT_EQ(CreationModes::folderOf(QStringLiteral("/home/u/f")), QStringLiteral("/home/u"));
    EXPECT_EQ(CreationModes::folderOf(QStringLiteral("/f")), QStringLiteral("/"));
    EXPECT_EQ(CreationModes::folderOf(QStringLiteral("f")), QString());
}
