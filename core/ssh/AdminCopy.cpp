// FileBrowser::copyAsAdministrator: a server file or folder copied to this computer through sudo,
// each file streamed into a part file that takes its name once whole.

#include "core/Errors.h"
#include "core/ssh/RemotePaths.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/LocalParts.h"
#include "core/ssh/RemoteScripts.h"
#include "core/ssh/ServerFiles.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using remote_paths::joined;
using remote_paths::lastName;
QString adminCopyText(const char *text)
{
    return QCoreApplication::translate("FileCopy", text);
}


// The sentence of a sudo outcome that is not the bytes.
[[noreturn]] void failWith(const AdminFileRead &read, const QString &path)
{
    // Most kinds have a sentence of their own; `bytes`, which the callers rule out beforehand,
    // would fall to the general one at the end.
    switch (read.kind) {
    case AdminFileRead::Kind::bytes:
        break;
    case AdminFileRead::Kind::sudoText:
        if (read.text.isEmpty())
            throw CoreError::failed(adminCopyText("sudo couldn't read %1.").arg(lastName(path)));
        throw CoreError::failed(adminCopyText("sudo couldn't read %1: %2").arg(lastName(path), read.text));
    case AdminFileRead::Kind::tooMuch:
        throw CoreError::failed(copyStoppedText());
    case AdminFileRead::Kind::passwordNeeded:
    case AdminFileRead::Kind::passwordRefused:
        throw CoreError::failed(adminCopyText("That password didn't work."));
    case AdminFileRead::Kind::notAllowed:
        throw CoreError::failed(adminCopyText("This account isn't allowed to use sudo here."));
    case AdminFileRead::Kind::noSudo:
        throw CoreError::failed(adminCopyText("This server doesn't have sudo."));
    case AdminFileRead::Kind::terminalRequired:
        throw CoreError::failed(adminCopyText("sudo here only works from a terminal."));
    }
    throw CoreError::failed(adminCopyText("sudo couldn't read %1.").arg(lastName(path)));
}

// Counts for one whole copy, shared by its files so that progress runs on from one file to the
// next. It is held by shared_ptr because the sinks keep it too.
struct Shared {
    // May be null; then nothing is reported and nothing can ask the copy to stop.
    std::shared_ptr<CopyProgress> progress;
    std::atomic<quint64> done{0};
    quint64 total = 0;
};

// Copies one file and returns once it has its final name; a failure while streaming removes the
// part file and is passed on. The parameters are taken by value because they must outlive the
// coroutine's suspension. Without a mode the copy gets 0644; a mode of 0755 becomes 0644, and 0600
// stays 0600.
QCoro::Task<void> streamFile(std::shared_ptr<ServerFiles> session, QString source, QString target, bool replace,
                             std::optional<quint32> mode, std::optional<QString> password, std::shared_ptr<Shared> shared)
{
    const std::pair<QString, int> created = local_files::createPart(target);
    const QString part = created.first;
    const int fd = created.second;
    const QByteArray partPath = part.toLocal8Bit();
    const int out = fd;
    // The sink can only answer true or false, so the errno of a failed write is kept here for the
    // message; 0 means that no write failed.
    auto writeFailed = std::make_shared<std::atomic<int>>(0);
    const QString shown = source;
    const std::function<bool(const char *, qsizetype)> sink = [out, shared, writeFailed, shown](const char *data,
                                                                                                qsizetype size) {
        for (qsizetype written = 0; written < size;) {
            const ssize_t w = ::write(out, data + written, size_t(size - written));
            if (w < 0) {
                *writeFailed = errno;
                return false;
            }
            written += w;
        }
        // fetch_add gives the count from before this chunk, so the test below sees whether the
        // chunk crossed into another stretch. With a stretch of 1000 bytes, say, growing from 900
        // to 1100 goes from 0 to 1 and reports; growing from 1100 to 1500 stays at 1 and does not.
        const quint64 before = shared->done.fetch_add(quint64(size));
        // A report (and a look at the stop flag) every stretch of bytes.
        if (shared->progress && (before / quint64(copyStretch)) != ((before + quint64(size)) / quint64(copyStretch)))
            return shared->progress->report(before + quint64(size), std::max(shared->total, before + quint64(size)), shown);
        return true;
    };
    std::exception_ptr failure;
    try {
        auto reading = session->adminStream(source, password, sink);
        const AdminFileRead read = co_await std::move(reading);
        // Looked at before the kind: a failed write also ends the stream early, and the reason the
        // disk gave must win over the wording for that end.
        if (*writeFailed)
            throw CoreError::failed(
                adminCopyText("Couldn't write %1: %2").arg(target, QString::fromLocal8Bit(strerror(*writeFailed))));
        if (read.kind != AdminFileRead::Kind::bytes)
            failWith(read, source);
        // Nothing copied this way keeps an executable or set-id bit.
        ::fchmod(out, mode.value_or(0644) & 0666);
        local_files::closePart(out, target);
        local_files::commitPart(part, target, replace);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    ::close(out);
    ::unlink(partPath.constData());
    std::rethrow_exception(failure);
}
} // namespace

