// Downloads of server files named in chats: what each file's state becomes, where the copy is
// written and with which permissions, and the offers per reply block.

#include "files/ServerFileDownloads.h"
#include "files/Transfer.h"

#include "testing/FakeServerFileHost.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::wait;
using Kind = ServerFileDownloads::State::Kind;

using FakeHost = FakeServerFileHost;

class ServerFileDownloadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        downloads.setSaveFolder(folder.path());
    }

    std::optional<ServerFileDownloads::State> stateOf(const QString &path) const { return downloads.state(server, path); }
    void fetch(const QString &path, QStringList alternatives = {}, bool open = false, bool confirmed = false)
    {
        wait(downloads.fetch(path, alternatives, server, QStringLiteral("reply-1/c0.b1"), open, confirmed));
    }

    QTemporaryDir folder;
    FakeHost host;
    ServerFileDownloads downloads{host};
    QUuid server = QUuid::createUuid();
};

TEST_F(ServerFileDownloadsTest, SavesTheFileUnderAFreeNameWithoutAnExecutableBit)
{
    host.ssh->files.insert(QStringLiteral("/srv/app/run.sh"), "#!/bin/sh\necho hi\n");
    QFile existing(QDir(folder.path()).filePath(QStringLiteral("run.sh")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the person's own file");
    existing.close();
    QList<QUrl> opened;
    downloads.setOpener([&](const QUuid &, const QString &, const QUrl &file) { opened << file; });

    fetch(QStringLiteral("/srv/app/run.sh"), {}, true);

    const auto state = stateOf(QStringLiteral("/srv/app/run.sh"));
    ASSERT_TRUE(state);
    ASSERT_EQ(state->kind, Kind::saved) << state->message.toStdString();
    const QString saved = state->file.toLocalFile();
    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("run 2.sh"));
    QFile copy(saved);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("#!/bin/sh\necho hi\n"));
    EXPECT_EQ(copy.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ExeUser),
              QFileDevice::Permissions());
    EXPECT_TRUE(copy.permissions() & QFileDevice::ReadOther);
    // The file the person already had is untouched, and no partial file is left behind.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("the person's own file"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(opened, QList<QUrl>{state->file});
    EXPECT_EQ(downloads.offeredKeys(QStringLiteral("reply-1/c0.b1")).size(), 1);
}

TEST_F(ServerFileDownloadsTest, ReadsALargeFileInStretches)
{
    QByteArray big(int(ServerFileDownloads::chunkBytes * 2 + 17), 'a');
    big[int(ServerFileDownloads::chunkBytes)] = 'b';
    host.ssh->files.insert(QStringLiteral("/data/big.bin"), big);

    fetch(QStringLiteral("/data/big.bin"));

    const auto state = stateOf(QStringLiteral("/data/big.bin"));
    ASSERT_TRUE(state && state->kind == Kind::saved);
    QFile copy(state->file.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), big);
    EXPECT_EQ(host.ssh->fileReads, 3);
}

