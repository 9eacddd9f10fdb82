#pragma once

// What moves between panes without content: the drag payload (a location and paths, as JSON) and
// the file clipboard, the entries last copied in a pane, which a paste reads only while nothing
// else was copied since (the system clipboard's content still is what the copy put there).

#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct FileDragPayload {
    FileLocation location;
    QStringList paths;

    // {"location": …, "paths": […]}; both keys required, others ignored. Throws DecodeError.
    static FileDragPayload fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    QByteArray encoded() const;
    bool operator==(const FileDragPayload &) const = default;
};

// The private type a drag of pane rows carries.
QString fileReferenceType();

class FileClipboard {
public:
    // What the system clipboard holds as plain text, and how to put text there (the app sets
    // them to the desktop clipboard; tests to their own).
    std::function<QString()> readText;
    std::function<void(const QString &)> writeText;

    // The pane's copy: remembers the entries and puts their paths, one per line, on the clipboard.
    void write(const QList<FileItem> &items, const FileLocation &location);
    // The last copy, while the clipboard still holds what it put there.
    std::optional<std::pair<FileLocation, QList<FileItem>>> read() const;

    static FileClipboard &shared();

private:
    std::optional<FileLocation> m_location;
    QList<FileItem> m_items;
    QString m_written;
};
