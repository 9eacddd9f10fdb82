/*
 * Carries out file operations on either kind of location. The functions taking a FileLocation
 * branch on serverID: without one they use the local functions or system calls, with one they get
 * a FileBrowser from serverBrowser and await it. Local listings and removals go through
 * inBackground, while the other local calls run on the calling thread. Failures travel as
 * exceptions, except in deleteItems, which returns the first one with its index. The coroutines
 * take their parameters by value, since references could dangle once they suspend.
 */
#include "files/FileOperations.h"

#include "core/Background.h"
#include "core/ssh/FileBrowser.h"
#include "connection/ServerConnection.h"
#include "files/FilesApp.h"
#include "files/ListingBatches.h"
#include "files/LocalFolders.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString fileOperationsText(const char *text)
{
    return QCoreApplication::translate("FileOperations", text);
}

// Callers pass errno as an argument, so it is read before the calls made here for the message can
// change it.
[[noreturn]] void failLocal(const QString &path, int code)
{
    throw LocalFileError(QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(code)), path), code);
}

QCoro::Task<QString> serverHome(QPointer<FilesApp> app, QUuid serverID)
{
    const auto browser = co_await serverBrowser(app, serverID);
    co_return co_await browser->home();
}
} // namespace

FileItem localFileItem(const QString &path)
{
    FileItem item;
    item.path = path;
    item.name = fileName(path);
    const QByteArray encoded = path.toLocal8Bit();
    struct stat l;
    // An entry that vanished or can't be read still yields an item with its name and path, so one
    // such entry does not fail a whole listing.
    if (::lstat(encoded.constData(), &l) != 0)
        return item;
    item.isLink = S_ISLNK(l.st_mode);
    struct stat s = l;
    // Folder flag, time and mode describe what a link leads to, while the size is the link's own.
    // When the target can't be read, as with a dangling link, the link's own data stands in.
    if (item.isLink && ::stat(encoded.constData(), &s) != 0)
        s = l;
    item.isFolder = S_ISDIR(s.st_mode);
    item.size = item.isFolder ? 0 : quint64(l.st_size);
    item.modified = Date::fromUnix(double(s.st_mtim.tv_sec) + double(s.st_mtim.tv_nsec) / 1e9);
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type that
    // st_mode also holds.
    item.mode = quint32(s.st_mode & 07777);
    return item;
}

QList<FileItem> listLocalFolder(const QString &path)
{
    QList<FileItem> items;
    // The batches come in directory order, which is arbitrary, so the sort has to wait until all
    // of them are in.
    listLocalFolder(path, [&items](QList<FileItem> batch) { items.append(std::move(batch)); });
    sortListing(items);
    return items;
}

void listLocalFolder(const QString &path, const std::function<void(QList<FileItem>)> &batch)
{
    const QByteArray encoded = path.toLocal8Bit();
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        failLocal(path, errno);
    QList<FileItem> items;
    while (dirent *e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        items.append(localFileItem(joinedPath(path, QString::fromLocal8Bit(e->d_name))));
        // The exchange hands the full list over and leaves an empty one for the next entries. A
        // folder of 250 entries arrives as 100, 100 and 50; an empty folder never calls batch.
        if (items.size() >= 100)
            batch(std::exchange(items, {}));
    }
    ::closedir(dir);
    if (!items.isEmpty())
        batch(std::move(items));
}

void moveLocalItem(const QString &from, const QString &to)
{
    struct stat s;
    const QByteArray target = to.toLocal8Bit();
    // lstat does not follow links, so a dangling link at the target also counts as existing.
    if (::lstat(target.constData(), &s) == 0)
        throw FileProblem(fileOperationsText("“%1” already exists.").arg(fileName(to)));
    const QByteArray source = from.toLocal8Bit();
    // With RENAME_NOREPLACE the kernel itself refuses an existing target as part of the rename,
    // which covers an item that appeared after the check above.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw FileProblem(fileOperationsText("“%1” already exists.").arg(fileName(to)));
    // EINVAL or ENOSYS can mean that the file system or the kernel does not know the flag; the
    // move is then tried with plain rename.
    if ((errno == EINVAL || errno == ENOSYS) && ::rename(source.constData(), target.constData()) == 0)
        return;
    // Reports the errno of the last call tried. A move to another file system ends here with
    // EXDEV, as rename does not copy.
    failLocal(from, errno);
}

