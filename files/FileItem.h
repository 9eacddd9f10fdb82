#pragma once

// One listed file or folder of this computer or a server, the error of a file operation that
// words itself, and the small path, order and wording rules every files screen shares.

#include "core/Date.h"
#include "core/Errors.h"

#include <QList>
#include <QString>

#include <optional>

struct FileEntry;

struct FileItem {
    QString name;
    // The full path on its location; also its identity.
    QString path;
    // A folder; on this computer also a link that leads to one.
    bool isFolder = false;
    bool isLink = false;
    quint64 size = 0;
    std::optional<Date> modified;
    std::optional<quint32> mode;
    std::optional<quint32> uid;
    std::optional<quint32> gid;

    // A server's entry, field by field.
    static FileItem fromEntry(const FileEntry &entry);
    bool operator==(const FileItem &) const = default;
};

// The error of a file operation whose wording is its message.
class FileProblem : public UserError {
public:
    using UserError::UserError;
};

// The last component of a path: one trailing "/" dropped (paths longer than one character), then
// the last non-empty piece; the text itself when it has none.
QString fileName(const QString &path);
// "/" and the path's components, "." left out and each ".." taking the one before it.
QString normalizedPath(const QString &path);
inline QString standardizedPath(const QString &path)
{
    return normalizedPath(path);
}
// The folder a path sits in: one trailing "/" dropped, everything before the last "/", "/" when
// that is empty or there is none.
QString parentFolder(const QString &path);
// A name from a server as a file of this computer is named: its last piece, and "file" for one
// that is empty, "." or "..", so it never leads out of the folder it is put in.
QString localFileName(const QString &listedName);
// A folder and a name joined by one "/".
QString joinedPath(const QString &folder, const QString &name);
// The steps from the root to a folder: ("/", "/") then (name, path so far) for every component.
QList<std::pair<QString, QString>> pathCrumbs(const QString &path);
// "drwxr-xr-x" and the like; empty without a mode.
QString permissionString(std::optional<quint32> mode, bool isFolder, bool isLink);

// An error's wording as an alert shows it: a capital first letter and a final full stop (unless it
// ends in ".", "!" or "?"); empty stays empty.
QString asSentence(QString text);

// The file manager's order of names: letter case ignored, runs of digits by their value.
int localizedStandardCompare(const QString &a, const QString &b);
// A fresh listing's order: folders first, then names in the file manager's order.
bool listingOrder(const FileItem &a, const FileItem &b);
void sortListing(QList<FileItem> &items);
