#pragma once

// A saved files view (two panes of one server) and the small records that name one from outside:
// the main window's files selection and a request that a view go to a place.

#include "core/Date.h"
#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The order the user chose for a pane.
struct FileSort {
    enum class Column { name, size, modified, mode };
    Column column = Column::name;
    bool ascending = true;

    // -1, 0 or 1 by one column: names in the file manager's order, sizes, dates (none counts as
    // the distant past), permission bits (none counts as 0).
    static int compare(Column column, const FileItem &a, const FileItem &b);
    // Folders first whatever the direction; then the column in the sort's direction; equal
    // values by name, ascending.
    bool inOrder(const FileItem &a, const FileItem &b) const;
    bool areInOrder(const FileItem &a, const FileItem &b) const { return inOrder(a, b); }

    static FileSort fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FileSort &) const = default;
};

// What one pane shows.
struct FilesPlace {
    FileLocation location;
    std::optional<QString> path;
    std::optional<FileSort> sort;

    static FilesPlace fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FilesPlace &) const = default;
};

struct FilesItem {
    QUuid id;
    QUuid serverID;
    QString name;
    FilesPlace left;
    FilesPlace right;
    Date createdAt;
    // The chat in whose side pane the view was opened; none for a view under its server.
    std::optional<QString> fromChat;
    std::optional<bool> renamed;
    // The view's entry in the server's own list of openings.
    std::optional<QString> openingID;

    // The shown name: `name`, unless the view was opened from a chat and not renamed; then the
    // right pane's folder: "Home" for no path or an empty one, "/" for the root, else the path's
    // last non-empty piece.
    QString title() const;

    // Required members missing or of the wrong type throw DecodeError.
    static FilesItem fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FilesItem &) const = default;
};

// One files view of one server: the main window's files selection.
struct FilesSelection {
    QUuid serverID;
    QUuid itemID;
    bool operator==(const FilesSelection &) const = default;
};

// A one-time request that the files view `itemID` go to a place and select `select`; a fresh `id`
// makes each request distinct.
struct FilesGoTo {
    QUuid itemID;
    QUuid id;
    std::optional<QString> select;
    bool operator==(const FilesGoTo &) const = default;
};
