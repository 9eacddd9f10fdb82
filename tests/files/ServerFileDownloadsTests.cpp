// Downloads of server files named in chats: what each file's state becomes, where the copy is
// written and with which permissions, and the offers per reply block.

#include "files/ServerFileDownloads.h"
#include "files/Transfer.h"

#include "testing/FakeServerFileHost.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using testing_support::wait;
using Kind = ServerFileDownloads::State::Kind;

// Waits (with a generous guard) until the condition holds.
template <typename F>
bool eventually(F condition)
{
    // The guard is in milliseconds, so a condition that never holds fails the test after a minute
    // instead of hanging it.
    QDeadlineTimer guard(60000);
    while (!condition() && !guard.hasExpired()) {
        // Results are delivered through this thread's event loop. Sleeping alone would never let
        // them arrive.
        testing_support::drainEvents();
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition that became true just as the guard ran out
    // still counts. It may run many times and must not change anything.
    return condition();
}

class ServerFileDownloadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.path();
        // Sends the copies to the temporary folder. The path is captured by value, so the callback
        // doesn't depend on the fixture.
        downloads.saveFolder = [path]() -> std::optional<QString> { return path; };
    }

    std::optional<ServerFileDownloads::State> stateOf(const QString &path) const { return downloads.state(server, path); }
    // A path without a state also reads as checking here, so tests that care about a missing state
    // ask stateOf instead.
    Kind kindOf(const QString &path) const
    {
        const auto state = stateOf(path);
        return state ? state->kind : Kind::checking;
    }
    // Returns when the request has been dealt with, which can be before the copy is written; tests
    // follow it with saved() when they need the file.
    void fetch(const QString &path, QStringList candidates = {}, bool open = false, bool confirmed = false)
    {
        wait(downloads.download(path, candidates, server, QStringLiteral("reply-1/c0.b1"), open, confirmed));
    }
    bool saved(const QString &path)
    {
        return eventually([&] { return stateOf(path) && stateOf(path)->kind == Kind::saved; });
    }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    FakeServerFileHost host;
    // Holds a reference to host, so host is declared first: it is built before the downloads and
    // destroyed after them.
    ServerFileDownloads downloads{host};
    QUuid server = QUuid::createUuid();
};
} // namespace

TEST_F(ServerFileDownloadsTest, SavesATransferUnderAFreeNameWithoutAnExecutableBit)
{
    host.ssh->files.insert(QStringLiteral("/srv/app/run.sh"), "#!/bin/sh\necho hi\n");
    host.ssh->files.insert(QStringLiteral("/srv/-rf\nx"), "dash");
    // Takes the name run.sh in the save folder, so the download has to find another one and leave
    // this file alone.
    put(QStringLiteral("run.sh"), "the person's own file");
    QList<QUrl> opened;
    // Replaces the real opening of a file, so the test only records what would have been opened.
    downloads.opener = [&](const QUuid &, const QString &, const QUrl &file) { opened << file; };

    fetch(QStringLiteral("/srv/app/run.sh"), {}, true);
    ASSERT_TRUE(saved(QStringLiteral("/srv/app/run.sh")));
    const QString copy = stateOf(QStringLiteral("/srv/app/run.sh"))->file.toLocalFile();
    // The number goes before the extension, so the copy keeps its file type: run.sh becomes "run
    // (1).sh".
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("run (1).sh"));
    EXPECT_FALSE(QFileInfo(copy).isExecutable());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
    ASSERT_EQ(host.queue.transfers().size(), 1);
    EXPECT_TRUE(host.queue.transfers().first()->title().startsWith(QStringLiteral("run (1).sh → This Computer: ")));
    EXPECT_EQ(downloads.offer(QStringLiteral("reply-1/c0.b1")).size(), 1);

    // A hostile name is saved inside the folder under a name that reads as what it is.
    fetch(QStringLiteral("/srv/-rf\nx"));
    ASSERT_TRUE(saved(QStringLiteral("/srv/-rf\nx")));
    // The leading dash and the line break each become an underscore, so "-rf\nx" is saved as
    // "_rf_x".
    EXPECT_EQ(stateOf(QStringLiteral("/srv/-rf\nx"))->file.toLocalFile(), QDir(folder.path()).filePath(QStringLiteral("_rf_x")));
}

