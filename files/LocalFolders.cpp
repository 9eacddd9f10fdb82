/*
 * Finds the folders to start in and save to from the system and from the paths kept in Defaults.
 * defaultSaveFolder() tries the desktop's folder first and turns to the remembered ones only when
 * that can't be written. The remembered list is kept oldest first, and preferred() relies on that
 * order.
 */
#include "files/LocalFolders.h"

#include "core/Defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {
const QString listKey = QStringLiteral("files.localBookmarks");
const QString lastKey = QStringLiteral("files.localBookmark");

bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}
} // namespace

QString userHomeFolder()
{
    static const QString home = [] {
        if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
            return QString::fromLocal8Bit(entry->pw_dir);
        return QDir::homePath();
    }();
    return home;
}

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Downloads");
    // canonicalFilePath() is empty for a path that doesn't exist, so a folder yet to be made is
    // returned unresolved.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? folder : resolved;
}

std::optional<QString> defaultSaveFolder()
{
    const QString downloads = downloadsFolder();
    // The result isn't looked at: the check below fails just as well for a folder that couldn't be
    // made.
    QDir().mkpath(downloads);
    if (writableFolder(downloads))
        return downloads;
    if (const auto chosen = local_folders::preferred(); chosen && writableFolder(*chosen))
        return chosen;
    return std::nullopt;
}

namespace local_folders {
QStringList remembered()
{
    QStringList paths;
    const QJsonValue value = Defaults::shared().value(listKey);
    if (!value.isArray())
        return paths;
    for (const QJsonValue &entry : value.toArray()) {
        // One entry that isn't text discards the whole list, not just that entry.
        if (!entry.isString())
            return {};
        paths.append(entry.toString());
    }
    return paths;
}

std::optional<QString> preferred()
{
    QStringList candidates;
    for (const QString &path : remembered())
        if (QFileInfo(path).isDir())
            candidates.append(path);
    const QString last = Defaults::shared().value(lastKey).toString();
    // The last choice counts only while it is also in the list and still a folder.
    if (!last.isEmpty() && candidates.contains(last))
        return last;
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.last();
}

void remember(const QString &path)
{
    QJsonArray list = QJsonArray::fromStringList(remembered());
    list.append(path);
    Defaults::shared().setValue(listKey, list);
    Defaults::shared().setString(lastKey, path);
}
} // namespace local_folders

bool isChosenLocalPath(const QString &)
{
    return true;
}
