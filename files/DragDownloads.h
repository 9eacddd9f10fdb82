#pragma once

// Server files dragged out of a pane to another program (the desktop's file manager): each drag
// copies the file from the server into a fresh folder of its own inside the app's private
// temporary folder (mode 0700), and the drop gets that copy. The copy is not a transfer of the
// list; the folders stay until the temporary folder is cleaned.

#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

class FilesApp;

class DragDownloads {
public:
    // A new folder only this user may enter: the private temporary folder + "/drag/" + a UUID.
    // Throws FileProblem when it can't be made.
    static QString freshFolder();
    // Copies the server's file into a fresh folder; the copy's path. Throws what the copy threw;
    // setting `stop` stops it (leaving no file under its name).
    static QCoro::Task<QString> download(FileLocation location, FileItem item, QPointer<FilesApp> app,
                                         std::shared_ptr<std::atomic_bool> stop = {});
};
