// The counter of this device's writes, as its file keeps it: a version is never given twice, also
// across restarts, and a run of writes does not save before each of them.

#include "core/sync/AppliedVersions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppliedVersions, AVersionIsNeverGivenTwiceAndARunOfWritesSavesOnceABlock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("versions.json"));
    const QString account = QStringLiteral("account-1");
    AppliedVersions versions;
    versions.load(path, account);
    const qint64 first = versions.next(QStringLiteral("desk")).clock;
    EXPECT_FALSE(versions.counterKept()) << "nothing is kept before the first save";
    ASSERT_TRUE(versions.save());
    EXPECT_TRUE(versions.counterKept());

    // A block's worth go without a save; the one past it asks for one.
    qint64 last = first;
    for (qint64 i = 0; i < AppliedVersions::counterBlock; ++i) {
        last = versions.next(QStringLiteral("desk")).clock;
        EXPECT_TRUE(versions.counterKept()) << i;
    }
    EXPECT_EQ(last, first + AppliedVersions::counterBlock);
    versions.next(QStringLiteral("desk"));
    EXPECT_FALSE(versions.counterKept());

    // Restarted without a save since: the next version is above every one given, and what the
    // device learnt of the account's format stays learnt.
    versions.setMoved();
    ASSERT_TRUE(versions.save());
    last = versions.next(QStringLiteral("desk")).clock;
    AppliedVersions restarted;
    restarted.load(path, account);
    EXPECT_TRUE(restarted.moved());
    EXPECT_FALSE(restarted.migrated());
    EXPECT_TRUE(restarted.counterKept());
    EXPECT_GT(restarted.next(QStringLiteral("desk")).clock, last);

    // Another device's write past the kept counter takes this device's past it too: saved first.
    ASSERT_TRUE(restarted.save());
    restarted.apply(QStringLiteral("server"), QStringLiteral("S1"), {last + 1000, QStringLiteral("laptop")});
    EXPECT_GT(restarted.next(QStringLiteral("desk")).clock, last + 1000);
    EXPECT_FALSE(restarted.counterKept());

    // A file that can't be written keeps nothing.
    AppliedVersions unwritable;
    unwritable.load(dir.filePath(QStringLiteral("missing/folder/versions.json")), account);
    unwritable.next(QStringLiteral("desk"));
    EXPECT_FALSE(unwritable.save());
    EXPECT_FALSE(unwritable.counterKept());
}