TEST_F(ServerFileDownloadsTest, SaysWhyAFileCannotBeHad)
{
    const QString path = QStringLiteral("/a.txt");
    // The file doesn't exist on the fake server either, yet the message is about the connection:
    // reach is looked at before the file.
    host.reachValue = ServerFileHost::Reach::reconnecting;
    fetch(path);
    EXPECT_EQ(stateOf(path)->message, QStringLiteral("Needs a connection: build box is reconnecting."));
    host.reachValue = ServerFileHost::Reach::offline;
    // Without a name for the server the message falls back to "the server" instead of leaving a
    // gap.
    host.name.reset();
    fetch(path);
    EXPECT_EQ(stateOf(path)->message, QStringLiteral("Needs a connection to the server."));
    host.reachValue = ServerFileHost::Reach::connected;
    host.name = QStringLiteral("build box");
    fetch(path);
    EXPECT_EQ(stateOf(path)->message, QStringLiteral("Couldn't find /a.txt on build box."));
    host.ssh->files.insert(path, "x");
    fetch(path);
    ASSERT_TRUE(saved(path));
    // The file was saved once and has now gone from the server, which gets other words than a path
    // that was never found.
    host.ssh->files.clear();
    fetch(path);
    EXPECT_EQ(stateOf(path)->message, QStringLiteral("That file isn't on build box any more (/a.txt)."));
    host.ssh->refused << QStringLiteral("/etc/shadow");
    fetch(QStringLiteral("/etc/shadow"));
    EXPECT_TRUE(stateOf(QStringLiteral("/etc/shadow"))->message.contains(QStringLiteral("only an administrator can open")));
}

TEST_F(ServerFileDownloadsTest, AFolderShowsInFilesAndALargeFileWaitsForAYes)
{
    host.ssh->folders << QStringLiteral("/srv/app");
    fetch(QStringLiteral("/srv/app"));
    // A folder is handed to Files and leaves no download state behind, so the chat has nothing to
    // show as saved or failed.
    EXPECT_FALSE(stateOf(QStringLiteral("/srv/app")));
    EXPECT_EQ(host.shownFolders, QStringList{QStringLiteral("/srv/app")});

    host.ssh->files.insert(QStringLiteral("/data/edge.iso"), "x");
    // The reported size is set apart from the content, so one byte can pass for a file of exactly
    // the limit.
    host.ssh->reportedSizes.insert(QStringLiteral("/data/edge.iso"), ServerFileDownloads::confirmAbove);
    fetch(QStringLiteral("/data/edge.iso"));
    EXPECT_TRUE(saved(QStringLiteral("/data/edge.iso"))); // the limit itself downloads at once

    const QString huge = QStringLiteral("/data/huge.iso");
    host.ssh->files.insert(huge, "small stand-in");
    // One byte over the limit is the smallest size that asks first, as the comparison is strictly
    // greater.
    host.ssh->reportedSizes.insert(huge, ServerFileDownloads::confirmAbove + 1);
    fetch(huge);
    EXPECT_EQ(kindOf(huge), Kind::confirming);
    EXPECT_EQ(stateOf(huge)->size, ServerFileDownloads::confirmAbove + 1);
    // A no to a file reached only by a download forgets it; after a quiet check it is offered again.
    wait(downloads.confirm(server, huge, false));
    EXPECT_FALSE(stateOf(huge));
    wait(downloads.refresh(huge, {}, server, QStringLiteral("b")));
    EXPECT_EQ(kindOf(huge), Kind::available);
    fetch(huge);
    wait(downloads.confirm(server, huge, false));
    // This time the file had been offered before the download, so a no returns it to available
    // instead of forgetting it.
    EXPECT_EQ(kindOf(huge), Kind::available);
    wait(downloads.confirm(server, huge, true));
    EXPECT_TRUE(saved(huge));
}