void removeLocalFile(const QString &path)
{
    std::error_code error;
    const std::filesystem::path target(path.toStdString());
    // remove_all does not treat a missing path as an error, so this test is what reports it.
    // symlink_status looks at the link itself, so a dangling link can be removed too.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        failLocal(path, ENOENT);
    // Links are removed, not followed: deleting a link to a folder leaves the folder's content
    // alone.
    std::filesystem::remove_all(target, error);
    if (error)
        failLocal(path, error.value());
}

void setLocalPermissions(const QString &path, quint32 mode)
{
    const QByteArray encoded = path.toLocal8Bit();
    // chmod follows links, so for a link the mode of its target changes.
    if (::chmod(encoded.constData(), mode & 07777) != 0)
        failLocal(path, errno);
}

void makeLocalFolder(const QString &path)
{
    const QByteArray encoded = path.toLocal8Bit();
    // The process's umask narrows this mode: with a umask of 022 the folder gets 0755.
    if (::mkdir(encoded.constData(), 0777) != 0) {
        if (errno == EEXIST)
            throw FileProblem(fileOperationsText("“%1” already exists.").arg(fileName(path)));
        failLocal(path, errno);
    }
}

bool localFileProblem(const std::exception_ptr &error)
{
    // Rethrown because an exception_ptr can only be examined by catching it. A LocalFileError is
    // judged by its errno, other standard exceptions by their wording, and anything else counts as
    // no refusal.
    try {
        std::rethrow_exception(error);
    } catch (const LocalFileError &local) {
        return local.code() == EACCES || local.code() == EPERM;
    } catch (const std::exception &other) {
        const QString text = errorText(other);
        return text.contains(QLatin1String("Operation not permitted")) || text.contains(QLatin1String("Permission denied"));
    } catch (...) {
        return false;
    }
}

QString locationName(const FileLocation &location, FilesApp *app)
{
    if (!location.serverID)
        return fileOperationsText("This Computer");
    // A null app and a server that is no longer known both end in the generic name.
    const auto server = app ? app->server(*location.serverID) : std::nullopt;
    return server ? server->name : fileOperationsText("Server");
}

QString describeLocation(const FileLocation &location, const QString &path, FilesApp *app)
{
    const QString name = locationName(location, app);
    if (!location.serverID) {
        const QString home = userHomeFolder();
        if (path == home)
            return name + QStringLiteral(": ~");
        // The slash belongs to the test: with the home /home/me, the path /home/me2/x must not
        // match. /home/me/docs is shown as "~/docs".
        if (path.startsWith(home + QLatin1Char('/')))
            return name + QStringLiteral(": ~/") + path.mid(home.size() + 1);
    }
    return name + QStringLiteral(": ") + path;
}

QCoro::Task<std::shared_ptr<FileBrowser>> serverBrowser(QPointer<FilesApp> app, QUuid serverID)
{
    // The app may have gone before this body runs; callers then get an exception rather than a
    // null browser.
    if (!app)
        throw CoreError::notConnected();
    co_return co_await app->connection(serverID).openFileBrowser();
}

QCoro::Task<FilePlace> filePlace(FileLocation location, QPointer<FilesApp> app)
{
    if (!location.serverID)
        co_return FilePlace::thisDevice();
    auto opening = serverBrowser(app, *location.serverID);
    std::shared_ptr<FileBrowser> browser = co_await std::move(opening);
    co_return FilePlace::server(std::move(browser));
}

QCoro::Task<QString> startFolder(FileLocation location, QPointer<FilesApp> app)
{
    if (!location.serverID)
        co_return downloadsFolder();
    co_return co_await serverHome(app, *location.serverID);
}

QCoro::Task<QString> homeFolder(FileLocation location, QPointer<FilesApp> app)
{
    if (!location.serverID)
        co_return userHomeFolder();
    co_return co_await serverHome(app, *location.serverID);
}

