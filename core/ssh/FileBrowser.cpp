/*
 * Turns file requests into tasks that run on the session's I/O thread against one shared
 * SftpChannel. Most methods wrap a single channel call in onChannel(); those ending in "Soon" go
 * through the GroupedCalls members, which hand a list of gathered requests to the same kind of
 * channel call. Handles from openRead() and createNew() go back into the read and write methods
 * and at last into closeFile(). A copy to the server fills a part file, closes it, sets its mode
 * and then gives it its name with commit().
 */
#include "core/ssh/FileBrowser.h"

#include "core/Log.h"
#include "core/ssh/LibsshSession.h"
#include "core/ssh/SftpChannel.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {
// Runs `f` on the channel on the session's I/O thread, with the session blocking meanwhile.
template <typename T, typename F>
QCoro::Task<T> onChannel(const std::shared_ptr<SshIo> &io, const std::shared_ptr<SftpChannel> &channel, F f)
{
    // The closure holds its own reference to the channel and owns `f`, so work already handed over
    // does not depend on the browser still being there.
    return onIoThread<T>(
        io, [channel, f = std::move(f)](SshIo &thread) mutable { return thread.blocking([&] { return f(*channel); }); });
}
} // namespace

// Member order matters here: m_io and m_channel are declared ahead of the groups, whose closures
// copy them. The parameters `io` and `channel` have been moved from by then and would be null.
FileBrowser::FileBrowser(std::shared_ptr<SshIo> io, std::shared_ptr<SftpChannel> channel, std::weak_ptr<ServerFiles> session)
    : m_io(std::move(io)),
      m_channel(std::move(channel)),
      m_session(std::move(session)),
      // A group's calls hold the channel, never this browser: a group on its way may outlive it.
      m_entries([io = m_io, channel = m_channel](QList<QString> paths) {
          return onChannel<QList<EntryFound>>(io, channel,
                                              [paths = std::move(paths)](SftpChannel &c) { return c.entries(paths, true); });
      }),
      m_finds([io = m_io, channel = m_channel](QList<QString> paths) {
          // One flag holds for a whole list, so lookups that pass true and those that pass false
          // need a group each.
          return onChannel<QList<EntryFound>>(io, channel,
                                              [paths = std::move(paths)](SftpChannel &c) { return c.entries(paths, false); });
      }),
      m_fetches([io = m_io, channel = m_channel](QList<FileFetch> files) {
          return onChannel<QList<FileFetched>>(io, channel,
                                               [files = std::move(files)](SftpChannel &c) { return c.fetchFiles(files); });
      }),
      m_pushes([io = m_io, channel = m_channel](QList<FilePush> files) {
          return onChannel<QList<FilePushed>>(io, channel,
                                              [files = std::move(files)](SftpChannel &c) { return c.pushFiles(files, false); });
      }),
      m_replacingPushes([io = m_io, channel = m_channel](QList<FilePush> files) {
          // pushFiles() likewise takes one replace flag per list: pushes that may replace a file
          // are never gathered with those that may not.
          return onChannel<QList<FilePushed>>(io, channel,
                                              [files = std::move(files)](SftpChannel &c) { return c.pushFiles(files, true); });
      })
{}

// The posted closure takes over this browser's reference to the channel. Group closures and calls
// under way have their own, so the object lasts until the last of them is gone.
FileBrowser::~FileBrowser()
{
    // The channel belongs to the I/O thread: it closes there, at its next step.
    m_io->post([channel = std::move(m_channel)] { channel->close(); });
}

QCoro::Task<QList<FileEntry>> FileBrowser::list(QString path)
{
    return onChannel<QList<FileEntry>>(m_io, m_channel, [path](SftpChannel &c) { return c.list(path); });
}

QCoro::Task<void> FileBrowser::list(QString path, std::function<void(QList<FileEntry>)> batch)
{
    // `batch` lives in the closure for the whole listing; whatever it captures by reference must
    // last until the task ends.
    return onChannel<void>(m_io, m_channel, [path, batch = std::move(batch)](SftpChannel &c) { c.list(path, batch); });
}

