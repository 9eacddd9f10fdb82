#pragma once

// The small records that carry administrator mode through the files models: a pane's mode, what a
// pane asks the password for, a file shown read-only after a read through sudo, a download read
// through sudo, and what one administrator request does.

#include "browser/BrowserItem.h"
#include "files/FileItem.h"

#include <QString>
#include <QUuid>

#include <optional>

// A files pane's administrator mode: the server and the sudo password kept in memory while the
// pane stays in the mode (none when sudo needed none).
struct PaneAdmin {
    QUuid serverID;
    std::optional<QString> password;
    bool operator==(const PaneAdmin &) const = default;
};

// What a pane asks the administrator password for: a folder to list, or a file to read.
struct AdminAsk {
    enum class Kind { folder, file };
    Kind kind = Kind::folder;
    QString folder;
    FileItem file;

    static AdminAsk forFolder(QString path) { return {Kind::folder, std::move(path), {}}; }
    static AdminAsk forFile(FileItem item) { return {Kind::file, {}, std::move(item)}; }
    QString id() const { return kind == Kind::folder ? folder : file.path; }
    bool operator==(const AdminAsk &) const = default;
};

// A file read through sudo and shown read-only: a document entry made for it (not saved in the
// browser list) whose id keys the bytes in AdminDocuments.
struct AdminPreview {
    BrowserItem item;
    QString path;
    QUuid id() const { return item.id; }
    bool operator==(const AdminPreview &) const = default;
};

// A download read through sudo.
struct AdminDownload {
    PaneAdmin admin;
    FileItem item;
    bool operator==(const AdminDownload &) const = default;
};

// What an administrator request does: read a file, list a folder, or change owner and group
// (OWNER:GROUP), of everything inside too when recursive.
struct AdminTarget {
    enum class Kind { file, folder, chown };
    Kind kind = Kind::file;
    QString ownerGroup;
    bool recursive = false;

    static AdminTarget file() { return {Kind::file, {}, false}; }
    static AdminTarget folder() { return {Kind::folder, {}, false}; }
    static AdminTarget chown(QString ownerGroup, bool recursive) { return {Kind::chown, std::move(ownerGroup), recursive}; }
    bool operator==(const AdminTarget &) const = default;
};
