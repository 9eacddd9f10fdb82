#pragma once

// A table of hostile things to find where a store keeps its file, and a way to tell that what was
// there was kept aside unchanged.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace testing_support {

struct HostileStoreFile {
    const char *name;
    // Puts the hostile thing at path. `sample` is a good file of the store under test holding at
    // least one record and one text; most cases spoil it.
    std::function<void(const QString &path, const QByteArray &sample)> make;

    friend void PrintTo(const HostileStoreFile &file, std::ostream *out) { *out << file.name; }
};

// Truncated, not JSON, the wrong top-level type, nested 10000 deep, invalid UTF-8, larger than
// any store file, a folder, a link to itself, a link to nothing, a pipe.
std::vector<HostileStoreFile> hostileStoreFiles();

// What is at a path, to compare before and after: its kind and its content (a file's bytes, a
// folder's entries, a link's target).
struct PathEntry {
    enum class Kind { none, file, folder, link, other };
    Kind kind = Kind::none;
    QByteArray content;

    bool operator==(const PathEntry &) const = default;
    friend void PrintTo(const PathEntry &entry, std::ostream *out)
    {
        *out << "kind " << int(entry.kind) << ", " << entry.content.size() << " bytes: " << entry.content.left(60).toStdString();
    }
};
PathEntry entryAt(const QString &path);

// The paths of what was kept aside beside path ("<name>.unreadable-*"), of any kind.
QStringList keptAside(const QString &path);

// A file name that can be written atomically but not moved aside: the aside name would be longer
// than a file name may be. Works for root too.
QString unmovableName();

} // namespace testing_support
