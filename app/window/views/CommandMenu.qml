import QtQuick
import QtQuick.Controls
import Vantle.Window

// A menu of the menu bar that makes its items the first time it opens: a window starts with its
// menus' titles only, and the keys of their commands work through the menu bar's actions meanwhile.
Menu {
    id: menu

    property MenuBarModel commands
    // What the menu holds, in order: a command's ID, "-" for a separator, or {menu: <Component>} for
    // a submenu (itself a CommandMenu) or {items: <Component>} for items a component adds itself
    // (made, with this menu as its `menu`, once the other entries are in).
    property var entries: []
    // Whether the items are made.
    property bool made: false

    function make() {
        if (made)
            return
        made = true
        const later = []
        for (const entry of entries) {
            if (entry.items)
                later.push(entry.items)
            else if (entry === "-")
                addItem(separator.createObject(contentItem))
            else if (typeof entry === "string")
                addItem(commandItem.createObject(contentItem, {commands: menu.commands, commandID: entry}))
            else if (entry.menu) {
                // A submenu's items are made with its menu's, ready as the pointer reaches it.
                const submenu = entry.menu.createObject(menu, {commands: menu.commands})
                addMenu(submenu)
                submenu.make()
            }
        }
        for (const items of later)
            items.createObject(menu, {menu: menu})
        fitWidth()
    }

    // As wide as the widest item, title and shortcut together, as desktop menus are; the base
    // style gives every menu one fixed width.
    function fitWidth() {
        width = Qt.binding(() => {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return Math.max(implicitWidth, widest + leftPadding + rightPadding)
        })
    }

    onAboutToShow: make()

    Component {
        id: commandItem

        CommandItem {}
    }

    Component {
        id: separator

        MenuSeparator {}
    }
}