// Both branches feed the same ListingBatches and return what its finish() gives. They differ in
// the source: a local folder is read within one background job, a server sends its entries in
// pieces through the browser.
QCoro::Task<QList<FileItem>> listFolder(FileLocation location, QString path, QPointer<FilesApp> app,
                                        std::function<void(QList<FileItem>)> soFar)
{
    // Pieces are sorted and merged where they are read; the main thread only gets the results.
    ListingBatches::Shown shown;
    // Without soFar this stays an empty function, and only the final result is delivered.
    if (soFar)
        shown = [soFar](QList<FileItem> items) {
            // Queued to the application object, so soFar runs from the main thread's event loop
            // whichever thread calls shown. Being queued, a call can arrive after the listing has
            // already returned.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [soFar, items = std::move(items)] { soFar(items); }, Qt::QueuedConnection);
        };
    // Shared, because the callbacks that add pieces and the job that finishes them each hold it,
    // and it must live until the last of them is gone.
    auto batches = std::make_shared<ListingBatches>(std::move(shown));
    if (!location.serverID) {
        auto work = [path, batches] {
            listLocalFolder(path, [&](QList<FileItem> items) { batches->add(std::move(items)); });
            return batches->finish();
        };
        auto listing = inBackground(std::move(work));
        co_return co_await std::move(listing);
    }
    auto opening = serverBrowser(app, *location.serverID);
    const std::shared_ptr<FileBrowser> browser = co_await std::move(opening);
    std::function<void(QList<FileEntry>)> piece = [batches](QList<FileEntry> entries) {
        QList<FileItem> items;
        items.reserve(entries.size());
        for (const FileEntry &entry : std::as_const(entries))
            items.append(FileItem::fromEntry(entry));
        batches->add(std::move(items));
    };
    auto listing = browser->list(path, std::move(piece));
    // Entries arrive only through piece. finish() has to wait for the end of the listing, or later
    // pieces would be missing from the result.
    co_await std::move(listing);
    // The last pieces are sorted and merged off the main thread too.
    auto last = [batches] { return batches->finish(); };
    auto whole = inBackground(std::move(last));
    co_return co_await std::move(whole);
}

QCoro::Task<void> checkServerFile(QString path, QUuid serverID, QPointer<FilesApp> app)
{
    const auto browser = co_await serverBrowser(app, serverID);
    // There is no result to look at: a path that can't be opened shows as the exception that probe
    // throws.
    co_await browser->probe(path);
}

QCoro::Task<void> makeFolder(FileLocation location, QString path, QPointer<FilesApp> app)
{
    if (!location.serverID) {
        makeLocalFolder(path);
        co_return;
    }
    const auto browser = co_await serverBrowser(app, *location.serverID);
    co_await browser->makeFolder(path);
}

QCoro::Task<void> deleteItem(FileLocation location, QString path, QPointer<FilesApp> app)
{
    if (!location.serverID) {
        // Removing a large folder can take long, so it runs in the background; the path is
        // captured by value for that thread.
        auto work = [path] { removeLocalFile(path); };
        auto removing = inBackground(std::move(work));
        co_await std::move(removing);
        co_return;
    }
    const auto browser = co_await serverBrowser(app, *location.serverID);
    co_await browser->remove(path);
}

QCoro::Task<std::optional<DeleteFailure>> deleteItems(FileLocation location, QStringList paths, QPointer<FilesApp> app)
{
    if (!location.serverID) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            try {
                co_await deleteItem(location, paths[i], app);
            } catch (...) {
                // Stops at the first failure. If the second of three paths fails, the index is 1,
                // the first is already gone and the third was not touched.
                co_return DeleteFailure{i, std::current_exception()};
            }
        }
        co_return std::nullopt;
    }
    try {
        const auto browser = co_await serverBrowser(app, *location.serverID);
        // All paths go to the browser in one call, which returns a failure of a single path with
        // its index instead of throwing it.
        const std::optional<FileBrowser::RemoveFailure> failed = co_await browser->remove(paths);
        if (failed)
            co_return DeleteFailure{failed->index, failed->error};
    } catch (...) {
        // An exception here, such as a failed connection, names no path, so it is reported under
        // index 0.
        co_return DeleteFailure{0, std::current_exception()};
    }
    co_return std::nullopt;
}

QCoro::Task<bool> itemExists(FileLocation location, QString path, QPointer<FilesApp> app)
{
    if (!location.serverID) {
        struct stat s;
        const QByteArray encoded = path.toLocal8Bit();
        // lstat again, so a dangling link counts as existing, the same as in moveLocalItem.
        co_return ::lstat(encoded.constData(), &s) == 0;
    }
    const auto browser = co_await serverBrowser(app, *location.serverID);
    co_return co_await browser->exists(path);
}

QCoro::Task<QList<bool>> itemsExist(FileLocation location, QStringList paths, QPointer<FilesApp> app)
{
    if (!location.serverID) {
        QList<bool> there;
        for (const QString &path : std::as_const(paths)) {
            struct stat s;
            const QByteArray encoded = path.toLocal8Bit();
            // One answer per path, in the order given; FileCopier::start matches them to its items
            // by index.
            there.append(::lstat(encoded.constData(), &s) == 0);
        }
        co_return there;
    }
    const auto browser = co_await serverBrowser(app, *location.serverID);
    co_return co_await browser->exist(std::move(paths));
}
