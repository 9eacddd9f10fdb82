// The part file's writer thread: bytes land where they belong whatever order and size they come
// in, and a failed write is reported, never lost.

#include "core/ssh/PartWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TEST(PartWriter, PiecesLandWhereTheyBelongInAnyOrderAndSize)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("part")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // More than the writer lets wait, so the writing side waits for the disk on the way.
    const qsizetype size = 3 * PartWriter::mostWaiting + 12345;
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator generator(3);
    for (char &c : content)
        c = char(generator.bounded(256));
    {
        PartWriter writer(fd);
        // The first half in pieces of every size, contiguous; then the second half's pieces of
        // 32 KB from its end back to its start (each one breaks the batch before it).
        const qsizetype half = size / 2;
        qsizetype at = 0;
        for (qsizetype piece = 1; at < half; piece = piece * 3 + 1) {
            const qsizetype n = std::min({piece, half - at, qsizetype(3 * PartWriter::batchBytes)});
            ASSERT_EQ(writer.write(quint64(at), content.constData() + at, n), 0);
            at += n;
            if (piece > PartWriter::batchBytes)
                piece = 1;
        }
        for (qsizetype end = size; end > half;) {
            const qsizetype start = std::max(half, end - 32768);
            ASSERT_EQ(writer.write(quint64(start), content.constData() + start, end - start), 0);
            end = start;
        }
        EXPECT_EQ(writer.finish(), 0);
    }
    ::close(fd);
    QFile written(QString::fromLocal8Bit(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == content);
}

TEST(PartWriter, AFailedWriteIsReportedAndEndsTheWriting)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("part")).toLocal8Bit();
    ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0600));
    const int fd = ::open(path.constData(), O_RDONLY); // every write fails
    ASSERT_GE(fd, 0);
    PartWriter writer(fd);
    const QByteArray bytes(int(PartWriter::batchBytes) + 1, 'x');
    writer.write(0, bytes.constData(), bytes.size());
    EXPECT_EQ(writer.finish(), EBADF);
    EXPECT_EQ(writer.write(quint64(bytes.size()), "y", 1), EBADF) << "nothing more is taken";
    writer.stop();
    ::close(fd);
    EXPECT_EQ(QFile(QString::fromLocal8Bit(path)).size(), 0);
}

TEST(PartWriter, WrittenBatchesLendTheirMemoryToTheNextOnes)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("part")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const qsizetype batch = PartWriter::batchBytes;
    QByteArray content(10 * batch, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / batch);
    {
        PartWriter writer(fd);
        // One batch at a time, each written before the next comes: all of them fit in the first
        // one's memory.
        for (qsizetype at = 0; at < content.size(); at += batch) {
            ASSERT_EQ(writer.write(quint64(at), content.constData() + at, batch / 2), 0);
            ASSERT_EQ(writer.write(quint64(at + batch / 2), content.constData() + at + batch / 2, batch / 2), 0);
            ASSERT_EQ(writer.finish(), 0);
        }
        EXPECT_EQ(writer.batchesAllocated(), 1);
    }
    ::close(fd);
    QFile written(QString::fromLocal8Bit(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == content);
}

TEST(PartWriter, SyncsWhileTheWritesGoOnAndSmallFilesNever)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("part")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const qsizetype every = 2 * PartWriter::batchBytes;
    QByteArray content(12 * PartWriter::batchBytes + 777, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 13 + i / 4096);
    {
        PartWriter writer(fd, every);
        constexpr qsizetype piece = 256 * 1024;
        for (qsizetype at = 0; at < content.size(); at += piece)
            ASSERT_EQ(writer.write(quint64(at), content.constData() + at, std::min(piece, content.size() - at)), 0);
        // A sync is asked for after every two batches written; one asked while another runs is
        // left out, and one not yet begun when the file is finished is dropped, so the syncs on
        // the way are waited for here (a busy machine may not have begun one yet).
        for (int waited = 0; waited < 30000 && writer.syncsDone() == 0; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(writer.syncsDone(), 1);
        EXPECT_EQ(writer.finish(), 0);
    }
    ::close(fd);
    QFile written(QString::fromLocal8Bit(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == content);

    // A file smaller than the stretch between syncs is synced once, by its owner at the end.
    const QByteArray smallPath = dir.filePath(QStringLiteral("small")).toLocal8Bit();
    const int small = ::open(smallPath.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(small, 0);
    {
        PartWriter writer(small, every);
        ASSERT_EQ(writer.write(0, content.constData(), every - 1), 0);
        EXPECT_EQ(writer.finish(), 0);
        EXPECT_EQ(writer.syncsDone(), 0);
    }
    ::close(small);
    EXPECT_EQ(QFile(QString::fromLocal8Bit(smallPath)).size(), every - 1);
}
