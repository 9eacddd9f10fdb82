/*
 * Finds the name of the application that opens a URL's scheme by reading the desktop's
 * configuration files afresh on each call. appName goes through the mimeapps.list files in folder
 * order and passes the ids listed for the scheme to desktopEntryName, which looks for the entry's
 * Name in the data folders. keyIn does the reading for both kinds of file.
 */
#include "core/platform/SchemeHandlers.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// An unset variable and an empty one both give the fallback; empty parts are dropped, so "/a::/b"
// is two folders.
QStringList folders(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The value of `key` in `group` of a desktop-style file, or none.
std::optional<QString> keyIn(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first match in the group wins. The line is cut at its first "=", so the value may
        // contain more of them, and "Name[de]" is a different key from "Name".
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

SchemeHandlers SchemeHandlers::fromEnvironment()
{
    const QString home = QDir::homePath();
    const QStringList dataDirs = folders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // The user's own folders go before the system's, because the lookups stop at the first usable
    // answer.
    QStringList config = folders("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    config << folders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList data = folders("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    data << dataDirs;
    // Lists kept beside the applications count after the configuration's.
    for (const auto &folder : data)
        config << folder + QStringLiteral("/applications");
    return SchemeHandlers(config, data);
}

SchemeHandlers::SchemeHandlers(QStringList configFolders, QStringList dataFolders)
    : m_configFolders(std::move(configFolders)), m_dataFolders(std::move(dataFolders))
{}

std::optional<QString> SchemeHandlers::appName(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return std::nullopt;
    // A "mailto:" address is looked up as "x-scheme-handler/mailto".
    const QString key = QStringLiteral("x-scheme-handler/") + scheme;
    for (const auto &folder : m_configFolders) {
        const auto value = keyIn(folder + QStringLiteral("/mimeapps.list"), QStringLiteral("Default Applications"), key);
        if (!value)
            continue;
        // For "a.desktop;b.desktop;" the second id is tried when the first yields no name, and the
        // next folder's list when neither does.
        for (const auto &id : value->split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (auto name = desktopEntryName(id.trimmed()))
                return name;
    }
    return std::nullopt;
}

std::optional<QString> SchemeHandlers::desktopEntryName(const QString &desktopID) const
{
    // An id is a plain file name; with a slash, the path built below could lead out of the
    // applications folder.
    if (desktopID.contains(QLatin1Char('/')) || !desktopID.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    for (const auto &folder : m_dataFolders) {
        const QString path = folder + QStringLiteral("/applications/") + desktopID;
        if (!QFile::exists(path))
            continue;
        auto name = keyIn(path, QStringLiteral("Desktop Entry"), QStringLiteral("Name"));
        // An entry without a name does not end the search; a later folder may hold one that has
        // it.
        if (name && !name->isEmpty())
            return name;
    }
    return std::nullopt;
}