TEST_F(ServerFileDownloadsTest, StoppingEndsTheTransferAndLeavesNoFile)
{
    host.ssh->files.insert(QStringLiteral("/data/big.bin"), QByteArray(int(ServerFileDownloads::chunkBytes * 3), 'a'));
    QObject::connect(&downloads, &ServerFileDownloads::changed, [&] {
        const auto state = stateOf(QStringLiteral("/data/big.bin"));
        if (state && state->transfer) {
            QObject::connect(state->transfer, &Transfer::changed, state->transfer, [this, t = state->transfer] {
                if (t->done() > 0)
                    downloads.stop(server, QStringLiteral("/data/big.bin"));
            });
        }
    });

    fetch(QStringLiteral("/data/big.bin"));

    const auto state = stateOf(QStringLiteral("/data/big.bin"));
    ASSERT_TRUE(state && state->kind == Kind::running && state->transfer);
    EXPECT_EQ(state->transfer->state(), Transfer::State::stopped);
    EXPECT_EQ(host.ssh->fileReads, 1);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ServerFileDownloadsTest, SaysWhyAFileCannotBeHad)
{
    host.reachValue = ServerFileHost::Reach::reconnecting;
    fetch(QStringLiteral("/a.txt"));
    EXPECT_EQ(stateOf(QStringLiteral("/a.txt"))->message, QStringLiteral("Needs a connection: build box is reconnecting."));

    host.reachValue = ServerFileHost::Reach::offline;
    host.name.reset();
    fetch(QStringLiteral("/a.txt"));
    EXPECT_EQ(stateOf(QStringLiteral("/a.txt"))->message, QStringLiteral("Needs a connection to the server."));

    host.reachValue = ServerFileHost::Reach::connected;
    host.name = QStringLiteral("build box");
    fetch(QStringLiteral("/a.txt"));
    EXPECT_EQ(stateOf(QStringLiteral("/a.txt"))->message, QStringLiteral("Couldn't find /a.txt on build box."));

    // A file seen before and gone since says so.
    host.ssh->files.insert(QStringLiteral("/a.txt"), "x");
    fetch(QStringLiteral("/a.txt"));
    ASSERT_EQ(stateOf(QStringLiteral("/a.txt"))->kind, Kind::saved);
    host.ssh->files.clear();
    fetch(QStringLiteral("/a.txt"));
    EXPECT_EQ(stateOf(QStringLiteral("/a.txt"))->message, QStringLiteral("That file isn't on build box any more (/a.txt)."));

    host.ssh->refused << QStringLiteral("/etc/shadow");
    fetch(QStringLiteral("/etc/shadow"));
    EXPECT_EQ(stateOf(QStringLiteral("/etc/shadow"))->message, QStringLiteral("only an administrator can open /etc/shadow"));
}

TEST_F(ServerFileDownloadsTest, AFolderShowsInFilesAndALargeFileWaitsForAYes)
{
    host.ssh->folders << QStringLiteral("/srv/app");
    fetch(QStringLiteral("/srv/app"));
    EXPECT_FALSE(stateOf(QStringLiteral("/srv/app")));
    EXPECT_EQ(host.shownFolders, QStringList{QStringLiteral("/srv/app")});

    host.ssh->files.insert(QStringLiteral("/data/huge.iso"), "small stand-in");
    host.ssh->reportedSizes.insert(QStringLiteral("/data/huge.iso"), ServerFileDownloads::confirmAbove + 1);
    fetch(QStringLiteral("/data/huge.iso"));
    EXPECT_EQ(stateOf(QStringLiteral("/data/huge.iso"))->kind, Kind::confirming);
    EXPECT_EQ(host.ssh->fileReads, 0);

    wait(downloads.answer(server, QStringLiteral("/data/huge.iso"), false));
    EXPECT_EQ(*stateOf(QStringLiteral("/data/huge.iso")), ServerFileDownloads::State::available(ServerFileDownloads::confirmAbove + 1));

    fetch(QStringLiteral("/data/huge.iso"));
    wait(downloads.answer(server, QStringLiteral("/data/huge.iso"), true));
    EXPECT_EQ(stateOf(QStringLiteral("/data/huge.iso"))->kind, Kind::saved);
}

TEST_F(ServerFileDownloadsTest, TakesTheFirstAlternativeThatExistsWithHomeExpanded)
{
    host.ssh->files.insert(QStringLiteral("/home/ada/notes.md"), "# notes");
    const auto found = wait(downloads.locate(QStringLiteral("/srv/notes.md"),
                                             {QStringLiteral("/srv/notes.md"), QStringLiteral("~/notes.md")}, server));
    EXPECT_EQ(found, QStringLiteral("/home/ada/notes.md"));

    host.ssh->folders << QStringLiteral("/srv");
    EXPECT_FALSE(wait(downloads.locate(QStringLiteral("/srv"), {}, server)));
    host.reachValue = ServerFileHost::Reach::offline;
    EXPECT_FALSE(wait(downloads.locate(QStringLiteral("/home/ada/notes.md"), {}, server)));
    EXPECT_TRUE(downloads.blocks().isEmpty());
}

