#pragma once

// The small-file path of a copy: a single small file read or pushed whole together with the
// other copies' files of about the same moment, and a tree's small files read from this computer
// into a push stream in the walk's order.

#include "core/ssh/CopyCounter.h"
#include "core/ssh/CopyPlan.h"
#include "core/ssh/PushStream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class FileBrowser;

namespace small_files {
using copy_plan::Node;

// What reading an upload's small files came to: files grown past a small file since the walk
// (sent the ordinary way), and the failure that stopped the reading.
struct Read {
    QList<const Node *> large;
    std::optional<CoreError> failure;
};

// A small file of this computer read whole, with its mode; none when it has grown past a small
// file. Throws what failed.
struct SmallFile {
    QByteArray bytes;
    quint32 mode = 0644;
};
std::optional<SmallFile> readSmall(const QString &source);

// A small file from a server to this computer through its part file, synced and named; false
// when it is to be copied the ordinary way.
QCoro::Task<bool> downloadSmall(std::shared_ptr<FileBrowser> browser, QString fromPath, QString toPath, bool replace, Node top,
                                CopyCounter *counter);
// A small file from this computer to a server through its part file; false when it is to be
// copied the ordinary way.
QCoro::Task<bool> uploadSmall(std::shared_ptr<FileBrowser> browser, QString source, QString target, bool replace, Node top,
                              CopyCounter *counter);
// The tree's folders and small files into the stream (see the definition).
Read readInto(PushStream &stream, const QString &fromPath, const QString &toPath, const QList<Node> &nodes);
} // namespace small_files
