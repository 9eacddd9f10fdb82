// Reading a store's file within the size limit, and keeping an unreadable one aside.

#include "HostileStoreFiles.h"
#include "TestSupport.h"

#include "core/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class StoreFileTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves only this helper, not the calling test. The file is closed, and
    // so flushed, when the helper returns, before a test reads it back.
    void write(const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Must stay declared before path, whose initialiser uses it.
    QTemporaryDir dir{home() + QStringLiteral("/store-file-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("store.json"));
};

TEST_F(StoreFileTest, ReadsWholeFilesUpToTheLimitAndNothingLarger)
{
    EXPECT_TRUE(StoreFile::read(path).isMissing());

    // An empty file counts as read, with no bytes, and not as missing.
    write({});
    EXPECT_EQ(StoreFile::read(path).state(), StoreFile::State::read);
    EXPECT_TRUE(StoreFile::read(path).bytes().isEmpty());

    // Two brackets plus maximumSize - 2 spaces make exactly maximumSize bytes, the largest size
    // accepted. The one extra space written further down makes the file unreadable, and no partial
    // content is returned.
    const QByteArray atLimit = QByteArray("[]") + QByteArray(StoreFile::maximumSize - 2, ' ');
    write(atLimit);
    const StoreFile whole = StoreFile::read(path);
    EXPECT_EQ(whole.state(), StoreFile::State::read);
    EXPECT_TRUE(whole.bytes() == atLimit);

    write(atLimit + ' ');
    const StoreFile tooLarge = StoreFile::read(path);
    EXPECT_TRUE(tooLarge.isUnreadable());
    EXPECT_TRUE(tooLarge.bytes().isEmpty());
}

TEST_F(StoreFileTest, WhatIsNotARegularFileIsUnreadableAndNeverOpened)
{
    // Opening a pipe would wait for a writer; this returning at all is half of the check.
    for (const auto &hostile : hostileStoreFiles()) {
        const std::string name = hostile.name;
        if (name != "folder" && name != "pipe" && name != "linkToItself" && name != "linkToNothing")
            continue;
        // Each kind is made at the same path, so the folder is emptied first.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        hostile.make(path, "[]");
        // The entry itself counts as present, even a link that leads nowhere.
        EXPECT_TRUE(StoreFile::present(path)) << name;
        EXPECT_TRUE(StoreFile::read(path).isUnreadable()) << name;
    }
}

TEST_F(StoreFileTest, KeepingAsideSaysWhetherThePathIsClear)
{
    write("old");
    EXPECT_TRUE(StoreFile::keepAside(path));
    EXPECT_FALSE(StoreFile::present(path));
    const QStringList aside = keptAside(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(entryAt(aside.first()).content, "old");

    EXPECT_TRUE(StoreFile::keepAside(path)) << "nothing there: clear";
    EXPECT_EQ(keptAside(path).size(), 1);

    // This file can be created but not moved, so keepAside must return false and leave it where it
    // is.
    const QString unmovable = dir.filePath(unmovableName());
    QFile file(unmovable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(StoreFile::keepAside(unmovable));
    EXPECT_TRUE(StoreFile::present(unmovable));
}

} // namespace
