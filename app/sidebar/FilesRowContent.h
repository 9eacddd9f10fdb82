#pragma once

// What the sidebar row of a saved Files view says beyond its title: a tooltip naming what its two
// panes show, and, at the server's level, a note naming the chat it belongs to.

#include "files/FilesItem.h"

#include <QString>

#include <optional>

class AppModel;
class ServerStore;

namespace FilesRowContent {

// A place as the tooltip writes it: the location's name ("This Mac", or the saved server's name,
// "Server" when it is not saved) and ": " and the path; on this device the home folder reads "~"
// and a path inside it "~/…". Without a path, the location's name alone.
QString describe(const FileLocation &location, const std::optional<QString> &path, const ServerStore &store,
                 const QString &homePath);

// The left pane's place and the right pane's, joined by " · ".
QString helpText(const FilesItem &item, const ServerStore &store, const QString &homePath);

// The title of the chat the view belongs to (its own chat, else the chat whose side pane holds it)
// while the server lists that chat; none otherwise.
std::optional<QString> chatNote(const FilesItem &item, const AppModel &app);

} // namespace FilesRowContent
