#include "core/ssh/SmallFiles.h"

#include "core/Background.h"
#include "core/Errors.h"
#include "core/ssh/CopyWords.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/LocalParts.h"
#include "core/ssh/RemotePaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace small_files {
namespace {
using copy_plan::Group;
using copy_plan::smallFileLimit;
using copy_words::failLocal;
using local_files::partName;
using local_files::saveFetched;
using remote_paths::joined;
const auto smallText = copy_words::text;
} // namespace

// A small file from a server to this computer, read whole at once with the other copies' reads
// made at about the same time, then written through its part file, synced and named. False when
// the file changed since it was looked at, or its read was not begun (after another file of the
// group failed): it is then copied the ordinary way.
QCoro::Task<bool> downloadSmall(std::shared_ptr<FileBrowser> browser, QString fromPath, QString toPath, bool replace, Node top,
                                CopyCounter *counter)
{
    // (Each task is made in a statement of its own and then awaited, as elsewhere here: this
    // compiler mishandles temporaries inside an awaited expression.)
    FileFetch file{fromPath, top.size};
    auto fetching = browser->fetchSoon(std::move(file));
    FileFetched fetched = co_await std::move(fetching);
    if (fetched.failure)
        throw *fetched.failure;
    if (!fetched.started || fetched.changed)
        co_return false;
    auto work = [toPath, top, fetched = std::move(fetched), replace] {
        return saveFetched(toPath, Group{&top}, {fetched}, replace);
    };
    auto saving = inBackground(std::move(work));
    co_await std::move(saving);
    counter->done += top.size;
    ++counter->files;
    co_return true;
}

// A small file of this computer read whole, with its mode; none when it has grown past a small
// file. Throws what failed.
std::optional<SmallFile> readSmall(const QString &source)
{
    const QByteArray from = source.toLocal8Bit();
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failLocal(smallText("Couldn't read"), source, errno);
    struct stat s;
    if (::fstat(fd, &s) != 0 || quint64(s.st_size) > smallFileLimit) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(s.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            failLocal(smallText("Couldn't read"), source, error);
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return SmallFile{std::move(bytes), quint32(s.st_mode & 0777)};
}

// A small file from this computer to a server, read whole and pushed together with the other
// copies' files pushed at about the same time (through its part file, given its mode, then its
// name). False when it grew past a small file, or its push was not begun (after another file of
// the group failed): it is then copied the ordinary way.
QCoro::Task<bool> uploadSmall(std::shared_ptr<FileBrowser> browser, QString source, QString target, bool replace, Node top,
                              CopyCounter *counter)
{
    auto work = [source] { return readSmall(source); };
    auto reading = inBackground(std::move(work));
    std::optional<SmallFile> small = co_await std::move(reading);
    if (!small)
        co_return false;
    const quint64 size = quint64(small->bytes.size());
    FilePush push{partName(target), target, std::move(small->bytes), top.mode.value_or(small->mode) & 0777};
    auto pushing = browser->pushSoon(std::move(push), replace);
    const FilePushed pushed = co_await std::move(pushing);
    if (pushed.failure)
        throw *pushed.failure;
    if (!pushed.started)
        co_return false;
    counter->done += size;
    ++counter->files;
    co_return true;
}

// The folder a node of the tree goes into, below the copy's top ("" for the top itself).
QString parentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// The tree's folders and small files into the stream in the walk's order (each folder before what
// it holds), the files read whole; reading stops at the first that can't be read, or once the
// stream stops. Large files are left to the copy's end.
Read readInto(PushStream &stream, const QString &fromPath, const QString &toPath, const QList<Node> &nodes)
{
    Read read;
    struct End {
        PushStream &stream;
        ~End() { stream.end(); }
    } end{stream};
    for (const Node &each : nodes) {
        const Node *node = &each;
        const QString into = node->relative.isEmpty() ? QString() : joined(toPath, parentOf(node->relative));
        if (node->folder) {
            if (!stream.addFolder(joined(toPath, node->relative), (node->mode.value_or(0755) & 0777) | 0700, into))
                return read;
            continue;
        }
        if (node->size > smallFileLimit)
            continue;
        const QString source = joined(fromPath, node->relative);
        try {
            std::optional<SmallFile> small = readSmall(source);
            if (!small) {
                read.large.append(node);
                continue;
            }
            const QString target = joined(toPath, node->relative);
            FilePush push{partName(target), target, std::move(small->bytes), node->mode.value_or(small->mode) & 0777};
            if (!stream.add(std::move(push), source, into))
                return read;
        } catch (const CoreError &error) {
            read.failure = error;
            return read;
        }
    }
    return read;
}
} // namespace small_files
