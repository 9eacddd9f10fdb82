#pragma once

// Part files on this computer: every file a copy writes here goes under a hidden part name in its
// folder and takes its own name only once it is whole on the disk. A batch of small files that
// came from a server is written, synced and named together, each step on many threads.

#include "core/ssh/CopyPlan.h"
#include "core/ssh/FileBatches.h"

#include <QList>
#include <QString>

#include <utility>

namespace local_files {
// A hidden name beside `target` for its part file, within the limit on a name's length: a long
// name's part file is named from the name's start.
QString partName(const QString &target);
// A new hidden part file beside `target` (opened for writing, mode 0600); its path and descriptor.
std::pair<QString, int> createPart(const QString &target);
// Closes a written part file, checking that everything reached the disk; throws CoreError.
void closePart(int fd, const QString &target);
// Gives the part file its final name; without `replace` an existing file is never overwritten.
void commitPart(const QString &part, const QString &target, bool replace);
// Writes a batch of fetched files into part files below `toPath`, syncs them to the disk and
// gives them their names. The files before the first that fails are kept (and any after it that
// were named by then, each whole); that failure is thrown once they are. Files whose size changed
// are left for the caller (their indexes).
QList<qsizetype> saveFetched(const QString &toPath, const copy_plan::Group &batch, const QList<FileFetched> &fetched,
                             bool replace);
} // namespace local_files
