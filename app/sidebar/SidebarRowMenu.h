#pragma once

// The menus of the sidebar's chat, terminal and Files rows: which of the chat actions' menus a row
// opens and for what, and the entries that only the row's own menu button adds (showing or hiding
// what was opened under a chat, moving a nested terminal or Files view to its server's level).

#include "app/sidebar/MenuEntry.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct SidebarRow;

namespace SidebarRowMenu {

struct Plan {
    // The chat actions' menu: "chat", "terminal" or "files".
    QString menu;
    QString serverID;
    // The chat id, the terminal id or the Files view's UUID text.
    QString targetID;
    // The row button's own entries, shown after a divider; none from a right click.
    QList<MenuEntry> extras;

    // {menu, serverID, targetID, extras}.
    QVariantMap toVariant() const;
};

// The actions of the extras.
inline constexpr const char *toggleOpenings = "toggleOpenings";
inline constexpr const char *moveToServer = "moveToServer";

// The menu of `row`, opened by its menu button (`fromButton`) or by a right click; none for rows
// without such a menu (servers, notices, groups, the draft; browser pages and forwards have menus
// of their own).
std::optional<Plan> plan(const SidebarRow &row, bool fromButton);

} // namespace SidebarRowMenu
