#include "core/ssh/LocalParts.h"

#include "core/Errors.h"
#include "core/ssh/CopyWords.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace local_files {
namespace {
using copy_plan::Group;
using copy_words::failLocal;
using copy_words::folderOf;
using remote_paths::joined;
using remote_paths::lastName;
const auto partsText = copy_words::text;

// The longest name a folder holds, in bytes, on this computer and on servers alike.
constexpr qsizetype nameLimit = 255;

// A batch's part files are written, then synced, then named, each step on many threads: a file
// system takes many small syncs together at about the cost of one (syncing the whole file system
// instead would wait for whatever else is being written to it), and files are made and named in
// their folders side by side. Every file of the batch is written before any is synced: a file
// synced as soon as it is written makes many small commits of the file system's journal, which
// hold up the writing too (10,000 files of 1 KB took 1.2-1.5 s so, here, on ext4). A file is
// closed once written and opened again to be synced, so that no more files are open at once than
// there are threads syncing. One writer and 64 syncing threads, 256 files a time, took 0.73-0.82 s
// for those 10,000 files; 8 writers, 128 syncing and 8 naming, 1,024 files a time, 0.48-0.51 s.
constexpr size_t writeThreads = 8;
constexpr size_t syncThreads = 128;

// Runs `step` once for each of `count` items on up to `threads` threads, this one among them. A
// thread the system won't start leaves its share to the others.
void inParallel(size_t threads, size_t count, const std::function<void(size_t)> &step)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            step(i);
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min(threads, count);
    for (size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

struct PartSlot {
    const FileFetched *fetched = nullptr;
    std::optional<quint32> mode;
    QString target;
    QString part; // until the file has its name, or its part file is gone
    std::exception_ptr failure;
};

void writePart(PartSlot &slot)
{
    int fd = -1;
    try {
        const std::pair<QString, int> created = local_files::createPart(slot.target);
        slot.part = created.first;
        fd = created.second;
        const QByteArray &bytes = slot.fetched->bytes;
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failLocal(partsText("Couldn't write"), slot.target, n < 0 ? errno : EIO);
            done += n;
        }
        if (slot.mode)
            ::fchmod(fd, *slot.mode & 0777);
        // A file system that writes at closing (a network one) says here what failed.
        const int closed = ::close(std::exchange(fd, -1)) == 0 ? 0 : errno;
        if (closed)
            failLocal(partsText("Couldn't finish writing"), slot.target, closed);
    } catch (...) {
        slot.failure = std::current_exception();
        if (fd >= 0)
            ::close(fd);
    }
}

// Every byte of a written part file onto the disk.
void syncPart(PartSlot &slot)
{
    if (slot.failure)
        return;
    const QByteArray part = slot.part.toLocal8Bit();
    const int fd = ::open(part.constData(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error) {
        try {
            failLocal(partsText("Couldn't finish writing"), slot.target, error);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }
}
} // namespace

// A hidden name beside `target` for its part file, within the limit on a name's length: a long
// name's part file is named from the name's start.
QString partName(const QString &target)
{
    const QString suffix =
        QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 10, 16, QLatin1Char('0'));
    const qsizetype room = nameLimit - 1 - suffix.size();
    const auto length = [](const QString &name) {
        return std::max(remote_names::toBytes(name).size(), name.toLocal8Bit().size());
    };
    QString name = lastName(target);
    while (!name.isEmpty() && length(name) > room)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() && name[name.size() - 2].isHighSurrogate() ? 2 : 1);
    return joined(folderOf(target), QLatin1Char('.') + name + suffix);
}

std::pair<QString, int> createPart(const QString &target)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString part = partName(target);
        const QByteArray encoded = part.toLocal8Bit();
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return {part, fd};
        if (errno != EEXIST)
            failLocal(partsText("Couldn't write in"), folderOf(target), errno);
    }
    throw CoreError::failed(partsText("Couldn't write in %1.").arg(folderOf(target)));
}

void closePart(int fd, const QString &target)
{
    // Every byte must be on the disk before the file counts as copied: on a full disk the last of
    // them fail only as the file is synced and closed.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 || !synced)
        failLocal(partsText("Couldn't finish writing"), target, synced ? errno : syncError);
}

void commitPart(const QString &part, const QString &target, bool replace)
{
    const QByteArray from = part.toLocal8Bit();
    const QByteArray to = target.toLocal8Bit();
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0)
            failLocal(partsText("Couldn't save"), target, errno);
        return;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails the same way on a taken name.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return;
        }
        error = errno;
    }
    if (error == EEXIST)
        throw CoreError::failed(partsText("“%1” already exists.").arg(lastName(target)));
    failLocal(partsText("Couldn't save"), target, error);
}

// Writes a batch of fetched files into part files, syncs them to the disk and gives them their
// names. The files before the first that fails are kept (and any after it that were named by
// then, each whole); that failure is thrown once they are. Files whose size changed are left for
// the caller (their indexes).
QList<qsizetype> saveFetched(const QString &toPath, const Group &batch, const QList<FileFetched> &fetched, bool replace)
{
    QList<qsizetype> changed;
    std::vector<PartSlot> slots;
    std::exception_ptr stop; // a file the server did not give, after those before it
    for (qsizetype i = 0; i < batch.size() && i < fetched.size(); ++i) {
        const FileFetched &f = fetched[i];
        if (!f.started)
            break;
        if (f.failure) {
            stop = std::make_exception_ptr(*f.failure);
            break;
        }
        if (f.changed)
            changed.append(i);
        else
            slots.push_back(PartSlot{&f, batch[i]->mode, joined(toPath, batch[i]->relative), {}, {}});
    }
    inParallel(writeThreads, slots.size(), [&slots](size_t i) { writePart(slots[i]); });
    // Every byte is on the disk before any of the files takes its name.
    inParallel(syncThreads, slots.size(), [&slots](size_t i) { syncPart(slots[i]); });
    size_t failed = slots.size();
    for (size_t i = 0; i < slots.size() && failed == slots.size(); ++i)
        if (slots[i].failure)
            failed = i;
    inParallel(writeThreads, failed, [&slots, replace](size_t i) {
        try {
            local_files::commitPart(slots[i].part, slots[i].target, replace);
            slots[i].part.clear();
        } catch (...) {
            slots[i].failure = std::current_exception();
        }
    });
    std::exception_ptr failure;
    for (PartSlot &slot : slots) {
        if (!slot.part.isEmpty()) {
            const QByteArray part = slot.part.toLocal8Bit();
            ::unlink(part.constData());
        }
        if (!failure)
            failure = slot.failure;
    }
    if (failure)
        std::rethrow_exception(failure);
    if (stop)
        std::rethrow_exception(stop);
    return changed;
}
} // namespace local_files
