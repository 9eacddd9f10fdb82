#pragma once

// One row of the sidebar's flat list: a group header, a server's row, a notice, a chat, an opening,
// a forwards or archived group, or one of their rows. Its key names the same thing from one
// rebuild of the list to the next; `data` holds what the row's view shows.

#include "app/sidebar/SidebarItem.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

struct SidebarRow {
    enum class Kind {
        group,           // a server group's header
        server,          // a server's own row
        forwardsSummary, // the forwards line under a folded server
        loginNotice,
        sandboxNotice,
        lingerNotice,
        draft,   // the draft of a new chat
        files,   // a Files view
        browser, // a browser entry
        chat,    // a chat, current or archived
        terminal,
        forwardsGroup, // the label of a server's port forwards
        forward,       // a saved forward
        pageForward,   // a forward started for a web page
        archivedGroup, // the label of a server's archived chats
        vpn,           // the server's VPN row, with its picker
    };

    Kind kind = Kind::server;
    QString key;
    // 0: group headers and server rows; 1: what a server lists; 2: what nests under a chat or a
    // group of the server.
    int depth = 0;
    // The item the row selects; none for rows that cannot be selected.
    std::optional<SidebarItem> item;
    QUuid serverID;
    QVariantMap data;

    // The kind's name as views read it ("group", "server", "chat", …).
    static QString kindName(Kind kind);

    bool operator==(const SidebarRow &) const = default;
};
