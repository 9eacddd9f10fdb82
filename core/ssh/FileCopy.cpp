#include "core/ssh/FileCopy.h"

#include "core/ssh/CopyCounter.h"
#include "core/ssh/CopyPlan.h"
#include "core/ssh/CopyWords.h"
#include "core/ssh/LocalParts.h"
#include "core/ssh/SmallFiles.h"
#include "core/Background.h"
#include "core/Errors.h"
#include "core/ssh/RemoteNames.h"
#include "core/ssh/RemotePaths.h"
#include "core/Log.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/PartWriter.h"
#include "core/ssh/PullStream.h"
#include "core/ssh/ServerFiles.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <atomic>
#include <deque>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {
using copy_plan::batchBytes;
using copy_plan::depth;
using copy_plan::downloadBatchFilesPerFileInFlight;
using copy_plan::Group;
using copy_plan::inBatches;
using copy_plan::leastBatchFiles;
using copy_plan::mostBatchFiles;
using copy_plan::Node;
using copy_plan::smallFileLimit;
using copy_plan::topOf;
using copy_plan::Walk;
using copy_plan::walk;
using copy_words::failLocal;
using copy_words::folderOf;
using local_files::partName;
using local_files::saveFetched;
using remote_paths::joined;
using remote_paths::lastName;
using remote_paths::safeName;
using small_files::downloadSmall;
using small_files::Read;
using small_files::readInto;
using small_files::uploadSmall;
using Counter = CopyCounter;
const auto fileCopyText = copy_words::text;


// What is at a path: none, a file or a folder.
enum class Existing { none, file, folder };

QCoro::Task<Existing> existing(FilePlace place, QString path)
{
    if (place.isThisDevice()) {
        struct stat s;
        const QByteArray encoded = path.toLocal8Bit();
        if (::lstat(encoded.constData(), &s) != 0)
            co_return Existing::none;
        co_return S_ISDIR(s.st_mode) ? Existing::folder : Existing::file;
    }
    // Asked together with the other copies' looks made at about the same time.
    auto finding = place.browser->findSoon(std::move(path));
    const std::optional<FileEntry> entry = co_await std::move(finding);
    if (!entry)
        co_return Existing::none;
    co_return entry->kind == FileEntry::Kind::folder ? Existing::folder : Existing::file;
}

QCoro::Task<void> removeItem(FilePlace place, QString path)
{
    if (place.isThisDevice()) {
        auto work = [path] {
            std::error_code error;
            std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
            if (error)
                throw CoreError::failed(
                    fileCopyText("Couldn't remove %1: %2").arg(path, QString::fromStdString(error.message())));
        };
        auto removing = inBackground(std::move(work));
        co_await std::move(removing);
        co_return;
    }
    co_await place.browser->remove(path);
}

QCoro::Task<void> makeFolderFor(FilePlace place, QString path, std::optional<quint32> mode)
{
    const quint32 bits = (mode.value_or(0755) & 0777) | 0700;
    if (place.isThisDevice()) {
        const QByteArray encoded = path.toLocal8Bit();
        if (::mkdir(encoded.constData(), bits) != 0 && errno != EEXIST)
            failLocal(fileCopyText("Couldn't make the folder"), path, errno);
        co_return;
    }
    const bool there = co_await place.browser->exists(path);
    if (there)
        co_return;
    co_await place.browser->makeFolder(path);
}

// Local to local, on a thread of its own.
void copyLocalFile(const QString &source, const QString &target, bool replace, std::optional<quint32> mode, Counter &counter)
{
    const QByteArray from = source.toLocal8Bit();
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        failLocal(fileCopyText("Couldn't read"), source, errno);
    const auto [part, out] = local_files::createPart(target);
    const QByteArray partPath = part.toLocal8Bit();
    try {
        std::vector<char> buffer(1024 * 1024);
        qint64 sinceReport = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0)
                failLocal(fileCopyText("Couldn't read"), source, errno);
            if (n == 0)
                break;
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(out, buffer.data() + written, size_t(n - written));
                if (w < 0)
                    failLocal(fileCopyText("Couldn't write"), target, errno);
                written += w;
            }
            counter.done += quint64(n);
            sinceReport += n;
            if (sinceReport >= copyStretch) {
                sinceReport = 0;
                counter.report(source);
            }
        }
        ::close(in);
        if (mode)
            ::fchmod(out, *mode & 0777);
        local_files::closePart(out, target);
        local_files::commitPart(part, target, replace);
    } catch (...) {
        ::close(in);
        ::close(out);
        ::unlink(partPath.constData());
        throw;
    }
}

