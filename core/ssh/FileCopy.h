#pragma once

// Copies between this computer and servers: a file, or a folder with what it holds, from one
// place to another (this computer to itself, to or from a server, or from one server to another,
// relayed through this computer). Every file is written under a hidden part name in its folder
// and takes its own name only once it is whole, so a copy that fails or is stopped leaves no half
// file under the final name (the part file is removed where it can be). With `replace` false an
// existing destination is never overwritten. A folder from a server to this computer is read as
// it is listed, its small files saved in batches (each through its part file, named once synced)
// while the rest of the tree is still listed and read; a folder to a server has its folders and
// small files streamed with many in flight at once; large files go one at a time. The first file
// that fails stops the copy and is named in its error.

#include "core/ssh/FileEntry.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class FileBrowser;

// One side of a copy: this computer (no browser), or a server through its file browser.
struct FilePlace {
    std::shared_ptr<FileBrowser> browser;

    static FilePlace thisDevice() { return {}; }
    static FilePlace server(std::shared_ptr<FileBrowser> browser) { return {std::move(browser)}; }
    bool isThisDevice() const { return !browser; }
};

// How many bytes a copy moves between two reports (and between two looks at the stop flag).
inline constexpr qint64 copyStretch = 8 * 1024 * 1024;

QCoro::Task<CopyResult> copyFiles(FilePlace from, QString fromPath, FilePlace to, QString toPath, bool replace,
                                  std::shared_ptr<CopyProgress> progress);

// A path in `folder` at which nothing exists: the name itself, else "<base> copy<.ext>", then
// "<base> copy 2<.ext>", "<base> copy 3<.ext>" and on.
QCoro::Task<QString> freeFileName(FilePlace place, QString folder, QString name);

// The text a stopped copy fails with.
QString copyStoppedText();
