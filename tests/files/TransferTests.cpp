// Transfers, the queue and the transfer run on this computer, on the manual clock.

#include "FullDisk.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "files/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// ASSERT_TRUE returns from this helper alone, so after a failed open the calling test still goes
// on. The QFile destructor closes the file, so the bytes are there for other readers once the
// helper returns.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty bytes, so the caller's comparison fails instead of
// the test stopping here.
QByteArray read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class TransferTest : public ::testing::Test {
protected:
    // Declared before the queue, so the manual clock is in place when the queue is built and is
    // still there when the queue is destroyed.
    ScopedManualClock time;
    QTemporaryDir dir;
    TransferQueue queue;

    // Puts the transfer in the queue before the job starts and blocks until the job has ended, so
    // a caller can check state and files at once. Tests go on reading the returned pointer, so an
    // ended transfer has to stay alive in the queue.
    Transfer *run(TransferJob job, int *done = nullptr)
    {
        auto *transfer = new Transfer(QStringLiteral("job"), job.isMove);
        queue.insert(transfer);
        job.transfer = transfer;
        job.queue = &queue;
        if (done)
            job.onDone = [done] { ++*done; };
        testing_support::wait(runTransfer(job));
        return transfer;
    }
    TransferJob local(const QString &from, const QString &to, bool move = false, bool replace = false)
    {
        TransferJob job;
        job.from = FileLocation::thisDevice();
        job.to = FileLocation::thisDevice();
        job.fromPath = dir.filePath(from);
        job.toPath = dir.filePath(to);
        job.isMove = move;
        job.replace = replace;
        return job;
    }
};
} // namespace

TEST_F(TransferTest, FractionAndRate)
{
    Transfer transfer(QStringLiteral("t"));
    EXPECT_EQ(transfer.fraction(), 0);
    // 30 done of a total of 20 would be 1.5, so the fraction is capped at 1.
    transfer.update(30, 20, QStringLiteral("f"));
    EXPECT_EQ(transfer.fraction(), 1);
    // 0.4 s is too early for a rate and gives 0. At 0.4 + 0.6 = 1 s it is 30 / 1 = 30.
    time.clock.advanceSeconds(0.4);
    EXPECT_EQ(transfer.rate(), 0);
    time.clock.advanceSeconds(0.6);
    EXPECT_DOUBLE_EQ(transfer.rate(), 30);
    transfer.finish(Transfer::State::finished);
    // The rate is frozen at the finish: were time still counted, 30 over 6 s would give 5.
    time.clock.advanceSeconds(5);
    EXPECT_DOUBLE_EQ(transfer.rate(), 30);
}

TEST_F(TransferTest, CopiesAndMovesOnThisComputerWithTheirEnds)
{
    write(dir.filePath("a.txt"), "alpha");
    int done = 0;
    Transfer *copy = run(local("a.txt", "b.txt"), &done);
    EXPECT_EQ(copy->state(), Transfer::State::finished);
    EXPECT_EQ(copy->done(), 5);
    EXPECT_EQ(copy->total(), 5);
    EXPECT_TRUE(copy->file().isEmpty());
    EXPECT_EQ(read(dir.filePath("b.txt")), "alpha");
    EXPECT_EQ(done, 1);

    // A move onto a taken name fails with the file's own sentence and moves nothing.
    Transfer *refused = run(local("a.txt", "b.txt", true), &done);
    EXPECT_EQ(refused->state(), Transfer::State::failed);
    EXPECT_EQ(refused->message(), QStringLiteral("“b.txt” already exists."));
    EXPECT_TRUE(QFile::exists(dir.filePath("a.txt")));
    // The counter stays at 1 because onDone runs for a finished transfer and not for a failed one.
    EXPECT_EQ(done, 1);
    // With replace, the item there goes first.
    write(dir.filePath("b.txt"), "old");
    EXPECT_EQ(run(local("a.txt", "b.txt", true, true), &done)->state(), Transfer::State::finished);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));
    EXPECT_EQ(read(dir.filePath("b.txt")), "alpha");

    // The newest is first and ended ones stay listed.
    EXPECT_EQ(queue.transfers().size(), 3);
    EXPECT_EQ(queue.transfers().first()->state(), Transfer::State::finished);
    EXPECT_EQ(queue.transfers().last(), copy);
}

