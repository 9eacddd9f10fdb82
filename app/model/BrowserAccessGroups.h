#pragma once

// The entries of the browser access list: one per chat with any saved site access, any-site
// drive or ask policy, named from the servers' chat lists (live, then archived, servers in their
// order), else from what the browser agent remembers of the chat, and sorted for the list.

#include "browser/AgentAccess.h"

#include <QList>
#include <QString>

#include <optional>

class AppModel;

struct BrowserAccessGroup {
    AgentAccess::SavedChat chat;
    // The chat's name, or "Unknown chat" when none is known.
    QString title;
    // The chat's server's name.
    std::optional<QString> detail;
    // `title` is a chat's name.
    bool named = false;
    bool operator==(const BrowserAccessGroup &) const = default;
};

namespace browser_access {

// Every saved chat's entry, named ones first, then by lower-cased title, then by chat id.
QList<BrowserAccessGroup> groups(AppModel &app);
BrowserAccessGroup group(AppModel &app, const AgentAccess::SavedChat &chat);
// The list's order.
bool before(const BrowserAccessGroup &a, const BrowserAccessGroup &b);

} // namespace browser_access
