#pragma once

// What is folded in the sidebar, each fold read and written as "expanded": a named server group
// (GroupFolding), a whole server, a server's archived chats, a server's port forwards, and the
// things opened beside a chat that are listed under it. Every write goes through the app model's
// setters, so it is saved (where that fold is saved) before the call returns.

#include <QString>
#include <QUuid>

class AppModel;

namespace SidebarFolding {

// A named group is expanded while it is not folded; the empty name is never folded.
bool groupExpanded(const AppModel &app, const QString &group);
void setGroupExpanded(AppModel &app, const QString &group, bool expanded);
// Folds the group when it is open and opens it when it is folded.
void toggleGroup(AppModel &app, const QString &group);

// A server is expanded while it is not in the collapsed set (saved).
bool serverExpanded(const AppModel &app, const QUuid &serverID);
void setServerExpanded(AppModel &app, const QUuid &serverID, bool expanded);

// A server's archived chats are folded unless opened (not saved).
bool archivedExpanded(const AppModel &app, const QUuid &serverID);
void setArchivedExpanded(AppModel &app, const QUuid &serverID, bool expanded);

// A server's port forwards are folded unless opened (saved).
bool forwardsExpanded(const AppModel &app, const QUuid &serverID);
void setForwardsExpanded(AppModel &app, const QUuid &serverID, bool expanded);

// The key of a chat in the folded-openings set: the server's UUID, "/", and the chat's id, so a
// chat of one server never folds with a chat of the same id on another.
QString chatOpeningsKey(const QUuid &serverID, const QString &chatID);
// The openings listed under a chat are expanded while its key is not in the folded set (saved).
bool openingsExpanded(const AppModel &app, const QUuid &serverID, const QString &chatID);
void setOpeningsExpanded(AppModel &app, const QUuid &serverID, const QString &chatID, bool expanded);

} // namespace SidebarFolding