QCoro::Task<FileEntry> FileBrowser::entry(QString path)
{
    return onChannel<FileEntry>(m_io, m_channel, [path](SftpChannel &c) { return c.entry(path); });
}

QCoro::Task<FileEntry> FileBrowser::entrySoon(QString path)
{
    // Copied rather than moved, as the error text below still needs `path`.
    auto asking = m_entries.call(path);
    const EntryFound found = co_await std::move(asking);
    // A group's answers carry failures as values, so one bad path does not spoil the others'
    // results. It becomes an exception only here, for the caller who asked for that path.
    if (found.failure)
        throw *found.failure;
    // Neither field set means nothing is there: an error for this method, a plain nullopt from
    // findSoon().
    if (!found.entry)
        throw CoreError::failed(QCoreApplication::translate("FileBrowser", "There's nothing at %1 on the server.").arg(path));
    co_return *found.entry;
}

QCoro::Task<std::optional<FileEntry>> FileBrowser::findSoon(QString path)
{
    auto asking = m_finds.call(std::move(path));
    const EntryFound found = co_await std::move(asking);
    if (found.failure)
        throw *found.failure;
    co_return found.entry;
}

// A failed push is not thrown: it comes back inside FilePushed, and the caller has to look at
// `started` and `failure`.
QCoro::Task<FilePushed> FileBrowser::pushSoon(FilePush file, bool replace)
{
    auto pushing = (replace ? m_replacingPushes : m_pushes).call(std::move(file));
    co_return co_await std::move(pushing);
}

// As with pushSoon(), the outcome is in the result. `bytes` is of use only when the file was
// started, did not fail and is not marked `changed`.
QCoro::Task<FileFetched> FileBrowser::fetchSoon(FileFetch file)
{
    auto fetching = m_fetches.call(std::move(file));
    co_return co_await std::move(fetching);
}

QCoro::Task<bool> FileBrowser::exists(QString path)
{
    return onChannel<bool>(m_io, m_channel, [path](SftpChannel &c) { return c.exists(path); });
}

QCoro::Task<QList<bool>> FileBrowser::exist(QStringList paths)
{
    return onChannel<QList<bool>>(m_io, m_channel, [paths](SftpChannel &c) { return c.exist(paths); });
}

QCoro::Task<std::optional<FileEntry>> FileBrowser::find(QString path)
{
    return onChannel<std::optional<FileEntry>>(m_io, m_channel, [path](SftpChannel &c) { return c.find(path); });
}

QCoro::Task<QString> FileBrowser::home()
{
    return onChannel<QString>(m_io, m_channel, [](SftpChannel &c) { return c.home(); });
}

QCoro::Task<void> FileBrowser::makeFolder(QString path)
{
    return onChannel<void>(m_io, m_channel, [path](SftpChannel &c) { c.makeFolder(path); });
}

QCoro::Task<void> FileBrowser::remove(QString path)
{
    return onChannel<void>(m_io, m_channel, [path](SftpChannel &c) { c.remove(path); });
}

QCoro::Task<std::optional<FileBrowser::RemoveFailure>> FileBrowser::remove(QStringList paths)
{
    // The failure is returned rather than thrown because the exception alone would not say which
    // path it came under. With paths a, b, c and a failure under b, the result holds index 1 and
    // the error.
    return onChannel<std::optional<RemoveFailure>>(m_io, m_channel, [paths](SftpChannel &c) -> std::optional<RemoveFailure> {
        qsizetype failedAt = 0;
        try {
            c.remove(paths, &failedAt);
            return std::nullopt;
        } catch (const CoreError &) {
            // Keeps the thrown object itself, so the caller can rethrow it later on its own
            // thread. Exceptions other than CoreError are not turned into a result.
            return RemoveFailure{failedAt, std::current_exception()};
        }
    });
}

QCoro::Task<void> FileBrowser::rename(QString from, QString to)
{
    return onChannel<void>(m_io, m_channel, [from, to](SftpChannel &c) { c.rename(from, to); });
}

