#pragma once

// One entry of a chat's, terminal's or Files view's context menu, as the menus' views draw it.

#include "chat/screens/SessionAction.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct SessionMenuEntry {
    enum class Kind { button, divider, submenu };
    // What choosing the entry does: raise its action for the host, open a window of its own, copy
    // the chat id, mark the chat read or unread, or nothing (a disabled current-agent entry).
    enum class Does { raise, openWindow, copyID, markRead, markUnread, nothing };

    Kind kind = Kind::button;
    QString title;
    QString symbol;
    // The bare key of its shortcut, without modifier keys; empty for none.
    QString key;
    bool enabled = true;
    bool destructive = false;
    // The pointer tip; empty for none.
    QString help;
    Does does = Does::nothing;
    std::optional<SessionAction> action; // raise
    // What the menu is for: its window group ("session", "terminal" or "files"), server and id
    // (the chat or terminal id, or the Files view's UUID text); New Window opens it, Copy ID copies it.
    QString group;
    QUuid serverID;
    QString targetID;
    QList<SessionMenuEntry> children; // submenu

    static SessionMenuEntry divider()
    {
        SessionMenuEntry e;
        e.kind = Kind::divider;
        return e;
    }
    bool operator==(const SessionMenuEntry &) const = default;
};