TEST_F(TransferTest, AStopEndsTheTransferStoppedWithoutItsFile)
{
    write(dir.filePath("big.bin"), QByteArray(20 * 1024 * 1024, 'x'));
    int done = 0;
    auto *transfer = new Transfer(QStringLiteral("big"));
    queue.insert(transfer);
    // Stopped before the job starts, so the outcome doesn't depend on how fast 20 MiB are copied.
    transfer->stop();
    TransferJob job = local("big.bin", "copy.bin");
    job.transfer = transfer;
    job.queue = &queue;
    job.onDone = [&] { ++done; };
    testing_support::wait(runTransfer(job));
    EXPECT_EQ(transfer->state(), Transfer::State::stopped);
    EXPECT_TRUE(transfer->finishedAt().has_value());
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.bin")));
    // QDir::Hidden is needed to list a partial file whose name begins with a dot; without it such
    // a leftover would go unnoticed.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(TransferTest, TheLastEndedIsAnnouncedForFourSeconds)
{
    write(dir.filePath("a"), "a");
    Transfer *first = run(local("a", "b"));
    EXPECT_EQ(queue.lastEnded(), first);
    // The first ends at 0 s and the second at 2 s. The check at 4.5 s is past the first one's four
    // seconds but 2.5 s into the second's; at 6.5 s both are over.
    time.clock.advanceSeconds(2);
    Transfer *second = run(local("a", "c"));
    EXPECT_EQ(queue.lastEnded(), second);
    // The first one's four seconds end without clearing the second.
    time.clock.advanceSeconds(2.5);
    testing_support::drainEvents();
    EXPECT_EQ(queue.lastEnded(), second);
    time.clock.advanceSeconds(2);
    testing_support::drainEvents();
    EXPECT_EQ(queue.lastEnded(), nullptr);
}

TEST_F(TransferTest, AFullDiskFailsTheCopyAndLeavesNoPartialFile)
{
    write(dir.filePath("report.bin"), QByteArray(12 * 1024, 'r'));
    // Declared outside the block so the result can be checked after the disk object has gone out
    // of scope.
    Transfer *transfer = nullptr;
    {
        // Two thirds fit; the rest fails as it is written or synced.
        testing_support::FullDisk disk(8192);
        transfer = run(local("report.bin", "copy.bin"));
    }
    EXPECT_EQ(transfer->state(), Transfer::State::failed);
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.bin")));
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(TransferTest, AFolderGoesWithoutWhatLeadsNowhereAndSaysWhatItLeftOut)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("tree")));
    write(dir.filePath("tree/a.txt"), "alpha");
    // The link's target is relative, so it is looked up inside "tree", where nothing has that
    // name. The pipe is neither file nor folder, and opening one to read would block until a
    // writer came.
    ASSERT_EQ(::symlink("missing", QFile::encodeName(dir.filePath("tree/gone")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("tree/pipe")).constData(), 0644), 0);

    Transfer *copy = run(local("tree", "copy"));
    EXPECT_EQ(copy->state(), Transfer::State::finished);
    EXPECT_EQ(read(dir.filePath("copy/a.txt")), "alpha");
    EXPECT_TRUE(
        copy->message().startsWith(QStringLiteral("2 items were left out: they lead nowhere or aren't files or folders (")))
        << copy->message().toStdString();
    // The names are looked for separately, so their order inside the brackets is left open.
    EXPECT_TRUE(copy->message().contains(QStringLiteral("“gone”")) && copy->message().contains(QStringLiteral("“pipe”")));

    // One that left nothing out says nothing more.
    EXPECT_TRUE(run(local("copy", "again"))->message().isEmpty());
}
