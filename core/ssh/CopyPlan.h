#pragma once

// The plan of a copy: the items of the copied tree as a walk finds them (on this computer, or on
// a server a level at a time), which of them are small files that move in batches, and the
// batches they move in.

#include "core/ssh/FileCopy.h"
#include "core/ssh/PullStream.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class FileBrowser;

namespace copy_plan {
// One item of the copied tree: its path below the copied item ("" for the item itself), as a
// tree read while it is listed finds it too.
using Node = PullStream::Found;

// Files up to this size move in batches, many in flight at once; larger ones one at a time.
inline constexpr quint64 smallFileLimit = 1024 * 1024;

// The items of a copied tree, and the paths of those it leaves out for the person to hear of.
struct Walk {
    QList<Node> nodes;
    QStringList skipped;
    // The item is a server's small file (or a link to one), to be read whole at once.
    bool small = false;
};

// The local tree below `root` (links inside folders are copied as what they lead to when that is
// a file and left out when it is a folder, so no loop can be walked).
Walk walkLocal(const QString &root);
// A server's tree below `root`, a level's folders listed together.
QCoro::Task<Walk> walkServer(std::shared_ptr<FileBrowser> browser, QString root);
// The item alone, for a folder that comes from a server as it is listed.
QCoro::Task<Walk> topOf(std::shared_ptr<FileBrowser> browser, QString root);
// The tree below `root` at `place` (this computer's walked on a thread of its own).
QCoro::Task<Walk> walk(FilePlace place, QString root);

// A batch: at most so many files and bytes, what waits in memory between the link and the disk
// (one batch goes to the disk while the next comes). The first is smaller, so that the disk and
// the link both start soon. A batch sent to a server holds 8 times the files the channel keeps
// open at once: it ends waiting for its last files' round trips with fewer and fewer in flight
// (at 1,024 files a batch, an upload of 10,000 across 20 ms spent a third of its time so). A file
// is open for two round trips, so such a batch takes about 16; the stop flag is looked at between
// batches. A folder coming to this computer is saved in batches of what has come (this computer's
// disk, which syncs every file, takes many together at about the cost of one), and what waits for
// the disk is held to twice the files in flight.
inline constexpr qsizetype firstBatchFiles = 256;
inline constexpr qsizetype batchFilesPerFileInFlight = 8;
inline constexpr qsizetype downloadBatchFilesPerFileInFlight = 2;
inline constexpr qsizetype leastBatchFiles = 1024;
inline constexpr qsizetype mostBatchFiles = 8192;
inline constexpr quint64 batchBytes = 16 * 1024 * 1024;

using Group = QList<const Node *>;

// The tree's small files in batches, in the walk's order.
QList<Group> inBatches(const QList<Node> &nodes, int filesInFlight);
// How far below the copy's top a node is (0 for the top itself).
int depth(const QString &relative);
} // namespace copy_plan
