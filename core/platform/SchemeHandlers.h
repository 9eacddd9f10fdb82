#pragma once

// Which desktop application opens an address of a scheme, read the way the desktop reads it: the
// "x-scheme-handler/<scheme>" default of the mimeapps.list files, in the desktop's order, and the
// Name of that application's desktop entry.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class SchemeHandlers {
public:
    // Folders from the environment (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS).
    static SchemeHandlers fromEnvironment();
    SchemeHandlers(QStringList configFolders, QStringList dataFolders);

    // The display name of the application that opens `url`, or none.
    std::optional<QString> appName(const QUrl &url) const;

private:
    std::optional<QString> desktopEntryName(const QString &desktopID) const;

    QStringList m_configFolders; // holding mimeapps.list, first wins
    QStringList m_dataFolders;   // holding applications/
};
