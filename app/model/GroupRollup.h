#pragma once

// What a folded sidebar group's header shows in place of its servers: its chats that wait for the
// user's approval, its other unread chats (and the first server with one), and its servers that
// failed and will not recover by themselves.

#include "servers/Server.h"

#include <QList>
#include <QUuid>

#include <optional>

class AppModel;

struct GroupRollup {
    int waiting = 0;
    int unread = 0;
    std::optional<QUuid> unreadServer;
    int problems = 0;

    bool operator==(const GroupRollup &) const = default;

    // Over the group's servers in the order the sidebar shows them; makes the connection of a
    // server that has none.
    static GroupRollup make(const QList<Server> &servers, AppModel &app);
};
