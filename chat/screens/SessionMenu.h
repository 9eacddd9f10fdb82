#pragma once

// The context menu of one chat (its sidebar, recent-chats and archive rows, and the chat window's
// further actions), of a terminal and of a saved Files view: which entries show, in what order,
// enabled or not, and what each raises.

#include "chat/screens/SessionMenuEntry.h"

#include <QList>

class AppModel;
struct SessionInfo;

namespace SessionMenu {

// The chat's menu: the archived menu when the server's archive lists the chat, else the live menu
// when its chat list does, else nothing. `wrens`: the chat icon style shows wrens (the look
// sheet's entry, when it comes, shows only then).
// Makes the server's connection object when missing, without connecting it.
QList<SessionMenuEntry> entries(AppModel &app, const SessionSelection &selection, bool showsRename, bool wrens);

// The fork entry of a listed chat.
SessionMenuEntry forkButton(AppModel &app, const SessionSelection &selection, const SessionInfo &session);
// The read entry; none while the chat's unread flag is not known.
std::optional<SessionMenuEntry> readButton(const SessionInfo &session);

} // namespace SessionMenu

namespace TerminalMenu {
// Empty when the server no longer lists the terminal. Makes the connection object when missing.
QList<SessionMenuEntry> entries(AppModel &app, const TerminalSelection &selection);
} // namespace TerminalMenu

namespace FilesMenu {
// Empty when the Files view was removed.
QList<SessionMenuEntry> entries(AppModel &app, const FilesSelection &selection);
} // namespace FilesMenu
