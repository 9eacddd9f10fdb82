#pragma once

// The path rules the file layer shares: a path's last name, a folder joined with a name, and
// which names a listing may hand on.

#include <QString>

namespace remote_paths {
// The last component (one trailing "/" dropped first); the path itself when it holds no "/".
inline QString lastName(const QString &path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

inline QString joined(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// One name of a listing that may become part of a path on the other side: never empty, ".",
// "..", and never holding "/" (a server's answer is not trusted to stay inside the folder).
inline bool safeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}
} // namespace remote_paths
