/*
 * Turns the root of a copy into a flat list of nodes, then groups the small files among them into
 * batches. Both tree walks go breadth first and use the node list as their own queue, so a folder
 * stands before everything it holds. The function walk picks the local or the server walk by
 * place, while topOf yields the first node alone. Batches point into the node list, which must
 * outlive them and not be changed while they are in use.
 */
#include "core/ssh/CopyPlan.h"

#include "core/Background.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/CopyWords.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/RemotePaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace copy_plan {
namespace {
using copy_words::failLocal;
using remote_paths::joined;
using remote_paths::safeName;
const auto planText = copy_words::text;
} // namespace

// The local tree below `root` (links inside folders are copied as what they lead to when that is
// a file and left out when it is a folder, so no loop can be walked).
Walk walkLocal(const QString &root)
{
    Walk walk;
    QList<Node> &nodes = walk.nodes;
    struct stat top;
    const QByteArray encoded = root.toLocal8Bit();
    if (::stat(encoded.constData(), &top) != 0)
        failLocal(planText("Couldn't read"), root, errno);
    // stat follows a link, so a root that is a link is walked as its target. The mask keeps the
    // permission, setuid, setgid and sticky bits and drops the file type.
    nodes.append(
        Node{QString(), S_ISDIR(top.st_mode), S_ISDIR(top.st_mode) ? 0 : quint64(top.st_size), quint32(top.st_mode & 07777)});
    // The list grows inside the loop and may move its storage, so nodes are reached by index and
    // the size is read again on each pass.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].folder)
            continue;
        const QString folder = joined(root, nodes[i].relative);
        const QByteArray folderPath = folder.toLocal8Bit();
        DIR *dir = ::opendir(folderPath.constData());
        if (!dir)
            failLocal(planText("Couldn't read"), folder, errno);
        // Each entry is looked at from its folder, once, and followed only when it is a link.
        const int at = ::dirfd(dir);
        while (dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            const QString name = QString::fromLocal8Bit(e->d_name);
            // Children of the top get "a" rather than "/a"; depth counts slashes and relies on
            // there being no leading one.
            const QString relative = nodes[i].relative.isEmpty() ? name : nodes[i].relative + QLatin1Char('/') + name;
            struct stat s;
            // An entry that can't be looked at, such as one deleted since it was listed, is
            // dropped without being added to skipped.
            if (::fstatat(at, e->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool link = S_ISLNK(s.st_mode);
            // The second look overwrites s with the link's target, so the type, size and mode used
            // below are the target's.
            if (link && ::fstatat(at, e->d_name, &s, 0) != 0) {
                walk.skipped.append(joined(root, relative)); // a link that leads nowhere
                continue;
            }
            if (link && S_ISDIR(s.st_mode))
                continue;
            // Sockets, pipes and devices have no file content to copy.
            if (!S_ISDIR(s.st_mode) && !S_ISREG(s.st_mode)) {
                walk.skipped.append(joined(root, relative));
                continue;
            }
            nodes.append(
                Node{relative, S_ISDIR(s.st_mode), S_ISDIR(s.st_mode) ? 0 : quint64(s.st_size), quint32(s.st_mode & 07777)});
        }
        ::closedir(dir);
    }
    return walk;
}

QCoro::Task<Walk> walkServer(std::shared_ptr<FileBrowser> browser, QString root)
{
    const FileEntry top = co_await browser->entry(root);
    Walk walk{{Node{QString(), top.isFolder, top.isFolder ? 0 : top.size, top.mode}}, {}};
    QList<Node> &nodes = walk.nodes;
    // A level's folders are listed together, in the order a walk one by one would take them.
    for (qsizetype level = 0; level < nodes.size();) {
        // The end is fixed before anything is appended, so the children found now form the next
        // level. With a top folder holding "a" and "b", the levels cover indexes 0 to 1, then 1 to
        // 3, end excluded.
        const qsizetype end = nodes.size();
        QStringList folders;
        // Kept in step with folders: listing k belongs to relatives[k], which gives its entries
        // their path below the top.
        QStringList relatives;
        for (qsizetype i = level; i < end; ++i) {
            if (nodes[i].folder) {
                folders.append(joined(root, nodes[i].relative));
                relatives.append(nodes[i].relative);
            }
        }
        level = end;
        if (folders.isEmpty())
            break;
        const QList<QList<FileEntry>> listed = co_await browser->listFolders(folders);
        for (qsizetype k = 0; k < listed.size(); ++k) {
            for (const FileEntry &e : listed[k]) {
                if (!safeName(e.name)) {
                    qCWarning(lcSsh) << "a server listed a name that can't be copied; it is left out";
                    continue;
                }
                if (e.kind == FileEntry::Kind::link && e.isFolder)
                    continue;
                if (e.kind == FileEntry::Kind::other || e.isBroken) {
                    walk.skipped.append(e.path);
                    continue;
                }
                const QString relative = relatives[k].isEmpty() ? e.name : relatives[k] + QLatin1Char('/') + e.name;
                nodes.append(Node{relative, e.isFolder, e.isFolder ? 0 : e.size, e.mode});
            }
        }
    }
    co_return walk;
}

// The item alone, for a folder that comes from a server as it is listed (see downloadTree).
QCoro::Task<Walk> topOf(std::shared_ptr<FileBrowser> browser, QString root)
{
    auto looking = browser->entrySoon(std::move(root));
    const FileEntry top = co_await std::move(looking);
    // A broken link or a link to a folder doesn't count as a file, so small stays false for it.
    const bool file = top.kind == FileEntry::Kind::file || (top.kind == FileEntry::Kind::link && !top.isFolder && !top.isBroken);
    co_return Walk{
        {Node{QString(), top.isFolder, top.isFolder ? 0 : top.size, top.mode}}, {}, file && top.size <= smallFileLimit};
}

QCoro::Task<Walk> walk(FilePlace place, QString root)
{
    if (place.isThisDevice()) {
        auto work = [root] { return walkLocal(root); };
        auto walking = inBackground(std::move(work));
        co_return co_await std::move(walking);
    }
    co_return co_await walkServer(place.browser, root);
}

QList<Group> inBatches(const QList<Node> &nodes, int filesInFlight)
{
    // With 64 files in flight 8 * 64 = 512 is raised to 1024; with 256 the result is 2048.
    const qsizetype batchFiles = std::clamp<qsizetype>(batchFilesPerFileInFlight * filesInFlight, leastBatchFiles,
                                                       mostBatchFiles);
    QList<Group> batches;
    quint64 bytes = 0;
    for (const Node &node : nodes) {
        if (node.folder || node.size > smallFileLimit)
            continue;
        // The count is still 1 while the first batch fills, so the 257th small file opens the
        // second batch, and the larger limit holds from there on.
        const qsizetype most = batches.size() <= 1 ? firstBatchFiles : batchFiles;
        if (batches.isEmpty() || batches.last().size() >= most || bytes + node.size > batchBytes) {
            batches.append(Group{});
            bytes = 0;
        }
        batches.last().append(&node);
        bytes += node.size;
    }
    return batches;
}

int depth(const QString &relative)
{
    // "" gives 0, "a" gives 1 and "a/b/c" gives 3.
    return relative.isEmpty() ? 0 : int(relative.count(QLatin1Char('/'))) + 1;
}
} // namespace copy_plan
