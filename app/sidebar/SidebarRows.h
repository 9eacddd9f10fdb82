#pragma once

// The sidebar's rows in order, made afresh from the app model: each group of servers that has a
// visible server, under its header; each visible server's row and, unless it is folded, what it
// lists (notices, the draft, Files views, pages, chats with what nests under them, terminals,
// port forwards, archived chats); a folded server's forwards line. Visibility follows the tag
// filter and the search.

#include "app/sidebar/SessionRowContent.h"
#include "app/sidebar/SidebarRow.h"

#include <QList>
#include <QString>

class AppModel;
struct ForwardCounts;

namespace SidebarRows {

struct Options {
    // The sidebar's search text; empty when not searching.
    QString search;
    // Whether the VPN views show.
    bool vpnSwitch = true;
    ChatIconStyle chatIcons = ChatIconStyle::wrens;
    // This device's home folder, written "~" in the Files rows' tooltips.
    QString homePath;
};

QList<SidebarRow> build(AppModel &app, const Options &options);

// The server's name, group or one of its tags contains the search (letter case ignored); true
// for an empty search. The host is not searched.
bool matchesSearch(const Server &server, const QString &search);
// Hidden when a tag filter is set and the server lacks the tag; else shown when it matches the
// search, or when one of its current chats' titles ("New chat" for none) contains it (the server's
// connection is made for this when missing).
bool isVisible(AppModel &app, const Server &server, const QString &search);

// "Forwards (3)" or "Forwards (3) · 1 on".
QString forwardsTitle(const ForwardCounts &counts);
// "Archived (2)".
QString archivedTitle(int count);

} // namespace SidebarRows