QCoro::Task<void> download(std::shared_ptr<FileBrowser> browser, QString source, QString target, bool replace,
                           std::optional<quint32> mode, Counter *counter)
{
    const int handle = co_await browser->openRead(source);
    const std::pair<QString, int> created = local_files::createPart(target);
    const QString part = created.first;
    const int fd = created.second;
    const QByteArray partPath = part.toLocal8Bit();
    std::exception_ptr failure;
    // The disk takes the bytes on a thread of its own; it has ended before the file is closed.
    const auto writer = std::make_shared<PartWriter>(fd);
    try {
        auto received = std::make_shared<std::atomic<quint64>>(0);
        const QString shown = target;
        const std::function<void(quint64, const char *, qsizetype)> sink =
            [writer, received, shown](quint64 offset, const char *data, qsizetype size) {
                if (const int error = writer->write(offset, data, size))
                    failLocal(fileCopyText("Couldn't write"), shown, error);
                *received += quint64(size);
            };
        bool more = true;
        while (more) {
            const quint64 before = received->load();
            auto stretch = browser->readStretch(handle, copyStretch, sink);
            more = co_await std::move(stretch);
            counter->done += received->load() - before;
            counter->report(source);
        }
        if (const int error = writer->finish())
            failLocal(fileCopyText("Couldn't write"), shown, error);
        writer->stop();
        co_await browser->closeFile(handle);
        if (mode)
            ::fchmod(fd, *mode & 0777);
        local_files::closePart(fd, target);
        local_files::commitPart(part, target, replace);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    writer->stop();
    ::close(fd);
    ::unlink(partPath.constData());
    try {
        co_await browser->closeFile(handle);
    } catch (const std::exception &error) {
        qCInfo(lcSsh) << "closing a server file after a failed copy failed too:" << error.what();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> upload(std::shared_ptr<FileBrowser> browser, QString source, QString target, bool replace,
                         std::optional<quint32> mode, Counter *counter)
{
    const QByteArray from = source.toLocal8Bit();
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failLocal(fileCopyText("Couldn't read"), source, errno);
    struct stat s;
    ::fstat(fd, &s);
    const QString part = partName(target);
    std::optional<int> handle;
    std::exception_ptr failure;
    try {
        handle = co_await browser->createNew(part, 0600, target);
        quint64 offset = 0;
        for (;;) {
            const quint64 before = offset;
            co_await browser->writeFromFile(*handle, fd, offset, copyStretch);
            struct stat now;
            ::fstat(fd, &now);
            offset = std::min<quint64>(quint64(now.st_size), before + copyStretch);
            counter->done += offset - before;
            counter->report(source);
            if (offset - before < quint64(copyStretch))
                break;
        }
        co_await browser->closeFile(*std::exchange(handle, std::nullopt));
        co_await browser->setPermissions(part, mode.value_or(s.st_mode & 0777) & 0777);
        co_await browser->commit(part, target, replace);
        ::close(fd);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    ::close(fd);
    try {
        if (handle)
            co_await browser->closeFile(*handle);
    } catch (const std::exception &error) {
        qCInfo(lcSsh) << "closing a part file after a failed copy failed too:" << error.what();
    }
    if (browser->session() && browser->session()->isOpen())
        co_await browser->removeQuietly(part);
    std::rethrow_exception(failure);
}

QCoro::Task<void> relay(std::shared_ptr<FileBrowser> from, QString source, std::shared_ptr<FileBrowser> to, QString target,
                        bool replace, std::optional<quint32> mode, Counter *counter)
{
    const int in = co_await from->openRead(source);
    const QString part = partName(target);
    std::optional<int> out;
    std::exception_ptr failure;
    try {
        out = co_await to->createNew(part, 0600);
        bool more = true;
        while (more) {
            std::pair<QList<FileBrowser::Piece>, bool> read = co_await from->readPieces(in, copyStretch);
            QList<FileBrowser::Piece> pieces = std::move(read.first);
            more = read.second;
            quint64 bytes = 0;
            for (const auto &piece : pieces)
                bytes += quint64(piece.bytes.size());
            co_await to->write(*out, std::move(pieces));
            counter->done += bytes;
            counter->report(source);
        }
        co_await from->closeFile(in);
        co_await to->closeFile(*std::exchange(out, std::nullopt));
        co_await to->setPermissions(part, mode.value_or(0644) & 0777);
        co_await to->commit(part, target, replace);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await from->closeFile(in);
        if (out)
            co_await to->closeFile(*out);
    } catch (const std::exception &error) {
        qCInfo(lcSsh) << "closing files after a failed copy failed too:" << error.what();
    }
    if (to->session() && to->session()->isOpen())
        co_await to->removeQuietly(part);
    std::rethrow_exception(failure);
}

QCoro::Task<void> copyOne(FilePlace from, QString source, FilePlace to, QString target, bool replace, std::optional<quint32> mode,
                          Counter *counter)
{
    if (from.isThisDevice() && to.isThisDevice()) {
        // The counter is read back once the thread is done; the copy alone touches it meanwhile.
        Counter *shared = counter;
        auto work = [source, target, replace, mode, shared] { copyLocalFile(source, target, replace, mode, *shared); };
        auto copying = inBackground(std::move(work));
        co_await std::move(copying);
    } else if (to.isThisDevice()) {
        co_await download(from.browser, source, target, replace, mode, counter);
    } else if (from.isThisDevice()) {
        co_await upload(to.browser, source, target, replace, mode, counter);
    } else {
        co_await relay(from.browser, source, to.browser, target, replace, mode, counter);
    }
    ++counter->files;
}

// ---- Folders of many files between this computer and a server ----


using LocalFolders = QList<std::pair<QString, std::optional<quint32>>>;

// Folders on this computer, each after the one it is in; one there already is fine.
void makeLocalFolders(const LocalFolders &folders)
{
    for (const auto &[path, mode] : folders) {
        const QByteArray encoded = path.toLocal8Bit();
        if (::mkdir(encoded.constData(), (mode.value_or(0755) & 0777) | 0700) != 0 && errno != EEXIST)
            failLocal(fileCopyText("Couldn't make the folder"), path, errno);
    }
}

// Every folder of the tree on a server, before any file: a level at a time.
QCoro::Task<void> makeFolders(FilePlace place, QString toPath, const QList<Node> &nodes)
{
    std::map<int, QList<std::pair<QString, quint32>>> levels;
    for (const Node &node : nodes)
        if (node.folder)
            levels[depth(node.relative)].append({joined(toPath, node.relative), (node.mode.value_or(0755) & 0777) | 0700});
    for (auto &[level, folders] : levels)
        co_await place.browser->makeFolders(std::move(folders));
}

// Fetches the batches from `browser` one after another, handing each to `take`; the next batch
// comes while `take` works on this one (unless this one came short). The batch already asked for
// is let come (and dropped) before a failure goes on.
using TakeFetched = std::function<QCoro::Task<void>(const Group &, const QList<FileFetched> &)>;
QCoro::Task<void> eachFetched(std::shared_ptr<FileBrowser> browser, QString fromPath, const QList<Group> &batches,
                              TakeFetched take)
{
    const auto fetch = [&](qsizetype b) {
        QList<FileFetch> files;
        files.reserve(batches[b].size());
        for (const Node *node : batches[b])
            files.append(FileFetch{joined(fromPath, node->relative), node->size});
        return browser->fetchFiles(std::move(files));
    };
    std::optional<QCoro::Task<QList<FileFetched>>> coming;
    if (!batches.isEmpty())
        coming.emplace(fetch(0));
    for (qsizetype b = 0; b < batches.size(); ++b) {
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<FileFetched>> arriving = std::move(*coming);
            coming.reset();
            const QList<FileFetched> fetched = co_await std::move(arriving);
            const bool whole = std::all_of(fetched.cbegin(), fetched.cend(),
                                           [](const FileFetched &f) { return f.started && !f.failure; });
            if (whole && b + 1 < batches.size())
                coming.emplace(fetch(b + 1));
            co_await take(batches[b], fetched);
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        if (coming) {
            try {
                co_await std::move(*coming);
            } catch (const std::exception &) {
            }
        }
        std::rethrow_exception(failure);
    }
}

// A folder from a server to this computer as it is listed (see PullStream): its folders are made
// and its small files saved a batch at a time (written, synced, then named) while the rest of the
// tree is still being listed and read, one batch on the disk while the next gathers. Large files,
// and files that changed since they were listed, come one at a time at the end. A failure or a
// stop lets what is in flight end, and what had come whole is saved (unless saving is what
// failed) before the copy says how it went. Returns what the tree left out.
QCoro::Task<QStringList> downloadTree(std::shared_ptr<FileBrowser> browser, QString fromPath, QString toPath, bool replace,
                                      std::optional<quint32> mode, Counter *counter)
{
    auto stream = std::make_shared<PullStream>(fromPath, mode, smallFileLimit);
    std::deque<Node> nodes; // everything found, in the stream's order (never moved once added)
    QStringList skipped;
    QList<const Node *> later;
    struct Gathered {
        LocalFolders folders;
        Group files;
        QList<FileFetched> fetched;
        quint64 bytes = 0;
        bool empty() const { return folders.isEmpty() && files.isEmpty(); }
    };
    Gathered gathering;
    Gathered saved; // what `saving` works on
    std::optional<QCoro::Task<QList<qsizetype>>> saving;
    const qsizetype batchFiles = std::clamp<qsizetype>(downloadBatchFilesPerFileInFlight * browser->filesInFlight(),
                                                       leastBatchFiles, mostBatchFiles);
    bool saveFailed = false;
    QString last = fromPath;

    const auto startSaving = [&] {
        saved = std::exchange(gathering, {});
        auto work = [toPath, folders = saved.folders, files = saved.files, fetched = saved.fetched, replace] {
            makeLocalFolders(folders);
            return saveFetched(toPath, files, fetched, replace);
        };
        saving.emplace(inBackground(std::move(work)));
    };
    const auto finishSaving = [&]() -> QCoro::Task<void> {
        QCoro::Task<QList<qsizetype>> task = std::move(*saving);
        saving.reset();
        std::optional<QList<qsizetype>> saveAnswer;
        try {
            saveAnswer = co_await std::move(task);
        } catch (...) {
            saveFailed = true;
            throw;
        }
        const QList<qsizetype> &changed = *saveAnswer;
        for (qsizetype i = 0; i < saved.files.size(); ++i) {
            if (changed.contains(i)) {
                later.append(saved.files[i]);
                continue;
            }
            counter->done += saved.files[i]->size;
            ++counter->files;
        }
        if (!saved.files.isEmpty())
            last = joined(fromPath, saved.files.last()->relative);
    };

    std::exception_ptr failure;
    bool finished = false;
    try {
        for (;;) {
            if (!finished) {
                PullStream::Step step = co_await browser->pullStep(stream);
                finished = step.finished;
                for (const PullStream::Found &found : step.found) {
                    nodes.push_back(found);
                    counter->total += found.size;
                    if (found.folder)
                        gathering.folders.append({joined(toPath, found.relative), found.mode});
                    else if (found.size > smallFileLimit)
                        later.append(&nodes.back());
                }
                skipped += step.skipped;
                for (PullStream::Read &read : step.read) {
                    const Node *node = &nodes[size_t(read.found)];
                    // A file that changed since it was listed is read the ordinary way.
                    if (read.changed) {
                        later.append(node);
                        continue;
                    }
                    gathering.files.append(node);
                    gathering.bytes += node->size;
                    gathering.fetched.append(FileFetched{true, false, std::move(read.bytes), std::nullopt});
                }
                if (step.failure)
                    throw *step.failure;
            }
            // The disk takes what has come as soon as it is done with the last batch; what is read
            // waits in memory for it up to about a batch.
            const bool over = gathering.files.size() >= batchFiles || gathering.bytes >= batchBytes;
            if (saving && (saving->isReady() || finished || over))
                co_await finishSaving();
            if (!saving && !gathering.empty())
                startSaving();
            if (finished && !saving)
                break;
            // Every stretch, so that a copy stopped is stopped within one.
            counter->report(last);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        stream->stop();
        while (!finished) {
            try {
                finished = (co_await browser->pullStep(stream)).finished;
            } catch (...) {
                break;
            }
        }
        try {
            if (saving)
                co_await finishSaving();
            if (!saveFailed && !gathering.empty()) {
                startSaving();
                co_await finishSaving();
            }
        } catch (const std::exception &e) {
            // The first failure is the one the copy reports; what the disk said after it is logged.
            qCInfo(lcSsh) << "saving what had come after a folder's download failed also failed:" << e.what();
        }
        std::rethrow_exception(failure);
    }
    for (const Node *node : later)
        co_await copyOne(FilePlace::server(browser), joined(fromPath, node->relative), FilePlace::thisDevice(),
                         joined(toPath, node->relative), replace, node->mode, counter);
    co_return skipped;
}

// Counts the files a stretch pushed whole; throws the failure of the first that failed.
void countPushed(const QList<PushStream::Done> &done, Counter *counter)
{
    const PushStream::Done *failed = nullptr;
    for (const PushStream::Done &d : done) {
        if (!d.failure && d.folder)
            continue;
        if (!d.failure) {
            counter->done += d.bytes;
            ++counter->files;
        } else if (!failed || d.index < failed->index) {
            failed = &d;
        }
    }
    if (failed)
        throw *failed->failure;
}

// Counts the pushed files whole on the server; throws the first one's failure.
void countPushed(const QList<FilePush> &pushes, const QList<FilePushed> &pushed, Counter *counter)
{
    for (qsizetype i = 0; i < pushed.size(); ++i) {
        if (!pushed[i].started)
            break;
        if (pushed[i].failure)
            throw *pushed[i].failure;
        counter->done += quint64(pushes[i].bytes.size());
        ++counter->files;
    }
}

// A tree's folders and small files from this computer: read on a thread of their own while the
// server takes them, in stretches that keep the files in flight across them, so that neither a
// level of folders nor a batch of files waits out its last round trip.
QCoro::Task<void> uploadTree(std::shared_ptr<FileBrowser> browser, QString fromPath, QString toPath, bool replace,
                             const QList<Node> &nodes, Counter *counter)
{
    auto stream = std::make_shared<PushStream>(replace);
    auto work = [stream, fromPath, toPath, &nodes] { return readInto(*stream, fromPath, toPath, nodes); };
    auto reading = inBackground(std::move(work));
    std::exception_ptr failure;
    bool finished = false;
    QString last = fromPath;
    try {
        while (!finished) {
            const PushStream::Step step = co_await browser->pushStep(stream);
            finished = step.finished;
            countPushed(step.done, counter);
            if (!step.done.isEmpty())
                last = step.done.last().source;
            // Every stretch, so that a copy stopped is stopped within one.
            counter->report(last);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped part-way: no more files start, and those in flight end (whole, or without their
    // part files) before the copy says how it went.
    stream->stop();
    while (!finished) {
        try {
            finished = (co_await browser->pushStep(stream)).finished;
        } catch (...) {
            break;
        }
    }
    const Read read = co_await std::move(reading);
    if (failure)
        std::rethrow_exception(failure);
    if (read.failure)
        throw *read.failure;
    for (const Node *node : read.large)
        co_await copyOne(FilePlace::thisDevice(), joined(fromPath, node->relative), FilePlace::server(browser),
                         joined(toPath, node->relative), replace, node->mode, counter);
}

// Small files from one server to another: each batch is fetched whole from the one and pushed
// whole to the other, the next batch coming while this one goes. Files before a failed read are
// kept; files whose size changed since the walk are copied the ordinary way.
QCoro::Task<void> relayBatches(std::shared_ptr<FileBrowser> from, std::shared_ptr<FileBrowser> to, QString fromPath,
                               QString toPath, bool replace, const QList<Group> &batches, Counter *counter)
{
    co_await eachFetched(
        from, fromPath, batches, [&](const Group &batch, const QList<FileFetched> &fetched) -> QCoro::Task<void> {
            QList<FilePush> pushes;
            QList<qsizetype> changed;
            std::optional<CoreError> unread;
            for (qsizetype i = 0; i < batch.size() && i < fetched.size(); ++i) {
                const FileFetched &f = fetched[i];
                if (!f.started)
                    break;
                if (f.failure) {
                    unread = f.failure;
                    break;
                }
                if (f.changed) {
                    changed.append(i);
                    continue;
                }
                const QString target = joined(toPath, batch[i]->relative);
                pushes.append(FilePush{partName(target), target, f.bytes, batch[i]->mode.value_or(0644) & 0777});
            }
            auto pushing = to->pushFiles(pushes, replace);
            const QList<FilePushed> pushed = co_await std::move(pushing);
            countPushed(pushes, pushed, counter);
            // The files before one that could not be read are kept.
            if (unread)
                throw *unread;
            for (const qsizetype i : changed)
                co_await copyOne(FilePlace::server(from), joined(fromPath, batch[i]->relative), FilePlace::server(to),
                                 joined(toPath, batch[i]->relative), replace, batch[i]->mode, counter);
            counter->report(joined(fromPath, batch.last()->relative));
        });
}

// A folder from this computer to a server, or between two servers: its folders first (to a
// server from here, together with the files), then its small files in batches and its large ones
// one at a time.
QCoro::Task<void> copyTree(FilePlace from, QString fromPath, FilePlace to, QString toPath, bool replace, const QList<Node> &nodes,
                           Counter *counter)
{
    if (from.isThisDevice()) {
        co_await uploadTree(to.browser, fromPath, toPath, replace, nodes, counter);
    } else {
        co_await makeFolders(to, toPath, nodes);
        const int inFlight = std::min(from.browser->filesInFlight(), to.browser->filesInFlight());
        co_await relayBatches(from.browser, to.browser, fromPath, toPath, replace, inBatches(nodes, inFlight), counter);
    }
    for (const Node &node : nodes)
        if (!node.folder && node.size > smallFileLimit)
            co_await copyOne(from, joined(fromPath, node.relative), to, joined(toPath, node.relative), replace, node.mode,
                             counter);
}
} // namespace

QString copyStoppedText()
{
    return fileCopyText("The copy was stopped.");
}

QCoro::Task<CopyResult> copyFiles(FilePlace from, QString fromPath, FilePlace to, QString toPath, bool replace,
                                  std::shared_ptr<CopyProgress> progress)
{
    // What is at the target is asked while the source is walked (a round trip to a server, the
    // walk on a thread of its own or on the other server), each awaited whatever the other did. A
    // folder that comes here from a server is walked as it comes.
    const bool streamed = !from.isThisDevice() && to.isThisDevice();
    auto checking = existing(to, toPath);
    std::optional<Walk> walking;
    std::exception_ptr walkFailure;
    try {
        std::optional<QCoro::Task<Walk>> looking;
        if (streamed)
            looking.emplace(topOf(from.browser, fromPath));
        else
            looking.emplace(walk(from, fromPath));
        walking = co_await std::move(*looking);
    } catch (...) {
        walkFailure = std::current_exception();
    }
    std::optional<Existing> checked;
    try {
        checked = co_await std::move(checking);
    } catch (...) {
        if (!walkFailure)
            throw;
    }
    if (walkFailure)
        std::rethrow_exception(walkFailure);
    const Walk walked = std::move(*walking);
    const Existing there = *checked;
    const QList<Node> &nodes = walked.nodes;
    Counter counter{std::move(progress)};
    for (const Node &node : nodes)
        counter.total += node.size;
    counter.report(fromPath);

    const Node &top = nodes.first();
    if (there != Existing::none) {
        if (!replace)
            throw CoreError::failed(fileCopyText("“%1” already exists.").arg(lastName(toPath)));
        // A folder copied over a folder goes into it; anything else replaces what is there (a file
        // over a file only once the new one is whole).
        if ((there == Existing::folder) != top.folder)
            co_await removeItem(to, toPath);
    }
    if (top.folder && streamed) {
        const QStringList skipped = co_await downloadTree(from.browser, fromPath, toPath, replace, top.mode, &counter);
        counter.report(QString());
        co_return CopyResult{counter.done, counter.files, skipped};
    }
    const bool uploadsSmall = from.isThisDevice() && !to.isThisDevice() && !top.folder && top.size <= smallFileLimit;
    if (uploadsSmall) {
        auto uploading = uploadSmall(to.browser, fromPath, toPath, replace, top, &counter);
        const bool whole = co_await std::move(uploading);
        if (whole) {
            counter.report(QString());
            co_return CopyResult{counter.done, counter.files, {}};
        }
    }
    if (walked.small) {
        auto downloading = downloadSmall(from.browser, fromPath, toPath, replace, top, &counter);
        const bool whole = co_await std::move(downloading);
        if (whole) {
            counter.report(QString());
            co_return CopyResult{counter.done, counter.files, {}};
        }
    }
    if (top.folder && !(from.isThisDevice() && to.isThisDevice())) {
        co_await copyTree(from, fromPath, to, toPath, replace, nodes, &counter);
        counter.report(QString());
        co_return CopyResult{counter.done, counter.files, walked.skipped};
    }
    for (const Node &node : nodes) {
        const QString source = joined(fromPath, node.relative);
        const QString target = joined(toPath, node.relative);
        if (node.folder)
            co_await makeFolderFor(to, target, node.mode);
        else
            co_await copyOne(from, source, to, target, replace, node.mode, &counter);
    }
    counter.report(QString());
    co_return CopyResult{counter.done, counter.files, walked.skipped};
}

QCoro::Task<QString> freeFileName(FilePlace place, QString folder, QString name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? name
            : n == 1                     ? base + fileCopyText(" copy") + extension
                                         : base + fileCopyText(" copy %1").arg(n) + extension;
        const QString path = joined(folder, candidate);
        const Existing there = co_await existing(place, path);
        if (there == Existing::none)
            co_return path;
    }
}
