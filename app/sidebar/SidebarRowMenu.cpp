/*
 * Decides which menu a row opens from the item it selects, and packs the answer as a map for
 * views. The row's `data` is read just for the button's extra entries, so the keys "nested",
 * "expandable" and "expanded" must match those the row builder writes.
 */
#include "app/sidebar/SidebarRowMenu.h"

#include "app/sidebar/SidebarRow.h"
#include "core/Json.h"

#include <QCoreApplication>

namespace {
QString menuText(const char *text)
{
    return QCoreApplication::translate("SidebarRowMenu", text);
}

MenuEntry moveEntry()
{
    return MenuEntry::button(QString::fromLatin1(SidebarRowMenu::moveToServer), menuText("Move to Server"),
                             QStringLiteral("arrow.up.forward.square"));
}
} // namespace

QVariantMap SidebarRowMenu::Plan::toVariant() const
{
    return {{QStringLiteral("menu"), menu},
            {QStringLiteral("serverID"), serverID},
            {QStringLiteral("targetID"), targetID},
            {QStringLiteral("extras"), MenuEntry::toVariant(extras)}};
}

std::optional<SidebarRowMenu::Plan> SidebarRowMenu::plan(const SidebarRow &row, bool fromButton)
{
    // Notices, group labels and page forwards carry no item and stop here.
    if (!row.item)
        return std::nullopt;
    Plan out;
    out.serverID = uuidText(row.serverID);
    // A row without the key reads as not nested.
    const bool nested = row.data.value(QStringLiteral("nested")).toBool();
    // A chat's item on a row of another kind gets no menu, since the later branches look for other
    // item types.
    if (const auto *chat = row.item->as<SessionSelection>(); chat && row.kind == SidebarRow::Kind::chat) {
        out.menu = QStringLiteral("chat");
        out.targetID = chat->sessionID;
        // Only a chat with something opened under it can show or hide it.
        if (fromButton && row.data.value(QStringLiteral("expandable")).toBool()) {
            const bool expanded = row.data.value(QStringLiteral("expanded")).toBool();
            // The entry names what it will do and the symbol shows the present state: while
            // expanded it reads "Hide Opened Items" beside a downward chevron.
            out.extras << MenuEntry::button(QString::fromLatin1(toggleOpenings),
                                            expanded ? menuText("Hide Opened Items") : menuText("Show Opened Items"),
                                            expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        }
    } else if (const auto *terminal = row.item->as<TerminalSelection>()) {
        out.menu = QStringLiteral("terminal");
        out.targetID = terminal->terminalID;
        if (fromButton && nested)
            out.extras << moveEntry();
    } else if (const auto *files = row.item->as<FilesSelection>()) {
        out.menu = QStringLiteral("files");
        out.targetID = uuidText(files->itemID);
        if (fromButton && nested)
            out.extras << moveEntry();
    } else {
        // Rows that can be selected but have no menu here: servers, the draft, browser entries and
        // forwards.
        return std::nullopt;
    }
    return out;
}