QCoro::Task<void> FileBrowser::probe(QString path)
{
    return onChannel<void>(m_io, m_channel, [path](SftpChannel &c) { c.probe(path); });
}

QCoro::Task<void> FileBrowser::setPermissions(QString path, quint32 mode)
{
    return onChannel<void>(m_io, m_channel, [path, mode](SftpChannel &c) { c.setPermissions(path, mode); });
}

QCoro::Task<void> FileBrowser::setGroup(QString path, quint32 gid)
{
    return onChannel<void>(m_io, m_channel, [path, gid](SftpChannel &c) { c.setGroup(path, gid); });
}

// The handle belongs to this browser's channel. A copy between two servers holds one from each
// side and must close each through the browser that opened it.
QCoro::Task<int> FileBrowser::openRead(QString path)
{
    return onChannel<int>(m_io, m_channel, [path](SftpChannel &c) { return c.openRead(path); });
}

// Copies pass 0600 here and set the final mode once the bytes are in, so the part file is private
// to its owner while it fills.
QCoro::Task<int> FileBrowser::createNew(QString path, quint32 mode, QString shown)
{
    return onChannel<int>(m_io, m_channel, [path, mode, shown](SftpChannel &c) { return c.createNew(path, mode, shown); });
}

QCoro::Task<void> FileBrowser::closeFile(int handle)
{
    return onChannel<void>(m_io, m_channel, [handle](SftpChannel &c) { c.closeFile(handle); });
}

QCoro::Task<bool> FileBrowser::readStretch(int handle, qint64 stretch, std::function<void(quint64, const char *, qsizetype)> sink)
{
    return onChannel<bool>(m_io, m_channel, [handle, stretch, sink = std::move(sink)](SftpChannel &c) {
        return c.readStretch(handle, stretch, sink);
    });
}

QCoro::Task<std::pair<QList<FileBrowser::Piece>, bool>> FileBrowser::readPieces(int handle, qint64 stretch)
{
    // Collects the stretch in memory instead of passing it to a sink, so that relay() can hand the
    // pieces to another server's browser. The bytes are copied into the pieces.
    return onChannel<std::pair<QList<Piece>, bool>>(m_io, m_channel, [handle, stretch](SftpChannel &c) {
        QList<Piece> pieces;
        const bool more = c.readStretch(handle, stretch, [&](quint64 offset, const char *data, qsizetype size) {
            // Bytes that carry straight on from the last piece join it. After 100 bytes at offset
            // 0, 50 at offset 100 match (0 + 100) and make one piece of 150; bytes at 200 then do
            // not match 150 and start a second piece.
            if (!pieces.isEmpty() && pieces.last().offset + quint64(pieces.last().bytes.size()) == offset)
                pieces.last().bytes.append(data, size);
            else
                pieces.append(Piece{offset, QByteArray(data, size)});
        });
        return std::make_pair(pieces, more);
    });
}

QCoro::Task<void> FileBrowser::write(int handle, QList<Piece> pieces)
{
    return onChannel<void>(m_io, m_channel, [handle, pieces = std::move(pieces)](SftpChannel &c) {
        // Each piece goes to its own offset, so gaps between pieces or an unusual order do no
        // harm.
        for (const Piece &piece : pieces)
            c.write(handle, piece.offset, piece.bytes.constData(), piece.bytes.size());
    });
}

// `fd` is only borrowed: the caller keeps it open until the task has ended, and closes it.
QCoro::Task<void> FileBrowser::writeFromFile(int handle, int fd, quint64 offset, qint64 size)
{
    return onChannel<void>(m_io, m_channel, [handle, fd, offset, size](SftpChannel &c) {
        std::vector<char> buffer(256 * 1024);
        qint64 done = 0;
        while (done < size) {
            // pread takes an explicit offset and leaves the descriptor's position alone. The
            // buffer bounds memory whatever `size` is: 600 KiB goes as 256, 256 and 88 KiB when
            // the reads come full.
            const ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), size - done)),
                                      off_t(offset + quint64(done)));
            if (n < 0)
                throw CoreError::failed(QCoreApplication::translate("FileBrowser", "This computer couldn't read the file: %1")
                                            .arg(QString::fromLocal8Bit(strerror(errno))));
            // The file's end before `size` finishes the stretch without an error; upload() asks
            // for a full copyStretch even when less is left.
            if (n == 0)
                break;
            c.write(handle, offset + quint64(done), buffer.data(), n);
            // Advances by what was read, not by what was asked for, since pread may return less.
            done += n;
        }
    });
}