TEST_F(ServerFileDownloadsTest, RefreshOffersExistingFilesOnlyAndKeepsASavedOne)
{
    host.ssh->files.insert(QStringLiteral("/srv/a.ts"), "let a = 1");
    wait(downloads.refresh(QStringLiteral("/srv/a.ts"), {}, server, QStringLiteral("r/c0.b0")));
    wait(downloads.refresh(QStringLiteral("/srv/missing.ts"), {}, server, QStringLiteral("r/c0.b0")));
    EXPECT_EQ(*stateOf(QStringLiteral("/srv/a.ts")), ServerFileDownloads::State::available(9));
    EXPECT_FALSE(stateOf(QStringLiteral("/srv/missing.ts")));
    ASSERT_EQ(downloads.offeredKeys(QStringLiteral("r/c0.b0")).size(), 1);

    host.reachValue = ServerFileHost::Reach::offline;
    wait(downloads.refresh(QStringLiteral("/srv/b.ts"), {}, server, QStringLiteral("r/c0.b0")));
    EXPECT_FALSE(stateOf(QStringLiteral("/srv/b.ts")));
    host.reachValue = ServerFileHost::Reach::connected;

    fetch(QStringLiteral("/srv/a.ts"));
    ASSERT_EQ(stateOf(QStringLiteral("/srv/a.ts"))->kind, Kind::saved);
    wait(downloads.refresh(QStringLiteral("/srv/a.ts"), {}, server, QStringLiteral("r/c0.b0")));
    EXPECT_EQ(stateOf(QStringLiteral("/srv/a.ts"))->kind, Kind::saved);
}

TEST_F(ServerFileDownloadsTest, FollowGivesTheSavedCopyAndFetchesAgainWhenItWasDeleted)
{
    host.ssh->files.insert(QStringLiteral("/srv/a.txt"), "one");
    const auto first = wait(downloads.follow(QStringLiteral("/srv/a.txt"), server));
    ASSERT_TRUE(first);
    EXPECT_EQ(wait(downloads.follow(QStringLiteral("/srv/a.txt"), server)), first);
    EXPECT_EQ(host.ssh->fileReads, 1);

    QFile::remove(first->toLocalFile());
    const auto again = wait(downloads.follow(QStringLiteral("/srv/a.txt"), server));
    ASSERT_TRUE(again);
    EXPECT_TRUE(QFileInfo::exists(again->toLocalFile()));
    EXPECT_EQ(host.ssh->fileReads, 2);

    host.ssh->files.clear();
    downloads.forget(server, QStringLiteral("/srv/a.txt"));
    EXPECT_FALSE(wait(downloads.follow(QStringLiteral("/srv/a.txt"), server)));
}

TEST_F(ServerFileDownloadsTest, CheckingMarksOnlyFilesWithoutAState)
{
    downloads.markChecking(QStringLiteral("/a.txt"), server, QStringLiteral("r/c0.b0"));
    EXPECT_EQ(stateOf(QStringLiteral("/a.txt"))->kind, Kind::checking);
    downloads.clearChecking(QStringLiteral("/a.txt"), server);
    EXPECT_FALSE(stateOf(QStringLiteral("/a.txt")));

    host.ssh->files.insert(QStringLiteral("/b.txt"), "b");
    fetch(QStringLiteral("/b.txt"));
    downloads.markChecking(QStringLiteral("/b.txt"), server, QStringLiteral("r/c0.b0"));
    downloads.clearChecking(QStringLiteral("/b.txt"), server);
    EXPECT_EQ(stateOf(QStringLiteral("/b.txt"))->kind, Kind::saved);
}

} // namespace
