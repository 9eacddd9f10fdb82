#pragma once

// What a folder copy hands the file layer a batch at a time: whole small files to read or to
// write together, and how each of them went.

#include "core/Errors.h"
#include "core/ssh/FileEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What is at a server path (neither when nothing is), or why that can't be said.
struct EntryFound {
    std::optional<FileEntry> entry;
    std::optional<CoreError> failure;
};

// A server file to read whole, with the size its folder's listing gave.
struct FileFetch {
    QString path;
    quint64 size = 0;
};

struct FileFetched {
    bool started = false;
    // Its size was not the listed one: it is to be read the ordinary way.
    bool changed = false;
    QByteArray bytes;
    std::optional<CoreError> failure;
};

// A file to write whole into its part file on a server, then to give its mode and its name.
struct FilePush {
    QString part;
    QString target;
    QByteArray bytes;
    quint32 mode = 0644;
};

struct FilePushed {
    bool started = false;
    std::optional<CoreError> failure;
};