// The last step of a copy to a server: upload() and relay() close the part file and set its mode
// first, so the target name appears on a file that is complete.
QCoro::Task<void> FileBrowser::commit(QString part, QString to, bool replace)
{
    return onChannel<void>(m_io, m_channel, [part, to, replace](SftpChannel &c) { c.commit(part, to, replace); });
}

// Called while another failure waits to be rethrown; a CoreError from here would take its place,
// so it is logged instead.
QCoro::Task<void> FileBrowser::removeQuietly(QString path)
{
    return onChannel<void>(m_io, m_channel, [path](SftpChannel &c) {
        try {
            c.remove(path);
        } catch (const CoreError &error) {
            // Cleaning up after a failed copy: what could not go stays, under its part name.
            qCInfo(lcSsh) << "a part file stayed on the server:" << error.message();
        }
    });
}

// Sends the caller's own list straight to the channel, where fetchSoon() gathers single files from
// several callers.
QCoro::Task<QList<FileFetched>> FileBrowser::fetchFiles(QList<FileFetch> files)
{
    return onChannel<QList<FileFetched>>(m_io, m_channel,
                                         [files = std::move(files)](SftpChannel &c) { return c.fetchFiles(files); });
}

int FileBrowser::filesInFlight() const
{
    // Set once as the channel opened, before this browser was made.
    return m_channel->filesInFlight();
}

// Unlike filesInFlight(), this count changes as writes go on, so it is read on the I/O thread.
QCoro::Task<quint64> FileBrowser::bytesWrittenByLane()
{
    return onChannel<quint64>(m_io, m_channel, [](SftpChannel &c) { return c.bytesWrittenByLane(); });
}

QCoro::Task<QList<FilePushed>> FileBrowser::pushFiles(QList<FilePush> files, bool replace)
{
    return onChannel<QList<FilePushed>>(
        m_io, m_channel, [files = std::move(files), replace](SftpChannel &c) { return c.pushFiles(files, replace); });
}

// Called again and again until Step::finished. To end early, uploadTree() stops the stream and
// still keeps stepping, so that files in flight can end. The closure shares ownership of the
// stream for the length of the step.
QCoro::Task<PushStream::Step> FileBrowser::pushStep(std::shared_ptr<PushStream> stream, qint64 stretchMs)
{
    return onChannel<PushStream::Step>(
        m_io, m_channel, [stream = std::move(stream), stretchMs](SftpChannel &c) { return c.pushStep(stream, stretchMs); });
}

// Stepped like pushStep(). A failure can come in Step::failure beside files that did arrive, so
// downloadTree() takes those in before it throws.
QCoro::Task<PullStream::Step> FileBrowser::pullStep(std::shared_ptr<PullStream> stream, qint64 stretchMs)
{
    return onChannel<PullStream::Step>(
        m_io, m_channel, [stream = std::move(stream), stretchMs](SftpChannel &c) { return c.pullStep(stream, stretchMs); });
}

// Folders in one call are made together, so none may be the parent of another; the tree copy sends
// one depth per call and awaits it before the next.
QCoro::Task<void> FileBrowser::makeFolders(QList<std::pair<QString, quint32>> folders)
{
    return onChannel<void>(m_io, m_channel, [folders = std::move(folders)](SftpChannel &c) { c.makeFolders(folders); });
}

QCoro::Task<QList<QList<FileEntry>>> FileBrowser::listFolders(QStringList folders)
{
    return onChannel<QList<QList<FileEntry>>>(m_io, m_channel,
                                              [folders = std::move(folders)](SftpChannel &c) { return c.listFolders(folders); });
}
