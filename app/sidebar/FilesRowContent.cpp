/*
 * Builds the text that a saved Files row shows beyond its title. helpText() runs describe() on the
 * left and then the right pane, and describe() puts the location's name before a path shortened
 * for display. chatNote() leaves the choice of chat to the app model.
 */
#include "app/sidebar/FilesRowContent.h"

#include "app/model/AppModel.h"
#include "chat/panes/ChatOpening.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

namespace FilesRowContent {

namespace {

QString locationName(const FileLocation &location, const ServerStore &store)
{
    if (!location.serverID)
        return QCoreApplication::translate("FilesRow", "This Computer");
    if (const auto server = store.server(*location.serverID))
        return server->name;
    return QCoreApplication::translate("FilesRow", "Server");
}

} // namespace

QString describe(const FileLocation &location, const std::optional<QString> &path, const ServerStore &store,
                 const QString &homePath)
{
    const QString name = locationName(location, store);
    if (!path)
        return name;
    QString shown = *path;
    // Only a local path is shortened, since homePath says nothing about a server's folders. An
    // empty homePath is skipped, or any path starting with "/" would match.
    if (!location.serverID && !homePath.isEmpty()) {
        // The slash in the second test keeps siblings apart: with home "/home/ann",
        // "/home/ann/docs" becomes "~/docs" while "/home/anna" stays whole.
        if (shown == homePath)
            shown = QStringLiteral("~");
        else if (shown.startsWith(homePath + QLatin1Char('/')))
            shown = QStringLiteral("~/") + shown.mid(homePath.size() + 1);
    }
    return name + QStringLiteral(": ") + shown;
}

QString helpText(const FilesItem &item, const ServerStore &store, const QString &homePath)
{
    return describe(item.left.location, item.left.path, store, homePath) + QStringLiteral(" · ")
        + describe(item.right.location, item.right.path, store, homePath);
}

std::optional<QString> chatNote(const FilesItem &item, const AppModel &app)
{
    return app.chatTitle(ChatOpening::files(item.serverID, item.id), std::nullopt);
}

} // namespace FilesRowContent