TEST_F(ServerFileDownloadsTest, NoSecondTransferWhileOneRunsAndHomeIsPutInForTilde)
{
    host.ssh->files.insert(QStringLiteral("/home/ada/out/log.txt"), "log");
    // Keeps the copy unfinished until the test releases it, so the second request surely arrives
    // while the first is running.
    host.holdCopies = true;
    wait(downloads.download(QStringLiteral("~/out/log.txt"), {QStringLiteral("~/out/log.txt")}, server, QStringLiteral("r/b"),
                            false, false));
    // The state is kept under the full path, not the one with the tilde, so both spellings share
    // one state and one transfer.
    EXPECT_FALSE(stateOf(QStringLiteral("~/out/log.txt")));
    EXPECT_EQ(kindOf(QStringLiteral("/home/ada/out/log.txt")), Kind::running);
    EXPECT_EQ(downloads.offer(QStringLiteral("r/b")).size(), 1);
    fetch(QStringLiteral("/home/ada/out/log.txt"));
    // The second request added neither a copy nor an entry in the queue.
    EXPECT_TRUE(eventually([&] { return host.copies == 1; }));
    EXPECT_EQ(host.queue.transfers().size(), 1);
    // Releases the held copy so that the transfer can end and the state moves from running to
    // saved.
    for (auto &held : host.heldCopies)
        held.fulfil();
    EXPECT_TRUE(saved(QStringLiteral("/home/ada/out/log.txt")));
}

TEST_F(ServerFileDownloadsTest, TheQuietCheckAsksOncePerPathAndKeepsSettledStates)
{
    const QString path = QStringLiteral("/srv/a.ts");
    wait(downloads.refresh(path, {}, server, QStringLiteral("r/b")));
    EXPECT_FALSE(stateOf(path)); // nothing found: not asked again
    // The file appears only after the first check. The second check still leaves no state, which
    // shows that the earlier answer is remembered.
    host.ssh->files.insert(path, "let a = 1");
    wait(downloads.refresh(path, {}, server, QStringLiteral("r/b")));
    EXPECT_FALSE(stateOf(path));
    // After a failed check the next one asks again.
    const QString other = QStringLiteral("/srv/b.ts");
    host.ssh->files.insert(other, "b");
    host.reachValue = ServerFileHost::Reach::connected;
    // A refusal makes the check fail, unlike a plain "not found", so it isn't remembered as an
    // answer and the next check can succeed.
    host.ssh->refused << other;
    wait(downloads.refresh(other, {}, server, QStringLiteral("r/b")));
    EXPECT_FALSE(stateOf(other));
    host.ssh->refused.clear();
    wait(downloads.refresh(other, {}, server, QStringLiteral("r/b")));
    EXPECT_EQ(kindOf(other), Kind::available);
    fetch(other);
    ASSERT_TRUE(saved(other));
    // Forgetting a file also takes it out of the offers of the reply block that named it.
    downloads.forget(server, other);
    EXPECT_TRUE(downloads.offer(QStringLiteral("r/b")).isEmpty());
}

TEST_F(ServerFileDownloadsTest, FollowGivesTheSavedCopyAndFetchesAgainWhenItWasDeleted)
{
    const QString path = QStringLiteral("/srv/a.txt");
    host.ssh->files.insert(path, "one");
    // Unlike download, follow gives the address of the finished copy, so no waiting for the saved
    // state is needed here.
    const auto first = wait(downloads.follow(path, server));
    ASSERT_TRUE(first);
    EXPECT_EQ(host.copies, 1);
    EXPECT_EQ(wait(downloads.follow(path, server)), first);
    // The count is still 1: the second call was answered from the copy on disk.
    EXPECT_EQ(host.copies, 1);
    // The state still says saved, but the file is gone. The next follow has to notice this and
    // copy again, which brings the count to 2.
    QFile::remove(first->toLocalFile());
    const auto again = wait(downloads.follow(path, server));
    ASSERT_TRUE(again);
    EXPECT_EQ(host.copies, 2);
}

TEST_F(ServerFileDownloadsTest, CheckingMarksOnlyFilesWithoutAState)
{
    const QString path = QStringLiteral("/b.txt");
    downloads.beginChecking(server, path, QStringLiteral("r/b"));
    EXPECT_EQ(kindOf(path), Kind::checking);
    fetch(path); // ignored while checking
    EXPECT_EQ(kindOf(path), Kind::checking);
    // Ending the check removes only the mark it made. No answer had been settled, so the file is
    // back to having no state.
    downloads.endChecking(server, path);
    EXPECT_FALSE(stateOf(path));
}
