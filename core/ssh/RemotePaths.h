#pragma once

// Two path rules the file layer shares: a path's last name and a folder joined with a name.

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
} // namespace remote_paths