QCoro::Task<CopyResult> FileBrowser::copyAsAdministrator(QString path, QString to, bool isFolder, quint64 size,
                                                         std::optional<quint32> mode, bool replace,
                                                         std::optional<QString> password, std::shared_ptr<CopyProgress> progress)
{
    const std::shared_ptr<ServerFiles> ssh = session();
    if (!ssh || !ssh->isOpen())
        throw CoreError::notConnected();
    auto shared = std::make_shared<Shared>();
    shared->progress = progress;
    shared->total = size;
    // Used between files, where no sink runs: a false answer from the progress throws and ends the
    // whole copy. The total is raised to what was copied if that is more than was listed, so it
    // never falls below the bytes done.
    const auto report = [&](const QString &file) {
        if (progress && !progress->report(shared->done, std::max(shared->total, quint64(shared->done)), file))
            throw CoreError::failed(copyStoppedText());
    };
    if (!isFolder) {
        report(path);
        // A link's listing gives its own mode (0777): its copy takes the mode of what it leads to.
        if (!mode) {
            // The first item, with an empty relative path, is the thing itself. If it is missing
            // or a folder, the mode stays unset and streamFile falls back to 0644.
            const AdminFileRead found = co_await ssh->adminTree(path, password);
            if (found.kind != AdminFileRead::Kind::bytes)
                failWith(found, path);
            const QList<remote::AdminTreeItem> top = remote::parseAdminTree(found.data);
            if (!top.isEmpty() && top.first().relative.isEmpty() && !top.first().folder)
                mode = top.first().mode;
        }
        co_await streamFile(ssh, path, to, replace, mode, password, shared);
        report(QString());
        co_return CopyResult{shared->done, 1};
    }

    const AdminFileRead tree = co_await ssh->adminTree(path, password);
    if (tree.kind != AdminFileRead::Kind::bytes)
        failWith(tree, path);
    const QList<remote::AdminTreeItem> items = remote::parseAdminTree(tree.data);
    // The caller's size gives way to the sum of the listed files; folders and the top item count
    // as 0.
    shared->total = 0;
    for (const auto &item : items)
        shared->total += item.folder || item.relative.isEmpty() ? 0 : item.size;
    struct stat there;
    const QByteArray target = to.toLocal8Bit();
    // lstat does not follow links, so a link at the target is refused even when it leads to a
    // folder. With `replace` set a real folder is accepted, and the copy is then merged into it.
    if (::lstat(target.constData(), &there) == 0 && !(replace && S_ISDIR(there.st_mode)))
        throw CoreError::failed(adminCopyText("“%1” already exists.").arg(lastName(to)));
    if (::mkdir(target.constData(), 0755) != 0 && errno != EEXIST)
        throw CoreError::failed(
            adminCopyText("Couldn't make the folder %1: %2").arg(to, QString::fromLocal8Bit(strerror(errno))));
    report(path);
    int files = 0;
    // A folder must be listed ahead of what lies in it, because only listed folders are made here.
    // Files already copied stay when a later one fails.
    for (const auto &item : items) {
        if (item.relative.isEmpty())
            continue; // the folder itself, made above
        const QString local = joined(to, item.relative);
        if (item.folder) {
            const QByteArray encoded = local.toLocal8Bit();
            if (::mkdir(encoded.constData(), 0755) != 0 && errno != EEXIST)
                throw CoreError::failed(
                    adminCopyText("Couldn't make the folder %1: %2").arg(local, QString::fromLocal8Bit(strerror(errno))));
            continue;
        }
        co_await streamFile(ssh, joined(path, item.relative), local, replace, item.mode, password, shared);
        ++files;
        report(joined(path, item.relative));
    }
    report(QString());
    co_return CopyResult{shared->done, files};
}
