#pragma once

// One entry of a server folder as the file layer reports it, and the progress a copy reports.

#include <QString>
#include <QStringList>

#include <optional>

struct FileEntry {
    enum class Kind { file, folder, link, other };
    QString name;
    QString path;
    Kind kind = Kind::file;
    // A folder, or a symbolic link that leads to one.
    bool isFolder = false;
    // A symbolic link that leads nowhere: to nothing, or round in a loop.
    bool isBroken = false;
    quint64 size = 0;
    // Whole seconds since 1970.
    std::optional<quint64> modified;
    std::optional<quint32> mode;
    std::optional<quint32> uid;
    std::optional<quint32> gid;

    bool operator==(const FileEntry &) const = default;
};

// Where a copy reports how far it got: bytes done, bytes in all, the file it is on. Called on the
// copy's own threads; an answer of false stops the copy, which then fails with a text that says
// it was stopped.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    virtual bool report(quint64 done, quint64 total, const QString &file) = 0;
};

struct CopyResult {
    quint64 bytes = 0;
    int files = 0;
    // What a folder's copy left out, by path on its side: links that lead nowhere, and what is
    // neither a file nor a folder (pipes, sockets, devices).
    QStringList skipped;
};
